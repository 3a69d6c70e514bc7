/*
 * Runs a real CConnman on loopback and checks it from three sides: the bytes a RawPeer reads back,
 * the manager's own counts and lookups, and what StubPeerLogic and RecordingUi collected. A test
 * binds its listeners, calls Start with the fixture's options, connects raw peers and then looks
 * for the effect. The manager works on its own threads, so effects are mostly polled for with a
 * time limit instead of being read straight after the cause. Two plain tests need neither sockets
 * nor threads: they feed the inactivity rules and the message handler's sleep calculation with
 * tables of values.
 */
#include "net/ban_list_file.h"
#include "net/connman.h"
#include "net/masternode_sync_state.h"
#include "net/node_signals.h"
#include "util/process_settings.h"
#include "util/scheduler.h"
#include "util/time.h"
#include "util/ui_interface.h"

#include "../../harness/stub_peer_logic.h"
#include "connman_options.h"
#include "network_data_dir.h"
#include "raw_peer.h"
#include "socket_test_util.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using nettest::RawPeer;
using nettest::WaitFor;
using Bytes = nodetest::Bytes;

// Payload of the test pings; a pong counts only if it brings back these same eight bytes.
const Bytes NONCE{1, 2, 3, 4, 5, 6, 7, 8};

// What the manager tells the user interface.
class RecordingUi
{
public:
    // The slots capture this, so the recorder has to stay in place and outlive any manager that
    // was given a pointer to ui.
    RecordingUi()
    {
        ui.InitMessage.connect([this](const std::string& m) { Add(initMessages, m); });
        ui.NotifyNumConnectionsChanged.connect([this](int n) { Add(connectionCounts, n); });
        ui.NotifyNetworkActiveChanged.connect([this](bool active) { Add(networkStates, active); });
        // This signal carries no value, so a 1 is stored per call and only the length of the list
        // means something.
        ui.BannedListChanged.connect([this] { Add(banChanges, 1); });
    }
    // Returns a copy made under the lock, because the manager's threads may append while a test
    // compares. Tests should read the public lists through here and not directly.
    template <typename T>
    std::vector<T> Get(const std::vector<T>& list) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return list;
    }

    CClientUIInterface ui;
    std::vector<std::string> initMessages;
    std::vector<int> connectionCounts;
    std::vector<bool> networkStates;
    std::vector<int> banChanges;

private:
    template <typename T>
    void Add(std::vector<T>& list, const T& value)
    {
        // One mutex serves all four lists, since the signals may fire on different threads.
        std::lock_guard<std::mutex> lock(mutex);
        list.push_back(value);
    }
    mutable std::mutex mutex;
};

class ConnmanTest : public NetworkDataDirTest
{
protected:
    void SetUp() override
    {
        NetworkDataDirTest::SetUp();
        // Drops a mock time that an earlier test may have left set, so that each test starts from
        // the real clock.
        SetMockTime(0);
        UseLogCategories({"net"});
    }
    void TearDown() override
    {
        // The manager goes first, while the logic, recorder and scheduler it works with still
        // exist and before the base class takes down the data directory.
        connman.reset();
        // Both settings are global to the process; left as the masternode test sets them, they
        // would change how later tests accept peers.
        fMasternodeMode = false;
        SetMasternodeSyncFinishedQuery(nullptr);
        NetworkDataDirTest::TearDown();
    }

    // Inbound slots are what remains of nMaxConnections after the outbound and feeler slots: 125 -
    // 8 - 1 = 116 by default. The height 42 is arbitrary but recognisable, and comes back as a
    // node's nOurStartHeight.
    CConnmanOptions Options(int nMaxConnections = 125, int nMaxOutbound = 8, int nMaxFeeler = 1)
    {
        CConnmanOptions options = TestConnmanOptions(nMaxConnections, nMaxOutbound, nMaxFeeler);
        options.nBestHeight = 42;
        options.uiInterface = &recording.ui;
        return options;
    }
    // Listens on a free loopback port.
    CNetEndpoint Listen(bool fWhitelisted = false)
    {
        const CNetEndpoint endpoint = nettest::ClosedLoopbackEndpoint();
        std::string strError;
        // A non-fatal check, because a fatal gtest assertion cannot be used in a function that
        // returns a value. On failure the reason in strError is printed.
        EXPECT_TRUE(connman->BindListenPort(endpoint, strError, fWhitelisted)) << strError;
        return endpoint;
    }
    // Binds before starting, and gives one plain listener. A test that needs several listeners
    // calls Listen for each and then starts the manager itself.
    CNetEndpoint StartListening(const CConnmanOptions& options)
    {
        const CNetEndpoint endpoint = Listen();
        EXPECT_TRUE(connman->Start(scheduler, options));
        return endpoint;
    }
    // Polls, because a connection is complete for the peer before the manager has accepted it.
    // Returns false if the count does not reach exactly n in time. Waiting here between two
    // connects also fixes the order in which the peers are taken in.
    bool InboundCountIs(size_t n) const
    {
        return WaitFor([&] { return connman->CountNodes(CONNECTIONS_IN) == n; });
    }
    // The peer answers a ping: it is connected and served.
    static bool Pongs(RawPeer& peer)
    {
        // Exactly one frame is read back, so replies to earlier frames must have been read before
        // this is called.
        peer.SendFrame("ping", NONCE);
        std::string command;
        Bytes payload;
        return peer.ReadFrame(command, payload) && command == "pong" && payload == NONCE;
    }
    // Id of the node initialised last, or -1 if there was none. Start already initialises the
    // local pseudo-node, so wait for the peer to be counted before taking the result as that
    // peer's id.
    NodeId LastInitialized() const
    {
        const std::vector<NodeId> ids = logic.Initialized();
        return ids.empty() ? -1 : ids.back();
    }

    // Members are destroyed in reverse order, so connman must stay the last one: it uses the three
    // above it.
    StubPeerLogic logic;
    RecordingUi recording;
    CScheduler scheduler;
    std::unique_ptr<CConnman> connman = std::make_unique<CConnman>();
};

TEST_F(ConnmanTest, AcceptsRawPeersAndExchangesFramesThroughTheMessageHandler)
{
    const CNetEndpoint endpoint = StartListening(Options());
    ASSERT_NE(pLocalPseudoNode, nullptr);
    // No peer has connected yet, so the pseudo-node made by Start is the only one the logic has
    // seen.
    EXPECT_EQ(logic.Initialized(), std::vector<NodeId>{pLocalPseudoNode->nId});
    // The cast compares just the endpoint part of the address: loopback with port 0.
    EXPECT_EQ(static_cast<const CNetEndpoint&>(pLocalPseudoNode->peerAddr), CNetEndpoint(nettest::Addr("127.0.0.1"), 0));

    RawPeer first(endpoint), second(endpoint);
    ASSERT_TRUE(first.Connected() && second.Connected());
    ASSERT_TRUE(InboundCountIs(2));
    EXPECT_EQ(connman->CountNodes(CONNECTIONS_OUT), 0u);
    // Two and not three: the pseudo-node is left out of the counts.
    EXPECT_EQ(connman->CountNodes(CONNECTIONS_ALL), 2u);
    CNode* found = connman->FindNode(nettest::Addr("127.0.0.1"));
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->fInbound);
    {
        // Small messages leave at once, not after the peer's delayed acknowledgement.
        LOCK(found->cs_hSock);
        EXPECT_TRUE(nettest::SendsWithoutDelay(found->hSock));
    }
    EXPECT_EQ(found->nOurStartHeight, 42);
    EXPECT_EQ(connman->FindNode(nettest::Addr("127.0.0.2")), nullptr);

    EXPECT_TRUE(Pongs(first));
    // The stub sends a command other than ping back unchanged, which shows that name and payload
    // survive both directions.
    second.SendFrame("hello", {0xde, 0xad});
    std::string command;
    Bytes payload;
    ASSERT_TRUE(second.ReadFrame(command, payload));
    EXPECT_EQ(command, "hello");
    EXPECT_EQ(payload, (Bytes{0xde, 0xad}));

    // Several messages in one write: one per turn, answered in order.
    Bytes burst;
    // Each ping carries its own number in all eight bytes, so a swapped or lost answer shows up in
    // the payload.
    for (unsigned char i = 0; i < 3; ++i) {
        const Bytes frame = nodetest::Frame("ping", Bytes(8, i));
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    first.Send(burst);
    for (unsigned char i = 0; i < 3; ++i) {
        ASSERT_TRUE(first.ReadFrame(command, payload));
        EXPECT_EQ(command, "pong");
        EXPECT_EQ(payload, Bytes(8, i));
    }

    // A frame with a bad checksum is skipped; the next one is served.
    Bytes corrupt = nodetest::Frame("ping", NONCE);
    // Byte 20 is the first of the checksum, after 4 bytes of magic, 12 of command and 4 of length.
    // The length stays intact, so the receiver still knows where the next frame begins.
    corrupt[20] ^= 0xff;
    first.Send(corrupt);
    EXPECT_TRUE(Pongs(first));

    // The local pseudo-node and an outbound node are counted where they belong.
    auto* outbound = new CNode(connman->NextNodeId(), NODE_NETWORK, 0, INVALID_SOCKET, nodetest::PeerAt("8.8.8.8", 1),
                               "", false, true); // the manager owns it from here on
    {
        // The manager's threads walk vNodes too, so the list may change only under this lock.
        LOCK(connman->cs_vNodes);
        connman->vNodes.push_back(outbound);
    }
    EXPECT_EQ(connman->CountNodes(CONNECTIONS_OUT), 1u);
    EXPECT_EQ(connman->CountNodes(CONNECTIONS_ALL), 3u);
    // Every change of the count reaches the user interface once the socket thread sees it.
    EXPECT_TRUE(WaitFor([&] { return recording.Get(recording.connectionCounts) == std::vector<int>{1, 2, 3}; }))
        << ::testing::PrintToString(recording.Get(recording.connectionCounts));

    second.Close();
    ASSERT_TRUE(InboundCountIs(1));
    // The node leaves the count before the logic is told to finalise it, so this needs a wait of
    // its own.
    EXPECT_TRUE(WaitFor([&] { return logic.Finalized().size() == 1; }));
    EXPECT_TRUE(WaitFor([&] { return recording.Get(recording.connectionCounts) == std::vector<int>{1, 2, 3, 2}; }))
        << ::testing::PrintToString(recording.Get(recording.connectionCounts));

    connman->Interrupt();
    connman->Stop();
    EXPECT_EQ(pLocalPseudoNode, nullptr);
    // Three were initialised (the pseudo-node and two peers) and four finalised, because Stop also
    // finalises the node that was pushed straight into vNodes.
    EXPECT_EQ(logic.Finalized().size(), logic.Initialized().size() + 1); // the outbound node was never initialised
    EXPECT_TRUE(first.WaitForClose());
    EXPECT_EQ(recording.Get(recording.initMessages), (std::vector<std::string>{"Loading addresses...", "Loading banlist..."}));
}

TEST_F(ConnmanTest, LongRepliesAreFinishedByTheSocketThread)
{
    const CNetEndpoint endpoint = StartListening(Options());
    RawPeer peer(endpoint);
    // Chosen to be far more than a socket normally takes in one send, so that a remainder is left
    // for the socket thread.
    Bytes big(2000000);
    // The factor 7 is odd, so the pattern repeats only every 256 bytes; most lost or doubled
    // pieces would shift it and break the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 7);
    peer.SendFrame("blob", big);
    std::string command;
    Bytes payload;
    ASSERT_TRUE(peer.ReadFrame(command, payload, 20000));
    EXPECT_EQ(command, "blob");
    // Compared as a plain bool so that a failure does not print two million bytes.
    EXPECT_TRUE(payload == big);
    EXPECT_TRUE(Pongs(peer));
    // The 24 is the frame header. The ping and pong add to the totals as well, hence at least and
    // not equal.
    EXPECT_GE(connman->TotalBytesSent(), big.size() + 24);
    EXPECT_GE(connman->TotalBytesReceived(), big.size() + 24);
}

TEST_F(ConnmanTest, PeersTimeOutUnderMockTime)
{
    const int64_t start = GetTimeSeconds();
    SetMockTime(start);
    const CNetEndpoint endpoint = StartListening(Options());
    RawPeer silent(endpoint);
    ASSERT_TRUE(InboundCountIs(1));
    // Taken before the second peer connects, since LastInitialized would then return that peer's
    // id.
    const NodeId silentId = LastInitialized();
    RawPeer talking(endpoint);
    ASSERT_TRUE(InboundCountIs(2));
    EXPECT_TRUE(Pongs(talking));

    LogCapture capture;
    // The limit is strict: exactly 60 seconds still passes, 61 does not.
    SetMockTime(start + 60); // the grace period is not over yet
    EXPECT_FALSE(silent.WaitForClose(300));
    SetMockTime(start + 61);
    EXPECT_TRUE(silent.WaitForClose());
    EXPECT_TRUE(InboundCountIs(1));
    EXPECT_FALSE(talking.WaitForClose(300));
    // The pong's send time is stamped just after the bytes leave, so on a busy machine it may already
    // read one of the later mock times: go far enough past all of them.
    SetMockTime(start + 61 + 1201); // nothing sent for more than 20 minutes
    EXPECT_TRUE(talking.WaitForClose());
    const std::string log = capture.Finish();
    // The two zeros say that nothing was received and nothing was sent.
    EXPECT_NE(log.find("socket no message in first 60 seconds, 0 0 from " + std::to_string(silentId)), std::string::npos)
        << log;
    const size_t timeout = log.find("socket sending timeout: ");
    ASSERT_NE(timeout, std::string::npos) << log;
    // stoll stops at the first character that is not a digit, so the unit after the number does no
    // harm.
    const int64_t silence = std::stoll(log.substr(timeout + std::string("socket sending timeout: ").size()));
    // The clock now reads start + 1262, and the pong was stamped between start and start + 61. The
    // silence is therefore 1262 - 61 = 1201 at the least and 1262 at the most.
    EXPECT_GE(silence, 1201) << log;
    EXPECT_LE(silence, 1262) << log;
}

TEST(InactivityCheckTest, TheRulesInTheirOrder)
{
    SelectParams("regtest");
    constexpr int64_t connected = 1000000;
    struct Case {
        const char* name;
        int64_t now;
        // Zero in lastRecv or lastSend means that nothing has gone that way yet.
        int64_t lastRecv;
        int64_t lastSend;
        int version;
        // Zero means no ping is outstanding, and then pingStartMicros is ignored, as the "no ping
        // out" row shows.
        uint64_t pingNonce;
        int64_t pingStartMicros;
        const char* logged; // nullptr: the peer stays
    };
    // Far beyond the 60 second grace period, so the rows using it reach the later rules.
    const int64_t later = connected + 100000;
    // Rows come in pairs around each limit: 1200 seconds of silence is allowed and 1201 is not.
    // Peers up to version 60000 may be quiet for 5400 seconds on the receiving side, while 60001
    // already has the shorter limit. The ping row starts half a second before the limit, giving
    // 1200.5 seconds; the next starts exactly on it and stays.
    const Case cases[] = {
        {"grace period", connected + 60, 0, 0, 0, 0, 0, nullptr},
        {"nothing received", connected + 61, 0, connected + 1, 0, 0, 0, "socket no message in first 60 seconds, 0 1 from 7"},
        {"nothing sent", connected + 61, connected + 1, 0, 0, 0, 0, "socket no message in first 60 seconds, 1 0 from 7"},
        {"sending", later, later, later - 1201, 70208, 0, 0, "socket sending timeout: 1201s"},
        {"sending in time", later, later, later - 1200, 70208, 0, 0, nullptr},
        {"receiving", later, later - 1201, later, 70208, 0, 0, "socket receive timeout: 1201s"},
        {"old peer receiving in time", later, later - 5400, later, 60000, 0, 0, nullptr},
        {"old peer receiving", later, later - 5401, later, 60000, 0, 0, "socket receive timeout: 5401s"},
        {"newer peer", later, later - 1201, later, 60001, 0, 0, "socket receive timeout: 1201s"},
        {"ping", later, later, later, 70208, 99, (later - 1200) * 1000000 - 500000, "ping timeout: 1200.500000s"},
        {"ping in time", later, later, later, 70208, 99, (later - 1200) * 1000000, nullptr},
        {"no ping out", later, later, later, 70208, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        // A new node for each row, because a disconnect request from one row would otherwise carry
        // over to the next.
        auto node = nodetest::InboundNode();
        node->nConnectTime = connected;
        node->nLastRecvTime = c.lastRecv;
        node->nLastSendTime = c.lastSend;
        node->nPeerVersion = c.version;
        node->nPingNonce = c.pingNonce;
        node->nPingStartMicros = c.pingStartMicros;
        nodetest::NetLogCapture capture;
        // Both arguments are the same moment, in seconds and in microseconds; the ping rule needs
        // the finer one.
        CConnman::InactivityCheck(node.get(), c.now, c.now * 1000000);
        const std::string log = capture.Finish();
        EXPECT_EQ(node->fDisconnectRequested.load(), c.logged != nullptr) << c.name;
        if (c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ": " << log;
        }
    }
    // The selected chain is global, so it is put back for the tests that follow.
    SelectParams("main");
}

TEST_F(ConnmanTest, ARetiredNodeWaitsForItsLastReference)
{
    const CNetEndpoint endpoint = StartListening(Options());
    RawPeer peer(endpoint);
    ASSERT_TRUE(InboundCountIs(1));
    // The copy holds a reference to each node, which keeps it alive until ReleaseNodeList.
    const std::vector<CNode*> copy = connman->CopyNodeList();
    ASSERT_EQ(copy.size(), 1u);
    // Saved now, because the node may be gone once its reference is released.
    const NodeId id = copy[0]->nId;

    EXPECT_TRUE(connman->DisconnectNodeById(id));
    EXPECT_FALSE(connman->DisconnectNodeById(id + 100));
    EXPECT_TRUE(peer.WaitForClose());
    EXPECT_TRUE(InboundCountIs(0));
    // The socket is closed and the node no longer counted, yet it must not be finalised while the
    // copy refers to it. The short limit is the price of proving that something does not happen.
    EXPECT_FALSE(WaitFor([&] { return logic.WasFinalized(id); }, 300));
    CConnman::ReleaseNodeList(copy);
    EXPECT_TRUE(WaitFor([&] { return logic.WasFinalized(id); }));
}

TEST_F(ConnmanTest, StopDestroysNodesStillReferenced)
{
    const CNetEndpoint endpoint = StartListening(Options());
    RawPeer peer(endpoint);
    ASSERT_TRUE(InboundCountIs(1));
    const std::vector<CNode*> copy = connman->CopyNodeList(); // never given back
    // Read before Stop, which destroys the node; the pointers in copy must not be followed
    // afterwards.
    const NodeId id = copy[0]->nId;
    connman->Interrupt();
    connman->Stop();
    EXPECT_TRUE(logic.WasFinalized(id));
    EXPECT_TRUE(peer.WaitForClose());
}

TEST_F(ConnmanTest, StartRecreatesMissingFilesAndStopWritesThemBack)
{
    // Keeps the test from asking real DNS seeds, and causes the "DNS seeding disabled" line looked
    // for below.
    UseArgs({"-dnsseed=0"});
    const boost::filesystem::path peers = NetDir() / "peers.dat";
    const boost::filesystem::path banlist = NetDir() / "banlist.dat";
    LogCapture capture;
    StartListening(Options());
    EXPECT_TRUE(boost::filesystem::exists(peers));
    EXPECT_TRUE(boost::filesystem::exists(banlist));
    const CNetSubnet banned(nettest::Addr("23.1.2.3"));
    connman->BanList().Ban(banned, BanReasonNodeMisbehaving); // saved with the network data, not at once
    BanMap onDisk;
    ASSERT_TRUE(CBanListFile().Read(onDisk));
    EXPECT_TRUE(onDisk.empty());

    connman->Interrupt();
    connman->Stop();
    // Finished only after Stop, so that the exit lines of the threads are included.
    const std::string log = capture.Finish();
    ASSERT_TRUE(CBanListFile().Read(onDisk));
    EXPECT_EQ(onDisk.count(banned), 1u);
    const size_t missingPeers = log.find("Invalid or missing peers.dat; recreating");
    const size_t missingBans = log.find("Invalid or missing banlist.dat; recreating");
    const size_t firstThread = log.find("net thread start");
    EXPECT_NE(missingPeers, std::string::npos) << log;
    // Positions in the log stand for order: both files are dealt with before the first thread
    // starts. If the ban list line were absent, its position would be npos, the largest value, and
    // the next comparison would fail.
    EXPECT_LT(missingPeers, missingBans);
    EXPECT_LT(missingBans, firstThread);
    EXPECT_NE(log.find("DNS seeding disabled"), std::string::npos);
    EXPECT_EQ(log.find("dnsseed thread start"), std::string::npos);
    for (const char* name : {"addcon", "opencon", "mnbcon", "msghand", "net"}) {
        EXPECT_NE(log.find(std::string(name) + " thread exit"), std::string::npos) << name;
    }

    // A second stop finds nothing to write.
    boost::filesystem::remove(peers);
    // With both files removed, any write by the second Stop would bring one back.
    boost::filesystem::remove(banlist);
    connman->Stop();
    EXPECT_FALSE(boost::filesystem::exists(peers));
    EXPECT_FALSE(boost::filesystem::exists(banlist));
}

TEST_F(ConnmanTest, SwitchingNetworkingOffClosesAndRefuses)
{
    const CNetEndpoint endpoint = StartListening(Options());
    RawPeer before(endpoint);
    ASSERT_TRUE(InboundCountIs(1));

    LogCapture capture;
    connman->SetNetworkActive(false);
    EXPECT_TRUE(before.WaitForClose());
    EXPECT_TRUE(InboundCountIs(0));
    // The listening socket stays open, so the connect itself can succeed; the refusal appears as
    // the manager closing the connection.
    RawPeer refused(endpoint);
    EXPECT_TRUE(refused.WaitForClose());
    EXPECT_NE(capture.Finish().find("dropped: not accepting new connections"), std::string::npos);
    connman->SetNetworkActive(false);
    // Switching off twice is reported twice: the signal follows the call, not a change of state.
    EXPECT_EQ(recording.Get(recording.networkStates), (std::vector<bool>{false, false}));

    connman->SetNetworkActive(true);
    EXPECT_TRUE(connman->GetNetworkActive());
    RawPeer after(endpoint);
    EXPECT_TRUE(Pongs(after));
    EXPECT_EQ(recording.Get(recording.networkStates), (std::vector<bool>{false, false, true}));
}

TEST_F(ConnmanTest, BannedPeersAreRefusedUnlessWhitelisted)
{
    const CNetEndpoint endpoint = Listen();
    // Differs from the first listener only in the whitelisting flag, so the same banned address
    // can be tried on both.
    const CNetEndpoint whitelistedEndpoint = Listen(true);
    ASSERT_TRUE(connman->Start(scheduler, Options()));
    RawPeer early(endpoint);
    ASSERT_TRUE(InboundCountIs(1));

    // Banning drops the connected peer and tells the user interface.
    connman->BanList().Ban(nettest::Addr("127.0.0.1"), BanReasonNodeMisbehaving);
    EXPECT_TRUE(early.WaitForClose());
    EXPECT_EQ(recording.Get(recording.banChanges).size(), 1u);

    LogCapture capture;
    RawPeer refused(endpoint);
    EXPECT_TRUE(refused.WaitForClose());
    EXPECT_NE(capture.Finish().find("dropped (banned)"), std::string::npos);

    // A whitelisting listener admits it.
    RawPeer viaListener(whitelistedEndpoint);
    EXPECT_TRUE(Pongs(viaListener));
    EXPECT_TRUE(connman->FindNode(nettest::Addr("127.0.0.1"))->fWhitelistedPeer);

    // So does a whitelisted range.
    connman->Whitelist().AddWhitelistedRange(CNetSubnet(nettest::Addr("127.0.0.0"), 8));
    // Same address and same listener as the refused peer, with the ban still in force; only the
    // range is new.
    RawPeer viaRange(endpoint);
    EXPECT_TRUE(Pongs(viaRange));
    EXPECT_TRUE(InboundCountIs(2));
}

TEST_F(ConnmanTest, AFullNodeEvictsAnInboundPeerForTheNewcomer)
{
    // 23 connections, one outbound and one feeler slot: 21 inbound slots.
    const CNetEndpoint endpoint = StartListening(Options(23, 1, 1));
    std::vector<std::unique_ptr<RawPeer>> peers;
    // Connecting one at a time makes sure all 21 slots are taken before the newcomer arrives.
    for (int i = 0; i < 21; ++i) {
        peers.push_back(std::make_unique<RawPeer>(endpoint));
        ASSERT_TRUE(InboundCountIs(peers.size()));
    }
    RawPeer newcomer(endpoint);
    EXPECT_TRUE(WaitFor([&] { return logic.Finalized().size() == 1; }));
    EXPECT_TRUE(Pongs(newcomer));
    EXPECT_TRUE(InboundCountIs(21));
    size_t closed = 0;
    // Which peer is evicted is not laid down, so the closed ones are counted. The eviction has
    // already happened, so a short wait per peer is enough.
    for (auto& peer : peers) closed += peer->WaitForClose(20) ? 1 : 0;
    EXPECT_EQ(closed, 1u);
}

TEST_F(ConnmanTest, AFullNodeWithoutAnEvictionCandidateRefuses)
{
    // 3 - 1 - 1 = 1. With just one inbound peer there is nobody the manager is willing to evict,
    // so the newcomer loses.
    const CNetEndpoint endpoint = StartListening(Options(3, 1, 1)); // one inbound slot
    RawPeer first(endpoint);
    ASSERT_TRUE(InboundCountIs(1));
    LogCapture capture;
    RawPeer second(endpoint);
    EXPECT_TRUE(second.WaitForClose());
    EXPECT_NE(capture.Finish().find("failed to find an eviction candidate - connection dropped (full)"),
              std::string::npos);
    EXPECT_TRUE(Pongs(first));
}

TEST_F(ConnmanTest, AMasternodeTakesInboundPeersOnlyWhenSynced)
{
    fMasternodeMode = true;
    const CNetEndpoint endpoint = StartListening(Options());
    LogCapture capture;
    RawPeer early(endpoint);
    // No query is installed yet, and that counts as not synced.
    EXPECT_TRUE(early.WaitForClose());
    EXPECT_NE(capture.Finish().find("AcceptConnection -- masternode is not synced yet"), std::string::npos);
    // The query is asked again for a new connection, so the running manager begins to accept
    // without a restart.
    SetMasternodeSyncFinishedQuery([] { return true; });
    RawPeer later(endpoint);
    EXPECT_TRUE(Pongs(later));
}

TEST_F(ConnmanTest, BindFailuresSayWhy)
{
    // Holds its port for the whole test, so the first bind meets an address already in use.
    nettest::LoopbackListener busy;
    std::string strError;
    LogCapture capture;
    EXPECT_FALSE(connman->BindListenPort(busy.Endpoint(), strError));
    EXPECT_EQ(strError, "Unable to bind to " + busy.Endpoint().ToString() +
                            " on this computer. Zorvane Core is probably already running.");
    EXPECT_NE(capture.Finish().find(strError + "\n"), std::string::npos);

    EXPECT_FALSE(connman->BindListenPort(CNetEndpoint(nettest::Addr("8.8.8.8"), busy.port), strError));
    EXPECT_EQ(strError.rfind("Unable to bind to 8.8.8.8:" + std::to_string(busy.port) + " on this computer (bind returned error ", 0),
              0u)
        << strError;

    // An onion address has no socket address to bind to, which gives a message of its own.
    const CNetEndpoint onion(nettest::Onion("expyuzz4wqqyqhjn.onion"), 1);
    EXPECT_FALSE(connman->BindListenPort(onion, strError));
    EXPECT_EQ(strError, "Error: Bind address family for expyuzz4wqqyqhjn.onion:1 not supported");
}

TEST_F(ConnmanTest, AnIPv6ListenerTakesNoIPv4Peers)
{
    const SOCKET probe = socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    if (probe == INVALID_SOCKET) GTEST_SKIP() << "no IPv6 here";
    SOCKET closeProbe = probe;
    CloseSocket(closeProbe);

    const uint16_t port = nettest::ClosedLoopbackEndpoint().GetPort();
    std::string strError;
    // A machine may offer IPv6 sockets and still not let one be bound, so this skips the test
    // instead of failing it.
    if (!connman->BindListenPort(CNetEndpoint(in6addr_any, port), strError)) GTEST_SKIP() << strError;
    ASSERT_TRUE(connman->Start(scheduler, Options()));
    RawPeer ipv4(CNetEndpoint(nettest::Addr("127.0.0.1"), port));
    // A dual-stack socket on the IPv6 wildcard address would accept this connection; it fails only
    // if the listener is limited to IPv6.
    EXPECT_FALSE(ipv4.Connected());
    RawPeer ipv6(CNetEndpoint(in6addr_loopback, port));
    ASSERT_TRUE(ipv6.Connected());
    EXPECT_TRUE(Pongs(ipv6));
}

TEST_F(ConnmanTest, NodeLookups)
{
    const CNetEndpoint endpoint = StartListening(Options());
    RawPeer peer(endpoint);
    ASSERT_TRUE(InboundCountIs(1));
    CNode* pnode = connman->FindNode(nettest::Addr("127.0.0.1"));
    ASSERT_NE(pnode, nullptr);
    const CNetEndpoint peerEndpoint = pnode->peerAddr;
    EXPECT_EQ(connman->FindNode(peerEndpoint), pnode);
    // The address matches but the port does not, so an endpoint lookup needs both. The cast is
    // there because adding 1 promotes the port to int.
    EXPECT_EQ(connman->FindNode(CNetEndpoint(peerEndpoint, static_cast<uint16_t>(peerEndpoint.GetPort() + 1))), nullptr);
    EXPECT_EQ(connman->FindNode(pnode->strName), pnode);
    EXPECT_EQ(connman->FindNode(CNetSubnet(nettest::Addr("127.0.0.0"), 8)), pnode);
    EXPECT_EQ(connman->FindNode(CNetSubnet(nettest::Addr("10.0.0.0"), 8)), nullptr);

    // Before the handshake only the all-nodes condition lets a function at the node.
    const auto touch = [](CNode*) { return true; };
    EXPECT_FALSE(connman->ForNodeById(pnode->nId, touch));
    EXPECT_TRUE(connman->ForNodeById(pnode->nId, CConnman::CAllNodes(), touch));
    EXPECT_FALSE(connman->ForNodeByAddress(peerEndpoint, touch));
    // Set by hand, since the stub peer never goes through a handshake.
    pnode->fHandshakeDone = true;
    EXPECT_TRUE(connman->ForNodeByAddress(peerEndpoint, touch));
    EXPECT_FALSE(connman->ForNodeById(pnode->nId + 100, CConnman::CAllNodes(), touch));

    EXPECT_TRUE(connman->DisconnectNodeByName(pnode->strName));
    EXPECT_FALSE(connman->DisconnectNodeByName("nobody"));
    EXPECT_TRUE(peer.WaitForClose());
}

} // namespace

// After a pass that put a send step off for a busy lock the handler sleeps 1 ms, then twice as
// long for each such pass in a row up to its usual 100 ms, where it stays while the lock stays
// busy; a pass that puts nothing off brings back the usual sleep, and the next put-off 1 ms.
TEST(MessageHandlerWait, RetriesSoonAfterAPutOffSendAndBacksOffToTheUsualSleep)
{
    const bool kPutOff[] = {false, true, true, true, true, true, true, true, true, true, false, true, true, false};
    // Passes 1 to 7 double from 1 to 64; pass 8 would give 128 and is cut to 100. Pass 10 puts
    // nothing off, so pass 11 starts again at 1.
    const int kExpected[] = {100, 1, 2, 4, 8, 16, 32, 64, 100, 100, 100, 1, 2, 100};
    int nWait = 0;
    // The last wait alone is not enough: 100 may be the usual sleep or the end of the doubling.
    // Pass 1 goes from 100 to 1 because nothing was put off before it, while pass 9 stays at 100
    // because something was.
    bool fBefore = false;
    for (size_t i = 0; i < std::size(kPutOff); i++) {
        nWait = NextMessageHandlerWaitMillis(nWait, fBefore, kPutOff[i]);
        fBefore = kPutOff[i];
        EXPECT_EQ(nWait, kExpected[i]) << "pass " << i;
    }
    // The first pass of the thread may put something off too.
    EXPECT_EQ(NextMessageHandlerWaitMillis(0, false, true), MESSAGE_HANDLER_RETRY_MILLISECONDS);
}
