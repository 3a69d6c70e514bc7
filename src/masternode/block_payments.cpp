/*
 * Connects the validation and mining hooks to the masternode payment, list and superblock objects.
 * Validation goes through CheckBlockValue and CheckBlockPayee, which get a CMasternodePaymentView
 * to ask about sync, superblocks and payees. Mining picks one of three outcomes: no payment from a
 * set height on, a superblock, or a masternode payee. The methods keep no state, so an answer
 * reflects the global data at the time of the call.
 */
#include "masternode/block_payments.h"

#include "chain/spork_defaults.h"
#include "chainparams/chainparams.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_payments.h"
#include "masternode/masternode_sync_view.h"
#include "masternode/required_payments_text.h"
#include "masternode/superblock_hooks.h"
#include "primitives/transaction.h"
#include "util/log.h"

namespace {

// The spork is tested first, so while it is off the hooks are not asked and mining takes the
// masternode payee path.
bool IsTriggeredSuperblock(int nBlockHeight)
{
    return IsSporkActive(SPORK_9_SUPERBLOCKS_ENABLED) && GetSuperblockHooks()->IsSuperblockTriggered(nBlockHeight);
}

} // namespace

// The leading :: picks the global function; without it the method would call itself without end.
bool CMasternodePaymentView::IsSynced() const { return ::IsSynced(); }

// Leaves the spork out, unlike IsTriggeredSuperblock, so the two are not interchangeable.
bool CMasternodePaymentView::IsSuperblockTriggered(int nBlockHeight) const
{
    return GetSuperblockHooks()->IsSuperblockTriggered(nBlockHeight);
}

bool CMasternodePaymentView::IsValidSuperblock(const CTransaction& txNew, int nBlockHeight, CAmount blockReward) const
{
    return GetSuperblockHooks()->IsValid(txNew, nBlockHeight, blockReward);
}

bool CMasternodePaymentView::IsCoinbaseValid(const CTransaction& txNew, int nBlockHeight) const
{
    return masternodePayments.IsCoinbaseValid(txNew, nBlockHeight);
}

bool CMasternodePaymentHooks::GetBlockPayeeScript(int nBlockHeight, CScript& payeeRet) const
{
    return masternodePayments.GetBlockPayeeScript(nBlockHeight, payeeRet);
}

bool CMasternodePaymentHooks::FindInfoByPayee(const CScript& payee, int& nProtocolVersionRet) const
{
    CMasternodeInfo info;
    // On a miss nProtocolVersionRet keeps the caller's value.
    if (!masternodeRegistry.FindInfoByPayee(payee, info)) return false;
    nProtocolVersionRet = info.nProtocolVersion;
    return true;
}

bool CMasternodePaymentHooks::IsBlockValueValid(const CBlock& block, int nBlockHeight, CAmount blockReward,
                                                std::string& strErrorRet) const
{
    return CheckBlockValue(block, nBlockHeight, blockReward, strErrorRet, CMasternodePaymentView());
}

bool CMasternodePaymentHooks::IsBlockPayeeValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward) const
{
    return CheckBlockPayee(txNew, nBlockHeight, blockReward, CMasternodePaymentView());
}

void CMasternodePaymentMiningHooks::FillBlockPayments(CMutableTransaction& txNew, int nBlockHeight,
                                                      CAmount blockReward, CTxOut& txoutMasternodeRet,
                                                      std::vector<CTxOut>& voutSuperblockRet) const
{
    // Applies from nQVXOHeight itself; the block one below still follows the older paths. Both
    // outputs are emptied and txNew is left alone.
    if (nBlockHeight >= Params().GetConsensus().nQVXOHeight) {
        txoutMasternodeRet = CTxOut();
        voutSuperblockRet.clear();
        return;
    }
    // A superblock takes the place of the masternode payment: this path returns without writing
    // txoutMasternodeRet.
    if (IsTriggeredSuperblock(nBlockHeight)) {
        LogPrint("gobject", "FillBlockPayments -- triggered superblock creation at height %d\n", nBlockHeight);
        GetSuperblockHooks()->CreateSuperblock(txNew, nBlockHeight, voutSuperblockRet);
        return;
    }
    masternodePayments.FillBlockPayee(txNew, nBlockHeight, blockReward, txoutMasternodeRet);
    LogPrint("mnpayments", "FillBlockPayments -- nBlockHeight %d blockReward %lld txoutMasternodeRet %s txNew %s",
             nBlockHeight, blockReward, txoutMasternodeRet.ToString(), txNew.ToString());
}

std::string GetRequiredPaymentsString(int nBlockHeight)
{
    const auto superblocks = GetSuperblockHooks();
    if (superblocks->IsSuperblockTriggered(nBlockHeight)) return superblocks->GetRequiredPaymentsString(nBlockHeight);
    return masternodePayments.DescribeRequiredPayments(nBlockHeight);
}
