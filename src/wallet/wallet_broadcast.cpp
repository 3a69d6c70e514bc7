// Keeping the wallet's unconfirmed transactions alive: submitting them to the pool, relaying them,
// rebroadcasting them after new blocks and putting them back into the pool at start.
#include "chain/chainstate_globals.h"
#include "chain/validation_state.h"
#include "mempool/txmempool.h"
#include "net/connman.h"
#include "p2p/swiftlock_hooks.h"
#include "util/log.h"
#include "util/random.h"
#include "util/time.h"
#include "validation/mempool_accept.h"
#include "wallet/wallet.h"

#include <map>

namespace {
// Rebroadcast ticks come at most this often, at a random point of the interval.
constexpr int64_t RESEND_INTERVAL_SECONDS = 30 * 60;
// A transaction must have waited this long before the latest block to be rebroadcast.
constexpr int64_t RESEND_MIN_AGE_SECONDS = 5 * 60;
} // namespace

bool CWalletTx::AcceptToMemoryPool(bool fLimitFree, bool fRejectAbsurdFee) const
{
    CValidationState state;
    return ::AcceptToMemoryPool(mempool, state, *this, fLimitFree, nullptr, false, fRejectAbsurdFee);
}

bool CWalletTx::RelayWalletTransaction(CConnman* connman, const std::string& strCommand) const
{
    if (pwallet == nullptr || !pwallet->GetBroadcastTransactions()) return false;
    if (IsCoinBase() || GetDepthInMainChain() != 0 || IsMarkedAbandoned() || !InMempool()) return false;

    LogPrintf("Relaying wtx %s\n", GetHash().ToString());
    if (connman == nullptr) return false;
    if (strCommand == "sx") {
        // SwiftLock's verdict does not stop the plain relay below.
        GetSwiftLockHooks()->ProcessTxLockRequest(*this, *connman);
    }
    connman->RelayTx(*this);
    return true;
}

std::vector<uint256> CWallet::ResendTransactionsBefore(int64_t nTime, CConnman* connman)
{
    std::vector<uint256> result;
    LOCK2(cs_main, cs_wallet);
    // mapWallet walks in txid order, and a multimap keeps equal keys in insertion order.
    std::multimap<unsigned int, const CWalletTx*> mapSorted;
    for (const auto& item : mapWallet) {
        const CWalletTx& wtx = item.second;
        if (static_cast<int64_t>(wtx.nReceivedTime) > nTime) continue;
        mapSorted.insert(std::make_pair(wtx.nReceivedTime, &wtx));
    }
    for (const auto& item : mapSorted) {
        if (item.second->RelayWalletTransaction(connman)) result.push_back(item.second->GetHash());
    }
    return result;
}

void CWallet::ResendWalletTransactions(int64_t nBestBlockTime, CConnman* connman)
{
    const int64_t nNow = GetTime();
    if (nNow < nNextResendTime || !fBroadcastEnabled) return;
    const bool fFirst = nNextResendTime == 0;
    nNextResendTime = nNow + static_cast<int64_t>(GetRand(RESEND_INTERVAL_SECONDS));
    // Just after start the peers are still connecting.
    if (fFirst) return;
    // Nothing new since the last rebroadcast: the same transactions would go out again.
    if (nBestBlockTime < nLastResendTime) return;
    nLastResendTime = nNow;

    const std::vector<uint256> relayed = ResendTransactionsBefore(nBestBlockTime - RESEND_MIN_AGE_SECONDS, connman);
    if (!relayed.empty()) {
        LogPrintf("%s: rebroadcast %u unconfirmed transactions\n", "ResendWalletTransactions", relayed.size());
    }
}

void CWallet::ReacceptWalletTransactions() { ResubmitWalletTransactions(false); }

void CWallet::UpdatedBlockTip(const CBlockIndex*, const CBlockIndex*, bool fInitialDownload)
{
    if (!fResubmitOnNewTips || fInitialDownload) return;
    ResubmitWalletTransactions(true);
}

void CWallet::ResubmitWalletTransactions(bool fOnlyMissing)
{
    if (!fBroadcastEnabled) return;
    LOCK2(cs_main, cs_wallet);
    std::map<int64_t, CWalletTx*> mapSorted;
    for (auto& item : mapWallet) {
        CWalletTx& wtx = item.second;
        if (wtx.IsCoinBase() || wtx.GetDepthInMainChain() != 0 || wtx.IsMarkedAbandoned()) continue;
        if (fOnlyMissing && wtx.InMempool()) continue;
        mapSorted.insert(std::make_pair(wtx.nOrderPosition, &wtx));
    }
    for (const auto& item : mapSorted) {
        LOCK(mempool.cs);
        // A refused transaction just stays unconfirmed in the wallet.
        item.second->AcceptToMemoryPool(false, true);
    }
}
