// The mixing client's session state machine: the masternode's status updates, the completion,
// the time-outs and the status text.
#include "cloakpay/cloakpay_client.h"
#include "cloakpay/mixing_seams.h"

#include "chain/chain.h"
#include "mining/masternode_mining_hooks.h"
#include "net/node.h"
#include "wallet/mixing_client_settings.h"

#include "key_pool_wallet_fixture.h"
#include "net/node_test_util.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Drives the global mixing client through its session states, by writing its fields or by calling
// its handlers, and reads back the state, the coin lock, the reserved keys and the text. The
// fixture hands its wallet to pwalletMain, replaces the clock with a number the test advances, and
// installs a sync stage the test can change. InSession then sets up a running session on top of
// these, so it needs SetUp to have finished. The client outlives each test, which is why it is
// reset both before and after.
class SettableStage : public CMasternodeMiningHooks
{
public:
    int GetSyncStage() const override { return nStage; }
    std::atomic<int> nStage{MASTERNODE_SYNC_FINISHED};
};

// The fixture's wallet is the node's wallet for the test.
class ClientStateTest : public KeyPoolWalletTest
{
protected:
    void SetUp() override
    {
        KeyPoolWalletTest::SetUp();
        // The base fixture's pointer is empty from here on, so its TearDown no longer frees the
        // wallet; this class has to reset pwalletMain itself.
        pwalletMain = std::move(wallet);
        stage = std::make_shared<SettableStage>();
        SetMasternodeMiningHooks(stage);
        // The callback reads a member through this, so it must be removed before the fixture
        // object goes away.
        SetMixingClock([this] { return nNowMillis; });
        mixingClientSettings.fEnableAutoMixing = true;
        LOCK(mixingClient.cs_nocmix);
        mixingClient.ResetSession();
        mixingClient.strMixingStatus.clear();
        mixingClient.strLastPoolMessage.clear();
    }
    void TearDown() override
    {
        // Comes first because a test may end in mid-session, with a coin locked and a key reserved
        // in the wallet that is freed below.
        mixingClient.ResetMixing();
        mixingClient.nCachedBlockHeight = 0;
        mixingClient.strMixingStatus.clear();
        mixingClient.strLastPoolMessage.clear();
        mixingClientSettings.fEnableAutoMixing = false;
        SetMixingClock({});
        SetMasternodeMiningHooks(nullptr);
        pwalletMain.reset();
        KeyPoolWalletTest::TearDown();
    }

    // A session in nStateIn with a masternode chosen, one coin locked and one key reserved.
    void InSession(PoolState nStateIn)
    {
        LOCK(mixingClient.cs_nocmix);
        mixingClient.nState = nStateIn;
        // Time-outs are measured from this moment, so a test gets an exact deadline by adding to
        // nNowMillis.
        mixingClient.nLastStepTime = nNowMillis;
        mixingClient.infoMixingMasternode.fValid = true;
        mixingClient.infoMixingMasternode.addr = CNetEndpoint(nettest::Addr("5.6.7.8"), 18444);
        {
            LOCK(pwalletMain->cs_wallet);
            pwalletMain->LockCoin(coin);
        }
        // The client's own record of the coin locked in the wallet above; both must name the same
        // outpoint for CoinLocked to show whether a session's end released it.
        mixingClient.vecLockedOutpoints = {coin};
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(mixingClient.reservedKeys.AddKey(pwalletMain.get()).has_value());
    }
    bool CoinLocked()
    {
        LOCK(pwalletMain->cs_wallet);
        return pwalletMain->IsLockedCoin(coin.hash, coin.n);
    }
    bool Update(PoolState nStateNew, int nEntries, PoolStatusUpdate nStatus, PoolMessage nMessage, int nSession)
    {
        LOCK(mixingClient.cs_nocmix);
        return mixingClient.CheckPoolStateUpdate(nStateNew, nEntries, nStatus, nMessage, nSession);
    }
    static PoolState State()
    {
        LOCK(mixingClient.cs_nocmix);
        return mixingClient.nState;
    }

    // No transaction with this outpoint exists here; the wallet's lock list works on the outpoint
    // alone.
    const COutPoint coin{uint256S("c0"), 1};
    std::shared_ptr<SettableStage> stage;
    // Milliseconds; the value stands still unless a test changes it, so no test has to sleep.
    int64_t nNowMillis = 1700000000000;
};

TEST_F(ClientStateTest, StatusUpdatesRowByRow)
{
    EXPECT_FALSE(Update(POOL_STATE_QUEUE, 0, STATUS_REJECTED, MSG_NO_ERROR, 5)) << "IDLE changes nothing";
    EXPECT_EQ(State(), POOL_STATE_IDLE);
    EXPECT_TRUE(mixingClient.strMixingStatus.empty());

    InSession(POOL_STATE_QUEUE);
    // Session id 0 is refused even with an accepting status, yet the message still reaches the
    // status text.
    EXPECT_FALSE(Update(POOL_STATE_QUEUE, 0, STATUS_ACCEPTED, MSG_NO_ERROR, 0)) << "no session id";
    EXPECT_EQ(mixingClient.strMixingStatus, "Masternode: No errors detected.");
    // Without this step nLastStepTime would already equal the clock from InSession, and the check
    // below would prove nothing.
    nNowMillis += 5000;
    EXPECT_TRUE(Update(POOL_STATE_QUEUE, 0, STATUS_ACCEPTED, MSG_NO_ERROR, 42));
    EXPECT_EQ(mixingClient.nSessionID, 42);
    EXPECT_EQ(mixingClient.nLastStepTime, nNowMillis);
    // Once 42 is stored, an update carrying another id is turned down and the stored id stays.
    EXPECT_FALSE(Update(POOL_STATE_QUEUE, 0, STATUS_ACCEPTED, MSG_NO_ERROR, 43)) << "a second id";
    EXPECT_EQ(mixingClient.nSessionID, 42);

    // Only the state is moved by hand; session id 42 carries over from the queue step.
    mixingClient.nState = POOL_STATE_ACCEPTING_ENTRIES;
    EXPECT_TRUE(Update(POOL_STATE_ACCEPTING_ENTRIES, 1, STATUS_ACCEPTED, MSG_ENTRIES_ADDED, 42));
    EXPECT_TRUE(mixingClient.fEntryAccepted);
    EXPECT_EQ(mixingClient.nEntriesCount, 1);
    EXPECT_FALSE(Update(POOL_STATE_ACCEPTING_ENTRIES, 1, STATUS_ACCEPTED, MSG_NO_ERROR, 42));
    EXPECT_FALSE(Update(POOL_STATE_SIGNING, 3, STATUS_ACCEPTED, MSG_NO_ERROR, 42)) << "another state";

    // Confirms the lock survived the updates so far, so that its absence below is the work of the
    // rejection.
    ASSERT_TRUE(CoinLocked());
    // Returns true although the session fails: the result says that the update was acted on, not
    // that the news was good.
    EXPECT_TRUE(Update(POOL_STATE_ACCEPTING_ENTRIES, 1, STATUS_REJECTED, MSG_INVALID_TX, 42));
    EXPECT_EQ(State(), POOL_STATE_ERROR);
    EXPECT_FALSE(CoinLocked()) << "coins unlocked";
    EXPECT_EQ(mixingClient.reservedKeys.Size(), 0u) << "keys back";
    EXPECT_EQ(mixingClient.nSessionID, 0);
    EXPECT_FALSE(mixingClient.CurrentMixingMasternode().fValid);
    EXPECT_EQ(mixingClient.strLastPoolMessage, "Transaction not valid.");
}

TEST_F(ClientStateTest, AFullQueueIsARefusalWhateverItsStatus)
{
    // The message decides here, so both statuses must end in the same refusal with no session id
    // taken.
    for (const PoolStatusUpdate nStatus : {STATUS_ACCEPTED, STATUS_REJECTED}) {
        InSession(POOL_STATE_QUEUE);
        // A full session's id is another wallet's: taking it would get the entry refused later.
        EXPECT_TRUE(Update(POOL_STATE_QUEUE, 0, nStatus, MSG_QUEUE_FULL, 42)) << nStatus;
        EXPECT_EQ(mixingClient.nSessionID, 0) << nStatus;
        EXPECT_EQ(State(), POOL_STATE_ERROR) << nStatus;
        EXPECT_FALSE(CoinLocked()) << nStatus;
        EXPECT_EQ(mixingClient.reservedKeys.Size(), 0u) << nStatus;
        EXPECT_EQ(mixingClient.strLastPoolMessage, "Masternode queue is full.") << nStatus;
        LOCK(mixingClient.cs_nocmix);
        // InSession overwrites only some of the fields, so the session left in ERROR is cleared
        // before the next pass.
        mixingClient.ResetSession();
    }
}

TEST_F(ClientStateTest, CompletionKeepsKeysOnlyOnSuccess)
{
    for (const PoolMessage nMessage : {MSG_SUCCESS, MSG_INVALID_TX}) {
        InSession(POOL_STATE_SIGNING);
        mixingClient.nCachedBlockHeight = 77;
        // Opened after InSession, so the log holds the completion's lines and not those of
        // reserving the key. The log is what tells kept keys from returned ones.
        LogCapture log;
        {
            LOCK(mixingClient.cs_nocmix);
            mixingClient.CompletedTransaction(nMessage);
        }
        const std::string strLog = log.Finish();
        const bool fSuccess = nMessage == MSG_SUCCESS;
        EXPECT_NE(strLog.find(fSuccess ? "1 keys kept" : "1 keys returned"), std::string::npos) << strLog;
        EXPECT_EQ(State(), POOL_STATE_IDLE);
        EXPECT_FALSE(CoinLocked());
        EXPECT_EQ(mixingClient.nLastSuccessHeight, 77);
        EXPECT_EQ(mixingClient.strLastPoolMessage, CCloakPay::GetMessageByID(nMessage));
        // The success pass leaves 77 for the failure pass to find. The failure pass then puts 0
        // back, since TearDown does not touch this field.
        mixingClient.nLastSuccessHeight = fSuccess ? 77 : 0;
    }
}

TEST_F(ClientStateTest, TimeOutsThenBackToIdle)
{
    // Checks both sides of each limit. For QUEUE with 40000, the state holds at 39999 ms and
    // becomes ERROR at 40000; ERROR then holds for 9999 ms more and turns to IDLE at 10000,
    // counted from the time-out and not from the session's start. Ending in IDLE lets the calls
    // follow one another.
    const auto timesOut = [this](PoolState nStateIn, int64_t nMillis) {
        InSession(nStateIn);
        const int64_t nStart = nNowMillis;
        nNowMillis = nStart + nMillis - 1;
        mixingClient.CheckTimeout();
        EXPECT_EQ(State(), nStateIn);
        nNowMillis = nStart + nMillis;
        mixingClient.CheckTimeout();
        EXPECT_EQ(State(), POOL_STATE_ERROR);
        EXPECT_EQ(mixingClient.strLastPoolMessage, "Session timed out.");
        EXPECT_FALSE(CoinLocked());
        EXPECT_EQ(mixingClient.reservedKeys.Size(), 0u);
        nNowMillis += 9999;
        mixingClient.CheckTimeout();
        EXPECT_EQ(State(), POOL_STATE_ERROR);
        nNowMillis += 1;
        mixingClient.CheckTimeout();
        EXPECT_EQ(State(), POOL_STATE_IDLE);
    };
    timesOut(POOL_STATE_QUEUE, 40000);
    timesOut(POOL_STATE_SIGNING, 25000);

    mixingClientSettings.fEnableAutoMixing = false;
    InSession(POOL_STATE_QUEUE);
    // Far beyond the 40000 ms queue limit, so only the switched-off setting can explain the
    // unchanged state.
    nNowMillis += 100000;
    mixingClient.CheckTimeout();
    EXPECT_EQ(State(), POOL_STATE_QUEUE) << "mixing off: the session keeps its state";
}

TEST_F(ClientStateTest, StatusTextPerState)
{
    mixingClient.nCachedBlockHeight = 5; // a block since the last success: no waiting
    EXPECT_EQ(mixingClient.StatusText(), "CloakPay is idle.");
    InSession(POOL_STATE_QUEUE);
    // rfind with position 0 matches only at the start, so this compares the prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(mixingClient.StatusText().rfind("Submitted to masternode, waiting in queue ", 0), 0u);
    mixingClient.nState = POOL_STATE_SIGNING;
    EXPECT_EQ(mixingClient.StatusText().rfind("Found enough users, signing", 0), 0u);
    mixingClient.nState = POOL_STATE_ACCEPTING_ENTRIES;
    mixingClient.strMixingStatus = "Masternode: Your entries added successfully.";
    EXPECT_EQ(mixingClient.StatusText(), mixingClient.strMixingStatus) << "no entry counted yet";
    mixingClient.nEntriesCount = 1;
    EXPECT_EQ(mixingClient.StatusText(), "Submitted following entries to masternode: 1 / 3") << "counter restarted";
    // The accepted flag takes precedence over the entry count, which is still 1.
    mixingClient.fEntryAccepted = true;
    EXPECT_EQ(mixingClient.StatusText(), "CloakPay request complete: Your transaction was accepted into the pool!");
    mixingClient.nState = POOL_STATE_ERROR;
    mixingClient.strLastPoolMessage = "Session timed out.";
    EXPECT_EQ(mixingClient.StatusText(), "CloakPay request incomplete: Session timed out. Will retry...");
    // A value outside the handled states reaches the fallback text, which prints the raw number.
    mixingClient.nState = static_cast<PoolState>(9);
    EXPECT_EQ(mixingClient.StatusText(), "Unknown state: id = 9");

    stage->nStage = MASTERNODE_SYNC_LIST;
    // The state is still 9, so this also shows that the sync stage is looked at before the state.
    EXPECT_EQ(mixingClient.StatusText(), mixingClient.strMixingStatus) << "the list is not synchronised";
    stage->nStage = MASTERNODE_SYNC_FINISHED;
    mixingClient.nState = POOL_STATE_IDLE;
    mixingClient.nLastSuccessHeight = 10;
    // Equal heights mean waiting; one block more, 11 against 10, ends it.
    mixingClient.nCachedBlockHeight = 10;
    EXPECT_TRUE(mixingClient.MustWaitForBlock()) << "no block since the last success";
    mixingClient.nCachedBlockHeight = 11;
    EXPECT_FALSE(mixingClient.MustWaitForBlock());
}

TEST_F(ClientStateTest, TheSessionsMasternodePeer)
{
    // Both peers share the port and differ only in the address, so the match has to depend on the
    // address. The second one has the endpoint that InSession stores.
    CNode other(1, NODE_NETWORK, 0, INVALID_SOCKET, nodetest::PeerAt("5.6.7.9", 18444), "", false, true);
    CNode masternode(2, NODE_NETWORK, 0, INVALID_SOCKET, nodetest::PeerAt("5.6.7.8", 18444), "", false, true);
    EXPECT_FALSE(mixingClient.IsCurrentMixingPeer(&masternode));
    InSession(POOL_STATE_QUEUE);
    EXPECT_TRUE(mixingClient.IsCurrentMixingPeer(&masternode));
    EXPECT_FALSE(mixingClient.IsCurrentMixingPeer(&other));
    EXPECT_TRUE(mixingClient.CurrentMixingMasternode().fValid);
    mixingClient.ResetMixing();
    EXPECT_FALSE(mixingClient.IsCurrentMixingPeer(&masternode));
}

} // namespace
