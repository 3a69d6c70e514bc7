// SwiftLock as the rest of the node reaches it: the peer logic's lock hooks and "txlvote"
// handler, validation's lock questions, the inventory filter, the relay and "getdata" lookup of
// lock requests, the tip and transaction events of the layer's listener, and the clean-up step of
// the maintenance thread.
#ifndef ZORVANE_MASTERNODE_SWIFTLOCK_SEAMS_H
#define ZORVANE_MASTERNODE_SWIFTLOCK_SEAMS_H

// Installs swiftLockManager into those seams; the seams that wrap what is installed before
// (validation's hooks, the inventory stores) wrap again on every call. Start-up only, once,
// before the network threads run (InstallMasternodeLayer does it).
void InstallSwiftLock();

#endif // ZORVANE_MASTERNODE_SWIFTLOCK_SEAMS_H
