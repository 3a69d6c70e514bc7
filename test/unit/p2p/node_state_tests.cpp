/*
 * Follows the state kept for a peer from its creation through the node signals to its removal.
 * Initialising a node creates its state and, for an outbound one, sends the "version" message,
 * which the tests read back byte by byte from the other end of a socket pair. Further tests drive
 * the ban score and its threshold, the counters and tables shared by the peers, and the statistics
 * read from a state. States, counters and in-flight blocks are looked at under cs_main. Flags,
 * options and proxies are global, so the fixture sets them back after a test.
 */
#include "p2p/node_state.h"

#include "net/message_header.h"
#include "net/node_signals.h"
#include "net/proxy.h"
#include "p2p/block_download.h"
#include "p2p/orphan_pool.h"
#include "p2p/peer_logic_signals.h"
#include "p2p/version_message.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/arguments.h"
#include "util/log.h"
#include "util/time.h"

#include "chain/header_tree.h"
#include "chain/tx_test_util.h"
#include "peer_logic_test_util.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using nodetest::Bytes;

// The fields of a "version" message as read back at the version it is written with.
struct VersionFields {
    int32_t nVersion;
    uint64_t nServices;
    int64_t nTime;
    CPeerAddress addrYou;
    CPeerAddress addrMe;
    uint64_t nNonce;
    std::string strAgent;
    int32_t nStartHeight;
    bool fRelay;
};

// Reads every frame of bytes; each must be whole and carry a good checksum.
std::vector<std::pair<std::string, Bytes>> Frames(const Bytes& bytes)
{
    std::vector<std::pair<std::string, Bytes>> frames;
    size_t pos = 0;
    while (pos < bytes.size()) {
        EXPECT_GE(bytes.size() - pos, CMessageHeader::HEADER_SIZE);
        // The checks in this function do not return on failure, so the loop has to stop by itself
        // before it reads past the end.
        if (bytes.size() - pos < CMessageHeader::HEADER_SIZE) break;
        const Bytes header(bytes.begin() + pos, bytes.begin() + pos + CMessageHeader::HEADER_SIZE);
        // The header is 4 start bytes, 12 of command, 4 of size (lowest byte first) and 4 of
        // checksum. The top byte is cast before the shift, as shifting it as an int could reach
        // the sign bit.
        const uint32_t nSize = header[16] | header[17] << 8 | header[18] << 16 | static_cast<uint32_t>(header[19]) << 24;
        pos += CMessageHeader::HEADER_SIZE;
        EXPECT_LE(nSize, bytes.size() - pos);
        // The size is cut to what is there, so a wrong one fails the check above without reading
        // out of bounds.
        const Bytes payload(bytes.begin() + pos, bytes.begin() + pos + std::min<size_t>(nSize, bytes.size() - pos));
        pos += payload.size();
        EXPECT_EQ(Bytes(header.begin() + 20, header.end()), nodetest::Checksum(payload));
        const auto& start = Params().MessageStart();
        EXPECT_TRUE(std::equal(start, start + 4, header.begin()));
        std::string command(header.begin() + 4, header.begin() + 16);
        // The command is padded with zeros. One that fills its 12 bytes has no zero and is kept
        // whole.
        command.resize(command.find('\0') == std::string::npos ? command.size() : command.find('\0'));
        frames.emplace_back(command, payload);
    }
    return frames;
}

VersionFields ReadVersion(const Bytes& payload)
{
    // At this version an address carries no time, so it takes 8 bytes of services, 16 of address
    // and 2 of port. Reading at another version could shift the fields after it.
    CDataStream ss(payload, SER_NETWORK, INIT_PROTO_VERSION);
    VersionFields v;
    ss >> v.nVersion >> v.nServices >> v.nTime >> v.addrYou >> v.addrMe >> v.nNonce >> v.strAgent >> v.nStartHeight >>
        v.fRelay;
    EXPECT_TRUE(ss.empty());
    return v;
}

// The command line holds only these options.
void SetCommandLine(std::vector<const char*> options)
{
    // The parser expects a program name in first place, as in argv, and does not take it for an
    // option.
    options.insert(options.begin(), "test_p2p");
    ParseCommandLine(static_cast<int>(options.size()), options.data());
}

// The fixture with the peer logic attached to the node signals, as start-up attaches it.
class NodeStateTest : public p2ptest::PeerLogicTest
{
protected:
    void SetUp() override
    {
        PeerLogicTest::SetUp();
        ConnectNodeSignals(GetNodeSignals());
        strUserAgent = "/Zorvane:5.2.2/";
        fWantTxRelay = true;
    }
    void TearDown() override
    {
        // The signals are detached before the base fixture is taken down, the reverse of the order
        // in SetUp.
        DisconnectNodeSignals(GetNodeSignals());
        strUserAgent.clear();
        fWantTxRelay = !DEFAULT_BLOCKSONLY;
        ResetProxiesForTesting();
        // Removes a -banscore a test may have set, which would otherwise move the threshold for
        // the tests after it.
        SetCommandLine({});
        PeerLogicTest::TearDown();
    }

    // An outbound network node on our end of sockets, initialised through the node signal;
    // returns what the other end received.
    Bytes InitializeOutbound(const CPeerAddress& addr, NodeId id = 3)
    {
        // The node stays in the fixture so that a test can still compare its nonce with the one
        // sent.
        node = std::make_unique<CNode>(id, NODE_NETWORK | NODE_BLOOMFILTER, 4321, sockets.TakeOurs(), addr, "", false, true);
        GetNodeSignals().InitializeNode(node.get(), connman);
        return sockets.ReadAvailable();
    }

    nodetest::SocketPair sockets;
    // Declared after the sockets and so destroyed before them.
    std::unique_ptr<CNode> node;
};

CPeerAddress Peer(const std::string& ip, uint64_t services = NODE_NETWORK)
{
    return CPeerAddress(CNetEndpoint(nettest::Addr(ip), 18444), services);
}

} // namespace

TEST_F(NodeStateTest, OutboundNodeQueuesOneVersion)
{
    const CPeerAddress addr = Peer("8.8.8.8", NODE_NETWORK | NODE_BLOOMFILTER);
    // The time sent must lie between this reading and one taken afterwards, which holds even if
    // the second changes in between.
    const int64_t nBefore = GetTimeSeconds();
    const auto frames = Frames(InitializeOutbound(addr));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].first, "version");
    // 85 fixed bytes, the agent and its one-byte length.
    EXPECT_EQ(frames[0].second.size(), 85u + 1 + strUserAgent.size());

    const VersionFields v = ReadVersion(frames[0].second);
    EXPECT_EQ(v.nVersion, 70208);
    EXPECT_EQ(v.nServices, NODE_NETWORK | NODE_BLOOMFILTER);
    EXPECT_GE(v.nTime, nBefore);
    EXPECT_LE(v.nTime, GetTimeSeconds());
    EXPECT_EQ(CNetEndpoint(v.addrYou), CNetEndpoint(addr));
    EXPECT_EQ(v.addrYou.nServices, NODE_NETWORK | NODE_BLOOMFILTER);
    // Our own address is left blank; only our services are told.
    EXPECT_EQ(CNetEndpoint(v.addrMe), CNetEndpoint());
    EXPECT_EQ(v.addrMe.nServices, NODE_NETWORK | NODE_BLOOMFILTER);
    EXPECT_EQ(v.nNonce, node->nVersionNonce);
    EXPECT_EQ(v.strAgent, "/Zorvane:5.2.2/");
    EXPECT_EQ(v.nStartHeight, 4321);
    EXPECT_TRUE(v.fRelay);

    LOCK(cs_main);
    ASSERT_NE(GetNodeState(3), nullptr);
    // The node was given no name, so its state is named by address and port.
    EXPECT_EQ(GetNodeState(3)->strPeerName, addr.ToStringIPPort());
}

TEST_F(NodeStateTest, ReceiverAddressIsHiddenUnlessRoutableAndNoProxy)
{
    // The proxy has port 9050 and the last peer port 18444, so that peer is hidden by its address
    // alone although it is routable.
    ASSERT_TRUE(SetNetworkProxy(NET_IPV4, CProxySetting(CNetEndpoint(nettest::Addr("9.9.9.9"), 9050))));
    struct Case {
        const char* ip;
        bool fShown;
    };
    for (const Case& c : {Case{"8.8.4.4", true}, Case{"10.0.0.1", false}, Case{"127.0.0.1", false},
                          Case{"9.9.9.9", false}}) {
        SCOPED_TRACE(c.ip);
        nodetest::SocketPair pair;
        auto peer = std::make_unique<CNode>(5, NODE_NETWORK, 0, pair.TakeOurs(), Peer(c.ip, NODE_BLOOMFILTER), "", false, true);
        // Called directly, not through the signal, so that the time can be a fixed value.
        PushNodeVersion(peer.get(), connman, 1234);
        const auto frames = Frames(pair.ReadAvailable());
        ASSERT_EQ(frames.size(), 1u);
        const VersionFields v = ReadVersion(frames[0].second);
        EXPECT_EQ(v.nTime, 1234);
        EXPECT_EQ(CNetEndpoint(v.addrYou), c.fShown ? CNetEndpoint(nettest::Addr(c.ip), 18444) : CNetEndpoint());
        // Hiding blanks the address and port, while the services are still sent.
        EXPECT_EQ(v.addrYou.nServices, NODE_BLOOMFILTER);
    }
}

TEST_F(NodeStateTest, BlocksOnlyAsksForNoRelay)
{
    fWantTxRelay = false;
    const auto frames = Frames(InitializeOutbound(Peer("8.8.8.8")));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(ReadVersion(frames[0].second).fRelay);
    // The relay flag is the last byte of the message.
    EXPECT_EQ(frames[0].second.back(), 0);
}

TEST_F(NodeStateTest, InboundNodeIsSentNothing)
{
    node = std::make_unique<CNode>(4, NODE_NETWORK, 0, sockets.TakeOurs(), Peer("8.8.8.8"), "", true, false);
    // An inbound node gets its state here too, but we do not speak first.
    GetNodeSignals().InitializeNode(node.get(), connman);
    EXPECT_TRUE(sockets.ReadAvailable().empty());
    LOCK(cs_main);
    EXPECT_NE(GetNodeState(4), nullptr);
}

TEST_F(NodeStateTest, VersionLogLineShowsThePeerOnlyWithLogIps)
{
    for (const bool fIps : {false, true}) {
        fLogIPs = fIps;
        nodetest::SocketPair pair;
        auto peer = std::make_unique<CNode>(6, NODE_NETWORK, 77, pair.TakeOurs(), Peer("8.8.8.8"), "", false, true);
        std::string text;
        {
            nodetest::NetLogCapture log;
            PushNodeVersion(peer.get(), connman, 1);
            text = log.Finish();
        }
        // Set back before the checks, so a failing one cannot leave the flag on.
        fLogIPs = false;
        const std::string us = CNetEndpoint().ToString();
        const std::string expected = fIps ? "send version message: version 70208, blocks=77, us=" + us +
                                                ", them=8.8.8.8:18444, peer=6\n"
                                          : "send version message: version 70208, blocks=77, us=" + us + ", peer=6\n";
        EXPECT_EQ(CountOf(text, expected), 1u) << text;
    }
}

TEST_F(NodeStateTest, SecondInitialisationKeepsTheState)
{
    AddPeer(8).nBanScore = 5;
    // Same id, other address and name. The second call must neither reset the score nor rename the
    // peer.
    auto again = std::make_unique<CNode>(8, NODE_NETWORK, 0, INVALID_SOCKET, Peer("5.6.7.8"), "other", true, false);
    InitializeNode(again.get(), connman);
    LOCK(cs_main);
    EXPECT_EQ(GetNodeState(8)->nBanScore, 5);
    EXPECT_EQ(GetNodeState(8)->strPeerName, "1.2.3.4:18444");
}

TEST_F(NodeStateTest, DisconnectedSignalsReachNoState)
{
    DisconnectNodeSignals(GetNodeSignals());
    node = std::make_unique<CNode>(9, NODE_NETWORK, 0, sockets.TakeOurs(), Peer("8.8.8.8"), "", false, true);
    GetNodeSignals().InitializeNode(node.get(), connman);
    EXPECT_TRUE(sockets.ReadAvailable().empty());
    {
        LOCK(cs_main);
        EXPECT_EQ(GetNodeState(9), nullptr);
    }
    // Attached again, so that TearDown finds the signals as SetUp left them.
    ConnectNodeSignals(GetNodeSignals());
}

// A ban is due when the score was below the threshold and now reaches it. 99 to 100 does that; 100
// to 110 starts at the threshold, so the cleared flag stays clear and the log line has no ban
// note.
TEST_F(NodeStateTest, BanThresholdIsCrossedOnce)
{
    AddPeer(1);
    LOCK(cs_main);
    CNodeState& state = *GetNodeState(1);
    state.nBanScore = 99;

    LogCapture log;
    Misbehaving(1, 1);
    EXPECT_TRUE(state.fBanPending);
    state.fBanPending = false; // the send cycle acted on it
    Misbehaving(1, 10);
    const std::string text = log.Finish();

    EXPECT_EQ(state.nBanScore, 110);
    EXPECT_FALSE(state.fBanPending);
    EXPECT_EQ(text, "Misbehaving: 1.2.3.4:18444 (99 -> 100) BAN THRESHOLD EXCEEDED\n"
                    "Misbehaving: 1.2.3.4:18444 (100 -> 110)\n");
}

TEST_F(NodeStateTest, NothingForNoPointsOrAnUnknownPeer)
{
    AddPeer(1);
    LOCK(cs_main);
    LogCapture log;
    // Zero points leave no trace, not even a log line. An unknown peer is ignored and gets no
    // state.
    Misbehaving(1, 0);
    Misbehaving(2, 50);
    EXPECT_EQ(log.Finish(), "");
    EXPECT_EQ(GetNodeState(1)->nBanScore, 0);
    EXPECT_EQ(GetNodeState(2), nullptr);
}

TEST_F(NodeStateTest, ThresholdIsReadOnEveryCall)
{
    AddPeer(1);
    LOCK(cs_main);
    CNodeState& state = *GetNodeState(1);
    // The score goes from 0 to 9 under a threshold of 10, from 9 to 10 under 5, and from 10 to 20
    // under 20. Only the last step starts below its threshold and reaches it.
    SetCommandLine({"-banscore=10"});
    Misbehaving(1, 9);
    EXPECT_FALSE(state.fBanPending);
    SetCommandLine({"-banscore=5"});
    // Already above the new threshold: no upward crossing, no ban.
    Misbehaving(1, 1);
    EXPECT_FALSE(state.fBanPending);
    SetCommandLine({"-banscore=20"});
    Misbehaving(1, 10);
    EXPECT_TRUE(state.fBanPending);
    EXPECT_EQ(state.nBanScore, 20);
}

TEST_F(NodeStateTest, ScoreSaturates)
{
    AddPeer(1);
    LOCK(cs_main);
    CNodeState& state = *GetNodeState(1);
    // Adding 100 would overflow the signed score, which could then turn negative and fall below
    // the threshold again. It stops at the maximum instead.
    state.nBanScore = std::numeric_limits<int32_t>::max() - 5;
    Misbehaving(1, 100);
    EXPECT_EQ(state.nBanScore, std::numeric_limits<int32_t>::max());
}

TEST_F(NodeStateTest, ConnectionTimeIsRecordedOnlyForACleanHandshake)
{
    struct Case {
        bool fHandshakeDone;
        int nBanScore;
        bool fExpected;
    };
    NodeId id = 20;
    // RemovePeer reports whether the connection time is to be recorded. That takes a finished
    // handshake and a score of exactly zero; a single point is enough to prevent it.
    for (const Case& c : {Case{true, 0, true}, Case{false, 0, false}, Case{true, 1, false}, Case{false, 3, false}}) {
        CNodeState& state = AddPeer(id);
        state.fHandshakeDone = c.fHandshakeDone;
        state.nBanScore = c.nBanScore;
        EXPECT_EQ(RemovePeer(id), c.fExpected) << c.fHandshakeDone << " " << c.nBanScore;
        // A new id per case keeps one case's state out of the next.
        ++id;
    }
}

TEST_F(NodeStateTest, FinalizingForgetsEverythingOfThePeer)
{
    headertree::HeaderTree tree;
    const std::vector<CBlockIndex*> chain = tree.Chain(5);
    CNodeState& leaving = AddPeer(1);
    CNodeState& staying = AddPeer(2);
    {
        LOCK(cs_main);
        leaving.fHeadersSyncStarted = true;
        leaving.fPreferredDownload = true;
        // The counters are set by hand to agree with the flags: one peer syncing headers, two
        // preferred for download.
        nHeadersSyncPeers = 1;
        nPreferredDownload = 2;
        staying.fPreferredDownload = true;
        MarkBlockInFlight(1, chain[1]->GetBlockHash(), chain[1]);
        // A block without an index is in flight but not validated. Peer 1 counts once for chain[1]
        // and peer 2 once for chain[3], which gives the two checked below.
        MarkBlockInFlight(1, chain[2]->GetBlockHash(), nullptr);
        MarkBlockInFlight(2, chain[3]->GetBlockHash(), chain[3]);
        AddOrphan(CTransaction(chaintest::MakeTx({COutPoint(chaintest::TestHash(1), 0)}, {1})), 1);
        AddOrphan(CTransaction(chaintest::MakeTx({COutPoint(chaintest::TestHash(2), 0)}, {1})), 2);
        ASSERT_EQ(nPeersWithValidatedDownloads, 2);
    }

    RemovePeer(1);
    {
        LOCK(cs_main);
        EXPECT_EQ(GetNodeState(1), nullptr);
        EXPECT_EQ(nHeadersSyncPeers, 0);
        EXPECT_EQ(nPreferredDownload, 1);
        EXPECT_EQ(nPeersWithValidatedDownloads, 1);
        ASSERT_EQ(mapBlocksInFlight.size(), 1u);
        // The first part of an entry is the id of the peer the block was asked from.
        EXPECT_EQ(mapBlocksInFlight.begin()->second.first, 2);
        ASSERT_EQ(mapOrphans.size(), 1u);
        EXPECT_EQ(mapOrphans.begin()->second.nFromPeer, 2);
        EXPECT_TRUE(MarkBlockReceived(chain[3]->GetBlockHash()));
        // Flag and counter are cleared together. Removing a peer still marked as preferred would
        // take one more off the counter.
        staying.fPreferredDownload = false;
        nPreferredDownload = 0;
    }

    // The last peer leaves with nothing in flight: every counter is back at zero.
    RemovePeer(2);
    LOCK(cs_main);
    EXPECT_TRUE(mapNodeStates.empty());
    EXPECT_TRUE(mapBlocksInFlight.empty());
    EXPECT_TRUE(mapOrphans.empty());
    EXPECT_EQ(nPreferredDownload, 0);
    EXPECT_EQ(nPeersWithValidatedDownloads, 0);
    EXPECT_EQ(nHeadersSyncPeers, 0);
}

TEST_F(NodeStateTest, StatsOfAPeer)
{
    CNodeStateStats stats;
    stats.nBanScore = 42;
    // For an unknown peer the call returns false and leaves the caller's struct alone, so the 42
    // survives.
    EXPECT_FALSE(GetNodeStateStats(1, stats));
    EXPECT_EQ(stats.nBanScore, 42);

    CNodeState& state = AddPeer(1);
    ASSERT_TRUE(GetNodeStateStats(1, stats));
    EXPECT_EQ(stats.nBanScore, 0);
    // -1 stands for a block not known yet, since 0 is a real height.
    EXPECT_EQ(stats.nBestKnownHeight, -1);
    EXPECT_EQ(stats.nCommonHeight, -1);
    EXPECT_TRUE(stats.vInFlightHeights.empty());

    headertree::HeaderTree tree;
    const std::vector<CBlockIndex*> chain = tree.Chain(9);
    {
        LOCK(cs_main);
        state.nBanScore = 7;
        state.pindexPeerBest = chain[9];
        state.pindexCommonBlock = chain[4];
        MarkBlockInFlight(1, chain[6]->GetBlockHash(), chain[6]);
        MarkBlockInFlight(1, chain[8]->GetBlockHash(), nullptr);
        MarkBlockInFlight(1, chain[5]->GetBlockHash(), chain[5]);
    }
    ASSERT_TRUE(GetNodeStateStats(1, stats));
    EXPECT_EQ(stats.nBanScore, 7);
    EXPECT_EQ(stats.nBestKnownHeight, 9);
    EXPECT_EQ(stats.nCommonHeight, 4);
    // Heights come in the order the blocks were asked for, not sorted. chain[8] was marked without
    // an index, so it has no height to report and is left out.
    EXPECT_EQ(stats.vInFlightHeights, (std::vector<int>{6, 5}));
    LOCK(cs_main);
    // Empties the in-flight table again. The block marked without an index is found by its hash
    // like the others.
    for (CBlockIndex* pindex : {chain[5], chain[6], chain[8]}) MarkBlockReceived(pindex->GetBlockHash());
}
