// What block templates and the miners ask of the masternode layer: the payments it adds to a new
// coinbase and how far its synchronisation got. Spork states and payee records come through the
// chain's hooks (chain/masternode_hooks.h).
//
// The defaults are the answers of a node without that layer: no masternode and no superblock to
// pay, and a synchronisation that counts as finished as soon as the node has left initial block
// download (before that it has not begun). The masternode layer installs its own implementation at
// start-up, before any template is built.
#ifndef ZORVANE_MINING_MASTERNODE_MINING_HOOKS_H
#define ZORVANE_MINING_MASTERNODE_MINING_HOOKS_H

#include "util/amount.h"

#include <memory>
#include <vector>

class CTxOut;
struct CMutableTransaction;

// The stages of the masternode layer's synchronisation.
enum MasternodeSyncStage : int {
    MASTERNODE_SYNC_FAILED = -1,
    MASTERNODE_SYNC_INITIAL = 0,
    MASTERNODE_SYNC_WAITING = 1,
    MASTERNODE_SYNC_LIST = 2,
    MASTERNODE_SYNC_MNW = 3,
    MASTERNODE_SYNC_GOVERNANCE = 4,
    MASTERNODE_SYNC_FINISHED = 999,
};

class CMasternodeMiningHooks
{
public:
    virtual ~CMasternodeMiningHooks() = default;

    // Adds the masternode or superblock payments of the block at nBlockHeight to the coinbase
    // txNew (whose output 0 holds blockReward) and reports them: txoutMasternodeRet the masternode
    // payment (null when none), voutSuperblockRet the superblock payments. Default: nothing to pay.
    virtual void FillBlockPayments(CMutableTransaction& txNew, int nBlockHeight, CAmount blockReward,
                                   CTxOut& txoutMasternodeRet, std::vector<CTxOut>& voutSuperblockRet) const;
    // The current MasternodeSyncStage. Default: MASTERNODE_SYNC_FINISHED once initial block
    // download is over, MASTERNODE_SYNC_INITIAL before (may take cs_main).
    virtual int GetSyncStage() const;
};

// Installs the masternode layer's implementation; null brings back the defaults. Thread-safe.
void SetMasternodeMiningHooks(std::shared_ptr<const CMasternodeMiningHooks> hooks);
// The installed implementation (or the defaults). Any thread.
std::shared_ptr<const CMasternodeMiningHooks> GetMasternodeMiningHooks();

// The installed implementation's answers.
void FillBlockPayments(CMutableTransaction& txNew, int nBlockHeight, CAmount blockReward, CTxOut& txoutMasternodeRet,
                       std::vector<CTxOut>& voutSuperblockRet);
int GetMasternodeSyncStage();

#endif // ZORVANE_MINING_MASTERNODE_MINING_HOOKS_H
