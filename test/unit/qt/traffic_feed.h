// A day of recorded-looking traffic for the traffic graph: cumulative received and sent totals,
// one pair per 375 ms base sample, the same on every run.
#ifndef ZORVANE_TEST_QT_TRAFFIC_FEED_H
#define ZORVANE_TEST_QT_TRAFFIC_FEED_H

#include <cmath>
#include <cstdint>
#include <utility>

// The totals after base sample i (a slow daily wave, a faster ripple and a burst now and then).
inline std::pair<uint64_t, uint64_t> RecordedTrafficTotals(uint64_t i)
{
    static uint64_t lastIndex = 0, inTotal = 0, outTotal = 0;
    if (i < lastIndex || i == 0) lastIndex = inTotal = outTotal = 0;
    for (; lastIndex < i; ++lastIndex) {
        const double t = static_cast<double>(lastIndex);
        const double wave = 1.0 + 0.6 * std::sin(t / 36000.0) + 0.25 * std::sin(t / 700.0);
        const bool burst = (lastIndex / 1600) % 9 == 4;
        inTotal += static_cast<uint64_t>(900 * wave + (burst ? 2600 : 0) + (lastIndex * 7919 % 300));
        outTotal += static_cast<uint64_t>(380 * wave + (lastIndex * 104729 % 160));
    }
    return {inTotal, outTotal};
}

#endif // ZORVANE_TEST_QT_TRAFFIC_FEED_H
