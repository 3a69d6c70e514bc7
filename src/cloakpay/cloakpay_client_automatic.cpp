// Automatic mixing: the preconditions of one step, the key-pool guard, and the choice of the
// masternode a session starts on (an announced queue, or a new one), and the client thread.
#include "cloakpay/cloakpay_client.h"

#include "chain/chainstate_globals.h"
#include "cloakpay/cloakpay.h"
#include "cloakpay/mixing_seams.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_sync_view.h"
#include "net/connman.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "net/peer_address.h"
#include "serialize/version.h"
#include "util/adjusted_time.h"
#include "util/format.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/saturating.h"
#include "util/shutdown.h"
#include "util/threads.h"
#include "util/time.h"
#include "util/translation.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/wallet.h"
#include "wallet/wallet_backup.h"

#include <atomic>

namespace {

// For log lines only: a float holds about seven significant digits, too few for calculating with
// amounts.
float Coins(CAmount nAmount) { return static_cast<float>(nAmount) / 100000000; }

// An unset transaction is recognised by having the same hash as a default-constructed one, so no
// separate flag has to be kept in step with it.
bool IsUnset(const CMutableTransaction& tx) { return tx.GetHash() == CMutableTransaction().GetHash(); }

// The denomination bits of the amounts, each one counted; 0 when one is no denomination.
int AllDenominationBits(const std::vector<CAmount>& vecAmounts)
{
    std::vector<CTxOut> vecTxOut;
    for (const CAmount nAmount : vecAmounts) vecTxOut.emplace_back(nAmount, CScript());
    return CCloakPay::DenominationBitsForOutputs(vecTxOut, false);
}

// Returns a copy and releases cs_wallet at once, so the number may be out of date by the time the
// caller acts on it.
int64_t KeysLeftSinceBackup(CWallet& wallet)
{
    LOCK(wallet.cs_wallet);
    return wallet.nKeysLeftSinceAutoBackup;
}

} // namespace

// Runs in two stages: the backup status is judged first, then the number of keys left. Disabled
// backups and fewer than 50 keys switch automatic mixing off, so later steps stop at their first
// check until it is enabled again. The other refusals leave it on, and the next step asks again.
// The status text is set on each refusal except when there is no wallet.
bool CCloakPayClient::CheckAutomaticBackup()
{
    CWallet* pwallet = pwalletMain.get();
    if (pwallet == nullptr) return false;
    const std::string strNoMixing = TranslateText("no mixing available.");
    const std::string strSeeLog = TranslateText("see debug.log for details.");
    switch (nWalletBackups.load()) {
    // The braces give the lock a scope of its own; without them the later case labels would jump
    // past its initialisation, which C++ does not allow.
    case 0: {
        LogPrint("cloakpay", "CCloakPayClient::CheckAutomaticBackup -- Automatic backups disabled, no mixing available.\n");
        SetMixingStatus(TranslateText("Automatic backups disabled") + ", " + strNoMixing);
        mixingClientSettings.fEnableAutoMixing = false;
        LOCK(pwallet->cs_wallet);
        pwallet->nKeysLeftSinceAutoBackup = 0;
        return false;
    }
    case -1:
        LogPrint("cloakpay", "CCloakPayClient::CheckAutomaticBackup -- ERROR! Failed to create automatic backup.\n");
        SetMixingStatus(TranslateText("ERROR! Failed to create automatic backup") + ", " + strSeeLog);
        return false;
    case -2:
        LogPrint("cloakpay", "CCloakPayClient::CheckAutomaticBackup -- WARNING! Failed to create replenish keypool, "
                             "please unlock your wallet to do so.\n");
        SetMixingStatus(TranslateText("WARNING! Failed to replenish keypool, please unlock your wallet to do so.") + ", " + strSeeLog);
        return false;
    default:
        break;
    }

    const int64_t nKeysLeft = KeysLeftSinceBackup(*pwallet);
    // The limits are exclusive: 49 keys switch mixing off, 50 to 99 call for a fresh backup, and
    // 100 pass without one.
    if (nKeysLeft < 50) {
        LogPrint("cloakpay", "CCloakPayClient::CheckAutomaticBackup -- Very low number of keys left: %d, no mixing available.\n",
                 nKeysLeft);
        SetMixingStatus(FormatToString(TranslateText("Very low number of keys left: %d") + ", " + strNoMixing, nKeysLeft));
        mixingClientSettings.fEnableAutoMixing = false;
        return false;
    }
    if (nKeysLeft < 100) {
        LogPrint("cloakpay", "CCloakPayClient::CheckAutomaticBackup -- Very low number of keys left: %d\n", nKeysLeft);
        SetMixingStatus(FormatToString(TranslateText("Very low number of keys left: %d"), nKeysLeft));
        // Refuses this step but leaves automatic mixing enabled, so mixing resumes by itself once
        // the key count is high enough again.
        if (!mixingClientSettings.fAutoBackupWhenLow) return false;
        LogPrint("cloakpay", "CCloakPayClient::CheckAutomaticBackup -- Trying to create new backup.\n");
        std::string strBackupWarning;
        std::string strBackupError;
        // Only a failure that comes with an error text stops the step. A failure that reports just
        // a warning is logged, and mixing goes on with the present keys.
        if (!AutoBackupWallet(pwallet, "", strBackupWarning, strBackupError)) {
            if (!strBackupWarning.empty()) {
                LogPrintf("CCloakPayClient::CheckAutomaticBackup -- WARNING! Something went wrong on automatic backup: %s\n",
                          strBackupWarning);
            }
            if (!strBackupError.empty()) {
                LogPrintf("CCloakPayClient::CheckAutomaticBackup -- ERROR! Failed to create automatic backup: %s\n",
                          strBackupError);
                SetMixingStatus(FormatToString(TranslateText("ERROR! Failed to create automatic backup") + ": %s", strBackupError));
                return false;
            }
        }
    }
    LogPrint("cloakpay", "CCloakPayClient::CheckAutomaticBackup -- Keys left since latest backup: %d\n",
             KeysLeftSinceBackup(*pwallet));
    return true;
}

// Makes at most one move per call, in a fixed order: first denominate, then create collateral,
// then enter a session. The first two end the call whether they succeed or not, so entering a
// session is left to a later run, when the balances are read afresh. The cs_nocmix lock is kept to
// the end, also while connecting to a masternode, so status updates, time-outs and the status text
// wait for that long.
bool CCloakPayClient::DoAutomaticDenominating(CConnman& connman)
{
    CWallet* pwallet = pwalletMain.get();
    if (fMasternodeMode || !mixingClientSettings.fEnableAutoMixing || pwallet == nullptr || pwallet->IsLocked(true)) {
        return false;
    }
    // Taken first, so that the session fields below are read under it; a busy lock still lets the
    // sync and backup checks speak first.
    TRY_LOCK(cs_nocmix, lockNocmix);
    // Leaves without changing the status text, so what the running session or the last error wrote
    // stays visible.
    if (lockNocmix.OwnsLock() && nState != POOL_STATE_IDLE) return false;
    if (!IsMasternodeListSynced()) {
        SetMixingStatus(TranslateText("Can't mix while sync in progress."));
        return false;
    }
    if (!CheckAutomaticBackup()) return false;
    if (lockNocmix.OwnsLock() && !vecSessionEntries.empty()) {
        SetMixingStatus(TranslateText("Mixing in progress..."));
        return false;
    }
    // From here on the lock is known to be held, which the session fields used below and the
    // methods called from here require.
    if (!lockNocmix.OwnsLock()) {
        SetMixingStatus(TranslateText("Lock is already in place."));
        return false;
    }
    if (pwallet->IsLocked(true)) {
        SetMixingStatus(TranslateText("Wallet is locked."));
        return false;
    }
    if (MustWaitForBlock()) {
        LogPrintf("CCloakPayClient::DoAutomaticDenominating -- Last successful CloakPay action was too recent\n");
        SetMixingStatus(TranslateText("Last successful CloakPay action was too recent."));
        return false;
    }
    if (masternodeRegistry.EntryCount() == 0) {
        LogPrint("cloakpay", "CCloakPayClient::DoAutomaticDenominating -- No Masternodes detected\n");
        SetMixingStatus(TranslateText("No Masternodes detected."));
        return false;
    }

    // Without a collateral input the minimum also has to pay for making one, so
    // CLOAKPAY_MAX_COLLATERAL is added to the last standard denomination. With one, that
    // denomination alone is enough.
    const bool fHasCollateral = pwallet->HasCollateralInputs(true);
    const CAmount nValueMin = GetStandardDenominations().back() + (fHasCollateral ? 0 : CLOAKPAY_MAX_COLLATERAL);
    const CAmount nBalanceNeedsAnonymized = pwallet->GetNeedsToBeAnonymizedBalance(nValueMin);
    if (nBalanceNeedsAnonymized < nValueMin) {
        LogPrintf("CCloakPayClient::DoAutomaticDenominating -- Not enough funds to anonymize\n");
        SetMixingStatus(TranslateText("Not enough funds to anonymize."));
        return false;
    }
    const CAmount nBalanceAnonimizableNonDenom = pwallet->GetAnonymizableBalance(true, true);
    const CAmount nBalanceDenominatedConf = pwallet->GetDenominatedBalance(false);
    const CAmount nBalanceDenominatedUnconf = pwallet->GetDenominatedBalance(true);
    const CAmount nBalanceDenominated = nBalanceDenominatedConf + nBalanceDenominatedUnconf;
    LogPrint("cloakpay",
             "CCloakPayClient::DoAutomaticDenominating -- nValueMin: %f, nBalanceNeedsAnonymized: %f, "
             "nBalanceAnonimizableNonDenom: %f, nBalanceDenominatedConf: %f, nBalanceDenominatedUnconf: %f, "
             "nBalanceDenominated: %f\n",
             Coins(nValueMin), Coins(nBalanceNeedsAnonymized), Coins(nBalanceAnonimizableNonDenom),
             Coins(nBalanceDenominatedConf), Coins(nBalanceDenominatedUnconf), Coins(nBalanceDenominated));

    // The setting counts whole coins. It is widened before the multiplication because 22 coins are
    // already 2200000000 base units, more than a 32-bit int can hold.
    const CAmount nTarget = CAmount{mixingClientSettings.nAmount.load()} * 100000000;
    // Both conditions must hold: the denominated total, unconfirmed outputs included, is still
    // below the target, and enough undenominated money is left for the minimum plus one
    // collateral. Counting the unconfirmed outputs keeps a split that is still waiting for its
    // block from being made a second time.
    if (nBalanceDenominated < nTarget && nBalanceAnonimizableNonDenom >= nValueMin + CLOAKPAY_COLLATERAL) {
        return CreateDenominated(connman);
    }
    if (!fHasCollateral) {
        // An unconfirmed collateral output is waited for, not made again.
        if (pwallet->HasCollateralInputs(false)) return false;
        return MakeCollateralAmounts(connman);
    }
    if (nSessionID != 0) {
        SetMixingStatus(TranslateText("Mixing in progress..."));
        return false;
    }
    // Starts from an empty session. The reset matters most for nSessionDenom: StartNewQueue draws
    // a denomination only while it is 0, so a value left from an earlier session would be used
    // again.
    UnlockMixingCoins();
    reservedKeys.ReturnAll();
    ResetSession();

    // Outside multi-session mode one unconfirmed denominated output is enough to wait; in that
    // mode mixing goes on beside it.
    if (!mixingClientSettings.fCloakPayMultiSession && nBalanceDenominatedUnconf > 0) {
        LogPrintf("CCloakPayClient::DoAutomaticDenominating -- Found unconfirmed denominated outputs, will wait till "
                  "they confirm to continue.\n");
        SetMixingStatus(TranslateText("Found unconfirmed denominated outputs, will wait till they confirm to continue."));
        return false;
    }

    std::string strReason;
    // The collateral is not part of the session reset, so one transaction serves several attempts.
    // It is replaced only when it no longer passes the validity check, or made anew after
    // ResetMixing has cleared it.
    if (IsUnset(txClientCollateral)) {
        if (!pwallet->CreateCollateralTransaction(txClientCollateral, strReason)) {
            LogPrintf("CCloakPayClient::DoAutomaticDenominating -- create collateral error:%s\n", strReason);
            return false;
        }
    } else if (!CCloakPay::IsCollateralValid(CTransaction(txClientCollateral))) {
        LogPrintf("CCloakPayClient::DoAutomaticDenominating -- invalid collateral, recreating...\n");
        if (!pwallet->CreateCollateralTransaction(txClientCollateral, strReason)) {
            LogPrintf("CCloakPayClient::DoAutomaticDenominating -- create collateral error: %s\n", strReason);
            return false;
        }
    }

    const int nMnCountEnabled = masternodeRegistry.CountEnabledAtLeast(MIN_MIXING_PROTO_VERSION);
    // Caps the list of tried masternodes at nine tenths of the enabled ones, so that StartNewQueue
    // still finds some to draw from. With 10 enabled the threshold is 9; the tenth entry triggers
    // the trim, nKeep becomes 6 (9 * 0.7 = 6.3, cut), and the 4 oldest entries go.
    const int nThreshold = static_cast<int>(nMnCountEnabled * 0.9);
    LogPrint("cloakpay", "Checking vecMasternodesUsed: size: %d, threshold: %d\n", vecMasternodesUsed.size(), nThreshold);
    if (static_cast<int>(vecMasternodesUsed.size()) > nThreshold) {
        const size_t nKeep = static_cast<size_t>(nThreshold * 0.7);
        // New entries are appended, so erasing from the front forgets the oldest. The size is
        // above the threshold and nKeep is not, so end() - nKeep stays inside the vector. With a
        // threshold of 0 the whole list is emptied.
        vecMasternodesUsed.erase(vecMasternodesUsed.begin(), vecMasternodesUsed.end() - nKeep);
        LogPrint("cloakpay", "  vecMasternodesUsed: new size: %d, threshold: %d\n", vecMasternodesUsed.size(), nThreshold);
    }

    const bool fLiquidityProvider = mixingClientSettings.nLiquidityProvider != 0;
    // A draw of 34 to 99 tries the announced queues first, about two times in three; a lower one
    // goes straight to a new queue. When joining fails, the step falls through to starting a
    // queue.
    const int nRand = MixingRandInt(100);
    if ((fLiquidityProvider || nRand > 33) && JoinExistingQueue(nBalanceNeedsAnonymized, connman)) return true;
    // A liquidity provider only joins the queues others started.
    if (fLiquidityProvider) return false;
    if (StartNewQueue(nValueMin, nBalanceNeedsAnonymized, connman)) return true;
    SetMixingStatus(TranslateText("No compatible Masternode found."));
    return false;
}

bool CCloakPayClient::IsMasternodeConnectionFree(const CMasternodeInfo& info, CConnman& connman)
{
    // A masternode connection is passed over because it is about to be closed. Where none is ever
    // closed, it would bar its masternode from every later session of this wallet.
    const bool fMasternodeConnectionsClose = CMasternodeMan::ClosesMasternodeConnections();
    // The lambda answers true for a connection that must not be used, hence the negation. An
    // ordinary connection that is not being dropped does not rule the masternode out.
    return !connman.ForNodeByAddress(info.addr, CConnman::CAllNodes(), [&](CNode* pnode) {
        return pnode->fDisconnectRequested || (pnode->fMasternode && fMasternodeConnectionsClose);
    });
}

// The callers set nSessionDenom and make the collateral first, because both go into the message.
// The session identifier is still 0 here; CheckPoolStateUpdate fills it in from the masternode's
// answer, which it accepts only in the QUEUE state set below. The step time set last starts the
// session's time-out.
void CCloakPayClient::SendAccept(const CMasternodeInfo& info, CNode* pnode, CConnman& connman)
{
    infoMixingMasternode = info;
    connman.SendMsg(pnode, PROTOCOL_VERSION, 0, NetCommand::NXA, static_cast<int32_t>(nSessionDenom),
                    txClientCollateral);
    SetMixingStatus(TranslateText("Mixing in progress..."));
    SetState(POOL_STATE_QUEUE);
    nLastStepTime = MixingTimeMillis();
}

// Goes through the known queues in order and takes the first that passes every test: recent
// enough, of a known masternode with a sufficient protocol, with a denomination set the wallet can
// fill, and reachable. Failing a test moves on to the next queue. The session's denomination and
// masternode are written only after a connection exists, so a false return leaves nSessionDenom at
// 0 for StartNewQueue.
bool CCloakPayClient::JoinExistingQueue(CAmount nBalanceNeedsAnonymized, CConnman& connman)
{
    CWallet* pwallet = pwalletMain.get();
    if (pwallet == nullptr) return false;
    const std::vector<CAmount>& denominations = GetStandardDenominations();
    for (CNocmixQueue& queue : vecQueues) {
        if (queue.fTried) continue;
        // Marked before the tests, so each announcement gets one attempt whatever comes of it. A
        // queue that fails for a passing reason, such as a refused connection, is not tried again
        // either.
        queue.fTried = true;
        // The announcement's time was chosen by another node, and an extreme value could overflow
        // a plain signed subtraction.
        if (SaturatingSub(GetNetworkAdjustedTime(), queue.nTime) > MIXING_QUEUE_TIMEOUT) continue;
        CMasternodeInfo info;
        if (!masternodeRegistry.FindInfo(queue.vin.prevout, info)) {
            LogPrintf("CCloakPayClient::JoinExistingQueue -- nxq masternode is not in masternode list, masternode=%s\n",
                      queue.vin.prevout.ToStringShort());
            continue;
        }
        if (info.nProtocolVersion < MIN_MIXING_PROTO_VERSION) continue;
        std::vector<int> vecBits;
        // A set that cannot be decoded is skipped, because vecBits.front() serves below as an
        // index into the standard denominations and needs a valid entry.
        if (!CCloakPay::DecodeDenominationBits(queue.nDenom, vecBits)) continue;
        LogPrint("cloakpay", "CCloakPayClient::JoinExistingQueue -- found valid queue: %s\n", queue.ToString());

        // Whether the wallet could fill the set; the coins picked are not kept.
        const bool fCanFill = [&] {
            std::vector<CMixTxIn> vecTxInTmp;
            std::vector<COutput> vCoinsTmp;
            CAmount nValueTmp = 0;
            // Taken in the order cs_main, then cs_wallet, under the cs_nocmix already held. Both
            // are released when the lambda returns, so neither is held while connecting to the
            // masternode.
            LOCK2(cs_main, pwallet->cs_wallet);
            return pwallet->SelectCoinsByDenominations(queue.nDenom, denominations[vecBits.front()],
                                                       nBalanceNeedsAnonymized, vecTxInTmp, vCoinsTmp, nValueTmp, 0,
                                                       mixingClientSettings.nRounds);
        }();
        if (!fCanFill) {
            LogPrintf("CCloakPayClient::JoinExistingQueue -- Couldn't match denominations %d %d (%s)\n", vecBits.front(),
                      queue.nDenom, CCloakPay::DenominationsText(queue.nDenom));
            continue;
        }
        // Recorded before the connection is tried, so StartNewQueue does not draw the same
        // masternode after a failure here. The list is not searched first, so a masternode may
        // stand in it more than once.
        vecMasternodesUsed.push_back(queue.vin.prevout);
        if (!IsMasternodeConnectionFree(info, connman)) {
            LogPrintf("CCloakPayClient::JoinExistingQueue -- skipping masternode connection, addr=%s\n",
                      info.addr.ToString());
            continue;
        }
        LogPrintf("CCloakPayClient::JoinExistingQueue -- attempt to connect to masternode from queue, addr=%s\n",
                  info.addr.ToString());
        CNode* pnode = connman.ConnectToNode(CPeerAddress(info.addr, NODE_NETWORK), std::nullopt, true);
        if (pnode == nullptr) {
            LogPrintf("CCloakPayClient::JoinExistingQueue -- can't connect, addr=%s\n", info.addr.ToString());
            SetMixingStatus(TranslateText("Error connecting to Masternode."));
            continue;
        }
        // Must precede SendAccept, which sends this value.
        nSessionDenom = queue.nDenom;
        SendAccept(info, pnode, connman);
        LogPrintf("CCloakPayClient::JoinExistingQueue -- connected (from queue), sending NXACCEPT: nSessionDenom: %d "
                  "(%s), addr=%s\n",
                  nSessionDenom, CCloakPay::DenominationsText(nSessionDenom), pnode->peerAddr.ToString());
        return true;
    }
    return false;
}

// Picks the amounts first, then makes up to ten attempts to find a masternode. An attempt fails
// when the masternode hosted a queue too recently, when its existing connection rules it out, or
// when connecting fails; the search ends early when no masternode is left to draw. The
// denomination is drawn from the wallet's amounts only after a connection is made.
bool CCloakPayClient::StartNewQueue(CAmount nValueMin, CAmount nBalanceNeedsAnonymized, CConnman& connman)
{
    CWallet* pwallet = pwalletMain.get();
    if (pwallet == nullptr) return false;
    const int nMnCountEnabled = masternodeRegistry.CountEnabledAtLeast(MIN_MIXING_PROTO_VERSION);

    std::vector<CTxIn> vecTxIn;
    CAmount nValueInTmp = 0;
    std::vector<CAmount> vecAmounts;
    bool fInputs = pwallet->SelectCoinsForMixing(nValueMin, nBalanceNeedsAnonymized, vecTxIn, nValueInTmp, 0,
                                                 mixingClientSettings.nRounds);
    if (fInputs) {
        LOCK(pwallet->cs_wallet);
        pwallet->ConvertList(vecTxIn, vecAmounts);
    }
    // The random draw below only ends when some denomination is among the amounts.
    if (!fInputs || AllDenominationBits(vecAmounts) == 0) {
        LogPrintf("CCloakPayClient::StartNewQueue -- Can't mix: no compatible inputs found!\n");
        return false;
    }

    int nTries = 0;
    while (nTries < 10) {
        const CMasternodeInfo info = masternodeRegistry.FindRandomNotInVec(vecMasternodesUsed, MIN_MIXING_PROTO_VERSION);
        if (!info.fValid) {
            LogPrintf("CCloakPayClient::StartNewQueue -- Can't find random masternode!\n");
            return false;
        }
        // Recorded before the tests below, so a masternode that fails one is not drawn again by
        // the next attempt, nor by later runs until the list is trimmed or reset.
        vecMasternodesUsed.push_back(info.vin.prevout);
        // The registry's lock is held only for this copy and is free again before the connection
        // attempt.
        const int64_t nNxqCount = [] {
            LOCK(masternodeRegistry.cs);
            return masternodeRegistry.nNxqCount;
        }();
        // A masternode has to sit out a fifth of the enabled count, measured in queues seen since
        // its last one. With 100 enabled and a last queue at 300, a count of 315 is too early (320
        // > 315) and 320 is allowed. A last queue of 0 skips the wait.
        if (info.nLastNxq != 0 && info.nLastNxq + nMnCountEnabled / 5 > nNxqCount) {
            LogPrintf("CCloakPayClient::StartNewQueue -- Too early to mix on this masternode! masternode=%s  addr=%s  "
                      "nLastNxq=%d  CountEnabled/5=%d  nNxqCount=%d\n",
                      info.vin.prevout.ToStringShort(), info.addr.ToString(), info.nLastNxq, nMnCountEnabled / 5,
                      nNxqCount);
            ++nTries;
            continue;
        }
        if (!IsMasternodeConnectionFree(info, connman)) {
            LogPrintf("CCloakPayClient::StartNewQueue -- skipping masternode connection, addr=%s\n", info.addr.ToString());
            ++nTries;
            continue;
        }
        LogPrintf("CCloakPayClient::StartNewQueue -- attempt %d connection to Masternode %s\n", nTries,
                  info.addr.ToString());
        CNode* pnode = connman.ConnectToNode(CPeerAddress(info.addr, NODE_NETWORK), std::nullopt, true);
        if (pnode == nullptr) {
            LogPrintf("CCloakPayClient::StartNewQueue -- can't connect, addr=%s\n", info.addr.ToString());
            ++nTries;
            continue;
        }
        LogPrintf("CCloakPayClient::StartNewQueue -- connected, addr=%s\n", info.addr.ToString());
        while (nSessionDenom == 0) nSessionDenom = CCloakPay::DenominationBitsForAmounts(vecAmounts);
        SendAccept(info, pnode, connman);
        LogPrintf("CCloakPayClient::StartNewQueue -- connected, sending NXACCEPT, nSessionDenom: %d (%s)\n",
                  nSessionDenom, CCloakPay::DenominationsText(nSessionDenom));
        return true;
    }
    return false;
}

// Ticks are counted only while the chain is synchronised and no shutdown is requested, so time
// spent synchronising does not bring the first mixing step closer. Both calls run on this one
// thread, and a long mixing step delays the next time-out check.
void ThreadMixingClient(CConnman* connman)
{
    static std::atomic<bool> fStarted{false};
    // The exchange comes last, so a return for lite mode or masternode mode does not mark the
    // thread as started.
    if (fLiteMode || fMasternodeMode || fStarted.exchange(true)) return;
    unsigned int nTick = 0;
    unsigned int nDoAutoNextRun = 5;
    while (true) {
        SleepMilliseconds(MIXING_THREAD_TICK);
        if (!IsBlockchainSynced() || ShutdownRequested()) continue;
        ++nTick;
        // Comes before the mixing step, so an ERROR whose delay has run out is back at IDLE and a
        // new session can start in the same tick.
        mixingClient.CheckTimeout();
        // Equality is enough, because nTick grows by one and the next run is set at least 5 ticks
        // ahead. After the run at tick 5, a draw of 3 gives 5 + 5 + 3 = 13.
        if (nTick == nDoAutoNextRun) {
            mixingClient.DoAutomaticDenominating(*connman);
            nDoAutoNextRun = nTick + 5 + static_cast<unsigned int>(MixingRandInt(10));
        }
    }
}
