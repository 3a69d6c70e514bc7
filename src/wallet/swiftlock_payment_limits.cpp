/*
 * Derives SwiftLock's value limit from a spork, scaled from coins by PILTS_PER_COIN, and its fee
 * from the input count.
 */
#include "wallet/swiftlock_payment_limits.h"

#include "chain/masternode_hooks.h"
#include "chain/spork_defaults.h"

#include <algorithm>

int64_t SwiftLockMaxValueCoins() { return GetSporkValue(SPORK_5_SWIFTLOCK_MAX_VALUE); }

CAmount SwiftLockValueLimit() { return SwiftLockMaxValueCoins() * PILTS_PER_COIN; }

CAmount SwiftLockRequiredFee(size_t nInputs)
{
    // Zero inputs still cost one input's fee; three cost three times it.
    return std::max<CAmount>(SWIFTLOCK_FEE_PER_INPUT, SWIFTLOCK_FEE_PER_INPUT * static_cast<CAmount>(nInputs));
}
