// The masternode layer's answers to the coinbase rules and the miner: the payment rules read the
// payment store's tallies, the synchronisation and governance's superblocks; a new coinbase gets
// the superblock's payments or the masternode's. Installed by InstallMasternodePayments.
#ifndef ZORVANE_MASTERNODE_BLOCK_PAYMENTS_H
#define ZORVANE_MASTERNODE_BLOCK_PAYMENTS_H

#include "chain/block_payment_rules.h"
#include "chain/forwarding_masternode_hooks.h"
#include "mining/forwarding_mining_hooks.h"

// The payment rules' view of this node: its synchronisation, governance's triggers and the store.
class CMasternodePaymentView : public CBlockPaymentView
{
public:
    bool IsSynced() const override;
    bool IsSuperblockTriggered(int nBlockHeight) const override;
    bool IsValidSuperblock(const CTransaction& txNew, int nBlockHeight, CAmount blockReward) const override;
    bool IsCoinbaseValid(const CTransaction& txNew, int nBlockHeight) const override;
};

// The block value and payee rules, the voted payee and its masternode's protocol; the hooks
// installed before answer the rest.
class CMasternodePaymentHooks : public CForwardingMasternodeLayerHooks
{
public:
    using CForwardingMasternodeLayerHooks::CForwardingMasternodeLayerHooks;

    bool GetBlockPayeeScript(int nBlockHeight, CScript& payeeRet) const override;
    bool FindInfoByPayee(const CScript& payee, int& nProtocolVersionRet) const override;
    bool IsBlockValueValid(const CBlock& block, int nBlockHeight, CAmount blockReward,
                           std::string& strErrorRet) const override;
    bool IsBlockPayeeValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward) const override;
};

// The payments of a new coinbase; the hooks installed before answer the rest.
class CMasternodePaymentMiningHooks : public CForwardingMasternodeMiningHooks
{
public:
    using CForwardingMasternodeMiningHooks::CForwardingMasternodeMiningHooks;

    // From the QVXO height on nothing (a null masternode output, no superblock outputs); below it
    // a triggered superblock's payments while superblocks are enabled, else the masternode's.
    void FillBlockPayments(CMutableTransaction& txNew, int nBlockHeight, CAmount blockReward,
                           CTxOut& txoutMasternodeRet, std::vector<CTxOut>& voutSuperblockRet) const override;
};

#endif // ZORVANE_MASTERNODE_BLOCK_PAYMENTS_H
