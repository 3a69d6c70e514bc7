// The rules that tie a block's coinbase to the masternode layer: how much it may pay out in total
// and whether it pays the masternode or superblock it must. The rules read the masternode layer
// through a view, so that the defaults of a node without that layer (never synchronised, nothing
// triggered, no votes) and the layer itself run the same code.
#ifndef ZORVANE_CHAIN_BLOCK_PAYMENT_RULES_H
#define ZORVANE_CHAIN_BLOCK_PAYMENT_RULES_H

#include "util/amount.h"

#include <string>

class CBlock;
class CTransaction;

namespace Consensus {
struct Params;
}

// What the rules ask of the masternode layer and governance; spork states come through the
// chain's hooks (IsSporkActive).
class CBlockPaymentView
{
public:
    virtual ~CBlockPaymentView() = default;
    // The masternode layer's synchronisation has finished.
    virtual bool IsSynced() const = 0;
    // Governance has a superblock triggered for the height.
    virtual bool IsSuperblockTriggered(int nBlockHeight) const = 0;
    // The coinbase pays the triggered superblock of the height exactly.
    virtual bool IsValidSuperblock(const CTransaction& txNew, int nBlockHeight, CAmount blockReward) const = 0;
    // The coinbase pays a payee the votes of the height require (true when none is required).
    virtual bool IsCoinbaseValid(const CTransaction& txNew, int nBlockHeight) const = 0;
};

// The view of a node whose masternode layer never synchronised and knows nothing.
class CUnsyncedPaymentView : public CBlockPaymentView
{
public:
    bool IsSynced() const override { return false; }
    bool IsSuperblockTriggered(int) const override { return false; }
    bool IsValidSuperblock(const CTransaction&, int, CAmount) const override { return false; }
    bool IsCoinbaseValid(const CTransaction&, int) const override { return true; }
};

// nBlockHeight lies in one of the old budget windows: the first nBudgetPaymentsWindowBlocks
// heights of each budget cycle from nBudgetPaymentsStartBlock on.
bool IsInBudgetWindow(int nBlockHeight, const Consensus::Params& params);

// Whether block.vtx[0] may pay out what it pays at nBlockHeight given the reward the caller
// allows. Clears strErrorRet and sets it when the answer is no. Logs as the rules go.
bool CheckBlockValue(const CBlock& block, int nBlockHeight, CAmount blockReward, std::string& strErrorRet,
                     const CBlockPaymentView& view);
// Whether txNew pays the masternode or superblock it must at nBlockHeight.
bool CheckBlockPayee(const CTransaction& txNew, int nBlockHeight, CAmount blockReward, const CBlockPaymentView& view);

#endif // ZORVANE_CHAIN_BLOCK_PAYMENT_RULES_H
