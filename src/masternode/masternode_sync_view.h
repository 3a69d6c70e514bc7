// How far the masternode layer's synchronisation got, as the list, its entries and its messages
// ask it, read from the installed synchronisation stage (mining/masternode_mining_hooks.h), and
// the protocol a masternode needs to be paid. Any thread.
#ifndef ZORVANE_MASTERNODE_MASTERNODE_SYNC_VIEW_H
#define ZORVANE_MASTERNODE_MASTERNODE_SYNC_VIEW_H

#include <string>

// The stage lies past WAITING: the node has the chain.
bool IsBlockchainSynced();
// The stage lies past LIST.
bool IsMasternodeListSynced();
// The stage lies past MNW: the payment votes are fetched.
bool IsWinnersListSynced();
// The synchronisation has finished.
bool IsSynced();
// Progress of the current stage, which postpones its timeout; nothing once finished or failed.
void BumpAssetLastTime(const std::string& strCaller);

// The lowest protocol paid: the current one while the updated-nodes spork is active, else the
// previous one.
int MinPaymentProtocol();

#endif // ZORVANE_MASTERNODE_MASTERNODE_SYNC_VIEW_H
