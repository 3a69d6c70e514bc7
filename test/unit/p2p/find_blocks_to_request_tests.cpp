#include "p2p/find_blocks_to_request.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "chainparams/consensus_params.h"
#include "p2p/block_download.h"

#include "chain/header_tree.h"
#include "peer_logic_test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using headertree::HeaderSpec;

// Headers whose blocks the node does not have.
const HeaderSpec HEADER_ONLY = HeaderSpec().Status(BLOCK_VALID_TREE).Tx(0);

class FindBlocksTest : public p2ptest::PeerLogicTest
{
protected:
    void SetUp() override
    {
        PeerLogicTest::SetUp();
        LOCK(cs_main);
        active = tree.Chain(10);
        chainActive.SetTip(active.back());
    }
    void TearDown() override
    {
        {
            LOCK(cs_main);
            chainActive.SetTip(nullptr);
        }
        PeerLogicTest::TearDown();
    }

    // count header-only entries on parent; element i is at parent's height + 1 + i.
    std::vector<CBlockIndex*> Headers(CBlockIndex* parent, int count, const HeaderSpec& spec = HEADER_ONLY)
    {
        std::vector<CBlockIndex*> entries;
        for (int i = 0; i < count; i++) {
            parent = tree.Add(parent, spec);
            entries.push_back(parent);
        }
        return entries;
    }

    // A peer whose best block is pindexBest.
    CNodeState& Peer(NodeId id, const CBlockIndex* pindexBest)
    {
        CNodeState& state = AddPeer(id);
        state.pindexPeerBest = pindexBest;
        return state;
    }

    BlocksToRequest Find(NodeId id, unsigned int count)
    {
        return FindBlocksToRequest(id, count, Params().GetConsensus());
    }

    static std::vector<int> Heights(const std::vector<const CBlockIndex*>& entries)
    {
        std::vector<int> heights;
        for (const CBlockIndex* pindex : entries) heights.push_back(pindex->nHeight);
        return heights;
    }
    static std::vector<int> Range(int from, int to)
    {
        std::vector<int> heights;
        for (int h = from; h <= to; h++) heights.push_back(h);
        return heights;
    }

    headertree::HeaderTree tree{mapBlockIndex};
    std::vector<CBlockIndex*> active; // the active chain, heights 0 to 10, every block stored
};

} // namespace

TEST_F(FindBlocksTest, CommonAncestorOfEntriesOnOneChainOrOnTwoBranches)
{
    LOCK(cs_main);
    const std::vector<CBlockIndex*> left = Headers(active[4], 6);
    const std::vector<CBlockIndex*> right = Headers(active[4], 3);
    struct Case {
        const char* name;
        const CBlockIndex* a;
        const CBlockIndex* b;
        const CBlockIndex* ancestor;
    };
    const std::vector<Case> cases = {
        {"the same entry", active[7], active[7], active[7]},
        {"an ancestor and its descendant", active[2], active[9], active[2]},
        {"the descendant first", active[9], active[2], active[2]},
        {"two branches of unequal length", left.back(), right.back(), active[4]},
        {"a branch and the main chain", active[10], right[0], active[4]},
        {"down to genesis", active[0], left[3], active[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindCommonAncestor(c.a, c.b), c.ancestor);
    }
}

TEST_F(FindBlocksTest, APeerWithoutMoreWorkIsAskedForNothing)
{
    LOCK(cs_main);
    const std::vector<CBlockIndex*> weaker = Headers(active[5], 3); // height 8 < our 10
    const std::vector<CBlockIndex*> equal = Headers(active[5], 5);  // the tip's work
    const std::vector<CBlockIndex*> stronger = Headers(active[5], 8);
    Peer(1, nullptr);
    Peer(2, weaker.back());
    Peer(3, equal.back());
    Peer(4, active[10]);
    Peer(5, stronger.back());
    EXPECT_TRUE(Find(1, 16).vBlocks.empty());
    EXPECT_TRUE(Find(2, 16).vBlocks.empty());
    EXPECT_EQ(Heights(Find(3, 16).vBlocks), Range(6, 10));
    // Our own tip: nothing to fetch.
    EXPECT_TRUE(Find(4, 16).vBlocks.empty());
    EXPECT_EQ(Heights(Find(5, 16).vBlocks), Range(6, 13));
    // A count of 0 chooses nothing and changes nothing.
    EXPECT_TRUE(Find(5, 0).vBlocks.empty());

    // Below the network's minimum chain work, however much more than ours.
    Consensus::Params consensus = Params().GetConsensus();
    consensus.nMinimumChainWork = ArithToUint256(stronger.back()->nChainWork + 1);
    EXPECT_TRUE(FindBlocksToRequest(5, 16, consensus).vBlocks.empty());
}

TEST_F(FindBlocksTest, ChoosesTheLowestMissingBlocksUpToTheCount)
{
    LOCK(cs_main);
    const std::vector<CBlockIndex*> headers = Headers(active[10], 30);
    CNodeState& state = Peer(1, headers.back());
    const BlocksToRequest first = Find(1, 16);
    EXPECT_EQ(Heights(first.vBlocks), Range(11, 26));
    EXPECT_EQ(first.nodeStaller, -1);
    EXPECT_EQ(state.pindexCommonBlock, active[10]);

    // Blocks in flight are left to their peer; the rest is taken in order.
    Peer(2, nullptr);
    for (const int h : {27, 29}) MarkBlockInFlight(2, headers[h - 11]->GetBlockHash(), headers[h - 11]);
    EXPECT_EQ(Heights(Find(1, 5).vBlocks), std::vector<int>({11, 12, 13, 14, 15}));
    for (const CBlockIndex* pindex : first.vBlocks) MarkBlockInFlight(1, pindex->GetBlockHash(), pindex);
    EXPECT_EQ(Heights(Find(1, 16).vBlocks), std::vector<int>({28, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40}));
}

TEST_F(FindBlocksTest, StoredBlocksMoveTheCommonBlockAcrossBatches)
{
    LOCK(cs_main);
    // 300 stored blocks above the tip (not connected yet), then headers only.
    const std::vector<CBlockIndex*> stored = Headers(active[10], 300, HeaderSpec());
    const std::vector<CBlockIndex*> headers = Headers(stored.back(), 50);
    CNodeState& state = Peer(1, headers.back());
    EXPECT_EQ(Heights(Find(1, 16).vBlocks), Range(311, 326));
    EXPECT_EQ(state.pindexCommonBlock, stored.back());

    // A stored block whose ancestor's data is missing cannot serve as the common block.
    CNodeState& gapped = Peer(2, nullptr);
    const std::vector<CBlockIndex*> gap = Headers(active[10], 2);
    const std::vector<CBlockIndex*> above = Headers(gap.back(), 3, HeaderSpec());
    gapped.pindexPeerBest = Headers(above.back(), 2).back();
    EXPECT_EQ(Heights(Find(2, 16).vBlocks), std::vector<int>({11, 12, 16, 17}));
    EXPECT_EQ(gapped.pindexCommonBlock, active[10]);
}

TEST_F(FindBlocksTest, TheSearchStopsAtAnInvalidEntry)
{
    LOCK(cs_main);
    std::vector<CBlockIndex*> headers = Headers(active[10], 5);
    headers.push_back(tree.Add(headers.back(), HeaderSpec().Status(BLOCK_VALID_TREE | BLOCK_FAILED_VALID).Tx(0)));
    const std::vector<CBlockIndex*> beyond =
        Headers(headers.back(), 5, HeaderSpec().Status(BLOCK_VALID_TREE | BLOCK_FAILED_CHILD).Tx(0));
    Peer(1, beyond.back());
    EXPECT_EQ(Heights(Find(1, 16).vBlocks), Range(11, 15));

    // An entry below the tree level stops it just the same.
    const std::vector<CBlockIndex*> unchecked = Headers(active[10], 3);
    CBlockIndex* pindexUnchecked = tree.Add(unchecked.back(), HeaderSpec().Status(BLOCK_VALID_HEADER).Tx(0));
    const std::vector<CBlockIndex*> rest = Headers(pindexUnchecked, 3);
    Peer(2, rest.back());
    EXPECT_EQ(Heights(Find(2, 16).vBlocks), Range(11, 13));
}

TEST_F(FindBlocksTest, APeerThatHoldsTheWholeWindowIsNamedStaller)
{
    LOCK(cs_main);
    const std::vector<CBlockIndex*> headers = Headers(active[10], DOWNLOAD_WINDOW + 10);
    Peer(1, nullptr);
    for (int i = 0; i < DOWNLOAD_WINDOW; i++) MarkBlockInFlight(1, headers[i]->GetBlockHash(), headers[i]);

    // The next block this peer could give lies just beyond the window.
    Peer(2, headers.back());
    BlocksToRequest choice = Find(2, 16);
    EXPECT_TRUE(choice.vBlocks.empty());
    EXPECT_EQ(choice.nodeStaller, 1);

    // A peer that ends inside the window has nothing beyond it to wait for.
    Peer(3, headers[DOWNLOAD_WINDOW - 1]);
    EXPECT_EQ(Find(3, 16).nodeStaller, -1);

    // The window's holder is not its own staller.
    GetNodeState(1)->pindexPeerBest = headers.back();
    EXPECT_EQ(Find(1, 16).nodeStaller, -1);

    // Once one block of the window is free, it is taken and nobody is named.
    MarkBlockReceived(headers[500]->GetBlockHash());
    choice = Find(2, 16);
    EXPECT_EQ(Heights(choice.vBlocks), std::vector<int>{511});
    EXPECT_EQ(choice.nodeStaller, -1);
}

TEST_F(FindBlocksTest, AReorganisedPeerPullsTheCommonBlockBack)
{
    LOCK(cs_main);
    const std::vector<CBlockIndex*> oldBranch = Headers(active[10], 5);
    CNodeState& state = Peer(1, oldBranch.back());
    state.pindexCommonBlock = oldBranch[2];

    // The peer now follows a branch from height 8 of the active chain.
    const std::vector<CBlockIndex*> newBranch = Headers(active[8], 10);
    state.pindexPeerBest = newBranch.back();
    EXPECT_EQ(Heights(Find(1, 4).vBlocks), Range(9, 12));
    EXPECT_EQ(state.pindexCommonBlock, active[8]);
}
