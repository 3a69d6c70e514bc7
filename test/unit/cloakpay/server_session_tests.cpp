// The mixing server's entries, final transaction, signatures, commit, time-outs and charges.
#include "cloakpay/final_tx_order.h"
#include "validation/mempool_accept.h"

#include "cloakpay_server_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

namespace {

using cptest::CloakPayServerTest;
using cptest::DENOM;
using cptest::FreshScript;
using cptest::StatusUpdate;
using cptest::TestWallet;

// Takes mixing sessions from admission through entries, the final transaction and signatures to a
// commit, a time-out or an early end. FullSession stops where entries are accepted and
// SigningSession where signatures are awaited; entries then go out as messages and signatures as
// "nxs", and the answers are read from each wallet's peer. Time and chance are controlled by
// nNowMillis and draws, so limits and charges can be hit exactly. A charge shows as the wallet's
// collateral appearing in the memory pool. Reading a peer's messages empties them, so many cases
// first drain old traffic before the step they observe.
class ServerSessionTest : public CloakPayServerTest
{
protected:
    // The wallet's refusal of the entry, and whether the session carried on.
    int32_t Refusal(TestWallet& wallet, const CNocMixEntry& entry, std::string* pLog = nullptr)
    {
        const std::string strLog = SendEntry(wallet, entry);
        if (pLog != nullptr) *pLog = strLog;
        // The last answer is the one to this entry; callers must not expect older updates to
        // remain after it.
        const StatusUpdate status = LastStatus(wallet);
        EXPECT_EQ(status.nStatus, STATUS_REJECTED);
        return status.nMessage;
    }
    std::string SendSignatures(TestWallet& wallet, const std::vector<CTxIn>& vecTxIn)
    {
        return Receive(*wallet.peer, "nxs", vecTxIn);
    }
    // Inventory announcements wait in the node's outbox until they are flushed, so they are looked
    // for there and not among the sent messages.
    static bool Queued(TestWallet& wallet, const CInv& inv)
    {
        LOCK(wallet.peer->Node().cs_inventory);
        const std::vector<CInv>& outbox = wallet.peer->Node().vInvOutbox;
        return std::find(outbox.begin(), outbox.end(), inv) != outbox.end();
    }
    // Reads the single "nxc" a finished session sends: four bytes of session identifier and four
    // of message. It can be read only once, as Sent() empties the peer.
    static int32_t CompletedMessage(TestWallet& wallet)
    {
        std::vector<CDataStream> completed = p2ptest::PayloadsOf(wallet.peer->Sent(), "nxc");
        EXPECT_EQ(completed.size(), 1u);
        // An EXPECT does not stop the test, so this keeps the lines below from indexing an empty
        // vector; -1 stands for no message.
        if (completed.empty()) return -1;
        EXPECT_EQ(completed[0].size(), 8u);
        int32_t nSessionID = 0;
        int32_t nMessage = 0;
        completed[0] >> nSessionID >> nMessage;
        // The identifier must be read before the server resets its session, or it would arrive as
        // zero.
        EXPECT_NE(nSessionID, 0);
        return nMessage;
    }
};

TEST_F(ServerSessionTest, EntriesAreCheckedBeforeTheyCount)
{
    FullSession();
    TestWallet& wallet = wallets[0];
    // Stays unchanged: each bad entry below is a copy that differs from it in a single respect.
    const CNocMixEntry good = EntryOf(wallet);

    CNocMixEntry tooLarge = good;
    // Inputs and outputs grow together, which keeps the fee at zero and leaves the size, ten of
    // each, as the only fault.
    while (tooLarge.vecMixTxIn.size() < 10) {
        tooLarge.vecMixTxIn.emplace_back(CTxIn(TakeCoin()), CScript());
        tooLarge.vecTxOut.emplace_back(DENOM, FreshScript());
    }
    EXPECT_EQ(Refusal(wallet, tooLarge), MSG_ENTRY_TOO_LARGE);
    // One less on both sides is the largest entry the server takes; it is kept for the accepted
    // case further down.
    CNocMixEntry nine = tooLarge;
    nine.vecMixTxIn.pop_back();
    nine.vecTxOut.pop_back();
    CNocMixEntry p2sh = good;
    // A script-hash output is 23 bytes long, not the 25 of a key-hash output, so its length gives
    // it away.
    p2sh.vecTxOut[0].scriptPubKey = GetScriptForDestination(CScriptID(CScript() << OP_TRUE));
    ASSERT_EQ(p2sh.vecTxOut[0].scriptPubKey.size(), 23u);
    EXPECT_EQ(Refusal(wallet, p2sh), MSG_NONSTANDARD_PUBKEY);
    CNocMixEntry bare = good;
    // One push byte and 24 data bytes make exactly 25, so the length passes and the shape of the
    // script has to be checked as well.
    bare.vecTxOut[0].scriptPubKey = CScript() << std::vector<unsigned char>(24, 7);
    ASSERT_EQ(bare.vecTxOut[0].scriptPubKey.size(), 25u);
    EXPECT_EQ(Refusal(wallet, bare), MSG_INVALID_SCRIPT);
    CNocMixEntry feeMinusOne = good;
    // This coin is worth one unit less than the output it pays for, so inputs minus outputs is -1.
    // A negative fee is refused with the same code as a positive one.
    feeMinusOne.vecMixTxIn[0] = CMixTxIn(CTxIn(shortCoin), CScript());
    std::string strLog;
    EXPECT_EQ(Refusal(wallet, feeMinusOne, &strLog), MSG_FEES_TOO_HIGH);
    EXPECT_NE(strLog.find("there should be no fee in mixing tx! fees: -1,"), std::string::npos) << strLog;
    CNocMixEntry missing = good;
    // The second input, so that one good input comes before it: the log then reports two inputs.
    missing.vecMixTxIn[1] = CMixTxIn(CTxIn(COutPoint(uint256S("55"), 1)), CScript());
    EXPECT_EQ(Refusal(wallet, missing, &strLog), MSG_MISSING_TX);
    // The check transaction so far, by name: the inputs up to the missing one and every output.
    const std::regex missingLine("NXVIN -- missing input! tx=CMutableTransaction\\(hash=[0-9a-f]{64}, vin.size=2, "
                                 "vout.size=" + std::to_string(missing.vecTxOut.size()) + "\\)\n");
    EXPECT_TRUE(std::regex_search(strLog, missingLine)) << strLog;

    // Only an admitted participant without an entry, in the session's denomination.
    CNocMixEntry stranger = good;
    // Correctly formed, but not one of the three collaterals admitted to the session.
    stranger.txCollateral = Collateral(40);
    EXPECT_EQ(Refusal(wallet, stranger), MSG_INVALID_COLLATERAL);
    CNocMixEntry otherDenom = good;
    // This also upsets the balance of the entry, yet the answer names the denomination.
    otherDenom.vecTxOut[0].nValue = cptest::OTHER_DENOM;
    EXPECT_EQ(Refusal(wallet, otherDenom), MSG_INCOMPATIBLE_TX);
    EXPECT_EQ(State(), POOL_STATE_ACCEPTING_ENTRIES) << "refused entries leave the session alone";
    EXPECT_EQ(CollateralCount(), 3u);

    // Nine inputs and outputs pass the size check; the check transaction's priority goes again.
    ASSERT_EQ(nine.vecMixTxIn.size(), 9u);
    // The size limit is ten, so this one is accepted, after all the refusals above, in the same
    // session and from the same wallet.
    SendEntry(wallet, nine);
    const std::vector<StatusUpdate> updates = StatusUpdates(wallet);
    ASSERT_EQ(updates.size(), 2u) << "its own answer, then the status of every participant";
    const StatusUpdate& status = updates[0];
    EXPECT_EQ(status.nStatus, STATUS_ACCEPTED);
    EXPECT_EQ(status.nMessage, MSG_ENTRIES_ADDED);
    EXPECT_EQ(status.nEntries, 1);
    // Rebuilds the transaction the server checked, with the same inputs and outputs in the same
    // order, to get its hash.
    CMutableTransaction txCheck;
    for (const CMixTxIn& txin : nine.vecMixTxIn) txCheck.vin.push_back(txin);
    txCheck.vout = nine.vecTxOut;
    double dPriority = 0;
    CAmount nFee = 0;
    // Adds any fee or priority adjustment stored for that hash. Zeros mean the temporary one was
    // removed and cannot pile up in the pool.
    mempool.ApplyDeltas(txCheck.GetHash(), dPriority, nFee);
    EXPECT_EQ(nFee, 0);
    EXPECT_EQ(dPriority, 0);

    EXPECT_EQ(Refusal(wallet, nine), MSG_INVALID_COLLATERAL) << "one entry per collateral";
    EXPECT_EQ(State(), POOL_STATE_ACCEPTING_ENTRIES);

    // Another participant spending an input already in the session ends it.
    CNocMixEntry repeated = EntryOf(wallets[1]);
    // The entry of nine began as a copy of the good one, so this input is already in the session.
    repeated.vecMixTxIn[0] = good.vecMixTxIn[0];
    EXPECT_EQ(Refusal(wallets[1], repeated), MSG_ALREADY_HAVE_INPUT);
    // Unlike the refusals above, a repeated input costs everyone the session: the server goes idle
    // and drops all collaterals.
    EXPECT_EQ(State(), POOL_STATE_IDLE);
    EXPECT_EQ(CollateralCount(), 0u);
}

TEST_F(ServerSessionTest, OneEntryPerPeer)
{
    FullSession();
    // The first wallet's peer sends the second wallet's entry, then its own: it is one participant.
    SendEntry(wallets[0], EntryOf(wallets[1]));
    std::vector<StatusUpdate> updates = StatusUpdates(wallets[0]);
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates[0].nMessage, MSG_ENTRIES_ADDED);
    // The second wallet's collateral is used up, but the first one's is not, so it is the peer
    // that has had its turn.
    EXPECT_EQ(Refusal(wallets[0], EntryOf(wallets[0])), MSG_ALREADY_HAVE_INPUT);
    EXPECT_EQ(State(), POOL_STATE_ACCEPTING_ENTRIES) << "the refusal leaves the session alone";

    // A different peer with its own collateral is not affected by that refusal.
    SendEntry(wallets[2]);
    updates = StatusUpdates(wallets[2]);
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates[0].nMessage, MSG_ENTRIES_ADDED);
    LOCK(mixingServer.cs_nocmix);
    // The second wallet's entry, sent by the first peer, and the third wallet's own.
    EXPECT_EQ(mixingServer.vecSessionEntries.size(), 2u);
}

TEST_F(ServerSessionTest, EntriesBeforeTheSessionIsFullOrFromOldPeers)
{
    TestWallet& wallet = AddWallet();
    Accept(wallet);
    // Reads off the answer to the admission, so that the next status belongs to the entry.
    StatusUpdates(wallet);
    // One wallet of three is admitted, so the session is still queueing and takes no entries.
    EXPECT_EQ(Refusal(wallet, EntryOf(wallet)), MSG_SESSION_INCOMPLETE);
    // The version is checked on entries too, not only on admission, and before the incomplete
    // session is reported.
    wallet.peer->Node().nPeerVersion = 70207;
    EXPECT_EQ(Refusal(wallet, EntryOf(wallet)), MSG_INCOMPATIBLE_VERSION);
    EXPECT_EQ(State(), POOL_STATE_QUEUE);
}

TEST_F(ServerSessionTest, TheThirdEntryFinalisesInOrder)
{
    FullSession();
    SendEntry(wallets[0]);
    SendEntry(wallets[1]);
    // Drops the traffic of the first two entries; what follows was triggered by the third alone.
    for (TestWallet& wallet : wallets) wallet.peer->Sent();
    const std::string strLog = SendEntry(wallets[2]);

    const std::vector<p2ptest::SentMessage> sent = wallets[2].peer->Sent();
    // The sender gets its answer, then the final transaction, then the change to signing. The
    // answer goes out before the transaction is built, which is why it still reports accepting
    // entries although all three are in.
    ASSERT_EQ(p2ptest::Commands(sent), (std::vector<std::string>{"nxsu", "nxf", "nxsu"})) << strLog;
    StatusUpdate status = cptest::ReadStatus(sent[0].payload);
    EXPECT_EQ(status.nStatus, STATUS_ACCEPTED);
    EXPECT_EQ(status.nMessage, MSG_ENTRIES_ADDED);
    EXPECT_EQ(status.nState, POOL_STATE_ACCEPTING_ENTRIES);
    EXPECT_EQ(status.nEntries, 3);
    status = cptest::ReadStatus(sent[2].payload);
    EXPECT_EQ(status.nMessage, MSG_NO_ERROR);
    EXPECT_EQ(status.nState, POOL_STATE_SIGNING);
    EXPECT_EQ(status.nEntries, 3);
    // These two sent nothing just now, so there is no personal answer before the final
    // transaction.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(p2ptest::Commands(wallets[i].peer->Sent()), (std::vector<std::string>{"nxf", "nxsu"}));
    }

    // A copy, because extracting from a stream consumes it and the sent messages are const.
    CDataStream payload = sent[1].payload;
    int32_t nSessionID = 0;
    CTransaction txFinal;
    payload >> nSessionID >> txFinal;
    EXPECT_EQ(nSessionID, status.nSessionID);
    EXPECT_EQ(txFinal.nVersion, 1);
    EXPECT_EQ(txFinal.nLockTime, 0u);
    // Three wallets with two coins each.
    ASSERT_EQ(txFinal.vin.size(), 6u);
    ASSERT_EQ(txFinal.vout.size(), 6u);
    EXPECT_TRUE(std::is_sorted(txFinal.vin.begin(), txFinal.vin.end(), FinalInputLess));
    EXPECT_TRUE(std::is_sorted(txFinal.vout.begin(), txFinal.vout.end(), FinalOutputLess));
    // The wallets get the transaction unsigned, as each can sign only its own inputs.
    for (const CTxIn& txin : txFinal.vin) EXPECT_TRUE(txin.scriptSig.empty());
}

TEST(FinalOrderTest, InputsByHashNumberOutputsByAmountLengthBytes)
{
    // The hashes differ in their most significant byte only in the second pair.
    const CTxIn low(COutPoint(uint256S("01ff"), 5));
    // In storage order the bytes are ff 01 and 01 ff, so comparing from the first stored byte
    // would give the opposite result. The output index points the other way too, 5 against 0, and
    // must not decide before the hash does.
    const CTxIn high(COutPoint(uint256S("ff01"), 0));
    EXPECT_TRUE(FinalInputLess(low, high));
    EXPECT_FALSE(FinalInputLess(high, low));
    // With equal hashes the lower output index comes first.
    EXPECT_TRUE(FinalInputLess(CTxIn(COutPoint(uint256S("01ff"), 4)), low));

    CMutableTransaction tx;
    using Bytes = std::vector<unsigned char>;
    // As a signed char 0x90 is negative and would sort before 0x10.
    const CScript high90 = CScript() << Bytes{0x90};
    const CScript low10 = CScript() << Bytes{0x10};
    const CScript longer = CScript() << Bytes{0x01, 0x02};
    // Starts with the largest amount and has the equal amounts out of order, so each rule has to
    // move something.
    tx.vout = {CTxOut(100001000, CScript() << Bytes{0x00}), CTxOut(10000100, high90), CTxOut(10000100, low10),
               CTxOut(10000100, longer)};
    tx.vin = {high, low};
    SortFinalTransaction(tx);
    EXPECT_EQ(tx.vin[0].prevout, low.prevout);
    EXPECT_EQ(tx.vout[0].scriptPubKey, low10);
    EXPECT_EQ(tx.vout[1].scriptPubKey, high90) << "bytes compare as unsigned";
    EXPECT_EQ(tx.vout[2].scriptPubKey, longer) << "a longer script after a shorter one";
    EXPECT_EQ(tx.vout[3].nValue, 100001000);
}

TEST_F(ServerSessionTest, AWholeSessionSignedAndCommitted)
{
    // Every wallet's entry is in, and this is the unsigned transaction they are asked to sign.
    const CMutableTransaction txFinal = SigningSession();

    // Empty scriptSigs are what the entries hold: refused, and only the sender hears of it.
    std::vector<CTxIn> unsignedIns;
    // Inputs are found by the coin they spend, since sorting has mixed those of all wallets.
    for (const CTxIn& txin : txFinal.vin) {
        if (txin.prevout == wallets[0].coins[0]) unsignedIns.push_back(txin);
    }
    const std::string strLog = SendSignatures(wallets[0], unsignedIns);
    EXPECT_NE(strLog.find("CCloakPayServer::AddScriptSig -- already exists"), std::string::npos) << strLog;
    const std::vector<StatusUpdate> refusals = StatusUpdates(wallets[0]);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].nStatus, STATUS_REJECTED);
    for (size_t i = 1; i < wallets.size(); ++i) EXPECT_TRUE(StatusUpdates(wallets[i]).empty()) << i;
    EXPECT_EQ(State(), POOL_STATE_SIGNING) << "the session waits for its time-out";

    // A signature for another position of the transaction does not check.
    std::vector<CTxIn> misplaced = Signatures(wallets[0], txFinal);
    // Each signature covers the coin its own input spends, so both become invalid when swapped.
    std::swap(misplaced[0].scriptSig, misplaced[1].scriptSig);
    SendSignatures(wallets[0], misplaced);
    EXPECT_EQ(LastStatus(wallets[0]).nStatus, STATUS_REJECTED);

    // Works out the transaction the server should commit by filling each wallet's scriptSigs in by
    // coin. The hash comparison relies on Signatures giving the same bytes again when the wallets
    // really sign below.
    const CTransaction txCommitted = [&] {
        CMutableTransaction tx = txFinal;
        for (const TestWallet& wallet : wallets) {
            for (const CTxIn& txin : Signatures(wallet, txFinal)) {
                for (CTxIn& finalIn : tx.vin) {
                    if (finalIn.prevout == txin.prevout) finalIn.scriptSig = txin.scriptSig;
                }
            }
        }
        return CTransaction(tx);
    }();
    for (TestWallet& wallet : wallets) {
        const std::vector<CTxIn> signedIns = Signatures(wallet, txFinal);
        for (const CTxIn& txin : signedIns) {
            // The first byte of the scriptSig is the length of the signature push, so this cuts
            // out the signature; its last byte is the hash type, 0x01 + 0x80 + 0x40 = 0xC1.
            const std::vector<unsigned char> vchSig(txin.scriptSig.begin() + 1, txin.scriptSig.begin() + 1 + txin.scriptSig[0]);
            EXPECT_EQ(vchSig.back(), 0xC1) << "ALL, ANYONECANPAY and the fork id";
        }
        // The server commits as soon as the last missing input is signed, within this call for the
        // third wallet.
        SendSignatures(wallet, signedIns);
    }

    for (TestWallet& wallet : wallets) {
        EXPECT_EQ(CompletedMessage(wallet), MSG_SUCCESS);
        EXPECT_TRUE(Queued(wallet, CInv(MSG_NXTX, txCommitted.GetHash())));
    }
    EXPECT_EQ(State(), POOL_STATE_IDLE);
    EXPECT_FALSE(InPool(txCommitted)) << "the masternode does not pool it itself";
    const CNocmixBroadcastTx stored = CCloakPay::FindNXTX(txCommitted.GetHash());
    // Stored under the transaction's hash and signed by this masternode, which is what peers will
    // check.
    ASSERT_TRUE(stored.IsSet());
    EXPECT_EQ(stored.vin.prevout, me.outpoint);
    EXPECT_TRUE(stored.CheckSignature(me.pubKeyMasternode));

    // The transaction is in no pool here, so the request has to be answered from the broadcast
    // store.
    Receive(*wallets[0].peer, "getdata", std::vector<CInv>{CInv(MSG_NXTX, txCommitted.GetHash())});
    std::vector<CDataStream> served = p2ptest::PayloadsOf(wallets[0].peer->Sent(), "nxtx");
    ASSERT_EQ(served.size(), 1u);
    CNocmixBroadcastTx read;
    served[0] >> read;
    EXPECT_EQ(read.tx.GetHash(), txCommitted.GetHash());
}

TEST_F(ServerSessionTest, SignaturesCountOnlyFromParticipantsWhileSigning)
{
    FullSession();
    // Fully connected like the wallets, but without a place in the session.
    p2ptest::WiredPeer& outsider = ConnectFully(300, true, nodetest::PeerAt("10.0.2.1", 18444));
    // Recognises a drop by its log line, as the sender is told nothing.
    const auto fDropped = [](const std::string& strLog) {
        return strLog.find("NXSIGNFINALTX -- not from a participant of a signing session, dropped") != std::string::npos;
    };
    // A participant's signatures before the session signs are dropped unanswered.
    SendEntry(wallets[0]);
    wallets[0].peer->Sent();
    EXPECT_TRUE(fDropped(SendSignatures(wallets[0], {CTxIn(wallets[0].coins[0])})));
    EXPECT_TRUE(StatusUpdates(wallets[0]).empty());
    EXPECT_EQ(State(), POOL_STATE_ACCEPTING_ENTRIES);

    for (size_t i = 1; i < wallets.size(); ++i) SendEntry(wallets[i]);
    ASSERT_EQ(State(), POOL_STATE_SIGNING);
    for (TestWallet& wallet : wallets) wallet.peer->Sent();
    CMutableTransaction txFinal;
    {
        LOCK(mixingServer.cs_nocmix);
        // Copied under the lock so that the signatures below can be made without holding it.
        txFinal = mixingServer.finalMutableTransaction;
    }
    // An outsider's signatures, junk or copied, break nothing, are not answered and cost nothing.
    std::vector<CTxIn> junk = txFinal.vin;
    for (CTxIn& txin : junk) txin.scriptSig = CScript() << OP_TRUE;
    // Junk, unsigned inputs and the first wallet's genuine signatures. The last would be valid, so
    // only the sender's lack of a place can stop them.
    for (const std::vector<CTxIn>& vecTxIn : {junk, txFinal.vin, Signatures(wallets[0], txFinal)}) {
        EXPECT_TRUE(fDropped(Receive(outsider, "nxs", vecTxIn)));
    }
    EXPECT_TRUE(p2ptest::PayloadsOf(outsider.Sent(), "nxsu").empty());
    // The misbehaviour score stays at zero: a drop is not punished.
    EXPECT_EQ(Score(300), 0);
    for (TestWallet& wallet : wallets) EXPECT_TRUE(StatusUpdates(wallet).empty());
    EXPECT_EQ(State(), POOL_STATE_SIGNING);
    {
        LOCK(mixingServer.cs_nocmix);
        EXPECT_FALSE(mixingServer.vecSessionEntries[0].vecMixTxIn[0].fSigned) << "a copied signature is not taken";
    }

    // The session was left whole, so the participants can still complete it.
    for (TestWallet& wallet : wallets) SendSignatures(wallet, Signatures(wallet, txFinal));
    for (TestWallet& wallet : wallets) EXPECT_EQ(CompletedMessage(wallet), MSG_SUCCESS);
    EXPECT_EQ(State(), POOL_STATE_IDLE);
    // A participant's late signatures are dropped as well.
    EXPECT_TRUE(fDropped(SendSignatures(wallets[1], Signatures(wallets[1], txFinal))));
    EXPECT_TRUE(StatusUpdates(wallets[1]).empty());
    EXPECT_EQ(Score(wallets[1].peer->Node().nId), 0);
}

TEST_F(ServerSessionTest, ACommitThePoolRefusesEndsTheSession)
{
    const CMutableTransaction txFinal = SigningSession();
    // One input is spent meanwhile.
    const CMutableTransaction spend = node.Spend({wallets[1].coins[0]}, {node.ToKey(DENOM - 100000)});
    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(AcceptToMemoryPool(mempool, state, CTransaction(spend), false, nullptr));
    }
    // The signatures are good and each is taken; it is the commit that fails, on the coin already
    // spent in the pool.
    for (TestWallet& wallet : wallets) SendSignatures(wallet, Signatures(wallet, txFinal));
    // Everyone hears the failure, not only the wallet whose coin was spent.
    for (TestWallet& wallet : wallets) EXPECT_EQ(CompletedMessage(wallet), MSG_INVALID_TX);
    EXPECT_EQ(State(), POOL_STATE_IDLE);
    LOCK(cs_mapnxtx);
    // Nothing is stored for broadcast either, so no peer can fetch the failed transaction.
    EXPECT_TRUE(mapNXTX.empty());
}

TEST_F(ServerSessionTest, TimeOuts)
{
    // The session in nState times out after nTimeoutMillis from its last step, not a millisecond
    // earlier; the server then refuses ERROR and stays IDLE.
    const auto expectTimeOut = [this](PoolState nState, int64_t nTimeoutMillis) {
        // Reads the fixture's own clock. For 30000 the session still stands after 29999
        // milliseconds and is gone at 30000.
        const int64_t nStart = nNowMillis;
        nNowMillis = nStart + nTimeoutMillis - 1;
        mixingServer.CheckTimeout(connman);
        EXPECT_EQ(State(), nState);
        nNowMillis = nStart + nTimeoutMillis;
        mixingServer.CheckTimeout(connman);
        EXPECT_EQ(State(), POOL_STATE_IDLE);
        EXPECT_EQ(CollateralCount(), 0u);
    };
    TestWallet& wallet = AddWallet();
    Accept(wallet);
    expectTimeOut(POOL_STATE_QUEUE, 30000);
    // Drops the single wallet, so that the signing session is built from three new ones.
    ClearWallets();
    SigningSession();
    expectTimeOut(POOL_STATE_SIGNING, 15000);
}

TEST_F(ServerSessionTest, ChargesOfMissingEntries)
{
    // 33 is the highest draw that charges a lone offender and 34 the lowest that spares it.
    for (const int nDraw : {34, 33}) {
        ClearWallets();
        FullSession();
        SendEntry(wallets[0]);
        SendEntry(wallets[1]);
        // Set only after the session has opened, because its identifier takes a draw as well.
        draws = {nDraw};
        // Exactly the time allowed for entries. The third wallet has sent none, which makes it the
        // only offender.
        nNowMillis += 30000;
        mixingServer.CheckTimeout(connman);
        EXPECT_EQ(State(), POOL_STATE_IDLE);
        EXPECT_EQ(InPool(wallets[2].txCollateral), nDraw <= 33) << nDraw;
        EXPECT_FALSE(InPool(wallets[0].txCollateral));
        ResetServer();
    }
}

TEST_F(ServerSessionTest, ChargesOfMissingSignaturesCountPerInput)
{
    // Each unsigned input counts as an offence of its own, even when all belong to one wallet.
    struct Case {
        size_t nUnsigned;       // inputs the last wallet leaves unsigned, of its three
        std::vector<int> draws; // after the session's identifier
        bool fCharged;
    };
    // One offence takes a single draw. Two take a second one, and both must be 33 or less. Three
    // offences equal the number of places in a session, and then nobody is charged, not even with
    // draws of 0.
    const std::vector<Case> cases{
        {1, {34}, false}, {1, {33}, true}, {2, {33, 34}, false}, {2, {33, 33}, true}, {3, {0, 0}, false},
    };
    for (const Case& c : cases) {
        ClearWallets();
        const CMutableTransaction txFinal = SigningSession(3);
        for (int i = 0; i < 2; ++i) SendSignatures(wallets[i], Signatures(wallets[i], txFinal));
        std::vector<CTxIn> partial = Signatures(wallets[2], txFinal);
        // Keeps the first signatures and leaves the rest missing: with two unsigned, 3 - 2 = 1 is
        // sent.
        partial.resize(3 - c.nUnsigned);
        if (!partial.empty()) SendSignatures(wallets[2], partial);
        ASSERT_EQ(State(), POOL_STATE_SIGNING);
        // After the session is set up, so that the identifier does not use up the first draw.
        draws.assign(c.draws.begin(), c.draws.end());
        nNowMillis += 15000;
        mixingServer.CheckTimeout(connman);
        EXPECT_EQ(InPool(wallets[2].txCollateral), c.fCharged) << c.nUnsigned << " unsigned";
        EXPECT_FALSE(InPool(wallets[0].txCollateral));
        // Removes a charged collateral before the next case looks for one.
        mempool.Clear();
    }
}

TEST_F(ServerSessionTest, RandomChargesAfterACommit)
{
    struct Case {
        std::vector<int> draws;
        std::vector<bool> charged;
    };
    // Draws are used in the order of the wallets: 10 and 0 charge the first two, and 11 spares the
    // third.
    const std::vector<Case> cases{{{11}, {false, false, false}}, {{10, 0, 11}, {true, true, false}}};
    for (const Case& c : cases) {
        ClearWallets();
        const CMutableTransaction txFinal = SigningSession();
        // Must be in place before the last signature, since the commit and its charges happen
        // while that message is handled.
        draws.assign(c.draws.begin(), c.draws.end());
        for (TestWallet& wallet : wallets) SendSignatures(wallet, Signatures(wallet, txFinal));
        ASSERT_EQ(State(), POOL_STATE_IDLE);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(InPool(wallets[i].txCollateral), c.charged[i]) << i;
        mempool.Clear();
        LOCK(cs_mapnxtx);
        // The commit also stored a broadcast record, which goes before the next case starts.
        mapNXTX.clear();
    }
}

TEST_F(ServerSessionTest, EveryoneGoneResetsWithoutCharges)
{
    FullSession();
    SendEntry(wallets[0]);
    // The only wallet with an entry is leaving, so the status below finds no participant to go to,
    // although the other two are still connected.
    wallets[0].peer->Node().fDisconnectRequested = true;
    // Draws that would charge if any were taken, so the empty pool shows that this reset skips
    // charging.
    draws = {0, 0, 0};
    {
        LOCK(mixingServer.cs_nocmix);
        mixingServer.RelayStatus(STATUS_ACCEPTED, connman);
    }
    EXPECT_EQ(State(), POOL_STATE_IDLE);
    for (const TestWallet& wallet : wallets) EXPECT_FALSE(InPool(wallet.txCollateral));
}

TEST_F(ServerSessionTest, AFinalTransactionNobodyReceivesLeavesNoSigningBehind)
{
    FullSession();
    SendEntry(wallets[0]);
    SendEntry(wallets[1]);
    // Both wallets with an entry leave before the final transaction is sent to them.
    for (int i = 0; i < 2; ++i) wallets[i].peer->Node().fDisconnectRequested = true;
    {
        LOCK(mixingServer.cs_nocmix);
        // Called directly, with only two entries, under the lock it needs. Relaying to nobody
        // resets the session during this call, and the signing state must not be set on top of
        // that reset.
        mixingServer.CreateFinalTransaction(connman);
    }
    EXPECT_EQ(State(), POOL_STATE_IDLE);
    TestWallet& next = AddWallet();
    // A server left signing with no participants would refuse this wallet until the time-out.
    Accept(next);
    EXPECT_EQ(LastStatus(next).nStatus, STATUS_ACCEPTED) << "the next session opens at once";
}

} // namespace
