/*
 * Reads the SwiftLock depth setting and clamps it to int: 3000000000 gives 2147483647, not a
 * wrapped value.
 */
#include "wallet/swiftlock_depth.h"

#include "util/arguments.h"

#include <algorithm>
#include <climits>
#include <cstdint>

int GetSwiftLockDepth()
{
    const int64_t nDepth = GetArgInt64("-swiftlockdepth", DEFAULT_SWIFTLOCK_DEPTH);
    return static_cast<int>(std::clamp<int64_t>(nDepth, INT_MIN, INT_MAX));
}
