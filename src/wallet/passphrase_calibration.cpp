/*
 * Picks a derivation round count by timing real derivations and scaling towards 100 ms. The first
 * trial gives a rough count, the second runs with that count, and the average of it and its
 * rescaled value is the result. All times come from one replaceable clock, read twice per trial.
 */
#include "wallet/passphrase_calibration.h"

#include "util/time.h"
#include "wallet/crypter.h"

#include <limits>
#include <utility>

namespace {

std::function<int64_t()> g_calibrationClock;

int64_t NowMilliseconds()
{
    return g_calibrationClock ? g_calibrationClock() : GetTimeMilliseconds();
}

// Milliseconds of one derivation with nRounds.
int64_t TimeDerivation(const SecureString& strPassphrase, const std::vector<unsigned char>& vchSalt,
                       unsigned int nDerivationMethod, unsigned int nRounds)
{
    CCrypter crypter;
    const int64_t nStart = NowMilliseconds();
    crypter.SetKeyFromPassphrase(strPassphrase, vchSalt, nRounds, nDerivationMethod);
    return NowMilliseconds() - nStart;
}

// A double truncated toward zero into the stored 32-bit count.
unsigned int ToRounds(double d)
{
    // Written as a negation so that NaN also gives 0; the limit below matters because converting
    // an out-of-range double is undefined.
    if (!(d > 0)) return 0;
    if (d >= static_cast<double>(std::numeric_limits<unsigned int>::max())) {
        return std::numeric_limits<unsigned int>::max();
    }
    return static_cast<unsigned int>(d);
}

} // namespace

unsigned int CalibrateDeriveIterations(const SecureString& strPassphrase, const std::vector<unsigned char>& vchSalt,
                                       unsigned int nDerivationMethod, unsigned int nStartRounds)
{
    const int64_t t1 = TimeDerivation(strPassphrase, vchSalt, nDerivationMethod, nStartRounds);
    if (t1 <= 0) return MIN_DERIVE_ITERATIONS;
    // With 25000 rounds taking 50 ms, n becomes 50000; if those take 125 ms, the result is (50000
    // + 40000) / 2 = 45000.
    unsigned int n = ToRounds(static_cast<double>(nStartRounds) * (100.0 / static_cast<double>(t1)));
    // A count of 0 cannot be derived with; the floor below replaces it anyway.
    if (n == 0) return MIN_DERIVE_ITERATIONS;

    const int64_t t2 = TimeDerivation(strPassphrase, vchSalt, nDerivationMethod, n);
    if (t2 <= 0) return MIN_DERIVE_ITERATIONS;
    n = ToRounds((static_cast<double>(n) + static_cast<double>(n) * 100.0 / static_cast<double>(t2)) / 2);
    return n < MIN_DERIVE_ITERATIONS ? MIN_DERIVE_ITERATIONS : n;
}

void SetCalibrationClockForTests(std::function<int64_t()> clock)
{
    g_calibrationClock = std::move(clock);
}
