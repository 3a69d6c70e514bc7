// One step of automatic mixing: its preconditions and status texts in their order, the key-pool
// guard, and what a funded wallet does run after run (denominate, wait for the block, then look
// for a masternode: announced queues by the draw, the used list trimmed, a liquidity provider).
#include "cloakpay/cloakpay_client.h"
#include "cloakpay/nocmix_queue.h"
#include "chainparams/chainparams.h"
#include "masternode/masternode_man.h"

#include "lock_held_elsewhere.h"
#include "mixing_wallet_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using cptest::D1;

class ClientAutomaticTest : public cptest::MixingWalletTest
{
protected:
    bool Step() { return mixingClient.DoAutomaticDenominating(connman); }
    static std::string Status() { return mixingClient.MixingStatus(); }
    static void SetKeysLeft(int64_t nKeys)
    {
        LOCK(pwalletMain->cs_wallet);
        pwalletMain->nKeysLeftSinceAutoBackup = nKeys;
    }
};

TEST_F(ClientAutomaticTest, PreconditionsInOrder)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string status; // empty: left as it was
        bool fMixingAfter = true;
    };
    const std::vector<Case> cases = {
        {"a masternode", [] { fMasternodeMode = true; }, ""},
        {"mixing off", [] { mixingClientSettings.fEnableAutoMixing = false; }, "", false},
        {"in a session", [] { mixingClient.nState = POOL_STATE_QUEUE; }, ""},
        {"list not synchronised", [this] { syncStage->nStage = MASTERNODE_SYNC_LIST; },
         "Can't mix while sync in progress."},
        {"backups off", [] { nWalletBackups = 0; }, "Automatic backups disabled, no mixing available.", false},
        {"backup failed", [] { nWalletBackups = -1; }, "ERROR! Failed to create automatic backup, see debug.log for details."},
        {"key pool not refilled", [] { nWalletBackups = -2; },
         "WARNING! Failed to replenish keypool, please unlock your wallet to do so., see debug.log for details."},
        {"49 keys", [] { SetKeysLeft(49); }, "Very low number of keys left: 49, no mixing available.", false},
        {"99 keys without backing up", [] {
             SetKeysLeft(99);
             mixingClientSettings.fAutoBackupWhenLow = false;
         }, "Very low number of keys left: 99"},
        {"50 keys backed up", [] { SetKeysLeft(50); }, "Not enough funds to anonymize."},
        {"100 keys", [] { SetKeysLeft(100); }, "Not enough funds to anonymize."},
        {"entries pending", [] { mixingClient.vecSessionEntries.emplace_back(); }, "Mixing in progress..."},
        {"just succeeded", [] { mixingClient.nLastSuccessHeight = mixingClient.nCachedBlockHeight; },
         "Last successful CloakPay action was too recent."},
        {"no masternode", [] { ResetRegistry(); }, "No Masternodes detected."},
        {"no funds", [] {}, "Not enough funds to anonymize."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mixingClient.strMixingStatus.clear();
        mixingClientSettings.fEnableAutoMixing = true;
        c.arrange();
        EXPECT_FALSE(Step());
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(mixingClientSettings.fEnableAutoMixing.load(), c.fMixingAfter);
        // Back to a wallet that passes every check.
        fMasternodeMode = false;
        syncStage->nStage = MASTERNODE_SYNC_FINISHED;
        nWalletBackups = 10;
        SetKeysLeft(1000);
        mixingClientSettings.fAutoBackupWhenLow = true;
        LOCK(mixingClient.cs_nocmix);
        mixingClient.nState = POOL_STATE_IDLE;
        mixingClient.vecSessionEntries.clear();
        mixingClient.nLastSuccessHeight = 0;
        if (masternodeRegistry.EntryCount() == 0) ListEntry(other, GetNetworkAdjustedTime() - 3600, 0);
    }
    nWalletBackups = 0;
    EXPECT_FALSE(Step());
    LOCK(pwalletMain->cs_wallet);
    EXPECT_EQ(pwalletMain->nKeysLeftSinceAutoBackup, 0) << "backups off empty the count";
}

TEST_F(ClientAutomaticTest, BusyLockIsReportedAfterTheChecksThatNeedNone)
{
    mixingClient.strMixingStatus.clear();
    {
        LockHeldElsewhere busy(mixingClient.cs_nocmix);
        EXPECT_FALSE(Step());
        EXPECT_EQ(Status(), "Lock is already in place.");
        syncStage->nStage = MASTERNODE_SYNC_LIST;
        EXPECT_FALSE(Step());
        EXPECT_EQ(Status(), "Can't mix while sync in progress.");
    }
}

TEST_F(ClientAutomaticTest, FundedWalletRunAfterRun)
{
    const CScript script = NewWalletScript();
    const CTransaction funding = Pay(script, {5000000});

    ASSERT_TRUE(Step()) << Status();
    EXPECT_EQ(SpendsOf(funding).size(), 1u) << "denominated, with a collateral output";

    EXPECT_FALSE(Step());
    EXPECT_EQ(Status(), "Last successful CloakPay action was too recent.");

    ConfirmOwnSpends();
    // r = 33 leaves the announced queues alone; r = 34 tries them (each once). Either way a new
    // queue starts on the listed masternode: "nxa" with one denomination and the collateral.
    const CNocmixQueue queue(cptest::DENOM_BITS, COutPoint(GetRandHash(), 0), GetNetworkAdjustedTime(), false);
    for (const int nDraw : {33, 34}) {
        SCOPED_TRACE(nDraw);
        {
            LOCK(mixingClient.cs_nocmix);
            mixingClient.vecQueues = {queue};
            mixingClient.vecMasternodesUsed = {COutPoint(GetRandHash(), 1), COutPoint(GetRandHash(), 2)};
        }
        masternodePeer->Node().fMasternode = false;
        masternodePeer->Sent();
        draws = {nDraw};
        EXPECT_TRUE(Step());
        EXPECT_EQ(Status(), "Mixing in progress...");
        {
            LOCK(mixingClient.cs_nocmix);
            EXPECT_EQ(mixingClient.vecQueues.at(0).fTried, nDraw == 34);
            EXPECT_EQ(mixingClient.vecMasternodesUsed, std::vector<COutPoint>{other.outpoint})
                << "the used list trimmed below the enabled count, then the chosen one";
            EXPECT_EQ(mixingClient.nState, POOL_STATE_QUEUE);
            EXPECT_EQ(mixingClient.nSessionDenom, 8) << "the smallest denomination's bit: all the inputs hold";
            EXPECT_TRUE(mixingClient.infoMixingMasternode.fValid);
        }
        std::vector<CDataStream> accepts = p2ptest::PayloadsOf(masternodePeer->Sent(), "nxa");
        ASSERT_EQ(accepts.size(), 1u);
        int32_t nDenom = 0;
        CTransaction txCollateral;
        accepts[0] >> nDenom >> txCollateral;
        EXPECT_EQ(nDenom, 8);
        EXPECT_EQ(txCollateral.GetHash(), CMutableTransaction(mixingClient.txClientCollateral).GetHash());
        EXPECT_TRUE(CCloakPay::IsCollateralValid(txCollateral));
        EXPECT_FALSE(Step()) << "a session runs";
        mixingClient.ResetMixing();
    }

    // A liquidity provider tries the queues whatever the draw and never starts one.
    mixingClientSettings.nLiquidityProvider = 1;
    {
        LOCK(mixingClient.cs_nocmix);
        mixingClient.vecQueues = {queue};
    }
    mixingClient.SetMixingStatus("before");
    draws = {0};
    EXPECT_FALSE(Step());
    EXPECT_EQ(Status(), "before") << "no new queue was tried";
    LOCK(mixingClient.cs_nocmix);
    EXPECT_TRUE(mixingClient.vecQueues.at(0).fTried);
}

TEST_F(ClientAutomaticTest, AMasternodeConnectionBarsNothingWhereNoneIsClosed)
{
    EXPECT_FALSE(CMasternodeMan::ClosesMasternodeConnections()) << "regtest";
    SelectParams(CBaseChainParams::TESTNET);
    EXPECT_TRUE(CMasternodeMan::ClosesMasternodeConnections());
    SelectParams(CBaseChainParams::REGTEST);

    Pay(NewWalletScript(), {5000000});
    ASSERT_TRUE(Step()) << Status();
    ConfirmOwnSpends();
    // Kept as a masternode connection by an earlier session, it stays open for good here: the
    // masternode is as usable as before.
    masternodePeer->Node().fMasternode = true;
    masternodePeer->Sent();
    draws = {0};
    EXPECT_TRUE(Step()) << Status();
    EXPECT_EQ(p2ptest::PayloadsOf(masternodePeer->Sent(), "nxa").size(), 1u);
    mixingClient.ResetMixing();

    // One that is being dropped is passed over.
    masternodePeer->Node().fDisconnectRequested = true;
    draws = {0};
    p2ptest::PeerLogCapture log;
    EXPECT_FALSE(Step());
    const std::string strLog = log.Finish();
    EXPECT_NE(strLog.find("StartNewQueue -- skipping masternode connection"), std::string::npos) << strLog;
    EXPECT_EQ(Status(), "No compatible Masternode found.");
    masternodePeer->Node().fDisconnectRequested = false;
}

TEST_F(ClientAutomaticTest, RunningSessionWaits)
{
    const CScript script = NewWalletScript();
    Pay(script, {5000000});
    ASSERT_TRUE(Step());
    ConfirmOwnSpends();
    {
        LOCK(mixingClient.cs_nocmix);
        mixingClient.nSessionID = 7;
    }
    EXPECT_FALSE(Step());
    EXPECT_EQ(Status(), "Mixing in progress...");
    {
        LOCK(mixingClient.cs_nocmix);
        mixingClient.nSessionID = 0;
    }
    EXPECT_TRUE(Step()) << "without a session id it starts one";
    EXPECT_EQ(Status(), "Mixing in progress...");
    LOCK(mixingClient.cs_nocmix);
    EXPECT_EQ(mixingClient.nState, POOL_STATE_QUEUE);
}

// What a wallet's funds let one step do: the least still to mix, with and without a confirmed
// collateral output (and a pilt less), and the unconfirmed outputs of others or of a former step.
struct FundsCase {
    const char* name;
    std::vector<CAmount> funds;       // confirmed, to one key of the wallet
    std::vector<CAmount> unconfirmed; // from someone else, in the pool only
    bool fStepBefore;                 // a successful step first, its transaction left unconfirmed
    bool fMultiSession;
    bool fResult;
    const char* status; // null: left as it was
    bool fNewTransaction;
};

void PrintTo(const FundsCase& c, std::ostream* os) { *os << c.name; }

class ClientFundsTest : public ClientAutomaticTest, public testing::WithParamInterface<FundsCase>
{
};

TEST_P(ClientFundsTest, OneStep)
{
    const FundsCase& c = GetParam();
    mixingClientSettings.fCloakPayMultiSession = c.fMultiSession;
    const CScript script = NewWalletScript();
    Pay(script, c.funds);
    if (!c.unconfirmed.empty()) PayUnconfirmed(script, c.unconfirmed);
    if (c.fStepBefore) {
        ASSERT_TRUE(Step()) << Status();
        // A block arrives without the step's transaction.
        mixingClient.nCachedBlockHeight = mixingClient.nCachedBlockHeight + 1;
    }
    const size_t nTransactions = [] {
        LOCK(pwalletMain->cs_wallet);
        return pwalletMain->mapWallet.size();
    }();
    mixingClient.SetMixingStatus("before");
    EXPECT_EQ(Step(), c.fResult);
    EXPECT_EQ(Status(), c.status == nullptr ? "before" : c.status);
    LOCK(pwalletMain->cs_wallet);
    EXPECT_EQ(pwalletMain->mapWallet.size(), nTransactions + (c.fNewTransaction ? 1 : 0));
}

constexpr CAmount COLLATERAL_OUTPUT = CLOAKPAY_MAX_COLLATERAL;
const char* const NO_FUNDS = "Not enough funds to anonymize.";
const char* const IN_QUEUE = "Mixing in progress...";

INSTANTIATE_TEST_SUITE_P(
    Funds, ClientFundsTest,
    testing::Values(
        // No collateral output: the smallest denomination and the largest collateral; the step makes
        // the collateral output first.
        FundsCase{"LeastWithoutCollateral", {D1 + COLLATERAL_OUTPUT}, {}, false, false, true, nullptr, true},
        FundsCase{"APiltShortWithoutCollateral", {D1 + COLLATERAL_OUTPUT - 1}, {}, false, false, false, NO_FUNDS, false},
        // With one: the smallest denomination, which starts a queue at once.
        FundsCase{"LeastWithCollateral", {COLLATERAL_OUTPUT, D1}, {}, false, false, true, IN_QUEUE, false},
        FundsCase{"APiltShortWithCollateral", {COLLATERAL_OUTPUT, D1 - 1}, {}, false, false, false, NO_FUNDS, false},
        // A collateral output someone else is paying is waited for, not made again; so is the
        // wallet's own, trusted as it is, which no masternode could find among its coins yet.
        FundsCase{"UnconfirmedCollateral", {D1, D1}, {COLLATERAL_OUTPUT}, false, false, false, nullptr, false},
        FundsCase{"OwnUnconfirmedCollateral", {D1, D1, D1 + COLLATERAL_OUTPUT}, {}, true, false, false, nullptr, false},
        // The denominations the step before made are waited for, unless sessions may overlap.
        FundsCase{"UnconfirmedDenominations", {COLLATERAL_OUTPUT, D1, D1, 5000000}, {}, true, false, false,
                  "Found unconfirmed denominated outputs, will wait till they confirm to continue.", false},
        FundsCase{"UnconfirmedDenominationsMultiSession", {COLLATERAL_OUTPUT, D1, D1, 5000000}, {}, true, true, true,
                  IN_QUEUE, false}),
    [](const testing::TestParamInfo<FundsCase>& info) { return std::string(info.param.name); });

TEST_F(ClientAutomaticTest, TenFailedConnectionsEndTheSearch)
{
    Pay(NewWalletScript(), {CLOAKPAY_MAX_COLLATERAL, D1, D1});
    // Twelve masternodes, none of which the node can reach: the network is off.
    for (int i = 1; i <= 11; ++i) {
        ListEntry(MakeMasternode(MASTERNODE_COLLATERAL, 100, 0, "5.6.8." + std::to_string(i)),
                  GetNetworkAdjustedTime() - 3600, 0);
    }
    connman.SetNetworkActive(false);
    const auto usedCount = [] {
        LOCK(mixingClient.cs_nocmix);
        return mixingClient.vecMasternodesUsed.size();
    };
    const auto count = [](const std::string& strLog, const std::string& strLine) {
        size_t n = 0;
        for (size_t pos = strLog.find(strLine); pos != std::string::npos; pos = strLog.find(strLine, pos + 1)) ++n;
        return n;
    };

    draws = {0}; // no announced queue is looked at
    p2ptest::PeerLogCapture log;
    EXPECT_FALSE(Step());
    std::string strLog = log.Finish();
    EXPECT_EQ(Status(), "No compatible Masternode found.");
    EXPECT_EQ(count(strLog, "StartNewQueue -- can't connect") + count(strLog, "StartNewQueue -- skipping masternode"),
              10u)
        << strLog;
    // Each of the ten tries is logged once: as a connection attempt, or skipped when the draw is the
    // masternode the node is already connected to.
    EXPECT_EQ(count(strLog, "StartNewQueue -- attempt ") + count(strLog, "StartNewQueue -- skipping masternode"),
              10u)
        << strLog;
    EXPECT_EQ(strLog.find("Can't find random masternode"), std::string::npos) << "two were left";
    EXPECT_EQ(usedCount(), 10u) << "each attempt is remembered";
    {
        LOCK(mixingClient.cs_nocmix);
        EXPECT_EQ(mixingClient.nState, POOL_STATE_IDLE);
        EXPECT_FALSE(mixingClient.infoMixingMasternode.fValid);
    }

    // The next step tries the two left, then finds none.
    draws = {0};
    p2ptest::PeerLogCapture next;
    EXPECT_FALSE(Step());
    strLog = next.Finish();
    EXPECT_EQ(count(strLog, "StartNewQueue -- can't connect") + count(strLog, "StartNewQueue -- skipping masternode"),
              2u)
        << strLog;
    EXPECT_NE(strLog.find("Can't find random masternode"), std::string::npos) << strLog;
    EXPECT_EQ(Status(), "No compatible Masternode found.");
    EXPECT_EQ(usedCount(), 12u);

    connman.SetNetworkActive(true);
    masternodePeer->Node().fDisconnectRequested = false;
}

} // namespace
