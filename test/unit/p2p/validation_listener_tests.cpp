/*
 * Checks what the peer logic does when validation reports a new tip or a checked block. The
 * fixture registers a PeerLogicValidation with the validation hub; tests raise a signal, then read
 * what the listener left behind. For a tip that is the hashes queued on connected nodes and the
 * manager's best height; for a block it is the supplier's queued rejects and ban score, and the
 * entries left in mapBlockSources. Chains are built from a header tree, so a test picks tip and
 * fork point freely.
 */
#include "p2p/validation_listener.h"

#include "chain/validation_interface.h"
#include "chain/validation_state.h"
#include "net/connman.h"
#include "p2p/node_state.h"
#include "util/time.h"

#include "chain/header_tree.h"
#include "peer_logic_test_util.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

class ListenerTest : public p2ptest::PeerLogicTest
{
protected:
    void SetUp() override
    {
        PeerLogicTest::SetUp();
        listener = std::make_unique<PeerLogicValidation>(&connman);
        RegisterValidationInterface(listener.get());
    }
    // Undone in reverse: the hub was given a plain pointer to the listener, so it is unregistered
    // before the listener is destroyed. The manager's list likewise holds plain pointers into
    // peers, so it is emptied before the nodes go.
    void TearDown() override
    {
        UnregisterValidationInterface(listener.get());
        listener.reset();
        {
            LOCK(connman.cs_vNodes);
            connman.vNodes.clear();
        }
        peers.clear();
        SetMockTime(0);
        PeerLogicTest::TearDown();
    }

    // A node in the manager's list that finished its handshake, with its announced height.
    CNode* ConnectedPeer(int nStartHeight = 0, bool fHandshakeDone = true)
    {
        // The fixture owns the node and the manager's list only borrows it. The pointer stays good
        // when peers grows, because the vector moves the unique_ptr and not the node.
        peers.push_back(nodetest::InboundNode());
        CNode* pnode = peers.back().get();
        pnode->fHandshakeDone = fHandshakeDone;
        pnode->nPeerStartHeight = nStartHeight;
        LOCK(connman.cs_vNodes);
        connman.vNodes.push_back(pnode);
        return pnode;
    }

    static std::vector<uint256> Announced(CNode* pnode)
    {
        // The return value is copied while the lock is held, so callers compare without it.
        LOCK(pnode->cs_inventory);
        return pnode->vBlocksToAnnounce;
    }

    static std::vector<uint256> Hashes(const std::vector<CBlockIndex*>& entries)
    {
        std::vector<uint256> hashes;
        for (const CBlockIndex* pindex : entries) hashes.push_back(pindex->GetBlockHash());
        return hashes;
    }

    // Raised through the hub, as validation raises it.
    static void TipChanged(const CBlockIndex* pindexNew, const CBlockIndex* pindexFork, bool fInitialDownload = false)
    {
        GetMainSignals().UpdatedBlockTip(pindexNew, pindexFork, fInitialDownload);
    }

    std::vector<std::unique_ptr<CNode>> peers;
    std::unique_ptr<PeerLogicValidation> listener;
    headertree::HeaderTree tree;
};

} // namespace

TEST_F(ListenerTest, AReorganisationAnnouncesItsEightNewestBlocksOldestFirst)
{
    const std::vector<CBlockIndex*> chain = tree.Chain(25);
    // A branch of 20 blocks from height 5.
    std::vector<CBlockIndex*> branch{chain[5]};
    for (int i = 0; i < 20; i++) branch.push_back(tree.Add(branch.back()));
    CNode* peer = ConnectedPeer();

    TipChanged(branch.back(), chain[5]);
    // Entry 0 is the fork block, so entry i has height 5 + i. Entries 13 to 20 are heights 18 to
    // 25, the eight newest of the 20 new blocks, oldest first.
    EXPECT_EQ(Announced(peer), Hashes({branch.begin() + 13, branch.end()}));
    EXPECT_EQ(connman.GetBestHeight(), 25);
}

TEST_F(ListenerTest, AnnouncementsStopAtTheForkPoint)
{
    const std::vector<CBlockIndex*> chain = tree.Chain(10);
    struct Case {
        const char* name;
        int nTip;
        int nFork; // -1: no fork point
        std::vector<int> announced;
    };
    // The fork block itself is not announced: tip 10 with fork 7 gives 8, 9, 10. Without a fork
    // point the walk ends at genesis or after eight blocks, so tip 10 gives 3 to 10.
    const std::vector<Case> cases = {
        {"one block on the old tip", 10, 9, {10}},
        {"three blocks", 10, 7, {8, 9, 10}},
        {"the tip is the fork point", 10, 10, {}},
        {"no fork point: down to genesis", 2, -1, {0, 1, 2}},
        {"no fork point, long chain", 10, -1, {3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNode* peer = ConnectedPeer();
        TipChanged(chain[c.nTip], c.nFork < 0 ? nullptr : chain[c.nFork]);
        std::vector<CBlockIndex*> expected;
        for (int h : c.announced) expected.push_back(chain[h]);
        EXPECT_EQ(Announced(peer), Hashes(expected));
        // The next case must not announce to this peer as well; peers keeps the node alive until
        // TearDown.
        LOCK(connman.cs_vNodes);
        connman.vNodes.clear();
    }
}

TEST_F(ListenerTest, OnlyFullyConnectedPeersNearTheTipHearOfIt)
{
    struct Case {
        const char* name;
        int nStartHeight;
        int nTipHeight;
        bool fAnnounced;
    };
    // A peer hears of a tip higher than its start height less 2000: for 5000 the bar is 3000, so
    // 3000 fails and 3001 passes. A start height of -1 has its bar at 0 instead. The two extremes
    // check that the subtraction does not overflow.
    const std::vector<Case> cases = {
        {"5000 at 3000", 5000, 3000, false},
        {"5000 at 3001", 5000, 3001, true},
        {"-1 at 1", -1, 1, true},
        {"-1 at 0", -1, 0, false},
        {"0 at 0", 0, 0, true},
        {"the least height", std::numeric_limits<int>::min(), 0, true},
        {"the largest height", std::numeric_limits<int>::max(), std::numeric_limits<int>::max() - 2000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNode* peer = ConnectedPeer(c.nStartHeight);
        CBlockIndex* tip = tree.Root(c.nTipHeight);
        TipChanged(tip, nullptr);
        EXPECT_EQ(Announced(peer).size(), c.fAnnounced ? 1u : 0u);
        LOCK(connman.cs_vNodes);
        connman.vNodes.clear();
    }

    // Height 10 would pass for both peers, which start at 0, so only the unfinished handshake and
    // the requested disconnect keep them from hearing of it.
    CBlockIndex* tip = tree.Root(10);
    CNode* handshaking = ConnectedPeer(0, false);
    CNode* leaving = ConnectedPeer(0);
    leaving->fDisconnectRequested = true;
    TipChanged(tip, nullptr);
    EXPECT_TRUE(Announced(handshaking).empty());
    EXPECT_TRUE(Announced(leaving).empty());
}

TEST_F(ListenerTest, InitialDownloadQueuesNothingButRecordsTheTip)
{
    SetMockTime(1600000000);
    const std::vector<CBlockIndex*> chain = tree.Chain(3);
    CNode* peer = ConnectedPeer();
    // Outside initial download this one-block step would be announced; the flag alone holds it
    // back.
    TipChanged(chain[3], chain[2], true);
    EXPECT_TRUE(Announced(peer).empty());
    EXPECT_EQ(connman.GetBestHeight(), 3);
    EXPECT_EQ(nTimeLastTipUpdate, 1600000000);
}

TEST_F(ListenerTest, AnInvalidSuppliedBlockQueuesARejectAndTheScore)
{
    AddPeer(1);
    CBlock block;
    block.nNonce = 1;
    {
        LOCK(cs_main);
        mapBlockSources[block.GetHash()] = 1;
    }
    // Longer than a queued reason may be: 150 characters go in and 111 are kept.
    const std::string reason(150, 'r');
    CValidationState state;
    state.DoS(20, false, REJECT_INVALID, reason);

    LogCapture log;
    GetMainSignals().BlockChecked(block, state);
    const std::string text = log.Finish();

    LOCK(cs_main);
    const CNodeState* nodestate = GetNodeState(1);
    ASSERT_EQ(nodestate->vBlockRejects.size(), 1u);
    EXPECT_EQ(nodestate->vBlockRejects[0].nRejectCode, REJECT_INVALID);
    EXPECT_EQ(nodestate->vBlockRejects[0].strRejectReason, std::string(111, 'r'));
    EXPECT_EQ(nodestate->vBlockRejects[0].hashBlock, block.GetHash());
    EXPECT_EQ(nodestate->nBanScore, 20);
    // The score is applied once, in a single step from 0 to 20.
    EXPECT_EQ(CountOf(text, "(0 -> 20)"), 1u);
    EXPECT_TRUE(mapBlockSources.empty());
}

TEST_F(ListenerTest, CheckedBlocksLeaveTheSourceMap)
{
    AddPeer(1);
    struct Case {
        const char* name;
        bool fInvalid;
        int nDoS;
        bool fSupplied;
        bool fPeerGone;
        size_t nRejects;
        int nScore;
    };
    // A reject needs a supplier that still has node state, but no score: a score of 0 still queues
    // one. Peer 99 was never added, so it stands for one that has left.
    const std::vector<Case> cases = {
        {"valid", false, 0, true, false, 0, 0},
        {"invalid without score", true, 0, true, false, 1, 0},
        {"invalid, nobody supplied it", true, 10, false, false, 0, 0},
        {"invalid, its peer went", true, 10, true, true, 0, 0},
    };
    uint32_t nonce = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBlock block;
        // A new nonce gives each case a block hash of its own.
        block.nNonce = nonce++;
        {
            LOCK(cs_main);
            if (c.fSupplied) mapBlockSources[block.GetHash()] = c.fPeerGone ? 99 : 1;
            mapBlockSources[uint256()] = 1; // another block's entry, untouched
        }
        CValidationState state;
        if (c.fInvalid) state.DoS(c.nDoS, false, REJECT_INVALID, "bad-blk");
        listener->BlockChecked(block, state);

        LOCK(cs_main);
        CNodeState* nodestate = GetNodeState(1);
        EXPECT_EQ(nodestate->vBlockRejects.size(), c.nRejects);
        EXPECT_EQ(nodestate->nBanScore, c.nScore);
        // One entry left means the checked block's own was removed, even when its peer is gone.
        EXPECT_EQ(mapBlockSources.size(), 1u);
        EXPECT_EQ(mapBlockSources.count(uint256()), 1u);
        // Node state outlives the case, so the rejects are cleared for the next count. The ban
        // score needs no reset, as no case raises it.
        nodestate->vBlockRejects.clear();
    }
}
