// What the payment rules and the block template ask of governance about superblocks, behind one
// replaceable interface. The defaults are the answers of a node without governance: no superblock
// is ever triggered, so none is checked, created or described. Governance installs its own at
// start-up, before any block is validated or any template built.
#ifndef ZORVANE_MASTERNODE_SUPERBLOCK_HOOKS_H
#define ZORVANE_MASTERNODE_SUPERBLOCK_HOOKS_H

#include "util/amount.h"

#include <memory>
#include <string>
#include <vector>

class CTransaction;
class CTxOut;
struct CMutableTransaction;

class CSuperblockHooks
{
public:
    virtual ~CSuperblockHooks() = default;

    // A superblock trigger holds for the height. Default: none does.
    virtual bool IsSuperblockTriggered(int nBlockHeight) const;
    // The coinbase pays the triggered superblock of the height as it must. Default: false.
    virtual bool IsValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward) const;
    // Appends the triggered superblock's payments to the coinbase and to voutSuperblockRet.
    // Default: nothing.
    virtual void CreateSuperblock(CMutableTransaction& txNew, int nBlockHeight,
                                  std::vector<CTxOut>& voutSuperblockRet) const;
    // The payments of the triggered superblock as text. Default: "error" (nothing is triggered).
    virtual std::string GetRequiredPaymentsString(int nBlockHeight) const;
};

// Installs governance's implementation; null brings back the defaults. Thread-safe, but meant for
// start-up and tests.
void SetSuperblockHooks(std::shared_ptr<const CSuperblockHooks> hooks);
// The installed implementation (or the defaults). Any thread.
std::shared_ptr<const CSuperblockHooks> GetSuperblockHooks();

#endif // ZORVANE_MASTERNODE_SUPERBLOCK_HOOKS_H
