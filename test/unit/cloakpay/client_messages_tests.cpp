// The mixing client's messages from peers: queue announcements of any masternode, and the status
// updates, final transaction and completion of the session's masternode; the signing of the own
// part of a final transaction.
#include "cloakpay/cloakpay_client.h"
#include "cloakpay/final_tx_order.h"
#include "masternode/mixing_peer_query.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/wallet.h"

#include "cloakpay_server_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using cptest::DENOM;
using cptest::FreshScript;

// A wallet node in front of the chain: the client talks to a masternode peer; the wallet is an
// in-memory one holding the key the client's coins pay.
class ClientMessagesTest : public cptest::CloakPayServerTest
{
protected:
    void SetUp() override
    {
        CloakPayServerTest::SetUp();
        // In masternode mode the client ignores queue announcements. Setting the flag here also
        // undoes a test that left it on.
        fMasternodeMode = false;
        pwalletMain = std::make_unique<CWallet>();
        key.MakeNewKey(true);
        {
            LOCK(pwalletMain->cs_wallet);
            pwalletMain->AddKey(key);
        }
        ownScript = GetScriptForDestination(key.GetPubKey().GetID());
        other = MakeMasternode(MASTERNODE_COLLATERAL, 100, 0, "5.6.7.8");
        ListEntry(other, GetNetworkAdjustedTime() - 3600, 0);
        masternodePeer = &ConnectFully(7, false, nodetest::PeerAt("5.6.7.8", 18444));
        otherPeer = &ConnectFully(8, true, nodetest::PeerAt("9.9.9.9", 18444));
    }
    // The mixing client outlives the single test, so whatever a test put into it is cleared here,
    // or the next one would start with old queues, heights or status texts. The inner scope gives
    // up the lock before the wallet goes.
    void TearDown() override
    {
        {
            LOCK(mixingClient.cs_nocmix);
            mixingClient.ResetSession();
            mixingClient.vecQueues.clear();
            mixingClient.nLastSuccessHeight = 0;
            mixingClient.nCachedBlockHeight = 0;
            mixingClient.strMixingStatus.clear();
            mixingClient.strLastPoolMessage.clear();
        }
        pwalletMain.reset();
        CloakPayServerTest::TearDown();
    }

    // The client in a session with the masternode at 5.6.7.8.
    void InSession(PoolState nStateIn, int nSession = 42)
    {
        LOCK(mixingClient.cs_nocmix);
        // A failed ASSERT leaves only this helper, not the calling test, which would then run on
        // without a session. The entry must already be listed, as SetUp does for this masternode.
        ASSERT_TRUE(masternodeRegistry.FindInfo(other.outpoint, mixingClient.infoMixingMasternode));
        mixingClient.nState = nStateIn;
        mixingClient.nSessionID = nSession;
        mixingClient.nSessionDenom = cptest::DENOM_BITS;
        mixingClient.nLastStepTime = nNowMillis;
    }
    // Signs the queue's text with the masternode's own key, so time and ready flag have to be
    // final before the call. A later announcement needs a new queue, not a changed one.
    CNocmixQueue SignedQueue(const mntest::TestMasternode& mn, int64_t nTime, bool fReady = false) const
    {
        CNocmixQueue queue(cptest::DENOM_BITS, mn.outpoint, nTime, fReady);
        EXPECT_TRUE(CMessageSigner::SignMessage(queue.SignedText(), queue.vchSig, mn.keyMasternode));
        return queue;
    }
    static size_t ClientQueues()
    {
        LOCK(mixingClient.cs_nocmix);
        return mixingClient.vecQueues.size();
    }
    // An entry of the client: own coins (made up, paying the wallet's key) back to fresh outputs of
    // the amounts.
    CNocMixEntry OwnEntry(const std::vector<CAmount>& amounts)
    {
        CNocMixEntry entry;
        for (const CAmount nAmount : amounts) {
            entry.vecMixTxIn.emplace_back(CTxIn(COutPoint(GetRandHash(), 0)), ownScript);
            entry.vecTxOut.emplace_back(nAmount, FreshScript());
        }
        LOCK(mixingClient.cs_nocmix);
        mixingClient.vecSessionEntries = {entry};
        return entry;
    }
    // A sorted final transaction of the entry and a stranger's input and output.
    static CMutableTransaction FinalOf(const CNocMixEntry& entry)
    {
        CMutableTransaction tx;
        for (const CMixTxIn& txin : entry.vecMixTxIn) tx.vin.push_back(txin);
        tx.vout = entry.vecTxOut;
        tx.vin.emplace_back(COutPoint(GetRandHash(), 3));
        tx.vout.emplace_back(DENOM, FreshScript());
        SortFinalTransaction(tx);
        return tx;
    }
    // The default id is the one InSession sets; another id tests the session check. Returns what
    // the node logged while handling the message.
    std::string SendFinal(const CMutableTransaction& tx, int nSession = 42)
    {
        return Receive(*masternodePeer, "nxf", static_cast<int32_t>(nSession), CTransaction(tx));
    }

    CKey key;
    CScript ownScript;
    mntest::TestMasternode other;
    p2ptest::WiredPeer* masternodePeer = nullptr;
    p2ptest::WiredPeer* otherPeer = nullptr;
};

TEST_F(ClientMessagesTest, QueuesOfOtherMasternodes)
{
    const int64_t nNow = GetNetworkAdjustedTime();
    // 30 seconds old is still accepted; the 31 seconds further down are not.
    const CNocmixQueue queue = SignedQueue(other, nNow - 30);
    std::string strLog = Receive(*otherPeer, "nxq", queue);
    EXPECT_EQ(ClientQueues(), 1u) << strLog;
    EXPECT_EQ(p2ptest::PayloadsOf(masternodePeer->Sent(), "nxq").size(), 1u) << "relayed";
    strLog = Receive(*otherPeer, "nxq", queue);
    EXPECT_EQ(strLog.find("NXQUEUE"), std::string::npos) << "the second copy leaves no line: " << strLog;
    // The new time makes this a different message, so it is not passed over as a copy. It is
    // refused because the same masternode announced a queue just before.
    strLog = Receive(*otherPeer, "nxq", SignedQueue(other, nNow + 5));
    EXPECT_NE(strLog.find("is sending WAY too many nxq messages"), std::string::npos) << strLog;

    // A second listed masternode is needed here, since the first would be refused for announcing
    // too often before the age mattered.
    const mntest::TestMasternode third = MakeMasternode(MASTERNODE_COLLATERAL, 100, 0, "5.6.7.10");
    ListEntry(third, GetNetworkAdjustedTime() - 3600, 0);
    Receive(*otherPeer, "nxq", SignedQueue(third, nNow - 31));
    EXPECT_EQ(ClientQueues(), 1u) << "31 s old: dropped";

    // A ready queue of a masternode other than the session's.
    InSession(POOL_STATE_QUEUE);
    strLog = Receive(*otherPeer, "nxq", SignedQueue(third, nNow, true));
    EXPECT_NE(strLog.find("NXQUEUE -- message doesn't match current Masternode"), std::string::npos) << strLog;
    EXPECT_EQ(ClientQueues(), 1u);

    fMasternodeMode = true;
    Receive(*otherPeer, "nxq", SignedQueue(third, nNow));
    EXPECT_EQ(ClientQueues(), 1u) << "a masternode's client stays passive";
}

TEST_F(ClientMessagesTest, StatusUpdatesOnlyFromTheSessionsMasternodeAndInBounds)
{
    // Session id 0 is a client still waiting for the masternode to assign one, so a changed id
    // shows that an update was taken.
    InSession(POOL_STATE_QUEUE, 0);
    // Payload fields go out in this order and are not named on the wire. The casts keep each at
    // four bytes, and the third stays 0 throughout.
    const auto update = [this](p2ptest::WiredPeer& peer, int32_t nSession, int32_t nState, int32_t nStatus,
                               int32_t nMessage) {
        return Receive(peer, "nxsu", nSession, nState, static_cast<int32_t>(0), nStatus, nMessage);
    };
    update(*otherPeer, 42, POOL_STATE_QUEUE, STATUS_ACCEPTED, MSG_NO_ERROR);
    EXPECT_EQ(mixingClient.nSessionID, 0) << "another peer's update is dropped";

    struct Case {
        int32_t nState, nStatus, nMessage;
        const char* pszLine;
    };
    // Each of the first four rows breaks one range and keeps the other fields valid. The last has
    // all fields in range, so it gets as far as the check of the state against the client's own
    // and fails there.
    const std::vector<Case> cases{
        {-1, STATUS_ACCEPTED, MSG_NO_ERROR, "nMsgState is out of bounds: -1"},
        {6, STATUS_ACCEPTED, MSG_NO_ERROR, "nMsgState is out of bounds: 6"},
        {POOL_STATE_QUEUE, 2, MSG_NO_ERROR, "nMsgStatusUpdate is out of bounds: 2"},
        {POOL_STATE_QUEUE, STATUS_ACCEPTED, 22, "nMsgMessageID is out of bounds: 22"},
        {POOL_STATE_SUCCESS, STATUS_ACCEPTED, MSG_ENTRIES_ADDED, "CheckPoolStateUpdate failed"},
    };
    for (const Case& c : cases) {
        const std::string strLog = update(*masternodePeer, 42, c.nState, c.nStatus, c.nMessage);
        EXPECT_NE(strLog.find(c.pszLine), std::string::npos) << c.pszLine << ": " << strLog;
        EXPECT_EQ(mixingClient.nSessionID, 0);
    }
    update(*masternodePeer, 42, POOL_STATE_QUEUE, STATUS_ACCEPTED, MSG_NO_ERROR);
    EXPECT_EQ(mixingClient.nSessionID, 42);
    // The refusal carries id 7 while the client holds 42, and it still puts the client into the
    // error state with the message's text.
    update(*masternodePeer, 7, POOL_STATE_QUEUE, STATUS_REJECTED, MSG_INVALID_COLLATERAL);
    EXPECT_EQ(mixingClient.nState, POOL_STATE_ERROR);
    EXPECT_EQ(mixingClient.strLastPoolMessage, "Collateral not valid.");
}

TEST_F(ClientMessagesTest, CompletionOfTheSessionOnly)
{
    InSession(POOL_STATE_SIGNING);
    // On success the client records this height as that of its last success, hence the 160
    // expected below.
    mixingClient.nCachedBlockHeight = 160;
    // Three completions that must change nothing: a wrong session id, a message id out of range,
    // and the right content from the wrong peer. The state is checked once after all three.
    std::string strLog = Receive(*masternodePeer, "nxc", static_cast<int32_t>(41), static_cast<int32_t>(MSG_SUCCESS));
    EXPECT_NE(strLog.find("message doesn't match current CloakPay session"), std::string::npos) << strLog;
    strLog = Receive(*masternodePeer, "nxc", static_cast<int32_t>(42), static_cast<int32_t>(22));
    EXPECT_NE(strLog.find("nMsgMessageID is out of bounds: 22"), std::string::npos) << strLog;
    Receive(*otherPeer, "nxc", static_cast<int32_t>(42), static_cast<int32_t>(MSG_SUCCESS));
    EXPECT_EQ(mixingClient.nState, POOL_STATE_SIGNING);

    Receive(*masternodePeer, "nxc", static_cast<int32_t>(42), static_cast<int32_t>(MSG_SUCCESS));
    EXPECT_EQ(mixingClient.nState, POOL_STATE_IDLE);
    EXPECT_EQ(mixingClient.nLastSuccessHeight, 160);
    EXPECT_EQ(mixingClient.strLastPoolMessage, "Transaction created successfully.");
    EXPECT_FALSE(mixingClient.CurrentMixingMasternode().fValid) << "later messages of it are dropped";
}

TEST_F(ClientMessagesTest, TheListKeepsTheSessionsMasternodeConnected)
{
    EXPECT_FALSE(IsCurrentMixingPeer(&masternodePeer->Node()));
    InSession(POOL_STATE_QUEUE);
    EXPECT_TRUE(IsCurrentMixingPeer(&masternodePeer->Node())) << "the layer answers the list's question";
    EXPECT_FALSE(IsCurrentMixingPeer(&otherPeer->Node()));
}

TEST_F(ClientMessagesTest, SigningTheOwnPartOfTheFinalTransaction)
{
    InSession(POOL_STATE_ACCEPTING_ENTRIES);
    CNocMixEntry entry = OwnEntry({DENOM, DENOM});
    CMutableTransaction txFinal = FinalOf(entry);
    std::string strLog = SendFinal(txFinal, 41);
    EXPECT_NE(strLog.find("NXFINALTX -- message doesn't match current CloakPay session"), std::string::npos);

    SendFinal(txFinal);
    EXPECT_EQ(mixingClient.nState, POOL_STATE_SIGNING);
    std::vector<CDataStream> signatures = p2ptest::PayloadsOf(masternodePeer->Sent(), "nxs");
    ASSERT_EQ(signatures.size(), 1u);
    std::vector<CTxIn> vecTxIn;
    signatures[0] >> vecTxIn;
    // Three inputs went in and two come back: the stranger's is not signed or returned.
    ASSERT_EQ(vecTxIn.size(), 2u);
    for (const CTxIn& txin : vecTxIn) {
        EXPECT_FALSE(txin.scriptSig.empty());
        // The first byte of the script is the length of the signature push, so the index equal to
        // it is the push's last byte, the hash type. With a push of 72 bytes, these sit at 1 to 72
        // and the type is at 72. 0xC1 is 0x01 + 0x80 + 0x40.
        EXPECT_EQ(txin.scriptSig[txin.scriptSig[0]], 0xC1) << "ALL, ANYONECANPAY, the fork id";
    }
}

TEST_F(ClientMessagesTest, RefusalsToSign)
{
    struct Case {
        const char* pszName;
        std::vector<CAmount> amounts;
        std::function<void(CMutableTransaction&, const CNocMixEntry&)> change;
        const char* pszLine; // null: signed
    };
    // One own output paid twice in place of the other.
    const auto twiceForAnother = [](CMutableTransaction& tx, const CNocMixEntry& entry) {
        for (CTxOut& txout : tx.vout) {
            if (txout == entry.vecTxOut[0]) txout = entry.vecTxOut[1];
        }
        // Changed outputs can break the order, and the transaction would then be refused for its
        // sorting instead of its outputs.
        SortFinalTransaction(tx);
    };
    // With unequal amounts both counts are 2, so counting alone would not notice the swap; the
    // differing value does. With equal amounts the wallet still receives 2 * DENOM, and it signs.
    // Swapping the first and last of three sorted inputs always breaks the order, while removing
    // inputs keeps it, so the last case gets past the sorting check.
    const std::vector<Case> cases{
        {"unsorted", {DENOM, DENOM}, [](CMutableTransaction& tx, const CNocMixEntry&) { std::swap(tx.vin[0], tx.vin[2]); },
         "is not BIP69 compliant"},
        {"an own output twice for another", {DENOM, cptest::OTHER_DENOM}, twiceForAnother,
         "My entries are not correct! Refusing to sign: nFoundOutputsCount: 2, nTargetOuputsCount: 2"},
        {"the same at equal amounts", {DENOM, DENOM}, twiceForAnother, nullptr},
        {"no own input", {DENOM, DENOM},
         [](CMutableTransaction& tx, const CNocMixEntry& entry) {
             tx.vin.erase(std::remove_if(tx.vin.begin(), tx.vin.end(),
                                         [&](const CTxIn& txin) {
                                             return txin.prevout == entry.vecMixTxIn[0].prevout ||
                                                    txin.prevout == entry.vecMixTxIn[1].prevout;
                                         }),
                          tx.vin.end());
         },
         "can't sign anything!"},
    };
    for (const Case& c : cases) {
        // Each case needs a new session: a refusal leaves the client idle, a signature leaves it
        // signing.
        InSession(POOL_STATE_ACCEPTING_ENTRIES);
        const CNocMixEntry entry = OwnEntry(c.amounts);
        CMutableTransaction txFinal = FinalOf(entry);
        c.change(txFinal, entry);
        const std::string strLog = SendFinal(txFinal);
        const bool fSigned = c.pszLine == nullptr;
        // A null line must not reach find, which needs a valid string.
        if (!fSigned) {
            EXPECT_NE(strLog.find(c.pszLine), std::string::npos) << c.pszName << ": " << strLog;
        }
        EXPECT_EQ(mixingClient.nState, fSigned ? POOL_STATE_SIGNING : POOL_STATE_IDLE) << c.pszName;
        // Reading the sent messages also empties them, so the signature of the third case is not
        // counted again in the fourth.
        EXPECT_EQ(p2ptest::PayloadsOf(masternodePeer->Sent(), "nxs").size(), fSigned ? 1u : 0u) << c.pszName;
    }
}

TEST_F(ClientMessagesTest, AReadyQueueTriesTheRoundBandsInTurn)
{
    // Opens a session, sends the masternode's ready queue and collects from the log the text
    // between the prefix and " rounds", in order of appearance. A line for 2 rounds yields "2".
    const auto bandsTried = [this] {
        InSession(POOL_STATE_QUEUE);
        const std::string strLog =
            Receive(*otherPeer, "nxq", SignedQueue(other, GetNetworkAdjustedTime() + nNowMillis % 1000, true));
        std::vector<std::string> bands;
        for (size_t pos = strLog.find("Running CloakPay denominate for "); pos != std::string::npos;
             pos = strLog.find("Running CloakPay denominate for ", pos + 1)) {
            const size_t nStart = pos + std::string("Running CloakPay denominate for ").size();
            bands.push_back(strLog.substr(nStart, strLog.find(" rounds", nStart) - nStart));
        }
        // The queue's time is derived from this clock, so the step makes the next call's
        // announcement a new one instead of a copy that would be dropped.
        ++nNowMillis;
        return bands;
    };
    // The masternode's ready queue, but the wallet has no denominated coins.
    EXPECT_EQ(bandsTried(), (std::vector<std::string>{"2", "1", "all"}));
    EXPECT_EQ(mixingClient.strMixingStatus, "Can't select current denominated inputs");
    EXPECT_EQ(mixingClient.nState, POOL_STATE_QUEUE) << "a failed preparation keeps the session";
    // A liquidity provider starts with the band "0" where an ordinary wallet starts with "2"; the
    // other two bands are the same.
    mixingClientSettings.nLiquidityProvider = 1;
    EXPECT_EQ(bandsTried(), (std::vector<std::string>{"0", "1", "all"}));
    mixingClientSettings.nLiquidityProvider = 0;

    // With an entry pending, the attempt ends earlier and with another status than the missing
    // coins gave.
    OwnEntry({DENOM});
    bandsTried();
    EXPECT_EQ(mixingClient.strMixingStatus, "Already have pending entries in the CloakPay pool");
}

TEST_F(ClientMessagesTest, SendingAnEntryNeedsACollateralAndASession)
{
    InSession(POOL_STATE_QUEUE, 0);
    const CNocMixEntry entry = OwnEntry({DENOM});
    LOCK(mixingClient.cs_nocmix);
    // OwnEntry has also recorded the entry as pending. Only its inputs and outputs are wanted
    // here, so the record is removed.
    mixingClient.vecSessionEntries.clear();
    EXPECT_FALSE(mixingClient.SendDenominate(entry.vecMixTxIn, entry.vecTxOut, connman));
    EXPECT_TRUE(mixingClient.vecLockedOutpoints.empty()) << "refused before anything was recorded";
    EXPECT_EQ(mixingClient.nState, POOL_STATE_QUEUE);

    // With a collateral set, the call gets past the first refusal and meets the missing session
    // id. Unlike the first refusal, this one resets the client to idle, and again no outpoint
    // stays locked.
    mixingClient.txClientCollateral = CMutableTransaction(wallets.empty() ? Collateral(60) : wallets[0].txCollateral);
    EXPECT_FALSE(mixingClient.SendDenominate(entry.vecMixTxIn, entry.vecTxOut, connman));
    EXPECT_EQ(mixingClient.nState, POOL_STATE_IDLE) << "no session id: the session ends";
    EXPECT_TRUE(mixingClient.vecLockedOutpoints.empty());
}

} // namespace
