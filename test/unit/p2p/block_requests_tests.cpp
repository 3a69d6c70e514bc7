/*
 * Runs a peer's send cycle and checks which items it asks for with "getdata", and when it gives a
 * peer up over a stall, a slow block or a stuck header sync. The tests set up the state by hand
 * (header entries, blocks in flight, scheduled requests), call Cycle, then read the messages sent,
 * the log and the peer's state. Two clocks move separately: SetMockTime decides how old the tip
 * and the best header look, while nNowMicros drives deadlines and due times. Timeouts are probed
 * at their exact limit and again one microsecond later. Requests in flight concern all peers, so
 * tests that loop over cases release them before the next case.
 */
#include "p2p/block_requests.h"

#include "p2p/block_download.h"
#include "p2p/find_blocks_to_request.h"
#include "p2p/header_sync.h"
#include "p2p/inventory_stores.h"

#include "send_cycle_test_util.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <limits>
#include <list>
#include <memory>
#include <utility>
#include <vector>

namespace {

using headertree::HeaderSpec;
using p2ptest::PayloadsOf;
using p2ptest::SentMessage;
using p2ptest::WiredPeer;

// Regtest's spacing: a block may take 37.5 s plus 18.75 s per other downloading peer.
constexpr int64_t SPACING = 150;

// Shared setup for the tests below. The helpers that touch the header tree or a peer's state take
// cs_main themselves, so a test can call them outside its own locked blocks.
class BlockRequestTest : public p2ptest::SendCycleTest
{
protected:
    // Headers without data on top of the active tip: element i is at height 21 + i.
    std::vector<CBlockIndex*> HeadersAboveTip(int count)
    {
        LOCK(cs_main);
        std::vector<CBlockIndex*> headers;
        CBlockIndex* parent = chain.back();
        for (int i = 0; i < count; i++) {
            // Each entry becomes the parent of the next, giving one unbroken branch. Valid as a
            // header but with no transactions, an entry is a block still to be fetched.
            parent = tree.Add(parent, HeaderSpec().Status(BLOCK_VALID_TREE).Tx(0));
            headers.push_back(parent);
        }
        return headers;
    }

    // The items of every "getdata", in the order sent.
    static std::vector<CInv> Requested(const std::vector<SentMessage>& sent)
    {
        std::vector<CInv> items;
        for (const std::vector<CInv>& getdata : PayloadsOf<std::vector<CInv>>(sent, "getdata")) {
            items.insert(items.end(), getdata.begin(), getdata.end());
        }
        return items;
    }

    // Builds the expected request for the entries. Order is kept, and the comparisons with
    // Requested depend on it: the same blocks in another order fail.
    static std::vector<CInv> BlockItems(const std::vector<CBlockIndex*>& entries)
    {
        std::vector<CInv> items;
        for (const CBlockIndex* pindex : entries) items.emplace_back(MSG_BLOCK, pindex->GetBlockHash());
        return items;
    }

    // Sets directly the best block the peer is known to have, with no announcement message. The
    // cycle picks blocks to fetch on the way to this entry.
    void SetPeerBest(WiredPeer& peer, const CBlockIndex* pindex)
    {
        LOCK(cs_main);
        StateOf(peer).pindexPeerBest = pindex;
    }

    // The flag and the global count have to rise together. The count goes up on every call, so
    // calling this twice for one peer would count it twice.
    static void SetPreferred(CNodeState& state)
    {
        LOCK(cs_main);
        state.fPreferredDownload = true;
        nPreferredDownload++;
    }
};

} // namespace

TEST_F(BlockRequestTest, APeerIsAskedForBlocksUpToSixteenInFlight)
{
    const std::vector<CBlockIndex*> headers = HeadersAboveTip(40);
    struct Case {
        int nInFlight;
        int nFirst; // index of the first block asked for
        int nCount;
    };
    NodeId id = 1;
    // With 10 blocks in flight there is room for 16 - 10 = 6 more, and they start at headers[10]
    // because the first ten are already requested. With 16 there is no room, and the expected
    // range is empty.
    for (const Case& c : {Case{0, 0, 16}, Case{10, 10, 6}, Case{16, 0, 0}}) {
        SCOPED_TRACE(c.nInFlight);
        WiredPeer& peer = Connect(id);
        SetPeerBest(peer, headers.back());
        {
            LOCK(cs_main);
            // Puts blocks in flight without a message, so that Requested later shows only what the
            // cycle itself adds.
            for (int i = 0; i < c.nInFlight; i++) MarkBlockInFlight(id, headers[i]->GetBlockHash(), headers[i]);
        }
        nodetest::NetLogCapture log;
        const std::vector<CInv> requested = Requested(Cycle(peer));
        const std::string text = log.Finish();
        EXPECT_EQ(requested, BlockItems(std::vector<CBlockIndex*>(headers.begin() + c.nFirst,
                                                                  headers.begin() + c.nFirst + c.nCount)));
        if (c.nCount > 0) {
            EXPECT_NE(text.find("Requesting block " + headers[c.nFirst]->GetBlockHash().ToString() + " (" +
                                std::to_string(21 + c.nFirst) + ") peer=" + std::to_string(id)),
                      std::string::npos);
        }
        LOCK(cs_main);
        EXPECT_EQ(StateOf(peer).nInFlight, 16);
        // The list is copied because MarkBlockReceived takes requests out of the peer's own list
        // while the loop runs. Without this release, the next peer would find the blocks it is
        // expected to ask for still in flight from this one.
        const std::list<CBlockRequest> inFlight = StateOf(peer).listBlocksInFlight;
        for (const CBlockRequest& request : inFlight) MarkBlockReceived(request.hashBlock);
        id++;
    }
}

TEST_F(BlockRequestTest, OnlyFetchCandidatesAreAskedForBlocksDuringInitialDownload)
{
    const std::vector<CBlockIndex*> headers = HeadersAboveTip(5);
    // A tip seven hours old keeps the node in initial download; the 60 seconds set further down
    // end it.
    SetMockTime(chain.back()->GetBlockTime() + 7 * 60 * 60);
    WiredPeer& light = Connect(1);
    light->fLightClient = true;
    WiredPeer& preferred = Connect(2);
    WiredPeer& other = Connect(3);
    SetPreferred(StateOf(preferred));
    for (WiredPeer* peer : {&light, &preferred, &other}) SetPeerBest(*peer, headers.back());

    // The two peers that must stay silent go first, while all five blocks are still free. After
    // the preferred peer's turn, an empty request could just mean that everything was already in
    // flight.
    EXPECT_TRUE(Requested(Cycle(light)).empty());
    EXPECT_TRUE(Requested(Cycle(other)).empty());
    EXPECT_EQ(Requested(Cycle(preferred)), BlockItems(headers));

    // Past initial download, any peer that serves blocks is asked; a light client never.
    WiredPeer& late = Connect(4);
    // The five lower blocks are in flight from the preferred peer, so one new header on top leaves
    // exactly one block for the late peer to ask for.
    SetPeerBest(late, tree.Add(headers.back(), HeaderSpec().Status(BLOCK_VALID_TREE).Tx(0)));
    SetMockTime(chain.back()->GetBlockTime() + 60);
    EXPECT_EQ(Requested(Cycle(late)).size(), 1u);
    EXPECT_TRUE(Requested(Cycle(light)).empty());
}

TEST_F(BlockRequestTest, APeerHoldingTheWholeWindowIsNamedStallerAndDroppedTwoSecondsLater)
{
    // The 50 headers beyond the window show that the waiting peer does know further blocks. It
    // gets none because the window ends there, not because there is nothing left.
    const std::vector<CBlockIndex*> headers = HeadersAboveTip(DOWNLOAD_WINDOW + 50);
    WiredPeer& holder = ConnectSettled(1);
    WiredPeer& waiting = ConnectSettled(2);
    {
        LOCK(cs_main);
        // Marked directly, since the cycle would stop at 16 blocks for one peer and could never
        // give the holder the whole window.
        for (int i = 0; i < DOWNLOAD_WINDOW; i++) MarkBlockInFlight(1, headers[i]->GetBlockHash(), headers[i]);
    }
    SetPeerBest(waiting, headers.back());

    const int64_t nStart = nNowMicros;
    nodetest::NetLogCapture log;
    EXPECT_TRUE(Requested(Cycle(waiting)).empty());
    EXPECT_NE(log.Finish().find("Stall started peer=1"), std::string::npos);
    {
        LOCK(cs_main);
        EXPECT_EQ(StateOf(holder).nStallStartMicros, nStart);
    }

    // Named again later: the first naming counts.
    nNowMicros += 1000000;
    Cycle(waiting);
    {
        LOCK(cs_main);
        EXPECT_EQ(StateOf(holder).nStallStartMicros, nStart);
    }

    // Counted from the first naming. Had the second one, a second later, restarted the clock, the
    // holder would still be connected at the limit plus one microsecond.
    nNowMicros = nStart + BLOCK_STALL_TIMEOUT_MICROS;
    Cycle(holder);
    EXPECT_FALSE(holder->fDisconnectRequested);
    nNowMicros += 1;
    LogCapture always;
    Cycle(holder);
    EXPECT_NE(always.Finish().find("Peer=1 is stalling block download, disconnecting"), std::string::npos);
    EXPECT_TRUE(holder->fDisconnectRequested);
    EXPECT_FALSE(waiting->fDisconnectRequested);
}

TEST_F(BlockRequestTest, ABlockTimesOutAfterAQuarterSpacingPlusAnEighthPerOtherDownloader)
{
    const std::vector<CBlockIndex*> headers = HeadersAboveTip(10);
    struct Case {
        int nOthers;
        bool fValidated; // the peer's own request rests on a header
        int64_t nTimeout;
    };
    // Each second of spacing allows 250000 microseconds, plus 125000 per other downloader: with
    // three others, 150 * (250000 + 3 * 125000) = 93750000. The last case guards the count of
    // others: taking one off for a peer that was never counted would leave two and drop it after
    // 75 s.
    const std::vector<Case> cases = {
        {0, true, SPACING * 250000},           // 37.5 s
        {1, true, SPACING * 375000},           // 56.25 s
        {3, true, SPACING * 625000},           // 93.75 s
        {3, false, SPACING * 625000},          // not counted among the downloaders itself
    };
    NodeId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nOthers << (c.fValidated ? " validated" : " hash only"));
        const NodeId peerId = id++;
        WiredPeer& peer = ConnectSettled(peerId);
        std::vector<NodeId> others;
        {
            LOCK(cs_main);
            // A null entry makes this a request known by hash alone. Block 0 belongs to the peer
            // under test; the others hold blocks 1 and up, so no two share a request.
            MarkBlockInFlight(peerId, headers[0]->GetBlockHash(), c.fValidated ? headers[0] : nullptr);
            for (int i = 0; i < c.nOthers; i++) {
                others.push_back(100 + i);
                AddPeer(others.back());
                MarkBlockInFlight(others.back(), headers[1 + i]->GetBlockHash(), headers[1 + i]);
            }
        }
        const int64_t nStart = nNowMicros;
        nNowMicros = nStart + c.nTimeout;
        Cycle(peer);
        EXPECT_FALSE(peer->fDisconnectRequested);
        nNowMicros += 1;
        LogCapture log;
        Cycle(peer);
        EXPECT_NE(log.Finish().find("Timeout downloading block " + headers[0]->GetBlockHash().ToString() + " from peer=" +
                                    std::to_string(peerId) + ", disconnecting"),
                  std::string::npos);
        EXPECT_TRUE(peer->fDisconnectRequested);

        LOCK(cs_main);
        // Block 0 and one block per other peer are released before those peers go. The next case
        // reuses the ids from 100 and the same blocks, and leftover downloaders would lengthen its
        // timeout.
        for (int i = 0; i <= c.nOthers; i++) MarkBlockReceived(headers[i]->GetBlockHash());
        for (NodeId other : others) RemovePeer(other);
    }
}

TEST_F(BlockRequestTest, AStuckHeaderSyncDropsAPlainPeerAndResetsAWhitelistedOne)
{
    SetMockTime(chain.back()->GetBlockTime() + 24 * 60 * 60); // the best header is a day old
    for (const bool fWhitelisted : {false, true}) {
        SCOPED_TRACE(fWhitelisted);
        const NodeId id = fWhitelisted ? 2 : 1;
        // Another preferred peer exists that could take over.
        SetPreferred(AddPeer(10 + id));
        WiredPeer& peer = Connect(id);
        peer->fWhitelistedPeer = fWhitelisted;
        SetPreferred(StateOf(peer));
        ASSERT_EQ(p2ptest::GetHeadersOf(Cycle(peer)).size(), 1u);
        int64_t nDeadline = 0;
        {
            LOCK(cs_main);
            nDeadline = StateOf(peer).nHeadersSyncDeadline;
            // Fifteen minutes plus one millisecond for each header expected to be missing: a day
            // holds 86400 / 150 = 576 spacings, which adds 576000 microseconds.
            EXPECT_EQ(nDeadline, nNowMicros + 900000000 + 24 * 60 * 60 * 1000 / SPACING);
        }
        const CInv due(MSG_TX, ArithToUint256(arith_uint256(77 + id)));
        peer->mapAskFor.emplace(nNowMicros, due);
        peer->setAskFor.insert(due.hash);

        nNowMicros = nDeadline;
        // At the deadline itself the peer is kept and its due request goes out. The request is
        // then scheduled again, so the next pass shows whether sending goes on after the timeout.
        EXPECT_EQ(Requested(Cycle(peer)), std::vector<CInv>{due});
        EXPECT_FALSE(peer->fDisconnectRequested);
        peer->mapAskFor.emplace(nNowMicros, due);

        nNowMicros += 1;
        LogCapture log;
        const std::vector<SentMessage> sent = Cycle(peer);
        const std::string text = log.Finish();
        LOCK(cs_main);
        if (!fWhitelisted) {
            EXPECT_NE(text.find("Timeout downloading headers from peer=1, disconnecting"), std::string::npos);
            EXPECT_TRUE(peer->fDisconnectRequested);
            // Nothing more is sent in that pass.
            EXPECT_TRUE(Requested(sent).empty());
            EXPECT_EQ(peer->mapAskFor.size(), 1u);
            EXPECT_EQ(nHeadersSyncPeers, 1);
            RemovePeer(10 + id);
            bool fUpdate = false;
            // Removing the peer gives back its place among the header syncs. Otherwise the
            // whitelisted round, which expects the count to end at 0, would end at 1.
            FinalizeNode(id, fUpdate);
        } else {
            EXPECT_NE(text.find("Timeout downloading headers from whitelisted peer=2, not disconnecting"),
                      std::string::npos);
            EXPECT_FALSE(peer->fDisconnectRequested);
            EXPECT_FALSE(StateOf(peer).fHeadersSyncStarted);
            EXPECT_EQ(StateOf(peer).nHeadersSyncDeadline, 0);
            EXPECT_EQ(nHeadersSyncPeers, 0);
            EXPECT_EQ(Requested(sent), std::vector<CInv>{due});
        }
    }
    // The reset sync starts again on a later pass.
    EXPECT_EQ(p2ptest::GetHeadersOf(Cycle(*peers.back())).size(), 1u);
}

TEST_F(BlockRequestTest, AHeaderSyncOutlivesItsDeadlineWhenNoOtherPeerCouldTakeOverOrTheHeadersAreRecent)
{
    SetMockTime(chain.back()->GetBlockTime() + 24 * 60 * 60);
    // The only preferred peer: with nobody to take over, dropping it would gain nothing, so
    // passing the deadline has no effect.
    WiredPeer& peer = Connect(1);
    SetPreferred(StateOf(peer));
    ASSERT_EQ(p2ptest::GetHeadersOf(Cycle(peer)).size(), 1u);
    {
        LOCK(cs_main);
        nNowMicros = StateOf(peer).nHeadersSyncDeadline + 1;
    }
    Cycle(peer);
    EXPECT_FALSE(peer->fDisconnectRequested);

    // Recent headers disarm the deadline for good.
    SetMockTime(chain.back()->GetBlockTime() + 60);
    Cycle(peer);
    LOCK(cs_main);
    // The largest value serves as "no deadline", as no later time can exceed it.
    EXPECT_EQ(StateOf(peer).nHeadersSyncDeadline, std::numeric_limits<int64_t>::max());
}

TEST_F(BlockRequestTest, DueRequestsLeaveAThousandATurnInTimeOrder)
{
    WiredPeer& peer = ConnectSettled(1);
    std::vector<CInv> due;
    for (int i = 0; i < 2500; i++) {
        due.emplace_back(MSG_TX, ArithToUint256(arith_uint256(5000 + i)));
        // Due times run from 2500 microseconds ago to 1 microsecond ago, one apart, so time order
        // is also the order of the due list.
        peer->mapAskFor.emplace(nNowMicros - 2500 + i, due.back());
        peer->setAskFor.insert(due.back().hash);
    }
    // A block the node already has. It shares the latest due time and was added last, so it comes
    // up in the third turn, next to the remaining 500.
    const CInv had(MSG_BLOCK, chain[5]->GetBlockHash());
    peer->mapAskFor.emplace(nNowMicros - 1, had);
    peer->setAskFor.insert(had.hash);
    const CInv later(MSG_TX, ArithToUint256(arith_uint256(99)));
    peer->mapAskFor.emplace(nNowMicros + 1, later);
    peer->setAskFor.insert(later.hash);

    nodetest::NetLogCapture log;
    // One "getdata" of at most a thousand a turn; the found one counts toward its turn too.
    std::vector<CInv> all;
    for (const size_t nExpected : {1000u, 1000u, 500u, 0u}) {
        const auto getdata = PayloadsOf<std::vector<CInv>>(Cycle(peer), "getdata");
        // A turn with nothing due sends no "getdata" at all, rather than an empty one.
        ASSERT_EQ(getdata.size(), nExpected == 0 ? 0u : 1u);
        if (nExpected == 0) break;
        EXPECT_EQ(getdata[0].size(), nExpected);
        all.insert(all.end(), getdata[0].begin(), getdata[0].end());
    }
    const std::string text = log.Finish();
    EXPECT_EQ(all, due);
    EXPECT_NE(text.find("SendMessages -- GETDATA -- already have inv = " + had.ToString()), std::string::npos);
    EXPECT_NE(text.find("SendMessages -- GETDATA -- pushed size = 500 peer=1"), std::string::npos);

    // The one scheduled later waits; requested hashes stay until their items arrive.
    ASSERT_EQ(peer->mapAskFor.size(), 1u);
    EXPECT_EQ(peer->mapAskFor.begin()->second, later);
    EXPECT_EQ(peer->setAskFor.count(had.hash), 0u);
    // The 2500 requested hashes plus the one still waiting. The block already held was dropped, as
    // nothing will arrive for it.
    EXPECT_EQ(peer->setAskFor.size(), 2501u);
}

TEST_F(BlockRequestTest, AGovernanceRequestIsNotedWhenItGoesOutAndForgottenWithItsPeer)
{
    // Stores that want every governance item and write down what they hear of its requests.
    struct NotingStores : CInventoryStores {
        bool ConfirmInventoryRequest(const CInv&) override { return true; }
        void NoteInventoryRequested(const CInv& inv, int32_t nPeer) override { noted.emplace_back(inv, nPeer); }
        void ForgetPeerRequests(int32_t nPeer) override { forgotten.push_back(nPeer); }
        std::vector<std::pair<CInv, int32_t>> noted;
        std::vector<int32_t> forgotten;
    };
    const auto stores = std::make_shared<NotingStores>();
    SetInventoryStores(stores);
    WiredPeer& peer = ConnectSettled(1);
    const CInv due(MSG_GOVERNANCE_OBJECT_VOTE, ArithToUint256(arith_uint256(7)));
    const CInv later(MSG_GOVERNANCE_OBJECT, ArithToUint256(arith_uint256(8)));
    peer->mapAskFor.emplace(nNowMicros, due);
    // One microsecond too early to go out, so it must not be noted either.
    peer->mapAskFor.emplace(nNowMicros + 1, later);
    peer->setAskFor.insert(due.hash);
    peer->setAskFor.insert(later.hash);

    EXPECT_EQ(Requested(Cycle(peer)), std::vector<CInv>{due});
    EXPECT_EQ(stores->noted, (std::vector<std::pair<CInv, int32_t>>{{due, 1}})) << "only what went out";
    EXPECT_TRUE(stores->forgotten.empty());
    {
        LOCK(cs_main);
        bool fUpdate = false;
        FinalizeNode(1, fUpdate);
    }
    EXPECT_EQ(stores->forgotten, std::vector<int32_t>{1});
    // The stores are set globally, so they are taken out again before the next test can reach
    // them.
    SetInventoryStores(nullptr);
}

TEST_F(BlockRequestTest, BlocksComeFirstInTheRequest)
{
    const std::vector<CBlockIndex*> headers = HeadersAboveTip(3);
    WiredPeer& peer = ConnectSettled(1);
    const CInv tx(MSG_TX, ArithToUint256(arith_uint256(4242)));
    // The transaction is scheduled before the peer has any block to offer, so the blocks lead
    // because of how the cycle builds its request, not because they were added first.
    peer->mapAskFor.emplace(nNowMicros, tx);
    peer->setAskFor.insert(tx.hash);
    SetPeerBest(peer, headers.back());

    const auto getdata = PayloadsOf<std::vector<CInv>>(Cycle(peer), "getdata");
    ASSERT_EQ(getdata.size(), 1u);
    std::vector<CInv> expected = BlockItems(headers);
    expected.push_back(tx);
    EXPECT_EQ(getdata[0], expected);
}
