// The confirmations the wallet credits to a transaction that SwiftLock holds locked: the
// "-swiftlockdepth" setting (5 by default; start-up sets it to 0 under "-enableswiftlock=0").
// Whether a transaction is locked is SwiftLock's answer through its hooks (p2p/swiftlock_hooks.h).
#ifndef ZORVANE_WALLET_SWIFTLOCK_DEPTH_H
#define ZORVANE_WALLET_SWIFTLOCK_DEPTH_H

// The credit when "-swiftlockdepth" is not set.
inline constexpr int DEFAULT_SWIFTLOCK_DEPTH = 5;

// "-swiftlockdepth", DEFAULT_SWIFTLOCK_DEPTH when absent, kept within the int range. Any thread.
int GetSwiftLockDepth();

#endif // ZORVANE_WALLET_SWIFTLOCK_DEPTH_H
