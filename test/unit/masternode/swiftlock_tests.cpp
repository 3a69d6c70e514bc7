// SwiftLock in process: lock requests and votes from peers over socket pairs into a node holding
// the regtest chain fixture, six (or more) listed masternodes voting, the pool, blocks and the
// wallet following the locks, conflicts, orphan votes and the clean-up.
#include "masternode/swiftlock.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chain/lock_refused_blocks.h"
#include "chain/masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "masternode/active_masternode.h"
#include "masternode/local_masternode_identity.h"
#include "masternode/masternode_constants.h"
#include "masternode/sync_maintenance_thread.h"
#include "net/inventory.h"
#include "validation/block_acceptance.h"
#include "wallet/wallet.h"

#include "swiftlock_test_fixture.h"

#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using p2ptest::WiredPeer;
using swiftlocktest::SwiftLockTest;

// Adds the helpers of the flow tests to the fixture. Requests and votes go in through Receive as
// peer messages, so a helper that returns a string returns what the node logged while handling
// them. The queue helpers look into a peer's vInvOutbox, which holds what the node means to
// announce to it, while Fetch looks at the messages really sent.
class SwiftLockFlowTest : public SwiftLockTest
{
protected:
    // The wallet and the node's own masternode identity are globals that single tests set. They
    // are reset here, not at the end of those tests, because a failed ASSERT leaves the test body
    // early. The base part comes last, since it takes down the hooks and the chain fixture
    // underneath.
    void TearDown() override
    {
        pwalletMain.reset();
        localMasternode.Reset();
        SetLocalMasternodeOutpoint(COutPoint());
        SwiftLockTest::TearDown();
    }

    std::string SendRequest(WiredPeer& peer, const CTxLockRequest& request)
    {
        // The cast makes the payload that of a plain transaction, the same form in which the node
        // is expected to serve the request again.
        return Receive(peer, "sx", static_cast<const CTransaction&>(request));
    }
    // A request over the coinbase of h, pooled and locked by six voters.
    CTxLockRequest LockedRequest(WiredPeer& peer, const std::vector<mntest::TestMasternode>& voters, int h)
    {
        // The default fee of 100000 is used, so a test that wants a competing spend of the same
        // coin passes another fee to Request: the output value then differs, and with it the txid.
        const CTxLockRequest request = Request({h});
        SendRequest(peer, request);
        // EXPECT and not ASSERT: the fatal macros of gtest return without a value and so do not
        // compile in a function that returns one. A failure here is reported and the test goes on
        // with a request that is not locked.
        EXPECT_TRUE(Pooled(request));
        VoteAll(peer, request, voters);
        EXPECT_TRUE(Locked(request));
        return request;
    }
    // Looks without taking anything out, so it can be asked repeatedly. It tells only that some
    // vote is queued, not whose or for which transaction.
    static bool QueuedVote(WiredPeer& peer)
    {
        LOCK(peer->cs_inventory);
        return std::any_of(peer->vInvOutbox.begin(), peer->vInvOutbox.end(),
                           [](const CInv& inv) { return inv.type == MSG_TXLOCK_VOTE; });
    }
    static std::vector<CInv> QueuedVotes(WiredPeer& peer)
    {
        // The lock is held for the copying, and the caller gets its own vector, which stays as it
        // was when the queue changes later.
        LOCK(peer->cs_inventory);
        std::vector<CInv> votes;
        for (const CInv& inv : peer->vInvOutbox) {
            if (inv.type == MSG_TXLOCK_VOTE) votes.push_back(inv);
        }
        return votes;
    }
    // What a "getdata" of the item brings back: the commands sent.
    std::vector<p2ptest::SentMessage> Fetch(WiredPeer& peer, const CInv& inv)
    {
        // Receive's log is dropped here. Sent hands over what was sent since it was last called,
        // so messages that piled up for the peer earlier would be in the result as well; tests
        // that expect exactly one reply rely on there being none.
        Receive(peer, "getdata", std::vector<CInv>{inv});
        return peer.Sent();
    }
    static std::string Txid(const CTransaction& tx) { return tx.GetHash().ToString(); }
    static bool QueuedRequest(WiredPeer& peer, const CTransaction& tx)
    {
        LOCK(peer->cs_inventory);
        // Both type and hash are compared, because the same transaction could also be announced
        // under another inventory type.
        return std::any_of(peer->vInvOutbox.begin(), peer->vInvOutbox.end(), [&](const CInv& inv) {
            return inv.type == MSG_TXLOCK_REQUEST && inv.hash == tx.GetHash();
        });
    }
    // A signed request over the coinbase of h carrying nBytes of data in a second output, paying
    // nFee: a valid request, too large for the pool once nBytes passes its standard size.
    CTxLockRequest LargeRequest(int h, size_t nBytes, CAmount nFee = 100000) const
    {
        // The data output has value 0, so the bytes change the size of the transaction but not its
        // fee: inputs minus outputs stays nFee.
        const CTxOut data(0, CScript() << OP_RETURN << std::vector<unsigned char>(nBytes, 0x5a));
        return CTxLockRequest(
            node.Spend({node.FixtureCoinbase(h)}, {node.ToKey(node.FixtureCoinbaseValue(h) - nFee), data}));
    }
};

// The whole course of a lock on one coin: request, pool, five votes that are not enough, the sixth
// that completes it, then what the wallet, serving peers and the pool make of it.
TEST_F(SwiftLockFlowTest, ARequestAndSixVotesLockItAndTheWalletLearnsIt)
{
    WiredPeer& sender = ConnectRelaying(1);
    WiredPeer& listener = ConnectRelaying(2);
    // The request has one input, so six votes on that input are all it needs. With six in the list
    // each of them ranks within the first ten and may vote.
    const std::vector<mntest::TestMasternode> voters = ListVoters(6);
    const CTxLockRequest request = Request({1});
    pwalletMain = std::make_unique<CWallet>();
    {
        LOCK(pwalletMain->cs_wallet);
        // The record is put into the map by hand, before the request comes in, so that the wallet
        // already holds the transaction when the lock completes.
        pwalletMain->mapWallet.emplace(request.GetHash(), CWalletTx(pwalletMain.get(), request));
    }
    int nLockSignals = 0;
    // The scoped connection is cut when the test body ends. The handler refers to local variables,
    // so it must not stay connected to the global signal beyond that.
    boost::signals2::scoped_connection counting =
        GetMainSignals().NotifyTransactionLock.connect([&](const CTransaction& tx) {
            EXPECT_EQ(tx.GetHash(), request.GetHash());
            nLockSignals++;
        });

    std::string log = SendRequest(sender, request);
    EXPECT_TRUE(Has(log, "CSwiftLock::ProcessTxLockRequest -- accepted, txid=" + Txid(request)));
    EXPECT_TRUE(Has(log, "TXLOCKREQUEST -- Transaction Lock Request accepted, txid=" + Txid(request) + ", peer=1"));
    ASSERT_TRUE(Pooled(request));
    EXPECT_EQ(Signatures(request), 0);

    // One vote short of the quorum: the signatures are counted and the votes relayed, but the
    // transaction is not locked yet.
    VoteAll(sender, request, {voters.begin(), voters.begin() + 5});
    EXPECT_EQ(Signatures(request), 5);
    EXPECT_FALSE(Locked(request));
    EXPECT_TRUE(QueuedVote(listener)) << "valid votes are relayed";
    log = VoteAll(sender, request, {voters.back()});
    EXPECT_TRUE(Has(log, "Transaction Lock signatures count: 6/10"));
    EXPECT_TRUE(Locked(request));
    EXPECT_EQ(Signatures(request), 6);
    uint256 hashLocked;
    EXPECT_TRUE(GetLockedOutPointTxHash(request.vin[0].prevout, hashLocked));
    EXPECT_EQ(hashLocked, request.GetHash());
    // The lock is worth five confirmations although no block holds the transaction.
    EXPECT_EQ(swiftLockManager.GetLockConfirmations(request.GetHash()), 5);

    // The wallet: the record is refreshed and counted, and credited five confirmations.
    EXPECT_EQ(nLockSignals, 1);
    EXPECT_EQ(GetSwiftLockHooks()->CountCompletedLocks(), 1);
    {
        LOCK2(cs_main, pwalletMain->cs_wallet);
        // The depth with the lock counted in is 0 from blocks plus 5 from the lock. Passing false
        // leaves the lock out, and 0 remains for a transaction that is just in the pool.
        EXPECT_EQ(pwalletMain->mapWallet.at(request.GetHash()).GetDepthInMainChain(), 5);
        EXPECT_EQ(pwalletMain->mapWallet.at(request.GetHash()).GetDepthInMainChain(false), 0);
    }

    // Served on request: the request as "sx", each vote as "txlvote".
    std::vector<p2ptest::SentMessage> sent = Fetch(listener, CInv(MSG_TXLOCK_REQUEST, request.GetHash()));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, "sx");
    EXPECT_EQ(p2ptest::Bytes(sent[0].payload.begin(), sent[0].payload.end()),
              p2ptest::Payload(PROTOCOL_VERSION, static_cast<const CTransaction&>(request)));
    // The vote is built and signed a second time instead of being kept from above. Its hash finds
    // the stored one, and the byte comparison below also covers the signature, so it relies on the
    // same key signing the same text to the same signature.
    const CTxLockVote vote = SignedVote(request.GetHash(), request.vin[0].prevout, voters[0]);
    sent = Fetch(listener, CInv(MSG_TXLOCK_VOTE, vote.GetHash()));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, "txlvote");
    EXPECT_EQ(p2ptest::Bytes(sent[0].payload.begin(), sent[0].payload.end()), p2ptest::Payload(PROTOCOL_VERSION, vote));

    // A spend of the locked coin is refused by the pool.
    WiredPeer& spender = ConnectRelaying(3);
    // Same coin, but a fee of 200000 and so another txid. It comes as an ordinary "tx", which
    // shows that the lock also binds transactions that ask for none.
    const CTransaction conflict(Request({1}, 200000));
    log = Receive(spender, "tx", conflict);
    EXPECT_FALSE(Pooled(conflict));
    EXPECT_TRUE(Has(log, "tx-txlock-conflict"));
}

TEST_F(SwiftLockFlowTest, ABlockSpendingALockedCoinIsRefusedWhileFilteringIsOn)
{
    WiredPeer& sender = ConnectRelaying(1);
    const CTxLockRequest request = LockedRequest(sender, ListVoters(6), 2);
    const CMutableTransaction conflict(Request({2}, 200000));
    const CBlockIndex* pindexBefore = node.Tip();
    // The 200000 is the fee that conflict pays; a block with a default request passes 100000 in
    // the same place.
    const CBlock block = node.MakeBlock(pindexBefore, {conflict}, 200000);

    // The result is judged by the tip alone: the block must not become part of the active chain
    // while the lock stands.
    ProcessNewBlock(Params(), &block, true, nullptr, nullptr);
    EXPECT_EQ(node.Tip(), pindexBefore);

    sporks->off.insert(SPORK_3_SWIFTLOCK_BLOCK_FILTERING);
    // With block filtering off a completed lock no longer counts as one, though its votes are
    // still there.
    EXPECT_FALSE(Locked(request));
    {
        LOCK(cs_main);
        mapRejectedBlocks.clear();
    }
    // The refused block stays held back while only the sporks change: a twin with another nonce
    // comes in.
    const CBlock twin = node.MakeBlock(pindexBefore, {conflict}, 200000, 2);
    EXPECT_TRUE(ProcessNewBlock(Params(), &twin, true, nullptr, nullptr));
    // The twin is connected although it spends the locked coin, as no lock is enforced now. That
    // uses up the coin, so the request can no longer stay in the pool.
    EXPECT_EQ(node.Tip()->GetBlockHash(), twin.GetHash());
    EXPECT_FALSE(Pooled(request));
}

// Neither failed, nor a tip candidate, nor missing its data.
void ExpectHeldBack(const CBlockIndex* pindex)
{
    LOCK(cs_main);
    // The mask covers both a block that failed itself and one that descends from a failed block. A
    // held-back block must carry neither mark, or it could not be followed once the lock is gone.
    EXPECT_EQ(pindex->nStatus & BLOCK_FAILED_MASK, 0u);
    // The data must stay stored, because the branch is connected later from what the node already
    // has.
    EXPECT_NE(pindex->nStatus & BLOCK_HAVE_DATA, 0u);
    // The set holds pointers to non-const entries, hence the cast; count changes nothing. While
    // the block is in this set it could be picked as the next tip.
    EXPECT_EQ(setBlockIndexCandidates.count(const_cast<CBlockIndex*>(pindex)), 0u);
}

// Two branches grow from pindexFork: conflicting and above on one side, confirming on the other.
// Two blocks outweigh one, so it is the lock alone that keeps the node on the shorter branch, and
// the tip must change as soon as the lock expires.
TEST_F(SwiftLockFlowTest, ABlockConflictingWithALockIsHeldBackUntilTheLockExpires)
{
    WiredPeer& sender = ConnectRelaying(1);
    const CTxLockRequest request = LockedRequest(sender, ListVoters(6), 11);
    const CMutableTransaction conflict(Request({11}, 200000));
    CBlockIndex* pindexFork = node.Tip();

    // Conflicting with the lock and broken otherwise as well: failed, as any broken block.
    CMutableTransaction broken(conflict);
    // One transaction spending the same coin twice breaks the consensus rules whatever is locked,
    // so this block has to be marked failed for good and not merely held back.
    broken.vin.push_back(broken.vin[0]);
    const CBlock brokenBlock = node.MakeBlock(pindexFork, {broken}, 200000, 3);
    EXPECT_FALSE(ProcessNewBlock(Params(), &brokenBlock, true, nullptr, nullptr));
    {
        LOCK(cs_main);
        EXPECT_NE(node.EntryOf(brokenBlock.GetHash())->nStatus & BLOCK_FAILED_VALID, 0u);
    }

    // Conflicting with the lock alone: refused, but stored and not failed, nor what is built on it.
    const CBlock conflicting = node.MakeBlock(pindexFork, {conflict}, 200000);
    // False here, unlike for the block above it: this block is refused for its own content, while
    // the next one has nothing wrong and is merely stored on a branch that is not followed.
    EXPECT_FALSE(ProcessNewBlock(Params(), &conflicting, true, nullptr, nullptr));
    CBlockIndex* pindexConflicting = node.EntryOf(conflicting.GetHash());
    // Fatal, since the entry is used as the parent of the next block.
    ASSERT_NE(pindexConflicting, nullptr);
    const CBlock above = node.MakeBlock(pindexConflicting);
    EXPECT_TRUE(ProcessNewBlock(Params(), &above, true, nullptr, nullptr));
    CBlockIndex* pindexAbove = node.EntryOf(above.GetHash());
    EXPECT_EQ(node.Tip(), pindexFork);
    ExpectHeldBack(pindexConflicting);
    ExpectHeldBack(pindexAbove);
    {
        LOCK(cs_main);
        EXPECT_TRUE(IsHeldBackForLock(pindexConflicting));
        CValidationState state;
        CBlockIndex* pindex = nullptr;
        // Known and stored: neither refused as marked invalid nor taken in again.
        bool fNewBlock = true;
        // Starting from true, a false after the first call can only have been written by
        // AcceptBlock itself.
        for (const CBlock* pblock : {&conflicting, &above}) {
            EXPECT_TRUE(AcceptBlock(*pblock, state, Params(), &pindex, true, nullptr, &fNewBlock));
            EXPECT_FALSE(fNewBlock);
        }
    }

    // The own branch confirms the locked transaction; a clean-up within the keep-lock depth
    // keeps holding the other branch back although it has more work.
    const CBlock confirming = node.MakeBlock(pindexFork, {CMutableTransaction(request)}, 100000);
    // The request paid the default fee, hence the 100000. Confirming it starts the count towards
    // expiry: nHeightConfirmed becomes the height of this block.
    ASSERT_TRUE(ProcessNewBlock(Params(), &confirming, true, nullptr, nullptr));
    const int nConfirmed = node.Tip()->nHeight;
    // A bare index entry that carries nothing but a height. It tells the lock manager how far the
    // chain has come without any blocks being mined, so the real chain keeps its two short
    // branches.
    CBlockIndex later;
    later.nHeight = nConfirmed + Params().GetConsensus().nSwiftLockKeepLock;
    swiftLockManager.UpdatedBlockTip(&later);
    swiftLockManager.CheckAndRemove();
    // At the confirming height plus the keep-lock depth the lock still stands: the limit itself
    // belongs to the time it is kept.
    EXPECT_EQ(node.Tip()->GetBlockHash(), confirming.GetHash());
    EXPECT_TRUE(Locked(request));

    // The lock expires: the clean-up that lets go of it follows the branch with the most work.
    later.nHeight++;
    // One block further, the first height at which the lock is past its depth.
    swiftLockManager.UpdatedBlockTip(&later);
    swiftLockManager.CheckAndRemove();
    EXPECT_FALSE(Locked(request));
    // No new block arrived, so the change of branch comes from CheckAndRemove: it disconnects
    // confirming and connects the two blocks that were held back.
    EXPECT_EQ(node.Tip(), pindexAbove);
    {
        LOCK(cs_main);
        EXPECT_FALSE(IsHeldBackForLock(pindexConflicting));
    }
}

// Here the conflicting block is stored while nothing is locked, so it cannot be refused on
// arrival. The conflict shows up when a block on top gives its branch more work than the tip and
// the node would connect it.
TEST_F(SwiftLockFlowTest, ABlockStoredBeforeALockCompletesIsHeldBackWhenItWouldBeConnected)
{
    CBlockIndex* pindexTip = node.Tip();
    // A sibling of the tip, with as much work: stored, not followed.
    const CMutableTransaction spend(Request({12}, 200000));
    // Built on the parent of the tip, so it has the tip's height. With equal work the node stays
    // with the block it had first.
    const CBlock sibling = node.MakeBlock(pindexTip->pprev, {spend}, 200000);
    CBlockIndex* pindexSibling = node.Store(sibling);

    WiredPeer& sender = ConnectRelaying(1);
    const CTxLockRequest request = LockedRequest(sender, ListVoters(6), 12);
    const CBlock above = node.MakeBlock(pindexSibling);
    EXPECT_TRUE(ProcessNewBlock(Params(), &above, true, nullptr, nullptr));
    EXPECT_EQ(node.Tip(), pindexTip);
    ExpectHeldBack(pindexSibling);
    // A held-back branch must not be taken for an invalid chain with much work. That flag makes
    // locks count for nothing, so the lock would undo itself through the very block it holds back.
    EXPECT_FALSE(fLargeWorkInvalidChainFound);
    {
        LOCK(cs_main);
        EXPECT_TRUE(IsHeldBackForLock(pindexSibling));
        EXPECT_EQ(pindexBestInvalid, nullptr);
    }

    // Two conflicting completed locks drop each other; the next clean-up lets the branch in.
    ResetRegistry();
    // A third spend of the coin, after 100000 for the locked request and 200000 in the sibling
    // block. The list was emptied first because it needs fresh voters: the first six already voted
    // this coin into another transaction, and a second vote would count as cheating.
    const CTxLockRequest second = Request({12}, 300000);
    SendRequest(sender, second);
    VoteAll(sender, second, ListVoters(6));
    EXPECT_FALSE(Locked(request));
    // Dropping the locks does not itself move the tip; the branch is looked at again in the
    // clean-up that follows.
    EXPECT_EQ(node.Tip(), pindexTip);
    swiftLockManager.CheckAndRemove();
    EXPECT_EQ(node.Tip()->GetBlockHash(), above.GetHash());
}

// The eight voters have three parts: 0 to 5 vote before the request, 6 votes in time after it, and
// 7 votes too late. Only the vote of number 6 may count.
TEST_F(SwiftLockFlowTest, VotesBeforeTheRequestAreOrphansAndNeverCount)
{
    WiredPeer& sender = ConnectRelaying(1);
    const std::vector<mntest::TestMasternode> voters = ListVoters(8);
    const std::vector<mntest::TestMasternode> six(voters.begin(), voters.begin() + 6);
    const CTxLockRequest request = Request({3});

    std::string log = VoteAll(sender, request, six);
    EXPECT_TRUE(Has(log, "CSwiftLock::CreateEmptyTxLockCandidate -- new, txid=" + Txid(request)));
    EXPECT_TRUE(Has(log, "CSwiftLock::ProcessTxLockVote -- Orphan vote: txid=" + Txid(request) + "  masternode=" +
                             voters[0].outpoint.ToStringShort() + " new"));
    // The first orphan vote already makes a candidate for the txid, without a transaction in it.
    EXPECT_TRUE(swiftLockManager.KnowsLockRequest(request.GetHash()));
    // Known, but holding no request yet: nothing to serve.
    const CInv inv(MSG_TXLOCK_REQUEST, request.GetHash());
    EXPECT_EQ(p2ptest::InventoriesOf(Fetch(sender, inv), "notfound"), std::vector<std::vector<CInv>>{{inv}});

    // The request within 15 s fills the candidate; the orphans are not counted.
    SetMockTime(GetTime() + 10);
    // The request fills the candidate the votes made, 10 s after it was made. The candidate keeps
    // its original time, so the request has 5 s left for votes and not a new 15.
    log = SendRequest(sender, request);
    EXPECT_TRUE(Has(log, "CSwiftLock::CreateTxLockCandidate -- update empty, txid=" + Txid(request)));
    EXPECT_TRUE(Pooled(request));
    EXPECT_EQ(Signatures(request), 0);
    // The same votes again are known: not looked at.
    log = VoteAll(sender, request, six);
    EXPECT_FALSE(Has(log, "ProcessTxLockVote"));
    log = VoteAll(sender, request, {voters[6]});
    EXPECT_EQ(Signatures(request), 1);
    EXPECT_FALSE(swiftLockManager.IsLockCandidateTimedOut(request.GetHash()));

    // 15 s after the candidate was made, votes come too late.
    SetMockTime(GetTime() + 6);
    // 10 + 6 = 16 s after the first orphan vote, though just 6 s after the request: the limit of
    // 15 s is passed, and the vote is not counted.
    log = VoteAll(sender, request, {voters[7]});
    EXPECT_TRUE(Has(log, "too late, Transaction Lock timed out, txid=" + Txid(request)));
    EXPECT_EQ(Signatures(request), 1);
    EXPECT_TRUE(swiftLockManager.IsLockCandidateTimedOut(request.GetHash()));
    EXPECT_TRUE(GetSwiftLockHooks()->IsLockCandidateTimedOut(request.GetHash()));

    // A request that comes more than 15 s after its orphan votes is dropped.
    const CTxLockRequest late = Request({4});
    // A single vote is enough to make the empty candidate and start its time.
    VoteAll(sender, late, {voters[0]});
    SetMockTime(GetTime() + 16);
    log = SendRequest(sender, late);
    EXPECT_TRUE(Has(log, "CSwiftLock::CreateTxLockCandidate -- timed out, txid=" + Txid(late)));
    EXPECT_TRUE(Has(log, "TXLOCKREQUEST -- failed " + Txid(late)));
    EXPECT_FALSE(Pooled(late));
}

// Each input needs its own six votes, so a request with two inputs needs twelve. Orphan votes are
// counted just to decide whether a stored request is worth another try.
TEST_F(SwiftLockFlowTest, SixOrphanVotesOfAStoredRequestRunItAgain)
{
    WiredPeer& sender = ConnectRelaying(1);
    const std::vector<mntest::TestMasternode> voters = ListVoters(6);
    const CTxLockRequest request = Request({5, 6});
    // Puts the request where refused ones are kept, without making a candidate. The votes that
    // follow are therefore orphans, and yet the transaction is at hand.
    GetSwiftLockHooks()->StoreRejectedRequest(request);

    // Five voters on two inputs make ten votes. The next one is the eleventh, and its log is
    // appended so that the check covers all eleven.
    std::string log = VoteAll(sender, request, {voters.begin(), voters.begin() + 5});
    // The sixth vote on the first input is not yet enough: the second has five.
    log += Receive(sender, "txlvote", SignedVote(request.GetHash(), request.vin[0].prevout, voters.back()));
    EXPECT_FALSE(Has(log, "reprocessing"));
    // The twelfth vote gives the second input its sixth. The log is assigned afresh here, so the
    // reprocessing must come from this very vote.
    log = Receive(sender, "txlvote", SignedVote(request.GetHash(), request.vin[1].prevout, voters.back()));
    EXPECT_TRUE(Has(log, "Found enough orphan votes, reprocessing Transaction Lock Request: txid=" + Txid(request)));
    EXPECT_TRUE(Has(log, "CSwiftLock::ProcessTxLockRequest -- accepted, txid=" + Txid(request)));
    CTxLockRequest stored;
    ASSERT_TRUE(swiftLockManager.CopyLockRequest(request.GetHash(), stored));
    EXPECT_EQ(stored.GetHash(), request.GetHash());
    // Running the request again does not turn the orphans into signatures.
    EXPECT_EQ(Signatures(request), 0);
}

// Seven voters are listed so that six honest ones remain beside the cheat. They would be enough
// for a lock, so its absence is due to the attacked input and not to a lack of votes.
TEST_F(SwiftLockFlowTest, AMasternodeVotingOneCoinIntoTwoTransactionsIsBannedAndNeitherLocks)
{
    WiredPeer& sender = ConnectRelaying(1);
    const std::vector<mntest::TestMasternode> voters = ListVoters(7);
    const CTxLockRequest first = Request({7});
    const CTxLockRequest second = Request({7}, 200000);
    SendRequest(sender, first);
    std::string log = SendRequest(sender, second);
    EXPECT_TRUE(Pooled(first));
    // The pool already holds a spend of this coin and refuses the second, but the request stays
    // known, so votes for it can be judged.
    EXPECT_FALSE(Pooled(second));
    EXPECT_TRUE(swiftLockManager.KnowsHash(second.GetHash())) << "kept as rejected";

    const mntest::TestMasternode& cheat = voters[0];
    Receive(sender, "txlvote", SignedVote(first.GetHash(), first.vin[0].prevout, cheat));
    log = Receive(sender, "txlvote", SignedVote(second.GetHash(), second.vin[0].prevout, cheat));
    EXPECT_TRUE(Has(log, "CSwiftLock::ProcessTxLockVote -- masternode sent conflicting votes! " +
                             cheat.outpoint.ToStringShort()));
    CMasternode entry;
    ASSERT_TRUE(masternodeRegistry.CopyMasternode(cheat.outpoint, entry));
    // One proven double vote takes the masternode's score straight to the ban value.
    EXPECT_EQ(entry.nPoSeScore, MASTERNODE_POSE_BAN_SCORE);

    VoteAll(sender, first, {voters.begin() + 1, voters.end()});
    EXPECT_FALSE(Locked(first));
    EXPECT_EQ(Signatures(first), 0) << "an attacked input counts nothing";
    EXPECT_EQ(Signatures(second), 0);
}

TEST_F(SwiftLockFlowTest, TwoCompletedLocksOnOneCoinAreBothDropped)
{
    WiredPeer& sender = ConnectRelaying(1);
    const CTxLockRequest first = LockedRequest(sender, ListVoters(6), 8);
    const CTxLockRequest second = Request({8}, 200000);
    std::string log = SendRequest(sender, second);
    // The warning comes as soon as the request arrives, before it has a single vote: it conflicts
    // with a lock that is already complete.
    EXPECT_TRUE(Has(log, "WARNING: Found conflicting completed Transaction Lock, txid=" + Txid(second)));

    // Another quorum, as after a change of the list, completes the second lock.
    ResetRegistry();
    // The list was emptied before these were added. The old voters would be caught voting twice,
    // and with twelve in the list some of the new ones could rank below the first ten.
    const std::vector<mntest::TestMasternode> others = ListVoters(6);
    log = VoteAll(sender, second, others);
    EXPECT_TRUE(Has(log, "Found conflicting completed Transaction Lock, dropping both, txid=" + Txid(second) +
                             ", conflicting txid=" + Txid(first)));
    EXPECT_FALSE(Locked(first));
    EXPECT_FALSE(Locked(second));
    EXPECT_FALSE(swiftLockManager.KnowsLockRequest(first.GetHash()));
    EXPECT_FALSE(swiftLockManager.KnowsLockRequest(second.GetHash()));
    {
        LOCK(swiftLockManager.cs_swiftlock);
        // Dropped locks lose their candidates, but the transactions are kept among the rejected
        // requests, and neither txid holds the coin any longer.
        EXPECT_EQ(swiftLockManager.mapRejectedRequests.count(first.GetHash()), 1u);
        EXPECT_EQ(swiftLockManager.mapRejectedRequests.count(second.GetHash()), 1u);
        EXPECT_TRUE(swiftLockManager.mapOutpointLockTx.empty());
    }
    // With the candidate gone, a vote for the transaction has nothing to be counted on and is an
    // orphan again.
    log = Receive(sender, "txlvote", SignedVote(first.GetHash(), first.vin[0].prevout, others[0]));
    EXPECT_TRUE(Has(log, "Orphan vote: txid=" + Txid(first)));
}

// The count doubles as a status: -1 for an unknown transaction, -2 while the node warns of a large
// fork, -3 while SwiftLock is switched off. The last two come before the lookup, so an unknown
// txid gets them too.
TEST_F(SwiftLockFlowTest, SignatureCountsAndLocksUnderWarningsAndSporks)
{
    WiredPeer& sender = ConnectRelaying(1);
    const CTxLockRequest request = LockedRequest(sender, ListVoters(6), 9);
    const uint256 unknown = GetRandHash();

    EXPECT_EQ(Signatures(request), 6);
    EXPECT_EQ(swiftLockManager.CountLockSignatures(unknown), -1);
    EXPECT_EQ(GetSwiftLockHooks()->CountLockSignatures(request.GetHash()), 6);

    sporks->off.insert(SPORK_3_SWIFTLOCK_BLOCK_FILTERING);
    EXPECT_FALSE(Locked(request));
    // Block filtering decides whether a lock is enforced, not whether its signatures are counted.
    EXPECT_EQ(Signatures(request), 6);
    sporks->off.insert(SPORK_2_SWIFTLOCK_ENABLED);
    EXPECT_EQ(Signatures(request), -3);
    EXPECT_EQ(swiftLockManager.CountLockSignatures(unknown), -3);
    sporks->off.clear();
    // The sporks and warnings only mask a lock; nothing is erased, and it counts again once they
    // are back to normal.
    EXPECT_TRUE(Locked(request));

    fLargeWorkForkFound = true;
    EXPECT_EQ(Signatures(request), -2);
    EXPECT_EQ(swiftLockManager.CountLockSignatures(unknown), -2);
    EXPECT_FALSE(Locked(request));
    fLargeWorkForkFound = false;
    // The first flag was cleared before, so this result depends on the second one alone.
    fLargeWorkInvalidChainFound = true;
    EXPECT_FALSE(Locked(request));
}

// A lock stays for six blocks after its transaction is confirmed. With a confirming height of 101,
// for example, it is still there at 107 and gone at 108.
TEST_F(SwiftLockFlowTest, AConfirmedLockIsKeptForTheKeepLockDepth)
{
    WiredPeer& sender = ConnectRelaying(1);
    const CTxLockRequest request = LockedRequest(sender, ListVoters(6), 10);
    const CBlock block = node.MakeBlock(node.Tip(), {CMutableTransaction(request)}, 100000);
    ASSERT_TRUE(ProcessNewBlock(Params(), &block, true, nullptr, nullptr));
    const int nConfirmed = node.Tip()->nHeight;
    {
        LOCK(swiftLockManager.cs_swiftlock);
        EXPECT_EQ(swiftLockManager.mapLockCandidates.at(request.GetHash()).nHeightConfirmed, nConfirmed);
        // The votes get the height as well as the candidate, because the clean-up expires them one
        // by one by their own height.
        for (const auto& item : swiftLockManager.mapLockVotes) EXPECT_EQ(item.second.nHeightConfirmed, nConfirmed);
    }

    // Ties the literal 6 and 7 below to the chain parameters: were the depth changed, the test
    // would stop here with a clear cause.
    ASSERT_EQ(Params().GetConsensus().nSwiftLockKeepLock, 6);
    CBlockIndex later;
    later.nHeight = nConfirmed + 6;
    swiftLockManager.UpdatedBlockTip(&later);
    swiftLockManager.CheckAndRemove();
    EXPECT_TRUE(Locked(request));
    later.nHeight = nConfirmed + 7;
    swiftLockManager.UpdatedBlockTip(&later);
    // Started after the tip is announced, so the log holds the clean-up alone.
    nodetest::NetLogCapture capture({"swiftlock"});
    swiftLockManager.CheckAndRemove();
    const std::string log = capture.Finish();
    EXPECT_TRUE(Has(log, "Removing expired Transaction Lock Candidate: txid=" + Txid(request)));
    EXPECT_TRUE(Has(log, "Removing expired vote: txid=" + Txid(request)));
    EXPECT_TRUE(Has(log, "CSwiftLock::CheckAndRemove -- Lock Candidates: 0, Votes 0"));
    EXPECT_FALSE(Locked(request));
    EXPECT_FALSE(swiftLockManager.KnowsHash(request.GetHash()));
}

// A masternode's stored time is that of its last taken orphan vote plus 600 s. A vote is dropped
// while that time is both still ahead and later than the average over the masternodes.
TEST_F(SwiftLockFlowTest, OrphanVotesFasterThanTheAverageAreDropped)
{
    WiredPeer& sender = ConnectRelaying(1);
    const std::vector<mntest::TestMasternode> voters = ListVoters(2);
    const COutPoint coin = node.FixtureCoinbase(11);
    // A random txid per call makes each vote a new one without a request, and so an orphan.
    const auto orphan = [&](const mntest::TestMasternode& mn) {
        return Receive(sender, "txlvote", SignedVote(GetRandHash(), coin, mn));
    };
    const std::string spamming = "masternode is spamming orphan Transaction Lock Votes";
    const int64_t t0 = GetTime();
    // The first two votes set both stored times to t0 + 600, and the average is t0 + 600 as well.
    EXPECT_FALSE(Has(orphan(voters[0]), spamming));
    EXPECT_FALSE(Has(orphan(voters[1]), spamming));

    SetMockTime(t0 + 10);
    // Its stored time equals the average: taken, and it moves 10 s on.
    EXPECT_FALSE(Has(orphan(voters[1]), spamming));
    // Now later than the average (t0 + 605): dropped.
    EXPECT_TRUE(Has(orphan(voters[1]), spamming));
    // The stored times are now t0 + 600 for this voter and t0 + 610 for the other, with an average
    // of t0 + 605. This one lies below it, so one busy masternode does not shut out the rest.
    EXPECT_FALSE(Has(orphan(voters[0]), spamming)) << "the other one is below the average";
    // Once its time passed (600 s after its last taken vote) it is taken again.
    SetMockTime(t0 + 10 + SWIFTLOCK_ORPHAN_VOTE_RATE_SECONDS + 1);
    // The clock is at t0 + 611, one second past the stored t0 + 610, so the comparison with the
    // average no longer matters.
    EXPECT_FALSE(Has(orphan(voters[1]), spamming));
}

TEST_F(SwiftLockFlowTest, TheNodeAsMasternodeVotesWhereItRanksInTheTopTen)
{
    WiredPeer& sender = ConnectRelaying(1);
    WiredPeer& listener = ConnectRelaying(2);
    // Eleven entries and ten places: for each coin exactly one masternode ranks outside.
    const std::vector<mntest::TestMasternode> voters = ListVoters(11);
    // A voter and two coins: on one it ranks 1 to 10, on the other 11.
    const mntest::TestMasternode* pme = nullptr;
    int nTop = 0, nEleventh = 0;
    // The order depends on the height of the coin, so a masternode can be inside for one coin and
    // outside for another. The search takes the first masternode for which both kinds turn up, and
    // leaves nTop and nEleventh set for it.
    for (const mntest::TestMasternode& mn : voters) {
        nTop = nEleventh = 0;
        for (int h = 12; h <= 50; h++) {
            const int nRank = RankForCoinAt(mn, h);
            if (nRank <= 10 && nTop == 0) nTop = h;
            if (nRank == 11 && nEleventh == 0) nEleventh = h;
        }
        if (nTop != 0 && nEleventh != 0) {
            // Points into voters, which is const and lives to the end of the test.
            pme = &mn;
            break;
        }
    }
    ASSERT_NE(pme, nullptr);
    fMasternodeMode = true;
    // From here on the node acts as this masternode: it signs with the key the list has for the
    // entry, so its votes pass the check other nodes make.
    localMasternode.SetKeys(pme->keyMasternode, pme->pubKeyMasternode);
    SetLocalMasternodeOutpoint(pme->outpoint);

    const CTxLockRequest request = Request({nTop, nEleventh});
    const std::string log = SendRequest(sender, request);
    EXPECT_TRUE(Has(log, "CSwiftLock::Vote -- Masternode not in the top 10 (11)"));
    EXPECT_TRUE(Has(log, "CSwiftLock::Vote -- Vote created successfully, relaying: txHash=" + Txid(request) +
                             ", outpoint=" + node.FixtureCoinbase(nTop).ToStringShort()));
    const std::vector<CInv> relayed = QueuedVotes(listener);
    // The right to vote is decided per input: one request, two coins, one vote.
    ASSERT_EQ(relayed.size(), 1u);
    CTxLockVote vote;
    ASSERT_TRUE(swiftLockManager.CopyLockVote(relayed[0].hash, vote));
    EXPECT_EQ(vote.outpoint, node.FixtureCoinbase(nTop));
    EXPECT_EQ(vote.outpointVoter, pme->outpoint);
    EXPECT_TRUE(vote.CheckSignature());
    // The node's own vote counts at once, without coming back from a peer. The count is 1 even
    // though the other input has none.
    EXPECT_EQ(Signatures(request), 1);

    // Never a second vote on a coin: not even for a request competing for it.
    swiftLockManager.VoteForTxid(request.GetHash(), connman);
    // The voting was run once more for the same request, and the queue still holds the single
    // vote.
    EXPECT_EQ(QueuedVotes(listener).size(), 1u);
}

// Three requests compete for one coin. The pool takes the first, and the other two live on as
// candidates without votes until the clean-up.
TEST_F(SwiftLockFlowTest, TheCleanUpDropsRequestsThatWentNowhere)
{
    WiredPeer& sender = ConnectRelaying(1);
    std::vector<CTxLockRequest> requests;
    // Gives the fees 100000, 101000 and 102000, and so three different txids.
    for (CAmount nFee = 100000; nFee < 100000 + 3 * 1000; nFee += 1000) {
        requests.push_back(Request({12}, nFee));
        SendRequest(sender, requests.back());
    }
    EXPECT_TRUE(Pooled(requests[0]));
    for (const CTxLockRequest& request : requests) EXPECT_TRUE(swiftLockManager.KnowsHash(request.GetHash()));

    // Within the minute all are kept.
    SetMockTime(GetTime() + 60);
    CMaintenanceTargets targets;
    // Goes through the target of the maintenance thread, the way the clean-up is reached at run
    // time.
    targets.CleanSwiftLocks();
    for (const CTxLockRequest& request : requests) EXPECT_TRUE(swiftLockManager.KnowsLockRequest(request.GetHash()));

    SetMockTime(GetTime() + 1);
    nodetest::NetLogCapture capture({"swiftlock"});
    // 61 s after the requests came in, one second past the minute they are kept.
    targets.CleanSwiftLocks();
    EXPECT_TRUE(Has(capture.Finish(), "Removing stale Transaction Lock Candidate: txid=" + Txid(requests[1])));
    EXPECT_TRUE(swiftLockManager.KnowsLockRequest(requests[0].GetHash())) << "pooled";
    for (size_t i = 1; i < requests.size(); i++) {
        EXPECT_FALSE(swiftLockManager.KnowsLockRequest(requests[i].GetHash()));
        // They are not moved to the rejected requests either, so a later "getdata" finds nothing.
        EXPECT_FALSE(swiftLockManager.KnowsHash(requests[i].GetHash()));
        const CInv inv(MSG_TXLOCK_REQUEST, requests[i].GetHash());
        const std::vector<std::vector<CInv>> notfound = p2ptest::InventoriesOf(Fetch(sender, inv), "notfound");
        EXPECT_EQ(notfound, std::vector<std::vector<CInv>>{{inv}});
    }
}

TEST_F(SwiftLockFlowTest, ARefusedRequestIsKeptOnlyWhenItConflictsWithGoodScripts)
{
    WiredPeer& sender = ConnectRelaying(1);
    WiredPeer& listener = ConnectRelaying(2);
    const CTxLockRequest pooled = Request({20});
    SendRequest(sender, pooled);
    ASSERT_TRUE(Pooled(pooled));

    // Another signed request over the same coin competes for votes.
    const CTxLockRequest competing = Request({20}, 200000);
    // Refused by the pool but kept and relayed: other nodes may have seen this one first, and the
    // votes have to decide between the two.
    SendRequest(sender, competing);
    EXPECT_TRUE(swiftLockManager.KnowsLockRequest(competing.GetHash()));
    EXPECT_TRUE(swiftLockManager.KnowsHash(competing.GetHash()));
    EXPECT_TRUE(QueuedRequest(listener, competing));

    // The same without its signature, and a valid request too large for the pool: neither is kept,
    // relayed or served.
    CMutableTransaction withoutSignature(Request({20}, 300000));
    // Without the script the spend does not prove that the owner of the coin made it. If such a
    // request were kept, anyone could set up a competitor to someone else's transaction.
    withoutSignature.vin[0].scriptSig.clear();
    const CTxLockRequest unsignedCompeting(withoutSignature);
    const CTxLockRequest junk = LargeRequest(21, 600000);
    for (const CTxLockRequest& refused : {unsignedCompeting, junk}) {
        const std::string log = SendRequest(sender, refused);
        // The request is first accepted as a candidate and dropped again when the pool has refused
        // it, so this line appears even for requests that are not kept.
        EXPECT_TRUE(Has(log, "CSwiftLock::ProcessTxLockRequest -- accepted, txid=" + Txid(refused)));
        EXPECT_FALSE(swiftLockManager.KnowsLockRequest(refused.GetHash())) << Txid(refused);
        EXPECT_FALSE(swiftLockManager.KnowsHash(refused.GetHash()));
        EXPECT_FALSE(QueuedRequest(listener, refused));
        const CInv inv(MSG_TXLOCK_REQUEST, refused.GetHash());
        EXPECT_EQ(p2ptest::InventoriesOf(Fetch(listener, inv), "notfound"), std::vector<std::vector<CInv>>{{inv}});
    }
    // Refused requests cost the peer nothing.
    EXPECT_EQ(Score(1), 0);
    EXPECT_TRUE(swiftLockManager.KnowsLockRequest(pooled.GetHash()));
}

TEST_F(SwiftLockFlowTest, CandidatesHoldRequestsOfBoundedBytes)
{
    const size_t nBytes = 600000;
    // The 1000 allows for the rest of each transaction beside its data: inputs, signature, the
    // paying output and lengths.
    const size_t nFitting = SWIFTLOCK_CANDIDATE_BYTES_LIMIT / (nBytes + 1000);
    std::vector<CTxLockRequest> requests;
    // One more than fits, as the loop includes nFitting. Each fee is 1000 higher than the last,
    // which keeps the txids apart although all spend the same coin.
    for (size_t i = 0; i <= nFitting; i++) requests.push_back(LargeRequest(30, nBytes, 100000 + 1000 * i));
    for (size_t i = 0; i < nFitting; i++) {
        // Handed to the manager directly and not through a peer: the pool does not come into it,
        // so these oversized requests stay candidates and fill the space.
        EXPECT_TRUE(swiftLockManager.ProcessTxLockRequest(requests[i], connman)) << i;
    }
    nodetest::NetLogCapture capture({"swiftlock"});
    EXPECT_FALSE(swiftLockManager.ProcessTxLockRequest(requests.back(), connman));
    EXPECT_TRUE(Has(capture.Finish(), "CSwiftLock::CreateTxLockCandidate -- no room for another"));
    EXPECT_FALSE(swiftLockManager.KnowsLockRequest(requests.back().GetHash()));

    // A candidate that goes makes room again.
    {
        LOCK(cs_main);
        // Called under cs_main. The bytes of the dropped request must be given back, or the next
        // request would still find no room.
        swiftLockManager.DropRefusedRequest(requests[0].GetHash());
    }
    EXPECT_FALSE(swiftLockManager.KnowsLockRequest(requests[0].GetHash()));
    EXPECT_TRUE(swiftLockManager.ProcessTxLockRequest(requests.back(), connman));
    swiftLockManager.Clear();
    // Works only if Clear also resets the count of bytes in use, and not just the candidates.
    for (size_t i = 0; i < nFitting; i++) EXPECT_TRUE(swiftLockManager.ProcessTxLockRequest(requests[i], connman));
}

// The checks a vote meets before it is counted, each shown by a vote that gets no further:
// protocol version, spork, sync stage, complete bytes and a known voter. The same vote is sent
// again for the first three, which works because a vote turned away leaves no trace.
TEST_F(SwiftLockFlowTest, VoteIntake)
{
    WiredPeer& current = ConnectRelaying(1);
    WiredPeer& older = ConnectRelaying(2);
    older->nPeerVersion = 70207;
    const std::vector<mntest::TestMasternode> voters = ListVoters(6);
    const CTxLockRequest request = Request({13});
    const CTxLockVote vote = SignedVote(request.GetHash(), request.vin[0].prevout, voters[0]);

    std::string log = Receive(older, "txlvote", vote);
    EXPECT_FALSE(swiftLockManager.KnowsHash(vote.GetHash())) << "a 70207 peer is not heard";

    sporks->off.insert(SPORK_2_SWIFTLOCK_ENABLED);
    Receive(current, "txlvote", vote);
    EXPECT_FALSE(swiftLockManager.KnowsHash(vote.GetHash())) << "SwiftLock is off";
    sporks->off.clear();

    syncStage->nStage = MASTERNODE_SYNC_LIST;
    // Marked as asked for, to show that the mark is cleared when the vote arrives, even though it
    // is too early to use it.
    current->setAskFor.insert(vote.GetHash());
    Receive(current, "txlvote", vote);
    EXPECT_EQ(current->setAskFor.count(vote.GetHash()), 0u);
    EXPECT_FALSE(swiftLockManager.KnowsHash(vote.GetHash())) << "the list is not synced yet";
    syncStage->nStage = MASTERNODE_SYNC_FINISHED;

    // A cut vote is the intake's error.
    const p2ptest::Bytes bytes = p2ptest::Payload(PROTOCOL_VERSION, vote);
    // A vote holds a 32-byte hash and two 36-byte outpoints, 104 bytes before any signature, so 80
    // bytes end in the middle of it and reading throws.
    current.Deliver("txlvote", p2ptest::Bytes(bytes.begin(), bytes.begin() + 80));
    p2ptest::PeerLogCapture capture;
    Turn(current);
    EXPECT_TRUE(Has(capture.Finish(), "ProcessMessages(txlvote, 80 bytes): Exception"));
    // Takes away what has been sent so far, so that the search below sees the answer to the next
    // vote alone.
    current.Sent();

    // A vote of an unknown voter: kept as known, and the voter's announcement asked for.
    mntest::TestMasternode stranger = MakeMasternode();
    const CTxLockVote unknown = SignedVote(request.GetHash(), request.vin[0].prevout, stranger);
    log = Receive(current, "txlvote", unknown);
    EXPECT_TRUE(Has(log, "CTxLockVote::IsValid -- Unknown masternode " + stranger.outpoint.ToStringShort()));
    const std::vector<CDataStream> asked = p2ptest::PayloadsOf(current.Sent(), "nxeg");
    ASSERT_EQ(asked.size(), 1u);
    CTxIn vin;
    // Reading uses up a stream, and asked is const, so a copy is read.
    CDataStream payload = asked[0];
    payload >> vin;
    EXPECT_EQ(vin.prevout, stranger.outpoint);
    EXPECT_FALSE(swiftLockManager.KnowsHash(unknown.GetHash())) << "refused, so not kept";
    EXPECT_FALSE(GetInventoryStores()->KnowsHash(unknown.GetHash())) << "peers' announcements of it are asked for";
    log = Receive(current, "txlvote", unknown);
    EXPECT_TRUE(Has(log, "CTxLockVote::IsValid -- Unknown masternode")) << "a later copy is judged again";
}

// The hash of a vote does not cover its signature, so a forged vote has the same hash as the
// genuine one. If a forged one were remembered, the voter's own vote would be taken for known and
// ignored, and the lock could be blocked.
TEST_F(SwiftLockFlowTest, RefusedVotesLeaveNothingAndTheGenuineOnesLock)
{
    WiredPeer& forger = ConnectRelaying(1);
    WiredPeer& sender = ConnectRelaying(2);
    const std::vector<mntest::TestMasternode> voters = ListVoters(6);
    const mntest::TestMasternode impostor = MakeMasternode();
    const CTxLockRequest request = Request({5});

    // Before the request, under each voter's hash: a vote signed by another key (the last one
    // unsigned). None is kept, relayed or served, and none makes a candidate.
    for (const mntest::TestMasternode& voter : voters) {
        CTxLockVote forged(request.GetHash(), request.vin[0].prevout, voter.outpoint);
        // Compared by address to pick out the last voter, whose vote keeps its empty signature.
        if (&voter != &voters.back()) {
            ASSERT_TRUE(CMessageSigner::SignMessage(forged.SignedText(), forged.vchSig, impostor.keyMasternode));
        }
        const std::string log = Receive(forger, "txlvote", forged);
        EXPECT_TRUE(Has(log, "CTxLockVote::IsValid -- Signature invalid"));
        EXPECT_FALSE(swiftLockManager.KnowsHash(forged.GetHash()));
        EXPECT_FALSE(GetInventoryStores()->KnowsHash(forged.GetHash()));
        const CInv inv(MSG_TXLOCK_VOTE, forged.GetHash());
        EXPECT_EQ(p2ptest::InventoriesOf(Fetch(sender, inv), "notfound"), std::vector<std::vector<CInv>>{{inv}});
    }
    EXPECT_TRUE(QueuedVotes(sender).empty());
    // Unlike a genuine orphan vote, a refused one does not start the 15 s of a candidate.
    EXPECT_FALSE(swiftLockManager.KnowsLockRequest(request.GetHash()));
    EXPECT_EQ(Score(1), 0);

    // The request and the voters' own votes, with the same hashes: counted, relayed and locked.
    SendRequest(sender, request);
    VoteAll(sender, request, voters);
    EXPECT_EQ(Signatures(request), 6);
    EXPECT_TRUE(Locked(request));
    // The node announces all six votes even to the peer that sent the forged ones under the same
    // hashes.
    EXPECT_EQ(QueuedVotes(forger).size(), voters.size());

    // A forged copy now is known and ignored: what is served stays the voter's own vote.
    CTxLockVote late(request.GetHash(), request.vin[0].prevout, voters[0].outpoint);
    late.vchSig = {1, 2, 3};
    // No validity check is logged: a known hash ends the intake before the signature is looked at,
    // so the stored vote cannot be replaced.
    EXPECT_FALSE(Has(Receive(forger, "txlvote", late), "CTxLockVote::IsValid"));
    const std::vector<p2ptest::SentMessage> sent = Fetch(sender, CInv(MSG_TXLOCK_VOTE, late.GetHash()));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(p2ptest::Bytes(sent[0].payload.begin(), sent[0].payload.end()),
              p2ptest::Payload(PROTOCOL_VERSION, SignedVote(request.GetHash(), request.vin[0].prevout, voters[0])));
}

} // namespace
