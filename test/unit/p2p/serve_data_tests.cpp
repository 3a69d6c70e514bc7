// Answering "getdata" from a node holding the regtest chain fixture on disk: blocks one per call,
// filtered blocks, the relay map before the pool, "notfound", side blocks by age, the upload
// target, the stores of the layers above, and a block the files cannot give back.
#include "p2p/serve_data.h"

#include "chain/block_files.h"
#include "chain/pow.h"
#include "net/relay_map.h"
#include "net/relay_payload_sources.h"
#include "p2p/inventory_payloads.h"
#include "p2p/merkle_block.h"
#include "p2p/message_limits.h"
#include "p2p/swiftlock_hooks.h"
#include "serialize/arith_uint256.h"
#include "util/shutdown.h"
#include "validation/mempool_accept.h"

#include "peer_messages_test_util.h"
#include "peer_node_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using p2ptest::InventoriesOf;
using p2ptest::PayloadsOf;
using p2ptest::SentMessage;
using p2ptest::WiredPeer;

// Each test drives one turn at a time through Turn() or Receive() and then reads what the peer was
// sent. Reading Sent() or SentCommands() also empties the record, so an expectation covers only
// the messages since the previous read.
class ServeDataTest : public p2ptest::PeerNodeTest
{
protected:
    // The setters are free functions, so what a test installs would outlive the fixture object and
    // reach the next test. They are reset before the base class takes the node down.
    void TearDown() override
    {
        SetInventoryPayloads(nullptr);
        SetSwiftLockHooks(nullptr);
        SetTxLockRequestLookup(nullptr);
        SetMixingBroadcastLookup(nullptr);
        PeerNodeTest::TearDown();
    }

    // h indexes the fixture blocks directly, so 0 is the genesis block and the index equals the
    // height.
    static uint256 BlockAt(int h) { return nodetest::FixtureBlocks()[h].GetHash(); }
    // Decodes each "block" payload and hashes the result, so a match shows that the header arrived
    // intact. Messages with other commands are skipped. The payload is a copy because reading from
    // a stream consumes it.
    static std::vector<uint256> BlocksIn(const std::vector<SentMessage>& sent)
    {
        std::vector<uint256> hashes;
        for (CDataStream payload : PayloadsOf(sent, "block")) {
            CBlock block;
            payload >> block;
            hashes.push_back(block.GetHash());
        }
        return hashes;
    }
    // A transaction spending fixture coinbase h to the fixture key, less a fee.
    CTransaction SpendCoinbase(int h) const
    {
        // The single output is the coinbase value less 10000, which leaves 10000 as the fee.
        return CTransaction(node.Spend({node.FixtureCoinbase(h)}, {node.ToKey(node.FixtureCoinbaseValue(h) - 10000)}));
    }
    // Recording as much as the target allows puts the node at its limit without sending real
    // traffic. Call it before the requests that should be refused.
    void SetUploadTargetReached()
    {
        connman.SetUploadTarget(1);
        connman.RecordBytesSent(1);
    }

    // Hashes signalled while requests are handled, in order. gtest builds a new fixture object for
    // each test, so the log starts empty.
    p2ptest::InventorySignalLog signalled;
};

TEST_F(ServeDataTest, BlocksAreServedOnePerCallInOrder)
{
    WiredPeer& peer = ConnectRelaying(1);
    peer.Deliver("getdata", p2ptest::Payload(PROTOCOL_VERSION, std::vector<CInv>{CInv(MSG_BLOCK, BlockAt(10)),
                                                                                   CInv(MSG_BLOCK, BlockAt(11)),
                                                                                   CInv(MSG_BLOCK, BlockAt(12))}));
    // Turn() returns true while the peer still has work waiting: block 10 went out, 11 and 12 are
    // still queued.
    EXPECT_TRUE(Turn(peer));
    EXPECT_EQ(BlocksIn(peer.Sent()), std::vector<uint256>{BlockAt(10)});
    EXPECT_EQ(peer->vGetDataQueue.size(), 2u);

    // A message behind the requests waits for them.
    peer.Deliver("ping", p2ptest::Payload(PROTOCOL_VERSION, uint64_t{5}));
    // This turn serves block 11 and must leave the ping alone, since one more request is ahead of
    // it.
    EXPECT_TRUE(Turn(peer));
    EXPECT_EQ(peer.SentCommands(), std::vector<std::string>{"block"});
    // Block 12 empties the queue, so the same turn goes on to the ping and nothing is left to do.
    EXPECT_FALSE(Turn(peer));
    std::vector<SentMessage> sent = peer.Sent();
    EXPECT_EQ(p2ptest::Commands(sent), (std::vector<std::string>{"block", "pong"}));
    EXPECT_EQ(BlocksIn(sent), std::vector<uint256>{BlockAt(12)});
    EXPECT_TRUE(peer->vGetDataQueue.empty());
}

TEST_F(ServeDataTest, NothingIsHandledWhileSendingIsPausedOrAfterAnInterrupt)
{
    WiredPeer& peer = ConnectRelaying(1);
    // The queue is filled by hand and ProcessGetData called directly, so the early return is
    // tested without the message loop around it. A null hash will do for the second entry, as it
    // must not be reached.
    peer->vGetDataQueue.assign({CInv(MSG_BLOCK, BlockAt(3)), CInv(MSG_TX, uint256())});
    peer->fSendPaused = true;
    ProcessGetData(&peer.Node(), Params().GetConsensus(), connman, interrupt);
    EXPECT_EQ(peer->vGetDataQueue.size(), 2u);
    peer->fSendPaused = false;
    // Sending is no longer paused at this point, so only the interrupt can hold the queue back.
    interrupt = true;
    ProcessGetData(&peer.Node(), Params().GetConsensus(), connman, interrupt);
    interrupt = false;
    EXPECT_EQ(peer->vGetDataQueue.size(), 2u);
    EXPECT_TRUE(peer.Sent().empty());
    // No signal either: the function has to stop before it takes up the first entry, not merely
    // before it answers.
    EXPECT_TRUE(signalled.hashes.empty());
}

TEST_F(ServeDataTest, RelayMapBytesComeBeforeThePool)
{
    const CTransaction tx = SpendCoinbase(1);
    {
        // AcceptToMemoryPool needs cs_main held. The scope releases the lock before the peer's
        // request is handled.
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(AcceptToMemoryPool(mempool, state, tx, false, nullptr)) << FormatStateMessage(state);
    }
    const CTransaction pooledOnly = SpendCoinbase(2);
    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(AcceptToMemoryPool(mempool, state, pooledOnly, false, nullptr));
    }
    CDataStream relayed(SER_NETWORK, PROTOCOL_VERSION);
    // These bytes are deliberately not a transaction. The pool holds the same hash, so only an
    // answer copied from the relay map can contain them.
    relayed << std::string("as announced");
    GetRelayMap().Store(CInv(MSG_TX, tx.GetHash()), relayed, GetTimeSeconds());

    WiredPeer& peer = ConnectRelaying(1);
    Receive(peer, "getdata", std::vector<CInv>{CInv(MSG_TX, tx.GetHash()), CInv(MSG_TX, pooledOnly.GetHash())});
    std::vector<CDataStream> txs = PayloadsOf(peer.Sent(), "tx");
    ASSERT_EQ(txs.size(), 2u);
    // Both sides are raw stream bytes, including the length prefix that serializing a string adds,
    // so the stored bytes must go out unchanged.
    EXPECT_EQ(std::string(txs[0].begin(), txs[0].end()), std::string(relayed.begin(), relayed.end()));
    CTransaction served;
    txs[1] >> served;
    // This transaction was put in the pool but not stored in the relay map by the test, so it
    // shows the fallback.
    EXPECT_EQ(served.GetHash(), pooledOnly.GetHash());
}

TEST_F(ServeDataTest, WhatIsNotHeldGoesIntoOneNotFoundInOrder)
{
    uint256 a, b, c, d, e;
    a.SetHex("a1");
    b.SetHex("b2");
    c.SetHex("c3");
    d.SetHex("d4");
    e.SetHex("e5");
    WiredPeer& peer = ConnectRelaying(1);
    // Type 9 is a type no layer uses; 25 is no type at all.
    Receive(peer, "getdata",
            std::vector<CInv>{CInv(MSG_TX, a), CInv(25, b), CInv(MSG_BUDGET_VOTE, c), CInv(MSG_SPORK, d), CInv(MSG_TX, e)});
    const std::vector<SentMessage> sent = peer.Sent();
    EXPECT_EQ(p2ptest::Commands(sent), std::vector<std::string>{"notfound"});
    // Four of the five requests come back in request order. The entry of type 25 is dropped
    // without a "notfound".
    EXPECT_EQ(InventoriesOf(sent, "notfound")[0],
              (std::vector<CInv>{CInv(MSG_TX, a), CInv(MSG_BUDGET_VOTE, c), CInv(MSG_SPORK, d), CInv(MSG_TX, e)}));
    // The signal does not depend on the outcome: it is given for items that are not held and even
    // for the unknown type.
    EXPECT_EQ(signalled.hashes, (std::vector<uint256>{a, b, c, d, e}));

    // An unknown block gets nothing at all.
    Receive(peer, "getdata", std::vector<CInv>{CInv(MSG_BLOCK, a), CInv(MSG_FILTERED_BLOCK, a)});
    // A missing block does not produce a "notfound", unlike the missing items above.
    EXPECT_TRUE(peer.Sent().empty());
}

TEST_F(ServeDataTest, ALargeGetdataIsServedASliceATurnBeforeThePeersNextMessage)
{
    WiredPeer& peer = ConnectRelaying(1);
    std::vector<CInv> vInv;
    // Two and a half slices, so the request needs three turns and the last one is short. The
    // hashes count up from 1000 and are all different, which lets the final comparison detect a
    // lost, repeated or reordered item.
    for (size_t i = 0; i < 2 * MAX_INVENTORY_PER_TURN + MAX_INVENTORY_PER_TURN / 2; ++i) {
        vInv.emplace_back(MSG_TX, ArithToUint256(arith_uint256(1000 + i)));
    }
    peer.Deliver("getdata", p2ptest::Payload(PROTOCOL_VERSION, vInv));
    peer.Deliver("ping", p2ptest::Payload(PROTOCOL_VERSION, uint64_t{5}));
    std::vector<CInv> notFound;
    for (const size_t nSlice : {MAX_INVENTORY_PER_TURN, MAX_INVENTORY_PER_TURN, MAX_INVENTORY_PER_TURN / 2}) {
        // notFound.size() is the number of requests answered before this turn, which tells the
        // turns apart in a failure message.
        SCOPED_TRACE(notFound.size());
        // The ping is answered in the turn that ends the requests, after them.
        const bool fLast = notFound.size() + nSlice == vInv.size();
        // More work is reported until the last slice. That turn answers the ping as well and
        // returns false.
        EXPECT_EQ(Turn(peer), !fLast);
        const std::vector<SentMessage> sent = peer.Sent();
        std::vector<std::string> expected{"notfound"};
        if (fLast) expected.push_back("pong");
        EXPECT_EQ(p2ptest::Commands(sent), expected);
        const std::vector<CInv> slice = InventoriesOf(sent, "notfound").at(0);
        EXPECT_EQ(slice.size(), nSlice);
        notFound.insert(notFound.end(), slice.begin(), slice.end());
    }
    // Joined together, the slices must give back the whole request in its order.
    EXPECT_EQ(notFound, vInv);
    EXPECT_EQ(signalled.hashes.size(), vInv.size());
}

TEST_F(ServeDataTest, FilteredBlockWithoutAFilterMatchesEveryTransactionAndMayPointAtTheTip)
{
    // The 20000 is the sum of the two spends' fees, 10000 each.
    const CBlock block =
        node.MakeBlock(node.Tip(), {CMutableTransaction(SpendCoinbase(1)), CMutableTransaction(SpendCoinbase(2))}, 20000);
    ASSERT_TRUE(ProcessNewBlock(Params(), &block, true, nullptr, nullptr));
    // One more block makes the tip differ from the requested block, so the "inv" checked below can
    // only be naming the tip.
    node.MineOnTip(1);

    WiredPeer& peer = ConnectRelaying(1);
    // Marks this block as the one after which the peer is to be told about the tip.
    peer->hashContinueAfter = block.GetHash();
    Receive(peer, "getdata", std::vector<CInv>{CInv(MSG_FILTERED_BLOCK, block.GetHash())});
    const std::vector<SentMessage> sent = peer.Sent();
    // The proof comes first, then the coinbase and the two spends in block order, then the pointer
    // to the tip.
    ASSERT_EQ(p2ptest::Commands(sent), (std::vector<std::string>{"merkleblock", "tx", "tx", "tx", "inv"}));

    CDataStream payload = sent[0].payload;
    CMerkleBlock merkleBlock;
    payload >> merkleBlock;
    EXPECT_EQ(merkleBlock.header.GetHash(), block.GetHash());
    std::vector<uint256> matched;
    // ExtractMatches computes the root from the partial tree and fills matched on the way.
    // Equality with the block's root ties the matched hashes to this block.
    EXPECT_EQ(merkleBlock.txn.ExtractMatches(matched), block.hashMerkleRoot);
    ASSERT_EQ(matched.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        CDataStream txPayload = sent[1 + i].payload;
        CTransaction tx;
        txPayload >> tx;
        EXPECT_EQ(tx.GetHash(), block.vtx[i].GetHash());
        EXPECT_EQ(matched[i], block.vtx[i].GetHash());
    }
    EXPECT_EQ(InventoriesOf(sent, "inv")[0], std::vector<CInv>{CInv(MSG_BLOCK, node.Tip()->GetBlockHash())});
    // The mark works once: it is cleared when the "inv" is sent, so the second request below gets
    // none.
    EXPECT_TRUE(peer->hashContinueAfter.IsNull());

    // A loaded filter that matches nothing: the proof alone.
    {
        // cs_filter guards pBloomFilter, so it is held while the filter is replaced.
        LOCK(peer->cs_filter);
        peer->pBloomFilter = std::make_unique<CBloomFilter>(10, 0.0001, 0, BLOOM_UPDATE_NONE);
    }
    Receive(peer, "getdata", std::vector<CInv>{CInv(MSG_FILTERED_BLOCK, block.GetHash())});
    EXPECT_EQ(peer.SentCommands(), std::vector<std::string>{"merkleblock"});
}

TEST_F(ServeDataTest, SideBlockIsServedWhileItIsRecentAndValid)
{
    // Built on fixture block 140, this block competes at height 141 with the fixture's own block
    // and stays off the main chain.
    CBlockIndex* side = node.Store(node.MakeBlock(node.EntryOf(BlockAt(140)), {}, 0, 7));
    ASSERT_NE(side, nullptr);
    // Kept because the loop points the global at made-up headers. Each of them is built on this
    // entry, and it is put back at the end.
    CBlockIndex* const realBest = pindexBestHeader;

    struct Case {
        const char* name;
        int nTimeDays;
        int nWorkDays;
        bool fScriptsValid;
        bool fServed;
    };
    // Both ages must be under 30 days, and reaching 30 in either one is enough for a refusal. The
    // last case is young on both counts, so only its validity can rule it out.
    const Case cases[] = {
        {"29 days both", 29, 29, true, true},
        {"30 days in time", 30, 29, true, false},
        {"30 days of work", 29, 30, true, false},
        {"scripts not checked", 1, 1, false, false},
    };
    WiredPeer& peer = ConnectRelaying(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            LOCK(cs_main);
            // To lower the validity, the level bits are masked out and rewritten by hand, which
            // leaves the other status flags as they were.
            if (c.fScriptsValid) side->RaiseValidity(BLOCK_VALID_SCRIPTS);
            else side->nStatus = (side->nStatus & ~BLOCK_VALID_MASK) | BLOCK_VALID_TRANSACTIONS;
            // A best header c.nTimeDays after the side block with c.nWorkDays of work above it.
            const int64_t nSpacing = Params().GetConsensus().nPowTargetSpacing;
            const arith_uint256 proof = GetBlockProof(*realBest);
            // Work is turned into time by counting proofs at the target spacing. With a spacing of
            // 600 seconds, for example, 29 days would be 2505600 / 600 = 4176 proofs above the
            // side block.
            const arith_uint256 target =
                side->nChainWork + proof * arith_uint256(static_cast<uint64_t>(c.nWorkDays * 86400 / nSpacing));
            // Work() takes what the new header adds to realBest, so its total comes to target. The
            // type is unsigned, so target must not fall below the work of realBest.
            pindexBestHeader = node.tree.Add(realBest, headertree::HeaderSpec()
                                                      .Time(side->nTime + c.nTimeDays * 86400)
                                                      .Bits(realBest->nBits)
                                                      .Work(target - realBest->nChainWork));
        }
        const std::string log = Receive(peer, "getdata", std::vector<CInv>{CInv(MSG_BLOCK, side->GetBlockHash())});
        EXPECT_EQ(BlocksIn(peer.Sent()), c.fServed ? std::vector<uint256>{side->GetBlockHash()} : std::vector<uint256>{});
        // The log line must appear exactly when the block is withheld, which ties the empty answer
        // to this check.
        EXPECT_EQ(log.find("ProcessGetData: ignoring request from peer=1 for old block that isn't in the main chain\n") !=
                      std::string::npos,
                  !c.fServed);
    }
    LOCK(cs_main);
    pindexBestHeader = realBest;
}

TEST_F(ServeDataTest, OverTheUploadTargetOnlyWhitelistedPeersGetHistoricalOrFilteredBlocks)
{
    // Four separate peers are used because a refusal also asks for a disconnect, which would spoil
    // later requests on the same connection.
    SetUploadTargetReached();
    WiredPeer& whitelisted = ConnectRelaying(1);
    whitelisted->fWhitelistedPeer = true;
    WiredPeer& plainOld = ConnectRelaying(2);
    WiredPeer& plainFiltered = ConnectRelaying(3);
    WiredPeer& plainRecent = ConnectRelaying(4);

    // A best header a week and two hours after the genesis block: the genesis block is
    // historical, the fixture's tip (13 hours after genesis) is not.
    const uint256 genesis = BlockAt(0);
    {
        LOCK(cs_main);
        // Seen from this header, genesis is 7 days and 2 hours old, past the one-week limit. The
        // tip, 13 hours younger, is 6 days and 13 hours old and stays under it.
        pindexBestHeader = node.tree.Add(node.Tip(), headertree::HeaderSpec()
                                               .Time(nodetest::FixtureBlocks()[0].nTime + HISTORICAL_BLOCK_AGE + 2 * 60 * 60)
                                               .Bits(node.Tip()->nBits));
    }
    Receive(whitelisted, "getdata", std::vector<CInv>{CInv(MSG_BLOCK, genesis)});
    EXPECT_EQ(BlocksIn(whitelisted.Sent()), std::vector<uint256>{genesis});
    EXPECT_FALSE(whitelisted->fDisconnectRequested);

    const std::string log = Receive(plainOld, "getdata", std::vector<CInv>{CInv(MSG_BLOCK, genesis)});
    EXPECT_TRUE(plainOld.Sent().empty());
    EXPECT_TRUE(plainOld->fDisconnectRequested);
    EXPECT_NE(log.find("historical block serving limit reached, disconnect peer=2\n"), std::string::npos);

    // The tip is recent, so the refusal comes from the request being for a filtered block, not
    // from age.
    Receive(plainFiltered, "getdata", std::vector<CInv>{CInv(MSG_FILTERED_BLOCK, node.Tip()->GetBlockHash())});
    EXPECT_TRUE(plainFiltered.Sent().empty());
    EXPECT_TRUE(plainFiltered->fDisconnectRequested);

    // The same block asked for as a plain block is still served, although the target is reached.
    Receive(plainRecent, "getdata", std::vector<CInv>{CInv(MSG_BLOCK, node.Tip()->GetBlockHash())});
    EXPECT_EQ(BlocksIn(plainRecent.Sent()), std::vector<uint256>{node.Tip()->GetBlockHash()});
    EXPECT_FALSE(plainRecent->fDisconnectRequested);
}

TEST_F(ServeDataTest, UnreadableStoredBlockAbortsTheNode)
{
    const CBlockIndex* pindex = node.EntryOf(BlockAt(100));
    const CDiskBlockPos pos = pindex->GetBlockPos();
    {
        FILE* file = OpenBlockFile(pos);
        ASSERT_NE(file, nullptr);
        // 80 bytes is the size of a block header, so the whole header is overwritten and what is
        // read back no longer matches the index entry.
        const std::vector<unsigned char> junk(80, 0xff);
        ASSERT_EQ(std::fwrite(junk.data(), 1, junk.size(), file), junk.size());
        // Closing flushes the junk to the file, so the node's own read sees it.
        std::fclose(file);
    }
    WiredPeer& peer = ConnectRelaying(1);
    Receive(peer, "getdata", std::vector<CInv>{CInv(MSG_BLOCK, pindex->GetBlockHash())});
    // The index says the block is stored, so a failed read counts as a fatal error of the node.
    // The peer gets neither a block nor a "notfound".
    EXPECT_TRUE(peer.Sent().empty());
    EXPECT_TRUE(ShutdownRequested());
    ASSERT_EQ(node.messages.size(), 1u);
    EXPECT_NE(node.messages[0].find("A fatal internal error occurred"), std::string::npos);
}

// Stores that hold what they are given, each item's payload being its hash.
class HoldingStores : public CInventoryPayloads, public CSwiftLockHooks
{
public:
    // The single-item lookups share one set of hashes and ignore the kind of item. A mix-up
    // between types therefore shows in the command sent, not in the payload.
    bool CopySporkMessage(const uint256& hash, CDataStream& payload) const override { return Copy(hash, payload); }
    bool CopySignedPaymentVote(const uint256& hash, CDataStream& payload) const override { return Copy(hash, payload); }
    // False means the height has no record at all. A height recorded with an empty list returns
    // true and adds nothing.
    bool CopyPaymentBlockVotes(int nHeight, std::vector<CDataStream>& votes) const override
    {
        const auto it = votesByHeight.find(nHeight);
        if (it == votesByHeight.end()) return false;
        for (const uint256& hash : it->second) {
            // One stream per vote, since each vote goes out as a message of its own.
            votes.emplace_back(SER_NETWORK, PROTOCOL_VERSION);
            votes.back() << hash;
        }
        return true;
    }
    bool CopySeenAnnouncement(const uint256& hash, CDataStream& payload) const override { return Copy(hash, payload); }
    bool CopySeenPing(const uint256& hash, CDataStream& payload) const override { return Copy(hash, payload); }
    bool CopySeenVerification(const uint256& hash, CDataStream& payload) const override { return Copy(hash, payload); }
    bool KnowsObjectHash(const uint256& hash) const override { return held.count(hash); }
    bool SerializeObjectByHash(const uint256& hash, CDataStream& payload) const override { return Copy(hash, payload); }
    bool KnowsVoteHash(const uint256& hash) const override { return held.count(hash); }
    bool SerializeVoteByHash(const uint256& hash, CDataStream& payload) const override { return Copy(hash, payload); }
    bool CopyLockVote(const uint256& hash, CDataStream& payload) const override { return Copy(hash, payload); }

    // Leaves payload untouched when the hash is not held.
    bool Copy(const uint256& hash, CDataStream& payload) const
    {
        if (!held.count(hash)) return false;
        payload << hash;
        return true;
    }

    std::set<uint256> held;
    // A missing key and a key with an empty list mean different things, see CopyPaymentBlockVotes.
    std::map<int, std::vector<uint256>> votesByHeight;
};

TEST_F(ServeDataTest, LayerItemsAreServedFromTheirStoresUnderTheirCommands)
{
    const std::vector<std::pair<int, std::string>> types{
        {MSG_TXLOCK_REQUEST, "sx"}, {MSG_TXLOCK_VOTE, "txlvote"},  {MSG_SPORK, "spork"},
        {MSG_MASTERNODE_PAYMENT_VOTE, "mnw"}, {MSG_MASTERNODE_ANNOUNCE, "mnb"}, {MSG_MASTERNODE_PING, "mnp"},
        {MSG_NXTX, "nxtx"}, {MSG_GOVERNANCE_OBJECT, "govobj"}, {MSG_GOVERNANCE_OBJECT_VOTE, "govobjvote"},
        {MSG_MASTERNODE_VERIFY, "mnv"}};
    std::vector<CInv> vInv;
    for (const auto& type : types) {
        uint256 hash;
        // Gives each type its own hash: type 6, for example, becomes the hex number 1006.
        hash.SetHex(std::to_string(1000 + type.first));
        vInv.emplace_back(type.first, hash);
    }
    // The block of a payment-block item must be known.
    vInv.emplace_back(MSG_MASTERNODE_PAYMENT_BLOCK, BlockAt(150));

    // A node without those layers holds none of them.
    WiredPeer& peer = ConnectRelaying(1);
    // With no stores installed, each item ends up in a single "notfound" in request order,
    // including the payment block whose height is known.
    Receive(peer, "getdata", vInv);
    std::vector<SentMessage> sent = peer.Sent();
    ASSERT_EQ(p2ptest::Commands(sent), std::vector<std::string>{"notfound"});
    EXPECT_EQ(InventoriesOf(sent, "notfound")[0], vInv);

    auto stores = std::make_shared<HoldingStores>();
    // This also adds the hash of block 150, but the votes for that item are found by height in
    // votesByHeight.
    for (const CInv& inv : vInv) stores->held.insert(inv.hash);
    uint256 vote1, vote2;
    vote1.SetHex("501");
    vote2.SetHex("502");
    stores->votesByHeight[150] = {vote1, vote2};
    SetInventoryPayloads(stores);
    SetSwiftLockHooks(stores);
    // A null payload only asks whether the hash is held, otherwise the item is copied out.
    // Capturing the shared pointer by value keeps the stores alive as long as the lookup is
    // installed.
    const RelayPayloadLookup lookup = [stores](const uint256& hash, CDataStream* payload) {
        return payload ? stores->Copy(hash, *payload) : stores->held.count(hash) != 0;
    };
    SetTxLockRequestLookup(lookup);
    SetMixingBroadcastLookup(lookup);

    Receive(peer, "getdata", vInv);
    sent = peer.Sent();
    // Ten single items plus two votes make 12 messages, which leaves no room for a "notfound".
    ASSERT_EQ(sent.size(), types.size() + 2);
    for (size_t i = 0; i < types.size(); i++) {
        SCOPED_TRACE(types[i].second);
        EXPECT_EQ(sent[i].command, types[i].second);
        CDataStream payload = sent[i].payload;
        uint256 hash;
        payload >> hash;
        EXPECT_EQ(hash, vInv[i].hash);
    }
    for (size_t i = 0; i < 2; i++) {
        // A payment-block request is answered with its separate votes, under the same command as a
        // single payment vote and in stored order.
        EXPECT_EQ(sent[types.size() + i].command, "mnw");
        CDataStream payload = sent[types.size() + i].payload;
        uint256 hash;
        payload >> hash;
        EXPECT_EQ(hash, i == 0 ? vote1 : vote2);
    }

    // A height with payee records but no verified vote counts as served.
    stores->votesByHeight[150].clear();
    Receive(peer, "getdata", std::vector<CInv>{CInv(MSG_MASTERNODE_PAYMENT_BLOCK, BlockAt(150))});
    EXPECT_TRUE(peer.Sent().empty());
}

} // namespace
