// What the list needs to know of the node's own masternode: its masternode key (from
// "-masternodeprivkey") and its collateral outpoint once it has one. Start-up sets the key; the
// local masternode sets the outpoint when it starts. Any thread.
#ifndef ZORVANE_MASTERNODE_LOCAL_MASTERNODE_IDENTITY_H
#define ZORVANE_MASTERNODE_LOCAL_MASTERNODE_IDENTITY_H

#include "key/pubkey.h"
#include "primitives/transaction.h"

void SetLocalMasternodeKey(const CPubKey& pubKeyMasternode);
void SetLocalMasternodeOutpoint(const COutPoint& outpoint);
CPubKey LocalMasternodeKey();
COutPoint LocalMasternodeOutpoint();

// The node runs as a masternode (fMasternodeMode) and the key is its masternode key.
bool IsLocalMasternodeKey(const CPubKey& pubKeyMasternode);

#endif // ZORVANE_MASTERNODE_LOCAL_MASTERNODE_IDENTITY_H
