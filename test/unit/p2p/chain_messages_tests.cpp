// "headers" and "block" from peers over socket pairs, on a node's chain state holding the
// committed regtest chain fixture (the validation tests' node).
#include "p2p/chain_messages.h"

#include "chain/chain_settings.h"
#include "chain/initial_download.h"
#include "chain/validation_interface.h"
#include "net/inventory.h"
#include "p2p/block_download.h"
#include "mining/lighthouse_test_util.h"
#include "p2p/validation_listener.h"
#include "primitives/block_locator.h"

#include "chain/header_tree.h"
#include "net/node_test_util.h"
#include "peer_intake_test_util.h"
#include "validation/node_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using nodetest::Bytes;
using nodetest::FixtureBlocks;
using p2ptest::WiredPeer;

// Combines a node that has real chain state with peers whose messages go through the normal
// intake. Deliver queues a message, Turn handles the next one, and Sent returns what the peer
// received since it was last read.
class ChainMessageTest : public p2ptest::PeerIntakeFixture<nodetest::NodeTest>
{
protected:
    void SetUp() override
    {
        PeerIntakeFixture::SetUp();
        // The listener is created after the base set-up because it needs connman, and registered
        // so that it hears the results of validation. The peers' scores and the records of block
        // sources depend on these.
        listener = std::make_unique<PeerLogicValidation>(&connman);
        RegisterValidationInterface(listener.get());
    }
    void TearDown() override
    {
        // Unregister before destroying, or validation would go on calling a dead object. The base
        // comes last, since the listener holds a pointer to connman. fImporting is global and must
        // not stay set for the next test.
        UnregisterValidationInterface(listener.get());
        listener.reset();
        fImporting = false;
        PeerIntakeFixture::TearDown();
    }

    // The "headers" payload of the headers, each with a transaction count of 0.
    static Bytes HeadersPayload(const std::vector<CBlockHeader>& headers)
    {
        // One header takes 82 bytes: 1 for the number of headers, 80 for the header itself and 1
        // for its transaction count.
        CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
        WriteCompactSize(ss, headers.size());
        for (const CBlockHeader& header : headers) {
            ss << header;
            WriteCompactSize(ss, 0);
        }
        return Bytes(ss.begin(), ss.end());
    }
    static std::vector<CBlockHeader> FixtureHeaders(int nFrom, int nTo)
    {
        std::vector<CBlockHeader> headers;
        // Both ends are included, and a fixture block's index is its height. Each push copies the
        // header part of a block and leaves its transactions behind.
        for (int h = nFrom; h <= nTo; ++h) headers.push_back(FixtureBlocks()[h]);
        return headers;
    }
    static Bytes BlockPayload(const CBlock& block) { return p2ptest::Payload(PROTOCOL_VERSION, block); }

    // The block requests of the "getdata" messages the peer was sent.
    static std::vector<uint256> Requested(const std::vector<p2ptest::SentMessage>& sent)
    {
        std::vector<uint256> hashes;
        // Each message is copied because reading its payload uses the stream up.
        for (p2ptest::SentMessage msg : sent) {
            if (msg.command != "getdata") continue;
            std::vector<CInv> invs;
            msg.payload >> invs;
            for (const CInv& inv : invs) {
                EXPECT_EQ(inv.type, MSG_BLOCK);
                hashes.push_back(inv.hash);
            }
        }
        return hashes;
    }

    static bool HasData(const uint256& hash)
    {
        LOCK(cs_main);
        const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, hash);
        // An unknown hash and a header whose block has not been stored both give false.
        return pindex && (pindex->nStatus & BLOCK_HAVE_DATA);
    }
    static bool HasSource(const uint256& hash)
    {
        // A source record ties a delivered block to its peer while its check is still to come.
        LOCK(cs_main);
        return mapBlockSources.count(hash) != 0;
    }

    std::unique_ptr<PeerLogicValidation> listener;
    // Outlives the peers' states, which may point at its entries.
    std::unique_ptr<headertree::HeaderTree> tree;
};

TEST_F(ChainMessageTest, OversizedOrBrokenHeaderRunsCostTwentyPoints)
{
    // With the chain loaded up to 147, the headers from 148 on are new to the node.
    LoadFixture(147);
    WiredPeer& peer = ConnectFully(1);
    // The count alone: nothing after it is read.
    CDataStream oversized(SER_NETWORK, PROTOCOL_VERSION);
    // The count says 2001 and no header follows. A handler that went on reading would fail to
    // parse, so the score of 20 shows that the count is refused first.
    WriteCompactSize(oversized, MAX_HEADERS_PER_MESSAGE + 1);
    peer.Deliver("headers", Bytes(oversized.begin(), oversized.end()));
    nodetest::NetLogCapture log;
    Turn(peer);
    EXPECT_EQ(Score(1), 20);
    std::vector<CBlockHeader> gap = FixtureHeaders(148, 150);
    // Leaves 148 and 150, which do not follow each other. The second penalty brings the score to
    // 40.
    gap.erase(gap.begin() + 1);
    peer.Deliver("headers", HeadersPayload(gap));
    Turn(peer);
    const std::string text = log.Finish();
    EXPECT_EQ(Score(1), 40);
    EXPECT_NE(text.find("ERROR: headers message size = 2001\n"), std::string::npos);
    EXPECT_NE(text.find("ERROR: non-continuous headers sequence\n"), std::string::npos);
    EXPECT_TRUE(p2ptest::Rejects(peer.Sent()).empty());
    // 148 is valid and fits on the tip, yet it was not stored: the sequence is checked as a whole
    // before any header is accepted.
    EXPECT_EQ(EntryOf(FixtureBlocks()[148].GetHash()), nullptr);
}

TEST_F(ChainMessageTest, InvalidHeaderCostsTheScoreValidationGives)
{
    LoadFixture(147);
    // Its parent, 148, is not known.
    const CBlockHeader orphan = FixtureBlocks()[149];
    CBlockHeader badWork = FixtureBlocks()[148];
    // Changing one bit of the nonce changes the header's hash, which then no longer meets the
    // target.
    badWork.nNonce ^= 1;
    struct Case {
        const char* name;
        CBlockHeader header;
        int64_t nClockBack;
        int nScore;
    };
    const Case cases[] = {
        {"unknown parent", orphan, 0, 10},
        {"proof of work", badWork, 0, 50},
        {"too far ahead of the clock", FixtureBlocks()[148], 3 * 60 * 60, 0},
    };
    NodeId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is normally 60 seconds past header 148. In the third case it is three hours
        // further back, which puts the header 10,800 - 60 = 10,740 seconds ahead; it is refused
        // but costs no points.
        nodetest::ScopedMockTime clock(FixtureBlocks()[148].nTime - c.nClockBack + 60);
        // Every case gets a new peer, so each score starts from 0.
        WiredPeer& peer = ConnectFully(id);
        peer.Deliver("headers", HeadersPayload({c.header}));
        nodetest::NetLogCapture log;
        Turn(peer);
        const std::string text = log.Finish();
        EXPECT_NE(text.find("ERROR: invalid header received\n"), std::string::npos);
        EXPECT_NE(text.find("ProcessMessages(headers, 82 bytes) FAILED peer=" + std::to_string(id)), std::string::npos);
        EXPECT_EQ(Score(id), c.nScore);
        EXPECT_TRUE(peer.Sent().empty());
        ++id;
    }
}

// A message with the maximum number of headers suggests that the peer has more, so the node
// answers with a "getheaders" that starts at the last one received.
TEST_F(ChainMessageTest, FullHeadersMessageAsksForTheNextOnes)
{
    // 2000 headers the index already holds, so that validation takes them without proof of work.
    fCheckBlockIndex = false;
    tree = std::make_unique<headertree::HeaderTree>(mapBlockIndex);
    // The entries are known as headers only, without block data.
    tree->defaultStatus = BLOCK_VALID_TREE;
    std::vector<CBlockHeader> headers;
    {
        LOCK(cs_main);
        CBlockIndex* pindex = chainActive.Genesis();
        for (size_t i = 0; i < MAX_HEADERS_PER_MESSAGE; ++i) {
            // Building on the previous entry keeps the run continuous; a break would be refused
            // before the node could ask for more. The last header ends up at height 2000, the
            // number in the log line.
            pindex = tree->Add(pindex);
            headers.push_back(headertree::HeaderTree::HeaderOf(pindex));
        }
    }
    WiredPeer& peer = ConnectFully(1);
    peer.Deliver("headers", HeadersPayload(headers));
    nodetest::NetLogCapture log;
    Turn(peer);
    EXPECT_NE(log.Finish().find("more getheaders (2000) to end to peer=1 (startheight:77)\n"), std::string::npos);

    const auto sent = peer.Sent();
    ASSERT_EQ(p2ptest::Commands(sent), std::vector<std::string>{"getheaders"});
    // Copied because the messages are const and reading moves the stream on.
    CDataStream payload = sent[0].payload;
    CBlockLocator locator;
    uint256 hashStop;
    payload >> locator >> hashStop;
    ASSERT_FALSE(locator.vHave.empty());
    // The locator starts at the last header received, so the peer continues right after it, and
    // ends at genesis, which both sides share.
    EXPECT_EQ(locator.vHave.front(), headers.back().GetHash());
    EXPECT_EQ(locator.vHave.back(), Params().GenesisBlock().GetHash());
    EXPECT_TRUE(hashStop.IsNull());
    EXPECT_EQ(Score(1), 0);
}

TEST_F(ChainMessageTest, HeadersCloseToTheTipFetchTheMissingBlocksOldestFirst)
{
    LoadFixture(147);
    WiredPeer& peer = ConnectFully(1);
    peer.Deliver("headers", HeadersPayload(FixtureHeaders(148, 150)));
    nodetest::NetLogCapture log;
    Turn(peer);
    const std::string text = log.Finish();
    const uint256 hashTip = FixtureBlocks()[150].GetHash();
    EXPECT_NE(text.find("Downloading blocks toward " + hashTip.ToString() + " (150) via headers direct fetch\n"),
              std::string::npos);
    const auto sent = peer.Sent();
    EXPECT_EQ(p2ptest::Commands(sent), std::vector<std::string>{"getdata"});
    // Oldest first means that each block's parent is stored or asked for before it, so the blocks
    // can be connected as they arrive.
    EXPECT_EQ(Requested(sent), (std::vector<uint256>{FixtureBlocks()[148].GetHash(), FixtureBlocks()[149].GetHash(),
                                                      hashTip}));

    // The blocks asked for arrive and become the chain; their source records go with their checks.
    for (int h = 148; h <= 150; ++h) peer.Deliver("block", BlockPayload(FixtureBlocks()[h]));
    // A turn handles one message, so three blocks need three turns.
    for (int h = 148; h <= 150; ++h) Turn(peer);
    EXPECT_EQ(Tip()->GetBlockHash(), hashTip);
    for (int h = 148; h <= 150; ++h) EXPECT_FALSE(HasSource(FixtureBlocks()[h].GetHash())) << h;
    LOCK(cs_main);
    // Arrival clears the request as well; an entry left here would later look like a block that
    // timed out.
    EXPECT_TRUE(mapBlocksInFlight.empty());
    EXPECT_GT(peer->nLastBlockTime, 0);
}

// The log line about downloading toward a tip is written for more than one block, so a single
// request is sent without it.
TEST_F(ChainMessageTest, OneMissingBlockIsFetchedWithoutTheDownloadLine)
{
    LoadFixture(149);
    WiredPeer& peer = ConnectFully(1);
    peer.Deliver("headers", HeadersPayload(FixtureHeaders(150, 150)));
    nodetest::NetLogCapture log;
    Turn(peer);
    EXPECT_EQ(log.Finish().find("via headers direct fetch"), std::string::npos);
    EXPECT_EQ(Requested(peer.Sent()), std::vector<uint256>{FixtureBlocks()[150].GetHash()});

    // Headers of blocks already stored or requested ask for nothing.
    peer.Deliver("headers", HeadersPayload(FixtureHeaders(149, 150)));
    // An empty "headers" message is legal and gets no answer. Of the two headers before it, 149 is
    // stored and 150 is already in flight.
    peer.Deliver("headers", HeadersPayload({}));
    Turn(peer);
    Turn(peer);
    EXPECT_TRUE(peer.Sent().empty());
}

// An unrequested block is taken with the force flag only from a whitelisted peer outside initial
// block download; without it validation leaves a block of no more work than the tip alone, and
// then no source record of it stays behind.
TEST_F(ChainMessageTest, UnrequestedBlocksAreForcedOnlyFromWhitelistedPeersAfterTheDownload)
{
    LoadFixture();
    CBlockIndex* pindexParent = Tip()->pprev;
    std::vector<CBlock> siblings;
    // All four share the tip's parent, and the extra nonce makes each a different block. They have
    // as much work as the tip and so never replace it.
    for (uint32_t nExtraNonce = 2; nExtraNonce <= 5; ++nExtraNonce) {
        siblings.push_back(MakeBlock(pindexParent, {}, 0, nExtraNonce));
    }
    const int64_t nTipTime = Tip()->GetBlockTime();
    WiredPeer& plain = ConnectFully(1);
    WiredPeer& whitelisted = ConnectFully(2, true, nodetest::PeerAt("8.8.4.4", 18444));
    whitelisted->fWhitelistedPeer = true;

    struct Case {
        const char* name;
        WiredPeer* peer;
        bool fInitialDownload;
        bool fRequested;
        bool fStored;
    };
    const Case cases[] = {
        {"plain peer in the download", &plain, true, false, false},
        {"whitelisted peer in the download", &whitelisted, true, false, false},
        {"requested in the download", &plain, true, true, true},
        {"whitelisted peer afterwards", &whitelisted, false, false, true},
    };
    for (size_t i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        SetMockTime(c.fInitialDownload ? nTipTime + 24 * 60 * 60 : nTipTime + 60);
        // The end of the initial download is remembered once reached. Without the reset the clock
        // alone could not put the node back into it.
        ResetInitialBlockDownloadLatch();
        ASSERT_EQ(IsInitialBlockDownload(), c.fInitialDownload);
        const uint256 hash = siblings[i].GetHash();
        if (c.fRequested) {
            LOCK(cs_main);
            // No header of the block is in the index yet, so the request is made by hash alone.
            MarkBlockInFlight(c.peer->Node().nId, hash, nullptr);
        }
        c.peer->Deliver("block", BlockPayload(siblings[i]));
        Turn(*c.peer);
        EXPECT_EQ(HasData(hash), c.fStored);
        // A stored side block waits for its check with its source; an ignored one leaves none.
        EXPECT_EQ(HasSource(hash), c.fStored);
        // Storing a side block is not the same as switching to it: with equal work the block seen
        // first stays the tip.
        EXPECT_EQ(Tip()->GetBlockHash(), FixtureBlocks()[150].GetHash());
        LOCK(cs_main);
        // A requested block leaves the in-flight map on arrival, and an unrequested one never
        // enters it.
        EXPECT_EQ(mapBlocksInFlight.count(hash), 0u);
    }
    // An ignored block is not an offence, so neither peer loses points.
    EXPECT_EQ(Score(1), 0);
    EXPECT_EQ(Score(2), 0);
}

// A block's hash covers its header, not its transactions: a copy with damaged transactions from a
// peer the block was not asked of takes nothing, and the asked peer's genuine block, of no more
// work than the tip, is still taken as requested. A genuine copy stored from another peer answers
// the request.
TEST_F(ChainMessageTest, OnlyThePeerABlockWasAskedOfAnswersItsRequest)
{
    LoadFixture();
    SetMockTime(Tip()->GetBlockTime() + 60);
    ResetInitialBlockDownloadLatch();
    CBlockIndex* pindexParent = Tip()->pprev;
    WiredPeer& asked = ConnectFully(1);
    WiredPeer& other = ConnectFully(2, true, nodetest::PeerAt("8.8.4.4", 18444));

    const CBlock genuine = MakeBlock(pindexParent, {}, 0, 7);
    CBlock damaged = genuine;
    CMutableTransaction coinbase(damaged.vtx[0]);
    coinbase.vout[0].nValue -= 1;
    damaged.vtx[0] = CTransaction(coinbase);
    ASSERT_EQ(damaged.GetHash(), genuine.GetHash());
    const uint256 hash = genuine.GetHash();
    {
        LOCK(cs_main);
        MarkBlockInFlight(asked->nId, hash, nullptr);
    }
    other.Deliver("block", BlockPayload(damaged));
    Turn(other);
    EXPECT_FALSE(HasData(hash));
    {
        LOCK(cs_main);
        ASSERT_EQ(mapBlocksInFlight.count(hash), 1u) << "the request stays the asked peer's";
        EXPECT_EQ(mapBlocksInFlight[hash].first, asked->nId);
    }
    asked.Deliver("block", BlockPayload(genuine));
    Turn(asked);
    EXPECT_TRUE(HasData(hash));
    EXPECT_EQ(Score(1), 0);

    // Asked of one peer, stored from another's copy: the request is over.
    const CBlock next = MakeBlock(pindexParent, {}, 0, 8);
    other->fWhitelistedPeer = true;
    {
        LOCK(cs_main);
        MarkBlockInFlight(asked->nId, next.GetHash(), nullptr);
    }
    other.Deliver("block", BlockPayload(next));
    Turn(other);
    EXPECT_TRUE(HasData(next.GetHash()));
    LOCK(cs_main);
    EXPECT_EQ(mapBlocksInFlight.count(next.GetHash()), 0u);
}

TEST_F(ChainMessageTest, OutdatedPeersAndImportsLeaveChainDataUnread)
{
    // This node is up to date under a notice whose deadline the tip has reached; "/Old:1.0.0/" is not.
    const lighthousetest::LighthouseScope lighthouse(lighthousetest::Options{{"-lighthouseclientversion", "5020300"}});
    lighthouse.Hold(lighthouse.Signed(lighthousetest::Body(1, 5020300, 100)));
    RecordLighthouseTipHeight(100);
    // This peer is connected without a handshake so that the test can send a version message with
    // a user agent of its own.
    WiredPeer& old = Connect(1, true);
    p2ptest::VersionFields fields;
    fields.strUserAgent = "/Old:1.0.0/";
    old.Deliver("version", fields.Payload());
    Turn(old);
    WiredPeer& current = ConnectFully(2, true, nodetest::PeerAt("8.8.4.4", 18444));
    // Discards the replies to the handshake, so that the later check sees just the answers to
    // "headers" and "block".
    old.Sent();

    // The first byte announces a count of two more bytes, but one follows. Reading the payload
    // must fail, so a message that passes without an error was never read.
    const Bytes garbage{0xfd, 0xff};
    nodetest::NetLogCapture log;
    for (const char* command : {"headers", "block"}) old.Deliver(command, garbage);
    Turn(old);
    Turn(old);
    // During an import "headers" is skipped unread even from an up-to-date peer. The same bytes
    // sent after it are read, which shows that the flag made the difference.
    fImporting = true;
    current.Deliver("headers", garbage);
    Turn(current);
    fImporting = false;
    current.Deliver("headers", garbage);
    Turn(current);
    const std::string text = log.Finish();

    EXPECT_NE(text.find("Kelbrin Lighthouse: ignoring headers from out-of-date peer=1 (/Old:1.0.0/)\n"),
              std::string::npos);
    EXPECT_NE(text.find("Kelbrin Lighthouse: ignoring block from out-of-date peer=1 (/Old:1.0.0/)\n"),
              std::string::npos);
    EXPECT_TRUE(old.Sent().empty());
    // Only the last message was read, and did not parse.
    EXPECT_EQ(p2ptest::Rejects(current.Sent()).size(), 1u);
    // Four messages carried the broken payload, and one failure in the whole log accounts for the
    // last of them.
    EXPECT_EQ(CountOf(text, "FAILED"), 1u);
}

} // namespace
