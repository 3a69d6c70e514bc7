/*
 * Turns a uniform random draw into an exponentially distributed delay by inverting the
 * distribution function.
 */
#include "net/poisson_send_time.h"

#include "util/random.h"

#include <cmath>

int64_t NextPoissonSendTime(int64_t nNowMicros, int nAverageIntervalSeconds)
{
    constexpr uint64_t kSteps = uint64_t{1} << 48;
    const double u = static_cast<double>(GetRand(kSteps)) / static_cast<double>(kSteps);
    // u stays below 1, so the logarithm is finite. The cast truncates, hence the added 0.5. With u
    // = 0.5 and a mean of 120 seconds the delay is about 83.18 million microseconds.
    return nNowMicros + static_cast<int64_t>(std::log1p(-u) * nAverageIntervalSeconds * -1000000.0 + 0.5);
}
