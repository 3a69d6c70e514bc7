// What SwiftLock asks of a payment the wallet sends as a lock request: old enough coins, a value
// within the network's limit, and a fee per input.
#ifndef ZORVANE_WALLET_SWIFTLOCK_PAYMENT_LIMITS_H
#define ZORVANE_WALLET_SWIFTLOCK_PAYMENT_LIMITS_H

#include "util/amount.h"

#include <cstddef>

// Confirmations each coin a lock request spends must have.
inline constexpr int SWIFTLOCK_MIN_INPUT_DEPTH = 6;
// The fee a lock request pays per input, and at least.
inline constexpr CAmount SWIFTLOCK_FEE_PER_INPUT = 10000;

// The most a lock request may move, in pilts: the SPORK_5_SWIFTLOCK_MAX_VALUE spork (whole QVX).
CAmount SwiftLockValueLimit();
// The spork's value in whole QVX.
int64_t SwiftLockMaxValueCoins();
// The fee a lock request of nInputs inputs needs: the larger of one input's fee and nInputs times
// it.
CAmount SwiftLockRequiredFee(size_t nInputs);

#endif // ZORVANE_WALLET_SWIFTLOCK_PAYMENT_LIMITS_H
