/*
 * Checks the books kept on block requests and on what each peer is known to have. A test adds
 * peers, calls functions such as MarkBlockInFlight, MarkBlockReceived or NoteBlockAvailability
 * under cs_main, and reads the outcome from the peer's CNodeState and from the globals
 * mapBlocksInFlight and nPeersWithValidatedDownloads, which have to agree with each other. In the
 * request tests time is nNowMicros, moved by hand, so download clocks can be compared to the
 * microsecond. The last test mixes requests, receipts and peer changes at random and compares the
 * books with a simple model after every step.
 */
#include "p2p/block_download.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "util/adjusted_time.h"
#include "util/time.h"

#include "chain/chain_globals_test_util.h"
#include "chain/header_tree.h"
#include "peer_logic_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <vector>

namespace {

using headertree::HeaderSpec;

class BlockDownloadTest : public p2ptest::PeerLogicTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs before cs_main is taken; the lock then covers the building of the
        // chain, which writes to mapBlockIndex.
        PeerLogicTest::SetUp();
        LOCK(cs_main);
        chain = tree.Chain(30);
    }

    // The height must be from 0 to 30, since the vector is indexed without a bounds check.
    uint256 Hash(int height) const { return chain[height]->GetBlockHash(); }

    // Blocks in global index, so that availability can resolve them; gone with the test.
    headertree::HeaderTree tree{mapBlockIndex};
    // Indexed by height: chain[0] is the root and chain[30] the last block.
    std::vector<CBlockIndex*> chain;
};

} // namespace

// A block hash has one holder across all peers, so a new request for it takes the entry away from
// the earlier peer instead of adding a second one.
TEST_F(BlockDownloadTest, ARequestMovesToTheLatestPeer)
{
    CNodeState& first = AddPeer(1);
    CNodeState& second = AddPeer(2);
    LOCK(cs_main);
    MarkBlockInFlight(1, Hash(5), chain[5]);
    MarkBlockInFlight(1, Hash(6), chain[6]);
    EXPECT_EQ(nPeersWithValidatedDownloads, 1);

    // Block 5 leaves peer 1, whose list then starts with block 6. The map still holds two hashes,
    // but both peers now have a validated request, so the peer count goes from 1 to 2.
    MarkBlockInFlight(2, Hash(5), chain[5]);
    EXPECT_EQ(first.nInFlight, 1);
    EXPECT_EQ(first.listBlocksInFlight.front().hashBlock, Hash(6));
    EXPECT_EQ(second.nInFlight, 1);
    EXPECT_EQ(mapBlocksInFlight.size(), 2u);
    EXPECT_EQ(mapBlocksInFlight.at(Hash(5)).first, 2);
    EXPECT_EQ(nPeersWithValidatedDownloads, 2);

    // Asking the same peer again keeps one entry, now at the end of its list.
    MarkBlockInFlight(2, Hash(7), nullptr);
    // Peer 2 held 5 and then 7. Asking for 5 again removes the old entry before appending, which
    // gives 7, 5 and a count that stays at 2.
    MarkBlockInFlight(2, Hash(5), chain[5]);
    EXPECT_EQ(second.nInFlight, 2);
    EXPECT_EQ(second.listBlocksInFlight.back().hashBlock, Hash(5));
}

// A request made without an index entry counts as in flight but not as validated.
// nPeersWithValidatedDownloads counts peers, not blocks: it moves when a peer's validated requests
// go from none to one or back to none.
TEST_F(BlockDownloadTest, HashOnlyRequestsAreNotValidated)
{
    CNodeState& state = AddPeer(1);
    LOCK(cs_main);
    MarkBlockInFlight(1, Hash(5), nullptr);
    EXPECT_EQ(state.nInFlight, 1);
    EXPECT_EQ(state.nValidatedInFlight, 0);
    EXPECT_FALSE(state.listBlocksInFlight.front().fHeaderValidated);
    EXPECT_EQ(nPeersWithValidatedDownloads, 0);

    MarkBlockInFlight(1, Hash(6), chain[6]);
    MarkBlockInFlight(1, Hash(7), chain[7]);
    EXPECT_EQ(state.nValidatedInFlight, 2);
    EXPECT_EQ(nPeersWithValidatedDownloads, 1);
    // One validated request, block 7, is left after this, so the peer still counts. It drops out
    // with block 7, although block 5, asked for by hash alone, is still in flight.
    EXPECT_TRUE(MarkBlockReceived(Hash(6)));
    EXPECT_EQ(nPeersWithValidatedDownloads, 1);
    EXPECT_TRUE(MarkBlockReceived(Hash(7)));
    EXPECT_EQ(nPeersWithValidatedDownloads, 0);
    EXPECT_TRUE(MarkBlockReceived(Hash(5)));
    EXPECT_EQ(nPeersWithValidatedDownloads, 0);
}

// nDownloadStartMicros tells since when the peer has been working on the oldest entry of its list.
// It starts with the first request and moves on when that oldest entry leaves.
TEST_F(BlockDownloadTest, DownloadClockFollowsTheOldestRequest)
{
    CNodeState& state = AddPeer(1);
    LOCK(cs_main);
    const int64_t nStart = nNowMicros;
    MarkBlockInFlight(1, Hash(5), chain[5]);
    EXPECT_EQ(state.nDownloadStartMicros, nStart);
    nNowMicros += 1000;
    MarkBlockInFlight(1, Hash(6), chain[6]);
    MarkBlockInFlight(1, Hash(7), chain[7]);
    EXPECT_EQ(state.nDownloadStartMicros, nStart);

    // A block that is not in flight changes nothing, not even a stall.
    state.nStallStartMicros = 77;
    // The return value tells whether the hash was in flight. With false, the peer's stall mark and
    // counts must stay as they were.
    EXPECT_FALSE(MarkBlockReceived(Hash(20)));
    EXPECT_EQ(state.nStallStartMicros, 77);
    EXPECT_EQ(state.nInFlight, 3);

    // The second-oldest: the clock stays; any delivery ends the stall.
    nNowMicros += 1000;
    EXPECT_TRUE(MarkBlockReceived(Hash(6)));
    EXPECT_EQ(state.nDownloadStartMicros, nStart);
    EXPECT_EQ(state.nStallStartMicros, 0);

    // The oldest: the next block's download counts from now.
    nNowMicros += 1000;
    // The clock has moved three times by 1000, so block 7, now the oldest, starts at nStart + 3000
    // and not at the time it was asked for.
    EXPECT_TRUE(MarkBlockReceived(Hash(5)));
    EXPECT_EQ(state.nDownloadStartMicros, nStart + 3000);

    // A clock that went back does not move it backwards.
    MarkBlockInFlight(1, Hash(8), chain[8]);
    // Time is now nStart - 2000. Block 7 was the oldest, so the clock is set anew, but to the
    // larger of the old start and the present time, which leaves nStart + 3000.
    nNowMicros -= 5000;
    EXPECT_TRUE(MarkBlockReceived(Hash(7)));
    EXPECT_EQ(state.nDownloadStartMicros, nStart + 3000);
}

// A peer has room for one unresolved hash, hashPeerUnknown. ResolveBlockAvailability turns it into
// pindexPeerBest once the index holds an entry with work for it.
TEST_F(BlockDownloadTest, OnlyTheLatestUnknownAnnouncementIsKept)
{
    CNodeState& state = AddPeer(1);
    LOCK(cs_main);
    const CBlockHeader h1 = tree.MakeHeader(chain[30]);
    const CBlockHeader h2 = tree.MakeHeader(chain[30]);
    NoteBlockAvailability(1, h1.GetHash());
    NoteBlockAvailability(1, h2.GetHash());
    EXPECT_EQ(state.hashPeerUnknown, h2.GetHash());
    EXPECT_EQ(state.pindexPeerBest, nullptr);

    // Known without work: still unknown.
    CBlockIndex* pindex2 = tree.AddHeader(chain[30], h2);
    // The real work is kept aside and zeroed, so that the entry exists but cannot yet be compared
    // with others; resolving must then leave the hash in place.
    const arith_uint256 work = pindex2->nChainWork;
    pindex2->nChainWork = 0;
    ResolveBlockAvailability(1);
    EXPECT_EQ(state.hashPeerUnknown, h2.GetHash());
    EXPECT_EQ(state.pindexPeerBest, nullptr);

    pindex2->nChainWork = work;
    ResolveBlockAvailability(1);
    EXPECT_TRUE(state.hashPeerUnknown.IsNull());
    EXPECT_EQ(state.pindexPeerBest, pindex2);
    // The first announcement resolves no more.
    tree.AddHeader(chain[30], h1);
    // h1 is a sibling of h2, and equal work is enough to replace the best block. That pindex2
    // stays shows that h1's hash was overwritten and not queued.
    ResolveBlockAvailability(1);
    EXPECT_EQ(state.pindexPeerBest, pindex2);
}

// An announced block replaces pindexPeerBest when its work is equal or greater. Equal work counts
// because the later announcement says more about where the peer is now.
TEST_F(BlockDownloadTest, BestBlockOnlyGainsWork)
{
    CNodeState& state = AddPeer(1);
    LOCK(cs_main);
    NoteBlockAvailability(1, Hash(20));
    EXPECT_EQ(state.pindexPeerBest, chain[20]);
    NoteBlockAvailability(1, Hash(10));
    EXPECT_EQ(state.pindexPeerBest, chain[20]);
    // A sibling with the same work replaces it.
    CBlockIndex* sibling = tree.Add(chain[19]);
    NoteBlockAvailability(1, sibling->GetBlockHash());
    EXPECT_EQ(state.pindexPeerBest, sibling);

    // An unknown hash that turns out to have less work is dropped without replacing the best.
    const CBlockHeader low = tree.MakeHeader(chain[3]);
    // The hash is noted before its header enters the index, so it is first stored as unknown. It
    // then resolves to a block at height 4, far below the sibling at height 20, and is cleared all
    // the same.
    NoteBlockAvailability(1, low.GetHash());
    tree.AddHeader(chain[3], low);
    ResolveBlockAvailability(1);
    EXPECT_TRUE(state.hashPeerUnknown.IsNull());
    EXPECT_EQ(state.pindexPeerBest, sibling);
}

// A header counts as known when it is pindexPeerBest or pindexLastHeaderSent, or an ancestor of
// one of them. With both unset even the root is unknown.
TEST_F(BlockDownloadTest, PeerKnowsHeadersBelowWhatItHasOrWasSent)
{
    CNodeState& state = AddPeer(1);
    LOCK(cs_main);
    CBlockIndex* fork = tree.Extend(chain[10], 5);
    EXPECT_FALSE(PeerKnowsHeader(state, chain[0]));

    state.pindexPeerBest = chain[20];
    EXPECT_TRUE(PeerKnowsHeader(state, chain[20]));
    EXPECT_TRUE(PeerKnowsHeader(state, chain[10]));
    EXPECT_FALSE(PeerKnowsHeader(state, chain[21]));
    EXPECT_FALSE(PeerKnowsHeader(state, fork));

    // The fork leaves the chain at height 10 and ends at 15. Either pointer is enough, so the fork
    // is now known through the header sent, while chain[25] lies above chain[20] and on neither
    // branch.
    state.pindexLastHeaderSent = fork;
    EXPECT_TRUE(PeerKnowsHeader(state, fork));
    EXPECT_TRUE(PeerKnowsHeader(state, fork->pprev));
    EXPECT_FALSE(PeerKnowsHeader(state, chain[25]));
}

TEST_F(BlockDownloadTest, DirectFetchNeedsATipYoungerThanTwentySpacings)
{
    // Regression test: 150-second spacing, so the edge is 3000 seconds.
    ASSERT_EQ(Params().GetConsensus().nPowTargetSpacing, 150);
    const int64_t nNow = 1700000000;
    SetMockTime(nNow);
    SetNetworkTimeOffset(0);
    struct Case {
        int64_t nAge;
        bool fExpected;
    };
    // The comparison is strict: an age of 2999 passes and 3000 does not. A negative age is a tip
    // ahead of the clock, which counts as recent.
    for (const Case& c : {Case{3000, false}, Case{2999, true}, Case{3001, false}, Case{0, true}, Case{-100, true}}) {
        chaintest::ActiveChainFixture active;
        active.Activate(2, HeaderSpec().Time(static_cast<uint32_t>(nNow - c.nAge)));
        LOCK(cs_main);
        EXPECT_EQ(CanFetchDirectly(Params().GetConsensus()), c.fExpected) << c.nAge;
    }
    // The network offset counts.
    chaintest::ActiveChainFixture active;
    // The tip is 2999 seconds old by the local clock, which alone would pass. The offset of 1
    // makes it 3000 in adjusted time and so too old.
    active.Activate(1, HeaderSpec().Time(static_cast<uint32_t>(nNow - 2999)));
    SetNetworkTimeOffset(1);
    {
        LOCK(cs_main);
        EXPECT_FALSE(CanFetchDirectly(Params().GetConsensus()));
    }
    // Offset and mock time are global, so they are put back for the tests that follow.
    SetNetworkTimeOffset(0);
    SetMockTime(0);
}

// Random requests, re-requests, receipts, peer departures and arrivals, with the clock moving,
// against a plain model of who was asked for what and in which order. After every step the
// books agree with the model and with the invariants of the download bookkeeping.
TEST_F(BlockDownloadTest, RandomOperationsKeepTheBooks)
{
    // A fixed seed repeats the same sequence on each run, so that a step number in a failure
    // message can be found again.
    std::mt19937 rng(99);
    struct ModelPeer {
        // The front is the oldest request, in the same order as listBlocksInFlight.
        std::deque<std::pair<uint256, bool>> requests; // hash, validated
        int64_t nDownloadStart = 0;
    };
    std::map<NodeId, ModelPeer> model;
    NodeId nextId = 0;
    const auto addPeer = [&] {
        AddPeer(nextId);
        model[nextId++];
    };
    for (int i = 0; i < 4; i++) addPeer();
    // The container must not be empty: size() - 1 would wrap around to a huge upper bound. Both
    // callers test model.empty() first.
    const auto pick = [&](auto& container) {
        auto it = container.begin();
        std::advance(it, std::uniform_int_distribution<size_t>(0, container.size() - 1)(rng));
        return it;
    };

    for (int step = 0; step < 4000; step++) {
        nNowMicros += std::uniform_int_distribution<int64_t>(0, 5000)(rng);
        // Out of 20 values, 0 to 9 request a block, 10 to 16 deliver one, 17 and 18 remove a peer
        // and 19 adds one. Departures outnumber arrivals, so the model can run empty; then 0 to 9
        // fall through to a delivery and 17 and 18 to an arrival.
        const int op = std::uniform_int_distribution<int>(0, 19)(rng);
        const int height = std::uniform_int_distribution<int>(0, 30)(rng);
        const uint256 hash = Hash(height);
        LOCK(cs_main);
        if (op < 10 && !model.empty()) {
            const auto peer = pick(model);
            const bool fValidated = op % 2 == 0;
            // The search includes the chosen peer itself, so a repeated request moves to the end
            // of its list. Erasing a front entry restarts that peer's clock; erasing a later one
            // leaves it alone.
            for (auto& [id, m] : model) {
                const auto it = std::find_if(m.requests.begin(), m.requests.end(),
                                             [&](const auto& r) { return r.first == hash; });
                if (it == m.requests.end()) continue;
                if (it == m.requests.begin()) m.nDownloadStart = std::max(m.nDownloadStart, nNowMicros);
                m.requests.erase(it);
            }
            peer->second.requests.emplace_back(hash, fValidated);
            // A size of 1 after appending means that nothing else was in flight, so the clock
            // starts afresh.
            if (peer->second.requests.size() == 1) peer->second.nDownloadStart = nNowMicros;
            MarkBlockInFlight(peer->first, hash, fValidated ? chain[height] : nullptr);
        } else if (op < 17) {
            bool fWasInFlight = false;
            for (auto& [id, m] : model) {
                const auto it = std::find_if(m.requests.begin(), m.requests.end(),
                                             [&](const auto& r) { return r.first == hash; });
                if (it == m.requests.end()) continue;
                fWasInFlight = true;
                if (it == m.requests.begin()) m.nDownloadStart = std::max(m.nDownloadStart, nNowMicros);
                m.requests.erase(it);
            }
            ASSERT_EQ(MarkBlockReceived(hash), fWasInFlight);
        } else if (op < 19 && !model.empty()) {
            const auto peer = pick(model);
            // The id is copied because erasing the model entry invalidates the iterator.
            const NodeId id = peer->first;
            model.erase(peer);
            bool fUpdate;
            FinalizeNode(id, fUpdate);
            nodes.erase(id);
        } else {
            addPeer();
        }

        // The books against the model and the invariants.
        size_t nTotal = 0;
        int nValidatedPeers = 0;
        ASSERT_EQ(mapNodeStates.size(), model.size());
        for (const auto& [id, m] : model) {
            const CNodeState* state = GetNodeState(id);
            ASSERT_NE(state, nullptr);
            ASSERT_EQ(state->nInFlight, static_cast<int>(m.requests.size())) << "step " << step;
            ASSERT_EQ(state->listBlocksInFlight.size(), m.requests.size());
            int nValidated = 0;
            auto itModel = m.requests.begin();
            // The sizes were just found equal, so the model's iterator cannot run past its end
            // while both lists are walked together.
            for (auto it = state->listBlocksInFlight.begin(); it != state->listBlocksInFlight.end(); ++it, ++itModel) {
                ASSERT_EQ(it->hashBlock, itModel->first);
                ASSERT_EQ(it->fHeaderValidated, itModel->second);
                ASSERT_EQ(it->fHeaderValidated, it->pindexBlock != nullptr);
                nValidated += it->fHeaderValidated;
                const auto found = mapBlocksInFlight.find(it->hashBlock);
                ASSERT_NE(found, mapBlocksInFlight.end());
                ASSERT_EQ(found->second.first, id);
                // The map stores an iterator to the very list entry. This works because a
                // std::list iterator stays valid while other entries come and go.
                ASSERT_EQ(found->second.second, it);
            }
            ASSERT_EQ(state->nValidatedInFlight, nValidated);
            // Without requests the clock has no meaning, and the model does not follow what it
            // holds then.
            if (!m.requests.empty()) {
                ASSERT_EQ(state->nDownloadStartMicros, m.nDownloadStart) << "step " << step;
            }
            nValidatedPeers += nValidated != 0;
            nTotal += m.requests.size();
        }
        // Each listed request was found in the map above; equal totals add that the map has no
        // further entries, such as ones left by a departed peer.
        ASSERT_EQ(mapBlocksInFlight.size(), nTotal);
        ASSERT_EQ(nPeersWithValidatedDownloads, nValidatedPeers);
    }
}
