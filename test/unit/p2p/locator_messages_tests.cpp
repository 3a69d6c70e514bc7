// "getblocks", "getheaders" and "sendheaders" through the whole intake, on a synthetic chain of
// 700 headers.
#include "p2p/locator_messages.h"

#include "chain/chain_settings.h"
#include "p2p/chain_messages.h"
#include "p2p/node_state.h"
#include "primitives/block.h"
#include "primitives/block_locator.h"

#include "synthetic_chain_peer_test.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using p2ptest::WiredPeer;

// A test hands a request to Receive, then looks where an answer can show up: the peer's inventory
// outbox, the messages sent to it, or its node state. chain[h] is the block at height h.
class LocatorMessagesTest : public p2ptest::SyntheticChainPeerTest
{
protected:
    void TearDown() override
    {
        // The flag is global. A failed ASSERT leaves a test before its own reset, so it is put
        // back here as well.
        fPruneMode = false;
        SyntheticChainPeerTest::TearDown();
    }
    // Gives the locator of a peer whose best block is chain[height], so an answer to it starts at
    // height + 1.
    CBlockLocator LocatorAt(int height) const
    {
        LOCK(cs_main);
        return chainActive.GetLocator(chain[height]);
    }
    // Copies the outbox under its lock and does not empty it, so a test that counts the entries of
    // several requests has to clear it in between.
    static std::vector<CInv> Queued(WiredPeer& peer)
    {
        LOCK(peer->cs_inventory);
        return peer->vInvOutbox;
    }
    // The headers of the one "headers" message the peer was sent.
    static std::vector<CBlock> HeadersSent(WiredPeer& peer)
    {
        std::vector<CDataStream> payloads = p2ptest::PayloadsOf(peer.Sent(), "headers");
        EXPECT_EQ(payloads.size(), 1u);
        std::vector<CBlock> headers;
        // The count check above does not return on failure, so an empty list has to be caught
        // before it is indexed.
        if (!payloads.empty()) payloads[0] >> headers;
        return headers;
    }
    // The id must belong to a connected peer, as an unknown one has no state to read.
    static const CBlockIndex* LastHeaderSent(NodeId id)
    {
        LOCK(cs_main);
        return GetNodeState(id)->pindexLastHeaderSent;
    }
};

TEST_F(LocatorMessagesTest, GetBlocksAnnouncesUpToFiveHundredAndRemembersWhereToContinue)
{
    WiredPeer& peer = ConnectFully(1);
    // A peer already at our tip has nothing to learn, so nothing is queued.
    Receive(peer, "getblocks", LocatorAt(CHAIN_HEIGHT), uint256());
    EXPECT_TRUE(Queued(peer).empty());

    // The fork point is height 100, so the walk starts at 101 and the limit of 500 ends it at 600,
    // which is CHAIN_HEIGHT - 100. That last hash is the one remembered.
    Receive(peer, "getblocks", LocatorAt(CHAIN_HEIGHT - 600), uint256());
    const std::vector<CInv> queued = Queued(peer);
    ASSERT_EQ(queued.size(), static_cast<size_t>(GETBLOCKS_LIMIT));
    for (size_t i = 0; i < queued.size(); i++) {
        EXPECT_EQ(queued[i], CInv(MSG_BLOCK, chain[CHAIN_HEIGHT - 599 + i]->GetBlockHash()));
    }
    EXPECT_EQ(peer->hashContinueAfter, chain[CHAIN_HEIGHT - 100]->GetBlockHash());
    // The announcements wait in the outbox; handling the request itself writes no message.
    EXPECT_TRUE(peer.Sent().empty());
}

TEST_F(LocatorMessagesTest, GetBlocksStopsBeforeTheStopHashAndWhatPruningMayHaveTaken)
{
    WiredPeer& peer = ConnectFully(1);
    // Blocks 101 to 109 are queued. The stop block 110 is left out, and since the limit was not
    // reached there is no point to continue from.
    Receive(peer, "getblocks", LocatorAt(100), chain[110]->GetBlockHash());
    EXPECT_EQ(Queued(peer).size(), 9u);
    EXPECT_TRUE(peer->hashContinueAfter.IsNull());

    // Pruning with 150-second blocks: only the last 288 - 24 blocks are surely kept, and the walk
    // ends at the first block below them.
    fPruneMode = true;
    // 288 - 24 is 264 blocks. From 300 back the first candidate is 401, which lies 299 below the
    // tip, so the walk ends at once. From 264 back it is 437, only 263 below, and everything up to
    // 700 is queued.
    for (int nBack : {300, 264}) {
        SCOPED_TRACE(nBack);
        {
            LOCK(peer->cs_inventory);
            peer->vInvOutbox.clear();
        }
        const std::string log = Receive(peer, "getblocks", LocatorAt(CHAIN_HEIGHT - nBack), uint256());
        const std::vector<CInv> queued = Queued(peer);
        if (nBack == 300) {
            EXPECT_TRUE(queued.empty());
            EXPECT_NE(log.find(" getblocks stopping, pruned or too old block at 401 "), std::string::npos);
        } else {
            ASSERT_EQ(queued.size(), 264u);
            EXPECT_EQ(queued.front(), CInv(MSG_BLOCK, chain[CHAIN_HEIGHT - 263]->GetBlockHash()));
        }
    }
    // A block whose data is gone ends the walk too.
    chain[CHAIN_HEIGHT - 10]->nStatus &= ~BLOCK_HAVE_DATA;
    {
        LOCK(peer->cs_inventory);
        peer->vInvOutbox.clear();
    }
    // The walk starts at 681 and ends at 690, the block without data, so 681 to 689 are queued.
    Receive(peer, "getblocks", LocatorAt(CHAIN_HEIGHT - 20), uint256());
    EXPECT_EQ(Queued(peer).size(), 9u);
    fPruneMode = false;
}

TEST_F(LocatorMessagesTest, GetHeadersWalksFromTheForkPointToTheStopHash)
{
    WiredPeer& peer = ConnectFully(1);
    // Headers 11 to 14 are sent: here the stop block is included, unlike in the answer to
    // "getblocks".
    Receive(peer, "getheaders", LocatorAt(10), chain[14]->GetBlockHash());
    const std::vector<CBlock> headers = HeadersSent(peer);
    ASSERT_EQ(headers.size(), 4u);
    for (size_t i = 0; i < headers.size(); i++) {
        EXPECT_EQ(headers[i].GetHash(), chain[11 + i]->GetBlockHash());
        // Headers travel as blocks without transactions, which is why they are read as CBlock.
        EXPECT_TRUE(headers[i].vtx.empty());
    }
    EXPECT_EQ(LastHeaderSent(1), chain[14]);

    // Running off the tip leaves the peer at our tip; a locator at the tip gets an empty answer.
    Receive(peer, "getheaders", LocatorAt(CHAIN_HEIGHT - 3), uint256());
    EXPECT_EQ(HeadersSent(peer).size(), 3u);
    EXPECT_EQ(LastHeaderSent(1), chain.back());
    Receive(peer, "getheaders", LocatorAt(CHAIN_HEIGHT), uint256());
    // HeadersSent still expects one message, so this is an empty "headers" message and not
    // silence.
    EXPECT_TRUE(HeadersSent(peer).empty());
    EXPECT_EQ(LastHeaderSent(1), chain.back());
}

TEST_F(LocatorMessagesTest, GetHeadersSendsAtMostTwoThousand)
{
    // A longer chain than the fixture's: 2100 more blocks on its tip.
    CBlockIndex* tip = active.tree.Extend(chain.back(), 2100);
    {
        // The tip moves to height 2800, so a request from the genesis block has more to send than
        // one message may hold. The answer must end at height 2000.
        LOCK(cs_main);
        chainActive.SetTip(tip);
    }
    WiredPeer& peer = ConnectFully(1);
    Receive(peer, "getheaders", LocatorAt(0), uint256());
    const std::vector<CBlock> headers = HeadersSent(peer);
    ASSERT_EQ(headers.size(), MAX_HEADERS_PER_MESSAGE);
    EXPECT_EQ(headers.back().GetHash(), tip->GetAncestor(MAX_HEADERS_PER_MESSAGE)->GetBlockHash());
    EXPECT_EQ(LastHeaderSent(1), tip->GetAncestor(MAX_HEADERS_PER_MESSAGE));
}

TEST_F(LocatorMessagesTest, EmptyLocatorAsksForTheStopHashAloneEvenOffTheChain)
{
    // These five blocks branch off at height 300 and never become part of the active chain.
    CBlockIndex* side = active.tree.Extend(chain[300], 5);
    WiredPeer& peer = ConnectFully(1);
    for (const CBlockIndex* pindex : {static_cast<const CBlockIndex*>(chain[200]), static_cast<const CBlockIndex*>(side)}) {
        Receive(peer, "getheaders", CBlockLocator(), pindex->GetBlockHash());
        const std::vector<CBlock> headers = HeadersSent(peer);
        ASSERT_EQ(headers.size(), 1u);
        EXPECT_EQ(headers[0].GetHash(), pindex->GetBlockHash());
        // The record follows the header sent even when it is not on the active chain.
        EXPECT_EQ(LastHeaderSent(1), pindex);
    }

    uint256 unknown;
    unknown.SetHex("1234");
    // An unknown stop hash gets no message at all, not even an empty one.
    Receive(peer, "getheaders", CBlockLocator(), unknown);
    EXPECT_TRUE(peer.Sent().empty());
}

TEST_F(LocatorMessagesTest, GetHeadersDuringInitialDownloadOnlyFromWhitelistedPeers)
{
    // A clock one year past the tip makes the chain look stale. The latch has to be reset too,
    // since a node that once left initial download would otherwise not go back to it.
    SetMockTime(chain.back()->GetBlockTime() + 365 * 24 * 60 * 60);
    ResetInitialBlockDownloadLatch();
    WiredPeer& plain = ConnectFully(1);
    WiredPeer& whitelisted = ConnectFully(2);
    whitelisted->fWhitelistedPeer = true;

    const std::string log = Receive(plain, "getheaders", LocatorAt(10), uint256());
    EXPECT_TRUE(plain.Sent().empty());
    EXPECT_NE(log.find("Ignoring getheaders from peer=1 because node is in initial block download\n"),
              std::string::npos);
    Receive(whitelisted, "getheaders", LocatorAt(10), uint256());
    // Headers 11 to 700 make 690, well under the message limit, so the whole rest of the chain is
    // sent.
    EXPECT_EQ(HeadersSent(whitelisted).size(), static_cast<size_t>(CHAIN_HEIGHT - 10));
}

TEST_F(LocatorMessagesTest, SendHeadersRecordsThePreference)
{
    WiredPeer& peer = ConnectFully(1);
    Receive(peer, "sendheaders");
    LOCK(cs_main);
    EXPECT_TRUE(GetNodeState(1)->fPrefersHeaders);
}

} // namespace
