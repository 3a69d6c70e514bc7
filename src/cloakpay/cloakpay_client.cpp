/*
 * Keeps the wallet's side of one mixing session and moves it through its pool states. Status
 * updates carry it forward or into ERROR, completion returns it to IDLE, and a periodic check ends
 * a session that stalls. Besides its base fields a session holds locked wallet coins and reserved
 * keys, so each ending here unlocks the coins and keeps or returns the keys before it clears the
 * fields. After a refusal or a time-out the client rests in ERROR for a delay, during which the
 * status text can show the reason, and then goes back to IDLE.
 */
#include "cloakpay/cloakpay_client.h"

#include "chain/chain.h"
#include "chainparams/chainparams.h"
#include "cloakpay/mixing_seams.h"
#include "masternode/masternode_sync_view.h"
#include "net/node.h"
#include "util/format.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/time.h"
#include "util/translation.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/wallet.h"

#include <atomic>

CCloakPayClient mixingClient;

namespace {

// The multi-session flag joins the client's settings with the GUI's options; until then every
// success waits for the next block.
bool IsMultiSessionMode() { return mixingClientSettings.fCloakPayMultiSession.load(); }

std::string MessageText(PoolMessage nMessageID) { return CCloakPay::GetMessageByID(nMessageID); }

} // namespace

CCloakPayClient::CCloakPayClient() { ResetSession(); }

void CCloakPayClient::SetMixingStatus(const std::string& strStatus)
{
    LOCK(cs_status);
    strMixingStatus = strStatus;
}

std::string CCloakPayClient::MixingStatus() const
{
    LOCK(cs_status);
    return strMixingStatus;
}

void CCloakPayClient::SetState(PoolState nStateNew)
{
    LogPrintf("CCloakPayClient::SetState -- nState: %d, nStateNew: %d\n", static_cast<int>(nState),
              static_cast<int>(nStateNew));
    nState = nStateNew;
}

// Hides the base method rather than overriding it, so a call through a base reference would leave
// the masternode and the entry count in place. Locked coins and reserved keys are not touched;
// callers settle those themselves.
void CCloakPayClient::ResetSession()
{
    nEntriesCount = 0;
    fEntryAccepted = false;
    infoMixingMasternode = CMasternodeInfo();
    CCloakPayBase::ResetSession();
}

void CCloakPayClient::ResetMixing()
{
    LOCK(cs_nocmix);
    nLastSuccessHeight = 0;
    txClientCollateral = CMutableTransaction();
    vecMasternodesUsed.clear();
    UnlockMixingCoins();
    reservedKeys.ReturnAll();
    ResetSession();
}

void CCloakPayClient::UnlockMixingCoins()
{
    if (pwalletMain) {
        // Polls for cs_wallet instead of blocking on it. Nothing of the wallet is held during the
        // sleep, but the caller's cs_nocmix is, so other users of the session wait as long as the
        // wallet stays busy.
        while (true) {
            TRY_LOCK(pwalletMain->cs_wallet, lockWallet);
            if (lockWallet.OwnsLock()) {
                for (const COutPoint& outpoint : vecLockedOutpoints) pwalletMain->UnlockCoin(outpoint);
                break;
            }
            SleepMilliseconds(50);
        }
    }
    // Cleared even without a wallet, so a later call cannot unlock coins of a finished session
    // again.
    vecLockedOutpoints.clear();
}

bool CCloakPayClient::CheckPoolStateUpdate(PoolState nStateNew, int nEntriesCountNew, PoolStatusUpdate nStatusUpdate,
                                           PoolMessage nMessageID, int nSessionIDNew)
{
    // Without a running session an update is ignored entirely, and even the status text stays as
    // it was.
    if (nState == POOL_STATE_IDLE || nState == POOL_STATE_ERROR || nState == POOL_STATE_SUCCESS) return false;
    SetMixingStatus(TranslateText("Masternode:") + " " + MessageText(nMessageID));

    // A full session is a refusal whatever status it came with: its session id is not ours.
    if (nStatusUpdate == STATUS_REJECTED || nMessageID == MSG_QUEUE_FULL) {
        LogPrintf("CCloakPayClient::CheckPoolStateUpdate -- entry is rejected by Masternode\n");
        UnlockMixingCoins();
        reservedKeys.ReturnAll();
        // The reset sets IDLE and renews the step time, so ERROR must be set after it. CheckPool
        // then counts its delay from this refusal.
        ResetSession();
        SetState(POOL_STATE_ERROR);
        strLastPoolMessage = MessageText(nMessageID);
        return true;
    }
    if (nStatusUpdate == STATUS_ACCEPTED && nStateNew == nState) {
        // The identifier is adopted once per session: after it is non-zero, a later update with
        // another one changes nothing.
        if (nStateNew == POOL_STATE_QUEUE && nSessionID == 0 && nSessionIDNew != 0) {
            nSessionID = nSessionIDNew;
            nLastStepTime = MixingTimeMillis();
            LogPrintf("CCloakPayClient::CheckPoolStateUpdate -- set nSessionID to %d\n", nSessionID);
            return true;
        }
        // Only a changed count is a step. Going from 0 to 1 renews the time-out, while a repeated
        // 1 does not and so cannot keep a stalled session alive.
        if (nStateNew == POOL_STATE_ACCEPTING_ENTRIES && nEntriesCountNew != nEntriesCount) {
            nEntriesCount = nEntriesCountNew;
            nLastStepTime = MixingTimeMillis();
            fEntryAccepted = true;
            LogPrintf("CCloakPayClient::CheckPoolStateUpdate -- new entry accepted!\n");
            return true;
        }
    }
    return false;
}

void CCloakPayClient::CompletedTransaction(PoolMessage nMessageID)
{
    if (fMasternodeMode) return;
    if (nMessageID == MSG_SUCCESS) {
        LogPrintf("CompletedTransaction -- success\n");
        // MustWaitForBlock measures from this height, so the next session outside multi-session
        // mode waits for new blocks.
        nLastSuccessHeight = nCachedBlockHeight;
        reservedKeys.KeepAll();
    } else {
        LogPrintf("CompletedTransaction -- error\n");
        reservedKeys.ReturnAll();
    }
    UnlockMixingCoins();
    ResetSession();
    strLastPoolMessage = MessageText(nMessageID);
}

void CCloakPayClient::CheckTimeout()
{
    // Runs before the setting is looked at, so expired queues are dropped even while automatic
    // mixing is off.
    CheckQueue();
    if (!mixingClientSettings.fEnableAutoMixing) return;
    LOCK(cs_nocmix);
    if (nState == POOL_STATE_ERROR) {
        LogPrint("cloakpay", "CCloakPayClient::CheckTimeout -- Pool error -- Running CheckPool\n");
        // May turn ERROR into IDLE, in which case the test for IDLE below ends this call.
        CheckPool();
    }
    const int nTimeout = nState == POOL_STATE_SIGNING ? MIXING_SIGNING_TIMEOUT : MIXING_SESSION_TIMEOUT;
    // Seconds become milliseconds in 64 bits. A time-out of 30 would give 30 * 1000 + 10000, so
    // the session ends 40000 ms after its last step.
    const bool fTimedOut = MixingTimeMillis() - nLastStepTime >= int64_t{nTimeout} * 1000 + MIXING_CLIENT_RESET_DELAY_MILLIS;
    if (nState == POOL_STATE_IDLE || !fTimedOut) return;
    LogPrint("cloakpay", "CCloakPayClient::CheckTimeout -- %s timed out (%ds) -- restting\n",
             nState == POOL_STATE_SIGNING ? "Signing" : "Session", nTimeout);
    UnlockMixingCoins();
    reservedKeys.ReturnAll();
    ResetSession();
    // Set after the reset, which would otherwise overwrite it with IDLE.
    SetState(POOL_STATE_ERROR);
    strLastPoolMessage = TranslateText("Session timed out.");
}

void CCloakPayClient::CheckPool()
{
    if (nState != POOL_STATE_ERROR || MixingTimeMillis() - nLastStepTime < MIXING_CLIENT_RESET_DELAY_MILLIS) return;
    LogPrint("cloakpay", "CCloakPayClient::CheckPool -- timeout, RESETTING\n");
    UnlockMixingCoins();
    reservedKeys.ReturnAll();
    ResetSession();
}

void CCloakPayClient::UpdatedBlockTip(const CBlockIndex* pindex)
{
    nCachedBlockHeight = pindex->nHeight;
    LogPrint("cloakpay", "CCloakPayClient::UpdatedBlockTip -- nCachedBlockHeight: %d\n", nCachedBlockHeight.load());
}

bool CCloakPayClient::MustWaitForBlock() const
{
    if (!IsMasternodeListSynced()) return true;
    if (IsMultiSessionMode()) return false;
    // With a gap of 1 and a success at height 500, height 500 gives 0 < 1 and waits, while 501
    // gives 1 < 1 and goes on.
    return nCachedBlockHeight - nLastSuccessHeight < nBlocksBetweenMixes;
}

std::string CCloakPayClient::StatusText()
{
    static std::atomic<int> nStatusMessageProgress{0};
    LOCK(cs_nocmix);
    // The counter is shared by all callers and advances by 10 a call, so the texts move with the
    // number of calls, not with time. Modulo 70 it runs through 0, 10 and so on to 60.
    nStatusMessageProgress += 10;
    if (MustWaitForBlock()) return MixingStatus();
    const int nProgress = nStatusMessageProgress % 70;
    // The limits are inclusive: with 30 and 50, progress 30 gives one dot, 40 and 50 give two, and
    // 60 gives three.
    const auto suffix = [nProgress](int nOneDot, int nTwoDots) {
        return nProgress <= nOneDot ? "." : nProgress <= nTwoDots ? ".." : "...";
    };
    const int nPoolMax = Params().PoolMaxTransactions();
    switch (nState) {
    case POOL_STATE_IDLE:
        return TranslateText("CloakPay is idle.");
    case POOL_STATE_QUEUE:
        return FormatToString(TranslateText("Submitted to masternode, waiting in queue %s"), suffix(30, 50));
    case POOL_STATE_ACCEPTING_ENTRIES:
        if (nEntriesCount == 0) {
            // Restarts the cycle, so the first text after an entry arrives comes from its
            // beginning.
            nStatusMessageProgress = 0;
            return MixingStatus();
        }
        if (fEntryAccepted) {
            return TranslateText("CloakPay request complete:") + " " +
                   TranslateText("Your transaction was accepted into the pool!");
        }
        if (nProgress <= 40) {
            return FormatToString(TranslateText("Submitted following entries to masternode: %u / %d"), nEntriesCount,
                                  nPoolMax);
        }
        return FormatToString(TranslateText("Submitted to masternode, waiting for more entries ( %u / %d ) %s"),
                              nEntriesCount, nPoolMax, suffix(50, 60));
    case POOL_STATE_SIGNING:
        if (nProgress <= 40) return TranslateText("Found enough users, signing ...");
        return FormatToString(TranslateText("Found enough users, signing ( waiting %s )"), suffix(50, 60));
    case POOL_STATE_ERROR:
        return TranslateText("CloakPay request incomplete:") + " " + strLastPoolMessage + " " +
               TranslateText("Will retry...");
    default:
        return FormatToString(TranslateText("Unknown state: id = %u"), static_cast<int>(nState));
    }
}

CMasternodeInfo CCloakPayClient::CurrentMixingMasternode() const
{
    LOCK(cs_nocmix);
    return infoMixingMasternode.fValid ? infoMixingMasternode : CMasternodeInfo();
}

bool CCloakPayClient::IsCurrentMixingPeer(const CNode* pnode) const
{
    LOCK(cs_nocmix);
    // The cast limits the comparison to the endpoint part of the peer's address. The validity test
    // keeps an empty masternode record from matching.
    return infoMixingMasternode.fValid && static_cast<const CNetEndpoint&>(pnode->peerAddr) == infoMixingMasternode.addr;
}
