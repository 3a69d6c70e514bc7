#include "chain/masternode_hooks.h"

#include "chain/spork_defaults.h"
#include "chain/superblock_height.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"
#include "util/adjusted_time.h"
#include "util/format.h"
#include "util/log.h"

#include <atomic>

namespace {

std::shared_ptr<const CMasternodeLayerHooks> installedHooks;

std::shared_ptr<const CMasternodeLayerHooks> CurrentHooks()
{
    static const auto defaults = std::make_shared<const CMasternodeLayerHooks>();
    auto hooks = std::atomic_load(&installedHooks);
    return hooks ? hooks : defaults;
}

bool IsInBudgetWindow(int nBlockHeight, const Consensus::Params& params)
{
    return nBlockHeight >= params.nBudgetPaymentsStartBlock && params.nBudgetPaymentsCycleBlocks > 0 &&
           nBlockHeight % params.nBudgetPaymentsCycleBlocks < params.nBudgetPaymentsWindowBlocks;
}

// Whether value stays within limit; when not, the error text names the height, value and limit
// with the reason that follows the common prefix.
bool PaysWithin(CAmount value, CAmount limit, int nBlockHeight, const char* reason, std::string& strErrorRet)
{
    if (value <= limit) return true;
    strErrorRet = FormatToString("coinbase pays too much at height %d (actual=%d vs limit=%d)", nBlockHeight, value,
                                 limit) +
                  reason;
    return false;
}

} // namespace

bool CMasternodeLayerHooks::IsSporkActive(int nSporkID) const
{
    int64_t nValue = SPORK_VALUE_OFF;
    if (!GetBuiltInSporkValue(nSporkID, nValue)) {
        LogPrint("spork", "CSporkManager::IsSporkActive -- Unknown Spork ID %d\n", nSporkID);
        nValue = SPORK_VALUE_OFF;
    }
    return nValue < GetNetworkAdjustedTime();
}

int64_t CMasternodeLayerHooks::GetSporkValue(int nSporkID) const
{
    int64_t nValue = SPORK_VALUE_OFF;
    if (!GetBuiltInSporkValue(nSporkID, nValue)) nValue = SPORK_VALUE_OFF;
    return nValue;
}

bool CMasternodeLayerHooks::GetLockedOutPointTxHash(const COutPoint&, uint256&) const
{
    return false;
}

bool CMasternodeLayerHooks::HasTxLockRequest(const uint256&) const
{
    return false;
}

bool CMasternodeLayerHooks::IsTxLockRequestValid(const CTransaction&) const
{
    return false;
}

bool CMasternodeLayerHooks::GetBlockPayeeScript(int, CScript&) const
{
    return false;
}

bool CMasternodeLayerHooks::FindInfoByPayee(const CScript&, int&) const
{
    return false;
}

bool CMasternodeLayerHooks::IsBlockValueValid(const CBlock& block, int nBlockHeight, CAmount blockReward,
                                              std::string& strErrorRet) const
{
    const Consensus::Params& params = Params().GetConsensus();
    strErrorRet.clear();
    const CAmount nValue = block.vtx[0].GetValueOut();
    if (fDebug) LogPrintf("block.vtx[0].GetValueOut() %lld <= blockReward %lld\n", nValue, blockReward);

    if (nBlockHeight >= params.nQVXOHeight) return PaysWithin(nValue, blockReward, nBlockHeight, "", strErrorRet);

    if (nBlockHeight < params.nSuperblockStartBlock) {
        if (IsInBudgetWindow(nBlockHeight, params)) {
            // Without synchronised budget data the window's payments cannot be judged.
            LogPrint("gobject", "IsBlockValueValid -- WARNING: Skipping budget block value checks, accepting block\n");
            return true;
        }
        return PaysWithin(nValue, blockReward, nBlockHeight,
                          ", exceeded block reward, block is not in budget cycle window", strErrorRet);
    }

    const CAmount nSuperblockMaxValue = blockReward + SuperblockPaymentsLimit(nBlockHeight, params);
    LogPrint("gobject", "block.vtx[0].GetValueOut() %lld <= nSuperblockMaxValue %lld\n", nValue,
             nSuperblockMaxValue);
    if (IsSuperblockHeight(nBlockHeight, params)) {
        if (fDebug) LogPrintf("IsBlockPayeeValid -- WARNING: Client not synced, checking superblock max bounds only\n");
        return PaysWithin(nValue, nSuperblockMaxValue, nBlockHeight, ", exceeded superblock max value", strErrorRet);
    }
    return PaysWithin(nValue, blockReward, nBlockHeight,
                      ", exceeded block reward, only regular blocks are allowed at this height", strErrorRet);
}

bool CMasternodeLayerHooks::IsBlockPayeeValid(const CTransaction&, int nBlockHeight, CAmount) const
{
    if (nBlockHeight >= Params().GetConsensus().nQVXOHeight) return true;
    if (fDebug) LogPrintf("IsBlockPayeeValid -- WARNING: Client not synced, skipping block payee checks\n");
    return true;
}

void SetMasternodeLayerHooks(std::shared_ptr<const CMasternodeLayerHooks> hooks)
{
    std::atomic_store(&installedHooks, std::move(hooks));
}

std::shared_ptr<const CMasternodeLayerHooks> GetMasternodeLayerHooks() { return CurrentHooks(); }

bool IsSporkActive(int nSporkID)
{
    return CurrentHooks()->IsSporkActive(nSporkID);
}

int64_t GetSporkValue(int nSporkID)
{
    return CurrentHooks()->GetSporkValue(nSporkID);
}

bool GetLockedOutPointTxHash(const COutPoint& outpoint, uint256& hashTxRet)
{
    return CurrentHooks()->GetLockedOutPointTxHash(outpoint, hashTxRet);
}

bool HasTxLockRequest(const uint256& txHash)
{
    return CurrentHooks()->HasTxLockRequest(txHash);
}

bool IsTxLockRequestValid(const CTransaction& tx)
{
    return CurrentHooks()->IsTxLockRequestValid(tx);
}

bool GetBlockPayeeScript(int nBlockHeight, CScript& payeeRet)
{
    return CurrentHooks()->GetBlockPayeeScript(nBlockHeight, payeeRet);
}

bool FindInfoByPayee(const CScript& payee, int& nProtocolVersionRet)
{
    return CurrentHooks()->FindInfoByPayee(payee, nProtocolVersionRet);
}

bool IsBlockValueValid(const CBlock& block, int nBlockHeight, CAmount blockReward, std::string& strErrorRet)
{
    return CurrentHooks()->IsBlockValueValid(block, nBlockHeight, blockReward, strErrorRet);
}

bool IsBlockPayeeValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward)
{
    return CurrentHooks()->IsBlockPayeeValid(txNew, nBlockHeight, blockReward);
}
