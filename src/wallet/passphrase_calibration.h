// The number of passphrase-derivation rounds that makes one derivation take about 100 ms on this
// machine, measured with two timed trials.
#ifndef ZORVANE_WALLET_PASSPHRASE_CALIBRATION_H
#define ZORVANE_WALLET_PASSPHRASE_CALIBRATION_H

#include "support/allocators.h"

#include <cstdint>
#include <functional>
#include <vector>

// The fewest rounds ever stored.
inline constexpr unsigned int MIN_DERIVE_ITERATIONS = 25000;

// Starting from nStartRounds (25000 for a new master key, the stored count for a changed one):
// t1 = the time of one derivation with nStartRounds, n = nStartRounds x 100 / t1; t2 = the time of
// one with n, n = (n + n x 100 / t2) / 2; at least MIN_DERIVE_ITERATIONS, and exactly that when a
// trial measures 0 ms. The derivations' results are dropped.
unsigned int CalibrateDeriveIterations(const SecureString& strPassphrase, const std::vector<unsigned char>& vchSalt,
                                       unsigned int nDerivationMethod, unsigned int nStartRounds);

// Tests only: the millisecond clock of the trials (nullptr: GetTimeMilliseconds). Only while no
// calibration runs.
void SetCalibrationClockForTests(std::function<int64_t()> clock);

#endif // ZORVANE_WALLET_PASSPHRASE_CALIBRATION_H
