/*
 * Routes questions about coinbase payments and synchronisation to whichever implementation is
 * installed, or to built-in defaults when there is none. Each free function fetches the current
 * implementation anew, so a replacement takes effect from the next call.
 */
#include "mining/masternode_mining_hooks.h"

#include "chain/initial_download.h"
#include "primitives/transaction.h"

#include <atomic>

namespace {

std::shared_ptr<const CMasternodeMiningHooks> installedHooks;

std::shared_ptr<const CMasternodeMiningHooks> CurrentHooks()
{
    static const auto defaults = std::make_shared<const CMasternodeMiningHooks>();
    // The atomic load pairs with the atomic store in the setter. The returned copy shares
    // ownership, so an implementation replaced during a call lives until that call ends.
    auto hooks = std::atomic_load(&installedHooks);
    return hooks ? hooks : defaults;
}

} // namespace

void CMasternodeMiningHooks::FillBlockPayments(CMutableTransaction&, int, CAmount, CTxOut& txoutMasternodeRet,
                                               std::vector<CTxOut>& voutSuperblockRet) const
{
    // Resets both outputs, so a caller reusing its variables does not keep payments from an
    // earlier block.
    txoutMasternodeRet = CTxOut();
    voutSuperblockRet.clear();
}

int CMasternodeMiningHooks::GetSyncStage() const
{
    return IsInitialBlockDownload() ? MASTERNODE_SYNC_INITIAL : MASTERNODE_SYNC_FINISHED;
}

void SetMasternodeMiningHooks(std::shared_ptr<const CMasternodeMiningHooks> hooks)
{
    std::atomic_store(&installedHooks, std::move(hooks));
}

std::shared_ptr<const CMasternodeMiningHooks> GetMasternodeMiningHooks() { return CurrentHooks(); }

void FillBlockPayments(CMutableTransaction& txNew, int nBlockHeight, CAmount blockReward, CTxOut& txoutMasternodeRet,
                       std::vector<CTxOut>& voutSuperblockRet)
{
    CurrentHooks()->FillBlockPayments(txNew, nBlockHeight, blockReward, txoutMasternodeRet, voutSuperblockRet);
}

int GetMasternodeSyncStage() { return CurrentHooks()->GetSyncStage(); }
