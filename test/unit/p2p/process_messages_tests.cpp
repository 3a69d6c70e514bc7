// The intake of received messages and the version handshake, on nodes over socket pairs: messages
// go into a node's process queue as the socket thread puts them, and what the node answers is read
// at the other end.
#include "p2p/process_messages.h"
#include "p2p/version_handshake.h"

#include "chain/validation_state.h"
#include "net/message_header.h"
#include "net/net_commands.h"
#include "p2p/alert_store.h"
#include "p2p/extension_handlers.h"
#include "serialize/version.h"
#include "util/log.h"

#include "alert_test_util.h"
#include "mining/lighthouse_test_util.h"
#include "net/node_test_util.h"
#include "peer_intake_test_util.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using nodetest::Bytes;
using p2ptest::Rejects;
using p2ptest::SetCommandLine;
using p2ptest::VersionFields;
using p2ptest::WiredPeer;

// Exercises message intake and the version handshake through nodes on socket pairs. Each intake
// test queues framed messages, runs turns that take at most one message apiece, and checks the
// answers, log, score and stored peer state. A turn's result tells whether another queued message
// can be taken at once. The regular path is version first, then verack; the tests depart from it
// with early, repeated, malformed, truncated and foreign messages, and then cover what a completed
// version or verack sets off.
constexpr int64_t INT64_MAXIMUM = std::numeric_limits<int64_t>::max();
constexpr int64_t INT64_MINIMUM = std::numeric_limits<int64_t>::min();

class IntakeTest : public p2ptest::PeerIntakeTest
{
protected:
    static std::string UserAgentOf(CNode& node)
    {
        LOCK(node.cs_peerStats);
        return node.strSubVersionRaw;
    }
    static bool RelaysTransactions(CNode& node)
    {
        LOCK(node.cs_filter);
        return node.fRelayTransactions;
    }
};

TEST_F(IntakeTest, NothingCountsBeforeVersionButVersionIsStillTaken)
{
    WiredPeer& peer = Connect(1, true);
    peer.Deliver("ping", Bytes(8, 1));
    nodetest::NetLogCapture log;
    // The result reports waiting messages, not success: the queue is empty, so false is expected
    // here and after a good message alike.
    EXPECT_FALSE(Turn(peer));
    EXPECT_NE(log.Finish().find("ProcessMessages(ping, 8 bytes) FAILED peer=1\n"), std::string::npos);
    // A ping before version costs one point and gets no answer, but the peer stays usable.
    EXPECT_EQ(Score(1), 1);
    EXPECT_TRUE(peer.Sent().empty());

    peer.Deliver("version", VersionFields().Payload());
    Turn(peer);
    EXPECT_EQ(peer->nPeerVersion, PROTOCOL_VERSION);
    // An inbound peer hears our version first, then the acknowledgement.
    EXPECT_EQ(peer.SentCommands(), (std::vector<std::string>{"version", "verack"}));
    EXPECT_EQ(Score(1), 1);
}

// The optional fields: each is read only while bytes remain, and a missing one leaves the rest at
// their defaults.
TEST_F(IntakeTest, VersionWithFewerFieldsTakesTheDefaults)
{
    struct Case {
        int nFields;
        std::string strAgent;
        int nStartHeight;
        bool fRelay;
    };
    // Fields come in a fixed order, so the count selects what is present: 7 brings the user agent,
    // 8 the start height 77, and 9 the relay flag, which is sent as false to differ from its
    // default of true.
    const Case cases[] = {
        {4, "", -1, true}, {6, "", -1, true}, {7, "/Peer:1.0/", -1, true}, {8, "/Peer:1.0/", 77, true},
        {9, "/Peer:1.0/", 77, false},
    };
    NodeId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nFields);
        WiredPeer& peer = Connect(id++, true);
        peer.Deliver("version", VersionFields().Payload(c.nFields));
        EXPECT_FALSE(Turn(peer));
        EXPECT_EQ(peer->nPeerVersion, PROTOCOL_VERSION);
        EXPECT_EQ(peer->GetSendVersion(), PROTOCOL_VERSION);
        EXPECT_EQ(UserAgentOf(peer.Node()), c.strAgent);
        EXPECT_EQ(peer->nPeerStartHeight, c.nStartHeight);
        EXPECT_EQ(RelaysTransactions(peer.Node()), c.fRelay);
        EXPECT_EQ(peer->nPeerServices, NODE_NETWORK);
        EXPECT_FALSE(peer->fLightClient);
        EXPECT_TRUE(Rejects(peer.Sent()).empty());
    }
}

TEST_F(IntakeTest, VersionStoresWhatThePeerSaid)
{
    WiredPeer& peer = Connect(1, true);
    VersionFields fields;
    fields.nServices = NODE_BLOOMFILTER; // no full node
    // The raw copy keeps these bytes; the cleaned one loses the control character and the angle
    // brackets, so only the b is left after the slash.
    fields.strUserAgent = "/Peer:1.0/\x01<b>";
    fields.addrMe = nodetest::PeerAt("5.6.7.8", 7777);
    peer.Deliver("version", fields.Payload());
    Turn(peer);
    EXPECT_TRUE(peer->fLightClient);
    {
        LOCK(peer->cs_peerStats);
        EXPECT_EQ(peer->strSubVersionRaw, fields.strUserAgent);
        EXPECT_EQ(peer->strSubVersion, "/Peer:1.0/b");
        EXPECT_EQ(peer->localEndpoint, CNetEndpoint(fields.addrMe));
    }
    LOCK(cs_main);
    EXPECT_FALSE(GetNodeState(1)->fPreferredDownload);
}

TEST_F(IntakeTest, RefusedVersionsGetTheirRejects)
{
    struct Case {
        const char* name;
        VersionFields fields;
        uint8_t nCode;
        std::string strReason;
        bool fDisconnect;
        int nScore;
    };
    VersionFields obsolete;
    // One below the lowest accepted version, 70208.
    obsolete.nVersion = 70207;
    VersionFields longAgent;
    // Long enough to make reading the user agent fail, so the reject is the general parsing one
    // and the connection stays.
    longAgent.strUserAgent = std::string(257, 'a');
    VersionFields noServices;
    noServices.nServices = 0;
    const Case cases[] = {
        {"obsolete", obsolete, REJECT_OBSOLETE, "Version must be 70208 or greater", true, 0},
        {"agent too long", longAgent, REJECT_MALFORMED, "error parsing message", false, 0},
        {"expected services missing", noServices, REJECT_NONSTANDARD, "Expected to offer services 00000001", true, 0},
    };
    NodeId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An outbound peer: the services it was chosen for are expected of it.
        WiredPeer& peer = Connect(id, false);
        // Set before the turn because the version is checked against it: a mask of 1 with no
        // services offered yields 00000001 in the reason.
        peer->nExpectedServices = NODE_NETWORK;
        peer.Deliver("version", c.fields.Payload());
        nodetest::NetLogCapture log;
        EXPECT_FALSE(Turn(peer));
        EXPECT_NE(log.Finish().find("FAILED peer=" + std::to_string(id)), std::string::npos);
        const auto rejects = Rejects(peer.Sent());
        ASSERT_EQ(rejects.size(), 1u);
        EXPECT_EQ(rejects[0].strCommand, "version");
        EXPECT_EQ(rejects[0].nCode, c.nCode);
        EXPECT_EQ(rejects[0].strReason, c.strReason);
        EXPECT_EQ(peer->fDisconnectRequested.load(), c.fDisconnect);
        // A refused version leaves the stored version at 0. The framing test shows that a good
        // version can still follow a malformed one.
        EXPECT_EQ(peer->nPeerVersion, 0);
        EXPECT_EQ(Score(id), c.nScore);
        ++id;
    }
}

TEST_F(IntakeTest, SecondVersionIsADuplicate)
{
    WiredPeer& peer = Connect(1, true);
    peer.Deliver("version", VersionFields().Payload());
    peer.Deliver("version", VersionFields().Payload());
    EXPECT_TRUE(Turn(peer));
    // Empties the answers to the first version, so that the single reject found later belongs to
    // the second.
    peer.Sent();
    EXPECT_FALSE(Turn(peer));
    const auto rejects = Rejects(peer.Sent());
    ASSERT_EQ(rejects.size(), 1u);
    EXPECT_EQ(rejects[0].nCode, REJECT_DUPLICATE);
    EXPECT_EQ(rejects[0].strReason, "Duplicate version message");
    EXPECT_EQ(Score(1), 1);
    EXPECT_FALSE(peer->fDisconnectRequested);
}

TEST_F(IntakeTest, FramingFaultsAreSkippedOrDropThePeer)
{
    WiredPeer& peer = Connect(1, true);
    const Bytes payload = VersionFields().Payload();
    Bytes badChecksum = nodetest::Header("version", static_cast<uint32_t>(payload.size()), Bytes(4, 0));
    badChecksum.insert(badChecksum.end(), payload.begin(), payload.end());
    peer.DeliverRaw(badChecksum);
    peer.DeliverRaw(nodetest::Frame("ver\x01sion", payload));
    // Ten bytes end inside the second field, as the version takes 4 and the services 8. The frame
    // itself is right, so this message fails only while being parsed.
    peer.Deliver("version", Bytes(payload.begin(), payload.begin() + 10));
    peer.Deliver("version", payload);

    nodetest::NetLogCapture log;
    EXPECT_TRUE(Turn(peer));
    EXPECT_TRUE(Turn(peer));
    EXPECT_TRUE(Turn(peer));
    const std::string text = log.Finish();
    EXPECT_NE(text.find("ProcessMessages(version, " + std::to_string(payload.size()) + " bytes): CHECKSUM ERROR"),
              std::string::npos);
    EXPECT_NE(text.find("PROCESSMESSAGE: ERRORS IN HEADER ver"), std::string::npos);
    EXPECT_NE(text.find("ProcessMessages(version, 10 bytes): Exception '"), std::string::npos);
    EXPECT_NE(text.find("normally caused by a message being shorter than its stated length"), std::string::npos);
    const auto rejects = Rejects(peer.Sent());
    // Only the truncated message earns a reject; the bad checksum and the bad header are logged,
    // but the peer hears nothing of them.
    ASSERT_EQ(rejects.size(), 1u);
    EXPECT_EQ(rejects[0].nCode, REJECT_MALFORMED);
    EXPECT_EQ(peer->nPeerVersion, 0);

    // The good message after them is still taken, without penalty.
    EXPECT_FALSE(Turn(peer));
    EXPECT_EQ(peer->nPeerVersion, PROTOCOL_VERSION);
    EXPECT_EQ(Score(1), 0);

    // Foreign start bytes end the connection; the message is not looked at.
    Bytes foreign = nodetest::Frame("ping", Bytes(8, 0));
    // Flipping every bit of the first byte guarantees that it differs from our network's start
    // bytes.
    foreign[0] ^= 0xff;
    peer.DeliverRaw(foreign);
    peer.Deliver("ping", Bytes(8, 0));
    EXPECT_FALSE(Turn(peer));
    EXPECT_TRUE(peer->fDisconnectRequested);
    EXPECT_FALSE(Turn(peer)); // nothing more is read from it
    LOCK(peer->cs_vProcessMsg);
    // The foreign frame has left the queue and the good ping behind it stays, as the requested
    // disconnect stops further intake.
    EXPECT_EQ(peer->vProcessMsg.size(), 1u);
}

TEST_F(IntakeTest, NoIntakeWhileSendingIsPausedOrAfterAnInterrupt)
{
    WiredPeer& peer = Connect(1, true);
    peer.Deliver("version", VersionFields().Payload());
    // While sending is paused the message is left in the queue, not lost: the first turn after the
    // interrupt takes it.
    peer->fSendPaused = true;
    EXPECT_FALSE(Turn(peer));
    EXPECT_EQ(peer->nPeerVersion, 0);
    peer->fSendPaused = false;

    interrupt = true;
    nodetest::NetLogCapture log;
    peer.Deliver("version", VersionFields().Payload()); // refused, but the interrupt comes first
    // The interrupt does not keep this turn from taking the first version; it makes the turn
    // return false though a second message waits. The next turn takes that one and sends its
    // reject, but ends before a failure is logged.
    EXPECT_FALSE(Turn(peer));
    EXPECT_EQ(peer->nPeerVersion, PROTOCOL_VERSION);
    EXPECT_FALSE(Turn(peer));
    EXPECT_EQ(Rejects(peer.Sent()).size(), 1u);
    EXPECT_EQ(log.Finish().find("FAILED"), std::string::npos);
}

TEST_F(IntakeTest, BloomCommandsWithoutBloomService)
{
    struct Case {
        const char* name;
        uint64_t nOurServices;
        bool fVersioned;
        const char* enforce;
        int nScore;
        bool fDisconnect;
    };
    // A filter command without the bloom service costs a versioned peer 100 points. Before its
    // version a peer pays only the single point that an early ping costs too, unless
    // -enforcenodebloom is given: then it is disconnected with no score.
    const Case cases[] = {
        {"new peer, no bloom service", NODE_NETWORK, true, nullptr, 100, false},
        {"new peer, bloom service", NODE_NETWORK | NODE_BLOOMFILTER, true, nullptr, 0, false},
        {"before its version, not enforced", NODE_NETWORK, false, nullptr, 1, false},
        {"before its version, enforced", NODE_NETWORK, false, "-enforcenodebloom", 0, true},
    };
    NodeId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetCommandLine(c.enforce ? std::vector<const char*>{c.enforce} : std::vector<const char*>{});
        WiredPeer& peer = Connect(id, true, nodetest::PeerAt("8.8.8.8", 18444), c.nOurServices);
        if (c.fVersioned) {
            peer.Deliver("version", VersionFields().Payload());
            Turn(peer);
        }
        peer.Deliver("filterclear");
        Turn(peer);
        EXPECT_EQ(Score(id), c.nScore);
        EXPECT_EQ(peer->fDisconnectRequested.load(), c.fDisconnect);
        ++id;
    }
}

TEST_F(IntakeTest, DropTestDropsEveryMessageAtOne)
{
    SetCommandLine({"-dropmessagestest=1"});
    WiredPeer& peer = Connect(1, true);
    peer.Deliver("ping", Bytes(8, 0));
    nodetest::NetLogCapture log;
    Turn(peer);
    EXPECT_NE(log.Finish().find("dropmessagestest DROPPING RECV MESSAGE\n"), std::string::npos);
    // A ping before version that reached its handler would have cost one point, so 0 shows that it
    // was dropped earlier.
    EXPECT_EQ(Score(1), 0);
}

TEST_F(IntakeTest, ConnectionToOurselvesIsDroppedAtItsVersion)
{
    // Our own dial-out, still in its handshake, and what arrives at our listening side.
    WiredPeer& dialled = Connect(1, false);
    {
        // The check for a connection to ourselves looks for the received nonce among the nodes
        // listed here, so our own dial-out must be entered by hand.
        LOCK(connman.cs_vNodes);
        connman.vNodes.push_back(&dialled.Node());
    }
    WiredPeer& arrived = Connect(2, true, nodetest::PeerAt("127.0.0.1", 40000));
    VersionFields fields;
    fields.nNonce = dialled->nVersionNonce;
    arrived.Deliver("version", fields.Payload());
    nodetest::NetLogCapture log;
    EXPECT_FALSE(Turn(arrived));
    const std::string text = log.Finish();
    EXPECT_NE(text.find("connected to self at 127.0.0.1:40000, disconnecting\n"), std::string::npos);
    // Meeting ourselves is no failure of the message: it is handled, the peer is marked for
    // disconnect, and neither its version is stored nor an answer sent.
    EXPECT_EQ(text.find("FAILED"), std::string::npos);
    EXPECT_TRUE(arrived->fDisconnectRequested);
    EXPECT_EQ(arrived->nPeerVersion, 0);
    EXPECT_TRUE(arrived.Sent().empty());

    // Another nonce is a peer like any other.
    WiredPeer& stranger = Connect(3, true, nodetest::PeerAt("127.0.0.1", 40001));
    fields.nNonce = dialled->nVersionNonce + 1;
    stranger.Deliver("version", fields.Payload());
    Turn(stranger);
    EXPECT_EQ(stranger->nPeerVersion, PROTOCOL_VERSION);
}

TEST_F(IntakeTest, OutboundPeerIsAskedForAddressesAndPreferredForDownload)
{
    WiredPeer& outbound = Connect(1, false);
    outbound.Deliver("version", VersionFields().Payload());
    Turn(outbound);
    // No version of ours is among the answers: an inbound peer gets it as a reply, while this
    // outbound one is asked for addresses instead.
    EXPECT_EQ(outbound.SentCommands(), (std::vector<std::string>{"verack", "getaddr"}));
    EXPECT_TRUE(outbound->fAddrRequested);

    WiredPeer& inbound = Connect(2, true, nodetest::PeerAt("8.8.4.4", 18444));
    inbound.Deliver("version", VersionFields().Payload());
    Turn(inbound);
    EXPECT_FALSE(inbound->fAddrRequested);

    LOCK(cs_main);
    EXPECT_TRUE(GetNodeState(1)->fPreferredDownload);
    EXPECT_FALSE(GetNodeState(2)->fPreferredDownload);
    EXPECT_EQ(nPreferredDownload, 1);
}

TEST_F(IntakeTest, FeelerIsDroppedAtVersionAfterTheHandshakeAnswers)
{
    WiredPeer& feeler = Connect(1, false);
    // Marked before the turn, because the drop is decided while the version is handled.
    feeler->fFeelerConn = true;
    feeler.Deliver("version", VersionFields().Payload());
    Turn(feeler);
    EXPECT_TRUE(feeler->fDisconnectRequested);
    EXPECT_EQ(feeler->nPeerVersion, PROTOCOL_VERSION);
    EXPECT_EQ(feeler.SentCommands(), (std::vector<std::string>{"verack", "getaddr"}));
}

TEST_F(IntakeTest, VerackCompletesTheHandshake)
{
    WiredPeer& peer = Connect(1, false);
    peer.Deliver("version", VersionFields().Payload());
    peer.Deliver("verack");
    Turn(peer);
    // The first turn took only version. Receiving switches to the newer protocol version with
    // verack, not before.
    EXPECT_EQ(peer->nRecvVersion, INIT_PROTO_VERSION);
    peer.Sent();
    Turn(peer);
    EXPECT_EQ(peer->nRecvVersion, PROTOCOL_VERSION);
    EXPECT_TRUE(peer->fHandshakeDone);
    EXPECT_TRUE(CConnman::IsNodeFullyConnected(&peer.Node()));
    // No notice held: only "sendheaders".
    EXPECT_EQ(peer.SentCommands(), std::vector<std::string>{"sendheaders"});
    LOCK(cs_main);
    // The flag in the node state is separate from the node's own: it is true for this outbound
    // peer and stays false for the inbound one of the next test.
    EXPECT_TRUE(GetNodeState(1)->fHandshakeDone);
}

TEST_F(IntakeTest, VerackSendsTheHeldLighthouseNotice)
{
    const lighthousetest::LighthouseScope lighthouse;
    lighthouse.Hold(lighthouse.Signed(lighthousetest::Body(3, lighthousetest::NEWER_VERSION, 1000, "upgrade")));
    WiredPeer& peer = Connect(1, true);
    peer.Deliver("version", VersionFields().Payload());
    peer.Deliver("verack");
    Turn(peer);
    peer.Sent();
    Turn(peer);

    const auto sent = peer.Sent();
    ASSERT_EQ(p2ptest::Commands(sent), (std::vector<std::string>{"sendheaders", "lhnotice"}));
    // Reading consumes the stream, so a copy is read and the const list stays whole; an empty rest
    // proves that nothing follows the notice.
    CDataStream payload = sent[1].payload;
    CLighthouseNotice notice;
    payload >> notice;
    EXPECT_EQ(notice.nSequence, 3);
    EXPECT_EQ(notice.strMessage, "upgrade");
    EXPECT_TRUE(payload.empty());
    LOCK(cs_main);
    EXPECT_FALSE(GetNodeState(1)->fHandshakeDone); // an inbound peer
}

TEST_F(IntakeTest, HeldAlertsAreOfferedAtVersion)
{
    p2ptest::AlertKeyScope keys;
    CAlert alert = keys.Received(p2ptest::AlertKeyScope::Body(1));
    // The alert must be held before the peer's version comes in, since that is when held alerts
    // are offered.
    ASSERT_TRUE(alert.ProcessAlert(keys.vchPubKey, false));

    WiredPeer& peer = Connect(1, true);
    peer.Deliver("version", VersionFields().Payload());
    Turn(peer);
    EXPECT_EQ(peer.SentCommands(), (std::vector<std::string>{"version", "verack", "alert"}));
    LOCK(peer->cs_inventory);
    // Offering the alert also records it as known to this peer.
    EXPECT_EQ(peer->setKnownAlerts.count(alert.GetHash()), 1u);
}

TEST_F(IntakeTest, ClockOffsetSaturates)
{
    struct Case {
        int64_t nPeerTime;
        int64_t nNow;
        int64_t nOffset;
    };
    // The offset is peer time minus our time, clamped to plus or minus INT64_MAXIMUM. Maximum
    // minus -1 would overflow and stays at the maximum. Minimum minus 0 would fit but is raised by
    // one, which keeps every result negatable without overflow. Minimum plus one already equals
    // -INT64_MAXIMUM and passes unchanged.
    const Case cases[] = {
        {1700000100, 1700000000, 100},
        {1700000000, 1700000100, -100},
        {INT64_MAXIMUM, -1, INT64_MAXIMUM},
        {INT64_MAXIMUM, 0, INT64_MAXIMUM},
        {INT64_MINIMUM, 1, -INT64_MAXIMUM},
        {INT64_MINIMUM, 0, -INT64_MAXIMUM},
        {INT64_MINIMUM + 1, 0, -INT64_MAXIMUM},
    };
    for (const Case& c : cases) EXPECT_EQ(PeerClockOffset(c.nPeerTime, c.nNow), c.nOffset) << c.nPeerTime;

    WiredPeer& peer = Connect(1, true, nodetest::PeerAt("8.8.7.7", 18444));
    VersionFields fields;
    // With our clock at or past zero the difference saturates, so the expected value does not
    // depend on the time of the run.
    fields.nTime = INT64_MINIMUM;
    peer.Deliver("version", fields.Payload());
    Turn(peer);
    EXPECT_EQ(peer->nClockOffset, -INT64_MAXIMUM);
}

TEST_F(IntakeTest, OtherCommandsReachTheExtensionHandlersInOrder)
{
    std::vector<std::string> calls;
    for (size_t i = 0; i < EXTENSION_HANDLER_COUNT; ++i) {
        SetExtensionMessageHandler(static_cast<ExtensionHandler>(i),
                                   [&calls, i](CNode*, const std::string& strCommand, CDataStream& vRecv, CConnman&) {
                                       // The first handler reads one byte: the rest see it gone.
                                       if (i == 0 && !vRecv.empty()) vRecv.ignore(1);
                                       // Each entry is slot, command and bytes left. For a 3-byte
                                       // spork, slot 0 takes one byte and records 0spork2, and the
                                       // later slots record 1spork2 to 7spork2, because all
                                       // handlers share one stream.
                                       calls.push_back(std::to_string(i) + strCommand + std::to_string(vRecv.size()));
                                   });
    }
    WiredPeer& peer = Connect(1, true);
    peer.Deliver("version", VersionFields().Payload());
    Turn(peer);
    for (const char* command : {"spork", "mnb", "govobj"}) peer.Deliver(command, Bytes(3, 0));
    peer.Deliver("nosuchthing", Bytes(3, 0));
    nodetest::NetLogCapture log;
    for (int i = 0; i < 4; ++i) Turn(peer);
    const std::string text = log.Finish();
    // The handlers hold a reference to the local calls vector, so they must be removed before it
    // goes out of scope.
    for (size_t i = 0; i < EXTENSION_HANDLER_COUNT; ++i) SetExtensionMessageHandler(static_cast<ExtensionHandler>(i), {});

    std::vector<std::string> expected;
    for (const char* command : {"spork", "mnb", "govobj"}) {
        expected.push_back(std::string("0") + command + "2");
        // Together with slot 0 these are eight slots, written as a number: a changed
        // EXTENSION_HANDLER_COUNT makes the two lists differ.
        for (int i = 1; i < 8; ++i) expected.push_back(std::to_string(i) + command + "2");
    }
    EXPECT_EQ(calls, expected);
    // The unrecognised command is logged and costs nothing, and the comparison above shows that no
    // handler saw it.
    EXPECT_NE(text.find("Unknown command \"nosuchthing\" from peer=1\n"), std::string::npos);
    EXPECT_EQ(text.find("FAILED"), std::string::npos);
    EXPECT_EQ(Score(1), 0);
}

} // namespace
