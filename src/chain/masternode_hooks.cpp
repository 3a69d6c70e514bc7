/*
 * Forwards validation's questions about sporks, locks, payees and block payments to whichever
 * hooks object is installed. Each forwarding function takes its own reference through
 * CurrentHooks, which falls back to one shared default object, and calls the virtual method of the
 * same name. The base class methods are those defaults. Installing another object affects later
 * calls only: one under way holds its reference until it returns, so the old object is not
 * destroyed beneath it.
 */
#include "chain/masternode_hooks.h"

#include "chain/block_payment_rules.h"
#include "chain/spork_defaults.h"
#include "util/adjusted_time.h"
#include "util/log.h"

#include <atomic>

namespace {

// Read and replaced only through std::atomic_load and std::atomic_store; a plain access alongside
// them would be a data race.
std::shared_ptr<const CMasternodeLayerHooks> installedHooks;

std::shared_ptr<const CMasternodeLayerHooks> CurrentHooks()
{
    // Built once on first use, which the language makes thread-safe for a static local.
    static const auto defaults = std::make_shared<const CMasternodeLayerHooks>();
    auto hooks = std::atomic_load(&installedHooks);
    return hooks ? hooks : defaults;
}

} // namespace

bool CMasternodeLayerHooks::IsSporkActive(int nSporkID) const
{
    int64_t nValue = SPORK_VALUE_OFF;
    if (!GetBuiltInSporkValue(nSporkID, nValue)) {
        LogPrint("spork", "CSporkManager::IsSporkActive -- Unknown Spork ID %d\n", nSporkID);
        // Set again so that the result does not depend on what the failed lookup left in nValue.
        nValue = SPORK_VALUE_OFF;
    }
    // The value acts as a start time: a spork at 1000 is still off at time 1000 and on at 1001.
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
    // The out-parameter stays untouched, so a caller has to look at the return value first.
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
    return CheckBlockValue(block, nBlockHeight, blockReward, strErrorRet, CUnsyncedPaymentView());
}

bool CMasternodeLayerHooks::IsBlockPayeeValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward) const
{
    return CheckBlockPayee(txNew, nBlockHeight, blockReward, CUnsyncedPaymentView());
}

void SetMasternodeLayerHooks(std::shared_ptr<const CMasternodeLayerHooks> hooks)
{
    // Null is stored as it is; CurrentHooks then turns to the defaults on the next call.
    std::atomic_store(&installedHooks, std::move(hooks));
}

// The caller shares ownership, so several questions asked through one returned pointer go to the
// same implementation even if another is installed meanwhile.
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
