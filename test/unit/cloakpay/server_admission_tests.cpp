// The mixing server's admission of wallets, the collateral test, and the queue announcements of
// other masternodes.
#include "cloakpay/cloakpay_client.h"

#include "cloakpay_server_fixture.h"

#include "lock_held_elsewhere.h"
#include "script/keystore.h"

#include <gtest/gtest.h>

namespace {

using cptest::CloakPayServerTest;
using cptest::DENOM_BITS;
using cptest::StatusUpdate;
using cptest::TestWallet;

// Plays wallets and other masternodes over wired peers against the global mixingServer, and checks
// both the answer sent back and the state left behind. A wallet asks with "nxa", carrying a
// denomination and a collateral: Accept uses the wallet's own collateral, while Ask substitutes
// another. The first admitted wallet opens a session, later ones join it, and it stays open
// between steps until the server is reset. That makes the order of steps matter within a case. The
// remaining cases cover "nxq" announcements from listed masternodes and the hooks that lead from
// the peer logic to the broadcast store.
class ServerAdmissionTest : public CloakPayServerTest
{
protected:
    // A signed announcement of another listed masternode.
    CNocmixQueue OtherQueue(const mntest::TestMasternode& mn, int64_t nTime, bool fReady = false) const
    {
        // Time and ready flag are signed as given, so a variant built here is refused for its
        // content and not for its signature.
        CNocmixQueue queue(DENOM_BITS, mn.outpoint, nTime, fReady);
        EXPECT_TRUE(CMessageSigner::SignMessage(queue.SignedText(), queue.vchSig, mn.keyMasternode));
        return queue;
    }
    // Counts the announcements the server knows, its own included.
    static size_t QueueCount()
    {
        LOCK(mixingServer.cs_nocmix);
        return mixingServer.vecQueues.size();
    }
    // The answer to the wallet's "nxa" with this collateral.
    StatusUpdate Ask(TestWallet& wallet, const CTransaction& txCollateral)
    {
        // The cast fixes the width on the wire, since serialization follows the static type: four
        // bytes for the denomination.
        Receive(*wallet.peer, "nxa", static_cast<int32_t>(DENOM_BITS), txCollateral);
        return LastStatus(wallet);
    }
    // A collateral of fixture coinbase h signed with a key that does not own the coin.
    CTransaction ForgedCollateral(int h) const
    {
        // Input and outputs stay those of a good collateral; only the signature is replaced, so
        // nothing else can cause the refusal.
        CMutableTransaction tx(Collateral(h));
        CKey stranger;
        stranger.MakeNewKey(true);
        CBasicKeyStore keystore;
        keystore.AddKey(stranger);
        // The script passed in belongs to the stranger's key, so signing itself succeeds. The coin
        // really spent is locked to another key, and verification against it fails.
        EXPECT_TRUE(SignSignature(keystore, GetScriptForDestination(stranger.GetPubKey().GetID()), tx, 0));
        return CTransaction(tx);
    }
};

TEST_F(ServerAdmissionTest, WalletsJoinUntilTheSessionIsFull)
{
    EXPECT_EQ(Params().PoolMaxTransactions(), 3) << "regtest forms sessions of three too";
    TestWallet& first = AddWallet();
    TestWallet& other = AddWallet();
    TestWallet& second = AddWallet();
    TestWallet& third = AddWallet();
    TestWallet& late = AddWallet();

    // Feeds the server's next random draw; the session identifier is the draw plus one, so 41
    // becomes 42.
    draws = {41};
    Accept(first);
    std::vector<StatusUpdate> updates = StatusUpdates(first);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].nSessionID, 42);
    EXPECT_EQ(updates[0].nState, POOL_STATE_QUEUE);
    // Admission fills a place but adds no entry; entries come later, once the session is full.
    EXPECT_EQ(updates[0].nEntries, 0);
    EXPECT_EQ(updates[0].nStatus, STATUS_ACCEPTED);
    EXPECT_EQ(updates[0].nMessage, MSG_NO_ERROR);
    // The mixing commands see the server's session, and the client's idle pool.
    const CMixingPoolState server = GetMixingPoolView()->PoolState(true);
    EXPECT_EQ(server.strStateName, "QUEUE");
    EXPECT_EQ(server.nQueueCount, 1) << "its own queue";
    EXPECT_EQ(GetMixingPoolView()->PoolState(false).strStateName, "IDLE");
    EXPECT_FALSE(GetMixingPoolView()->IsMultiSession());
    // The new queue went out to every peer, not ready.
    std::vector<CDataStream> queues = p2ptest::PayloadsOf(other.peer->Sent(), "nxq");
    ASSERT_EQ(queues.size(), 1u);
    CNocmixQueue announced;
    queues[0] >> announced;
    EXPECT_FALSE(announced.fReady);
    EXPECT_EQ(announced.nDenom, DENOM_BITS);
    EXPECT_EQ(announced.vin.prevout, me.outpoint);
    EXPECT_TRUE(announced.CheckSignature(me.pubKeyMasternode));
    EXPECT_EQ(QueueCount(), 1u);

    // The second argument is the denomination asked for. It differs from that of the open session,
    // so this wallet is turned away and the session keeps its single collateral.
    Accept(other, 2);
    StatusUpdate status = LastStatus(other);
    EXPECT_EQ(status.nStatus, STATUS_REJECTED);
    EXPECT_EQ(status.nMessage, MSG_NO_MATCHING_DENOM);
    EXPECT_EQ(CollateralCount(), 1u);

    Accept(second);
    EXPECT_EQ(LastStatus(second).nStatus, STATUS_ACCEPTED);
    Accept(third);
    EXPECT_EQ(LastStatus(third).nSessionID, 42);
    EXPECT_EQ(CollateralCount(), 3u);

    // The first, second and third wallets hold the three places, so this one finds none although
    // its denomination matches.
    Accept(late);
    status = LastStatus(late);
    EXPECT_EQ(status.nStatus, STATUS_REJECTED) << "a full queue is a refusal";
    EXPECT_EQ(status.nMessage, MSG_QUEUE_FULL);
    EXPECT_EQ(CollateralCount(), 3u);

    // The server thread finds the session full: entries are wanted, the ready queue goes out.
    other.peer->Sent();
    mixingServer.CheckForCompleteQueue(connman);
    EXPECT_EQ(State(), POOL_STATE_ACCEPTING_ENTRIES);
    queues = p2ptest::PayloadsOf(other.peer->Sent(), "nxq");
    ASSERT_EQ(queues.size(), 1u);
    queues[0] >> announced;
    EXPECT_TRUE(announced.fReady);
    // The one entry left is the announcement stored when the session opened; the ready one is only
    // relayed.
    EXPECT_EQ(QueueCount(), 1u) << "the ready queue is not kept";
}

TEST_F(ServerAdmissionTest, RefusalsOfAWallet)
{
    TestWallet& wallet = AddWallet();
    // A peer version the server refuses. It is restored after the check so that the refusals below
    // have their own causes.
    wallet.peer->Node().nPeerVersion = 70207;
    Accept(wallet);
    StatusUpdate status = LastStatus(wallet);
    EXPECT_EQ(status.nStatus, STATUS_REJECTED);
    EXPECT_EQ(status.nMessage, MSG_INCOMPATIBLE_VERSION);
    EXPECT_EQ(status.nState, POOL_STATE_IDLE);
    wallet.peer->Node().nPeerVersion = PROTOCOL_VERSION;

    const CTransaction txGood = wallet.txCollateral;
    // One unit less fee than the collateral requires.
    wallet.txCollateral = Collateral(30, CLOAKPAY_COLLATERAL - 1);
    Accept(wallet);
    EXPECT_EQ(LastStatus(wallet).nMessage, MSG_INVALID_COLLATERAL);
    wallet.txCollateral = txGood;
    // A denomination value the server does not accept. No session may open for it, which the idle
    // state confirms.
    Accept(wallet, 16);
    EXPECT_EQ(LastStatus(wallet).nMessage, MSG_NO_MATCHING_DENOM);
    EXPECT_EQ(State(), POOL_STATE_IDLE);

    // The masternode's last queue was accepted at counter 40, and none of the enabled masternodes
    // (there are none) has moved it since.
    {
        LOCK(masternodeRegistry.cs);
        // With no enabled masternodes the counter must have reached this masternode's last value:
        // 39 is below 40, so opening a session is too recent.
        masternodeRegistry.FindEntry(me.outpoint)->nLastNxq = 40;
        masternodeRegistry.nNxqCount = 39;
    }
    Accept(wallet);
    status = LastStatus(wallet);
    EXPECT_EQ(status.nStatus, STATUS_REJECTED);
    EXPECT_EQ(status.nMessage, MSG_TOO_RECENT);
    {
        LOCK(masternodeRegistry.cs);
        // Equal to the last value is enough, so the same request now opens a session.
        masternodeRegistry.nNxqCount = 40;
    }
    Accept(wallet);
    EXPECT_EQ(LastStatus(wallet).nStatus, STATUS_ACCEPTED);
    {
        LOCK(masternodeRegistry.cs);
        // Far too low for opening a session, but the counter is consulted only then, and the
        // joiner finds one open.
        masternodeRegistry.nNxqCount = 0;
    }
    TestWallet& joiner = AddWallet();
    Accept(joiner);
    EXPECT_EQ(LastStatus(joiner).nStatus, STATUS_ACCEPTED) << "an open session takes wallets whatever the counter";

    // Out of the list: nobody is admitted.
    ResetServer();
    // The server was reset first, so the wallet is asking for a new session and the empty list is
    // what stops it.
    ResetRegistry();
    Accept(wallet);
    EXPECT_EQ(LastStatus(wallet).nMessage, MSG_NOT_IN_LIST);
}

TEST_F(ServerAdmissionTest, OnlyAMasternodeAnswersAndShortPayloadsChangeNothing)
{
    TestWallet& wallet = AddWallet();
    // Outside masternode mode the request gets no answer at all, which is different from a
    // rejection.
    fMasternodeMode = false;
    Accept(wallet);
    EXPECT_TRUE(StatusUpdates(wallet).empty());
    fMasternodeMode = true;
    syncStage->nStage = MASTERNODE_SYNC_WAITING;
    Accept(wallet);
    EXPECT_TRUE(StatusUpdates(wallet).empty()) << "not before the chain is synchronised";
    // Needed before the short payloads, or they would be dropped for lack of synchronisation and
    // their parsing never tried.
    syncStage->nStage = MASTERNODE_SYNC_FINISHED;

    // Three bytes run out early: "nxa" and "nxq" start with a four-byte denomination, and "nxs"
    // reads 1 as a count of one input and then finds two bytes.
    for (const char* command : {"nxa", "nxi", "nxs", "nxq"}) {
        wallet.peer->Deliver(command, {1, 2, 3});
        Turn(*wallet.peer);
    }
    EXPECT_EQ(State(), POOL_STATE_IDLE);
    EXPECT_EQ(CollateralCount(), 0u);
    // Shows that the failed reads damaged neither the connection nor the server: the same peer is
    // still admitted.
    Accept(wallet);
    EXPECT_EQ(LastStatus(wallet).nStatus, STATUS_ACCEPTED) << "the node goes on";
}

TEST_F(ServerAdmissionTest, CollateralValidity)
{
    struct Case {
        CTransaction tx;
        bool fValid;
        const char* pszLog; // a line the refusal logs; null: no line of the test at all
    };
    // Copies of good collaterals are altered one by one, each in the single property its row is
    // about.
    CMutableTransaction wrongScript(Collateral(20));
    wrongScript.vout[0].scriptPubKey = CScript() << OP_TRUE;
    // Refused before any input is looked at, whatever -debug says: named, not written out.
    const std::string wrongScriptLine = FormatToString(
        "CCloakPay::IsCollateralValid -- Invalid Script, txCollateral=CTransaction(hash=%s, vin.size=%u, "
        "vout.size=%u)\n",
        CTransaction(wrongScript).GetHash().ToString(), wrongScript.vin.size(), wrongScript.vout.size());
    CMutableTransaction unknownInput(Collateral(21));
    // Points at a transaction no coin view knows, so the input's value cannot be found.
    unknownInput.vin[0].prevout = COutPoint(uint256S("77"), 0);
    // Sums that would leave the 64-bit range, or the money range.
    CMutableTransaction nearInt64Max(Collateral(25));
    // Either output alone fits in 64 bits, but adding the two would overflow, so the range has to
    // be checked before the sum is used.
    nearInt64Max.vout[0].nValue = INT64_MAX - 1;
    nearInt64Max.vout.emplace_back(INT64_MAX - 1, cptest::FreshScript());
    CMutableTransaction twiceMaxMoney(Collateral(26));
    // Here each output is just within the money range and only the total, twice MAX_MONEY, is
    // outside it.
    twiceMaxMoney.vout[0].nValue = MAX_MONEY;
    twiceMaxMoney.vout.emplace_back(MAX_MONEY, cptest::FreshScript());
    CMutableTransaction negative(Collateral(27));
    // Left unchecked, a negative output would lower the output sum and so raise the apparent fee.
    negative.vout.emplace_back(-1, cptest::FreshScript());
    // Scripts the pool's dry run never looks at.
    CMutableTransaction unsigned_(Collateral(28));
    unsigned_.vin[0].scriptSig = CScript();
    CMutableTransaction spoilt(Collateral(29));
    std::vector<unsigned char> vchScriptSig(spoilt.vin[0].scriptSig.begin(), spoilt.vin[0].scriptSig.end());
    // Byte 0 is the push length and bytes 1 to 4 are the DER header, so index 10 lies in R.
    // Lengths stay intact, which leaves a well-formed signature that does not verify.
    vchScriptSig[10] ^= 0x01; // inside the signature's R
    spoilt.vin[0].scriptSig = CScript(vchScriptSig.begin(), vchScriptSig.end());
    // Tying a refusal to its log text shows that the intended check caught it, not another one.
    // pszLog may point into wrongScriptLine, which therefore has to outlive this table.
    const std::vector<Case> cases{
        {CTransaction(nearInt64Max), false, "output value out of range"},
        {CTransaction(twiceMaxMoney), false, "output value out of range"},
        {CTransaction(negative), false, "output value out of range"},
        {Collateral(22), true, nullptr},
        {Collateral(23, CLOAKPAY_COLLATERAL - 1), false, "did not include enough fees in transaction: fees: 99999"},
        {Collateral(24, CLOAKPAY_COLLATERAL, 1), false, nullptr},
        {CTransaction(wrongScript), false, wrongScriptLine.c_str()},
        {CTransaction(unknownInput), false, "Unknown inputs in collateral transaction"},
        {ForgedCollateral(31), false, "input 0 does not verify"},
        {CTransaction(unsigned_), false, "input 0 does not verify"},
        {CTransaction(spoilt), false, "input 0 does not verify"},
        {CTransaction(), false, nullptr},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that Finish() returns only the lines this one call
        // logged.
        p2ptest::PeerLogCapture log;
        EXPECT_EQ(CCloakPay::IsCollateralValid(c.tx), c.fValid) << c.tx.ToString();
        const std::string strLog = log.Finish();
        if (c.pszLog != nullptr) {
            EXPECT_NE(strLog.find(c.pszLog), std::string::npos) << strLog;
        } else if (!c.fValid) {
            // A refusal without an expected text must be silent, so even the function's name may
            // not appear.
            EXPECT_EQ(strLog.find("IsCollateralValid"), std::string::npos) << strLog;
        }
        EXPECT_FALSE(InPool(c.tx)) << "never added to the pool";
    }
}

TEST_F(ServerAdmissionTest, AForgedCollateralTakesNoPlace)
{
    // Three copies of one forged collateral, each from a peer of its own: none opens or fills a
    // session.
    TestWallet& first = AddWallet();
    TestWallet& second = AddWallet();
    TestWallet& third = AddWallet();
    const CTransaction txForged = ForgedCollateral(32);
    // With three places in a session, three accepted copies would have filled it.
    for (TestWallet* pWallet : {&first, &second, &third}) {
        const StatusUpdate status = Ask(*pWallet, txForged);
        EXPECT_EQ(status.nStatus, STATUS_REJECTED);
        EXPECT_EQ(status.nMessage, MSG_INVALID_COLLATERAL);
    }
    EXPECT_EQ(State(), POOL_STATE_IDLE);
    EXPECT_EQ(CollateralCount(), 0u);

    // Nor does it join an open session, nor does an entry carrying one count.
    Accept(first);
    ASSERT_EQ(LastStatus(first).nStatus, STATUS_ACCEPTED);
    // Held to the end, because the server's methods and vectors are used directly from here on and
    // not through messages.
    LOCK(mixingServer.cs_nocmix);
    PoolMessage nMessageID = MSG_NO_ERROR;
    EXPECT_FALSE(mixingServer.AddUserToExistingSession(DENOM_BITS, txForged, nMessageID));
    EXPECT_EQ(nMessageID, MSG_INVALID_COLLATERAL);
    EXPECT_EQ(mixingServer.vecSessionCollaterals.size(), 1u);
    CNocMixEntry entry = EntryOf(second);
    // Everything else in the entry stays as the wallet would send it; the collateral alone is
    // swapped.
    entry.txCollateral = txForged;
    nMessageID = MSG_NO_ERROR;
    EXPECT_FALSE(mixingServer.AddEntry(entry, nMessageID));
    EXPECT_EQ(nMessageID, MSG_INVALID_COLLATERAL);
    EXPECT_TRUE(mixingServer.vecSessionEntries.empty());
}

TEST_F(ServerAdmissionTest, EachPlaceIsADistinctParticipant)
{
    TestWallet& first = AddWallet();
    TestWallet& copier = AddWallet();
    TestWallet& second = AddWallet();
    TestWallet& third = AddWallet();
    Accept(first);
    ASSERT_EQ(LastStatus(first).nStatus, STATUS_ACCEPTED);

    // The admitted collateral again, another collateral of its coin, or a second collateral from
    // the admitted peer: the same participant, refused.
    struct Case {
        const char* pszWhat;
        // A reference, so the request goes through that wallet's own peer and the answer is read
        // from it.
        TestWallet& wallet;
        CTransaction tx;
    };
    const std::vector<Case> cases{
        {"the admitted collateral from another peer", copier, first.txCollateral},
        {"another collateral of the admitted coin", copier, Collateral(50, 2 * CLOAKPAY_COLLATERAL)},
        {"the admitted collateral from its peer", first, first.txCollateral},
        {"a second collateral from the admitted peer", first, Collateral(33)},
    };
    // The doubled fee makes a different transaction. The row is meaningful only if it spends the
    // first wallet's coin, hence the check.
    ASSERT_EQ(first.txCollateral.vin[0].prevout, cases[1].tx.vin[0].prevout) << "the first wallet's coin";
    for (const Case& c : cases) {
        const StatusUpdate status = Ask(c.wallet, c.tx);
        EXPECT_EQ(status.nStatus, STATUS_REJECTED) << c.pszWhat;
        EXPECT_EQ(status.nMessage, MSG_ALREADY_HAVE_INPUT) << c.pszWhat;
        EXPECT_EQ(CollateralCount(), 1u) << c.pszWhat;
    }
    {
        LOCK(mixingServer.cs_nocmix);
        PoolMessage nMessageID = MSG_NO_ERROR;
        // Called without any peer, so the refusal rests on the collateral alone.
        EXPECT_FALSE(mixingServer.AddUserToExistingSession(DENOM_BITS, first.txCollateral, nMessageID));
        EXPECT_EQ(nMessageID, MSG_ALREADY_HAVE_INPUT);
    }

    // Distinct wallets fill the session.
    Accept(second);
    EXPECT_EQ(LastStatus(second).nStatus, STATUS_ACCEPTED);
    Accept(third);
    EXPECT_EQ(LastStatus(third).nStatus, STATUS_ACCEPTED);
    // Three places taken by three wallets: the refused attempts above used none.
    EXPECT_EQ(CollateralCount(), 3u);
    mixingServer.CheckForCompleteQueue(connman);
    EXPECT_EQ(State(), POOL_STATE_ACCEPTING_ENTRIES);

    // A new session starts with no participant.
    ResetServer();
    // The same peer and collateral that were refused as duplicates are welcome again, so the reset
    // forgets participants as well as collaterals.
    Accept(first);
    EXPECT_EQ(LastStatus(first).nStatus, STATUS_ACCEPTED);
    EXPECT_EQ(CollateralCount(), 1u);
}

TEST_F(ServerAdmissionTest, OtherMasternodesQueues)
{
    TestWallet& sender = AddWallet();
    TestWallet& listener = AddWallet();
    const mntest::TestMasternode other = MakeMasternode(MASTERNODE_COLLATERAL, 100, 0, "5.6.7.8");
    // Announcements are accepted only from listed masternodes, because the list supplies the key
    // their signature is checked with.
    ListEntry(other, GetNetworkAdjustedTime() - 3600, 0);
    const int64_t nNow = GetNetworkAdjustedTime();

    const CNocmixQueue first = OtherQueue(other, nNow);
    Receive(*sender.peer, "nxq", first);
    EXPECT_EQ(QueueCount(), 1u);
    EXPECT_EQ(p2ptest::PayloadsOf(listener.peer->Sent(), "nxq").size(), 1u) << "relayed";
    CMasternodeInfo info;
    ASSERT_TRUE(masternodeRegistry.FindInfo(other.outpoint, info));
    // Accepting the announcement moved the registry's counter to 1 and recorded it for this
    // masternode, which is what holds back its next one.
    EXPECT_EQ(info.nLastNxq, 1);

    Receive(*sender.peer, "nxq", first);
    EXPECT_EQ(QueueCount(), 1u) << "a known announcement is dropped";
    // One second later makes it a different announcement, so it passes the duplicate check and is
    // stopped by the counter instead.
    const std::string strLog = Receive(*sender.peer, "nxq", OtherQueue(other, nNow + 1));
    EXPECT_NE(strLog.find("is sending WAY too many nxq messages"), std::string::npos) << strLog;
    Receive(*sender.peer, "nxq", OtherQueue(other, nNow + 2, true));
    // 31 seconds old, one past the limit.
    Receive(*sender.peer, "nxq", OtherQueue(other, nNow - 31));
    EXPECT_EQ(QueueCount(), 1u) << "ready and expired announcements are dropped";
    EXPECT_TRUE(p2ptest::PayloadsOf(listener.peer->Sent(), "nxq").empty()) << "and not relayed";

    CNocmixQueue forged = OtherQueue(other, nNow + 3);
    // Changed after signing, so the signature no longer matches the text.
    forged.nDenom = 2;
    // Empties the sender's messages, so that the "nxeg" counted next can only come from the forged
    // announcement.
    sender.peer->Sent();
    Receive(*sender.peer, "nxq", forged);
    EXPECT_EQ(p2ptest::PayloadsOf(sender.peer->Sent(), "nxeg").size(), 1u) << "a bad signature asks for the masternode";

    const mntest::TestMasternode unknown = MakeMasternode(MASTERNODE_COLLATERAL, 100, 0, "9.9.9.9");
    // Correctly signed, but no list entry names its masternode.
    Receive(*sender.peer, "nxq", OtherQueue(unknown, nNow));
    EXPECT_EQ(QueueCount(), 1u);
    EXPECT_TRUE(p2ptest::PayloadsOf(listener.peer->Sent(), "nxq").empty());

    // While the server is busy the announcement is dropped.
    const mntest::TestMasternode third = MakeMasternode(MASTERNODE_COLLATERAL, 100, 0, "9.9.9.10");
    // A masternode that has not announced yet, so that the counter rule cannot be what drops the
    // message below.
    ListEntry(third, GetNetworkAdjustedTime() - 3600, 0);
    {
        const LockHeldElsewhere held(mixingServer.cs_nocmix);
        Receive(*sender.peer, "nxq", OtherQueue(third, nNow));
    }
    EXPECT_EQ(QueueCount(), 1u);
    // The identical announcement is accepted now, so the dropped one was not remembered as a
    // duplicate.
    Receive(*sender.peer, "nxq", OtherQueue(third, nNow));
    EXPECT_EQ(QueueCount(), 2u) << "accepted once the server is free";
}

TEST_F(ServerAdmissionTest, TheLayersSeamsReachTheStore)
{
    CNocmixBroadcastTx nxtx;
    // A transaction that really is in the funding block, so that block can confirm it below.
    nxtx.tx = fundingBlock.vtx[1];
    nxtx.vin = CTxIn(me.outpoint);
    // The peer logic's store call reaches the mixing store; the list still answers the rest.
    GetMixingBroadcastHooks()->StoreNXTX(nxtx);
    ASSERT_TRUE(CCloakPay::FindNXTX(nxtx.tx.GetHash()).IsSet());
    CMasternodeMixingInfo info;
    EXPECT_TRUE(GetMixingBroadcastHooks()->CopyMasternode(me.outpoint, info));
    EXPECT_EQ(info.pubKeyMasternode, me.pubKeyMasternode);
    CDataStream payload(SER_NETWORK, PROTOCOL_VERSION);
    // The stored record is found by its transaction hash and serialized into the payload.
    EXPECT_TRUE(FindMixingBroadcast(nxtx.tx.GetHash(), &payload));
    EXPECT_FALSE(payload.empty());

    // Transaction events set and clear the confirmation; an unknown block changes nothing.
    NotifyTransactionSubscribers(nxtx.tx, &fundingBlock);
    EXPECT_EQ(CCloakPay::FindNXTX(nxtx.tx.GetHash()).nConfirmationHeight, 151);
    CBlock unknown = fundingBlock;
    // Another nonce gives another block hash, which the block index does not know. No height can
    // be derived, and the 151 already stored stays.
    unknown.nNonce ^= 1;
    NotifyTransactionSubscribers(nxtx.tx, &unknown);
    EXPECT_EQ(CCloakPay::FindNXTX(nxtx.tx.GetHash()).nConfirmationHeight, 151);
    // Tips expire it once the list is synchronised, not before.
    uint256 hashTip = uint256S("07");
    CBlockIndex tip;
    // The index keeps only a pointer to the hash, so hashTip must live as long as the tip is used.
    tip.phashBlock = &hashTip;
    // 151 + 25, the first height at which the record expires; 175 is the last that keeps it.
    tip.nHeight = 176;
    // The list is still loading at this stage, so even a tip at the expiry height leaves the
    // record alone.
    syncStage->nStage = MASTERNODE_SYNC_LIST;
    NotifyTipSubscribers(&tip, &connman);
    EXPECT_TRUE(CCloakPay::FindNXTX(nxtx.tx.GetHash()).IsSet());
    syncStage->nStage = MASTERNODE_SYNC_FINISHED;
    tip.nHeight = 175;
    NotifyTipSubscribers(&tip, &connman);
    EXPECT_TRUE(CCloakPay::FindNXTX(nxtx.tx.GetHash()).IsSet());
    // A null block means the transaction is no longer in the chain, which clears its confirmation
    // height.
    NotifyTransactionSubscribers(nxtx.tx, nullptr);
    tip.nHeight = 176;
    NotifyTipSubscribers(&tip, &connman);
    EXPECT_TRUE(CCloakPay::FindNXTX(nxtx.tx.GetHash()).IsSet()) << "unconfirmed again: kept";
    NotifyTransactionSubscribers(nxtx.tx, &fundingBlock);
    // Same tip as before; only the restored confirmation makes it expire.
    NotifyTipSubscribers(&tip, &connman);
    EXPECT_FALSE(CCloakPay::FindNXTX(nxtx.tx.GetHash()).IsSet());
    EXPECT_EQ(mixingClient.nCachedBlockHeight, 176) << "the client follows the tips too";
    // The client object is global, so its height is put back for the tests that follow.
    mixingClient.nCachedBlockHeight = 0;
}

} // namespace
