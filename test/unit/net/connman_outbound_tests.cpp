// Outbound connections of the connection manager: the connect primitive and its guards,
// one-shots, added nodes, the self-connection check, and the four outbound threads against
// loopback listeners and a SOCKS5 proxy that stands in for the routable addresses.
#include "net/connman.h"

#include "net/local_address.h"
#include "net/masternode_requests.h"
#include "net/net_commands.h"
#include "net/node_signals.h"
#include "net/peers_file.h"
#include "net/proxy.h"
#include "net/socks5.h"
#include "serialize/version.h"
#include "util/scheduler.h"
#include "util/time.h"

#include "../../harness/stub_peer_logic.h"
#include "connman_options.h"
#include "fixed_draw.h"
#include "log_watch.h"
#include "network_data_dir.h"
#include "raw_peer.h"
#include "socket_test_util.h"
#include "test_addrman.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using nettest::Addr;
using nettest::FakeSocksProxy;
using nettest::LogWatch;
using nettest::LoopbackListener;
using nettest::RawPeer;
using nettest::WaitFor;
using Bytes = nodetest::Bytes;

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". Tests use the count to tell a first try from a later one in the log.
size_t Occurrences(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The services default to NODE_NETWORK, the same bit that TestConnmanOptions marks as relevant;
// only a test about services needs to pass more.
CPeerAddress Peer(const std::string& ip, uint16_t port, uint64_t services = NODE_NETWORK)
{
    return CPeerAddress(CNetEndpoint(Addr(ip), port), services);
}

uint16_t DefaultPort() { return static_cast<uint16_t>(Params().GetDefaultPort()); }

// The connection the manager made to the listener, within a few seconds.
std::unique_ptr<RawPeer> Accepted(LoopbackListener& listener, int timeoutMs = 5000)
{
    const SOCKET s = listener.Accept(timeoutMs);
    // A timeout becomes a null pointer, so callers assert on the result before using it. The same
    // null lets a test show that no connection arrived, with a short or zero timeout.
    return s == INVALID_SOCKET ? nullptr : std::make_unique<RawPeer>(s);
}

class OutboundTest : public NetworkDataDirTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the steps after it work on what it prepares. The
        // mock time and the proxy interrupt are process-wide, so both are put back here whatever
        // the previous test left.
        NetworkDataDirTest::SetUp();
        SetMockTime(0);
        InterruptProxyHandshake(false);
        UseLogCategories({"net", "masternode"});
        connman->ApplyOptions(TestConnmanOptions()); // for the tests that connect without starting
    }
    void TearDown() override
    {
        // Before anything its threads may still reach.
        connman.reset();
        // A source installed by a test refers to that test's own state, so it must not stay
        // registered for the next one. The manager is already gone here, and with it the threads
        // that would call the source.
        SetScheduledMnbRequestSource(nullptr);
        ResetProxiesForTesting();
        for (const CNetEndpoint& local : locals) RemoveLocal(local);
        InterruptProxyHandshake(false); // raised by the manager's interrupt
        NetworkDataDirTest::TearDown();
    }

    // Starts the manager with the options given, "-datadir" and the log categories.
    void Start(const std::vector<std::string>& args = {}, const CConnmanOptions& options = TestConnmanOptions())
    {
        // The caller's arguments follow "-datadir", and the cached directory is dropped once they
        // are set, so that the path is worked out from this test's root.
        std::vector<std::string> all{"-datadir=" + root.string()};
        all.insert(all.end(), args.begin(), args.end());
        SetLogCategories(all, {"net", "masternode"});
        ClearDataDirCache();
        // A failed ASSERT leaves only this helper, not the test that called it. The options are
        // passed again here, so a test's own limits replace the defaults applied in SetUp.
        ASSERT_TRUE(connman->Start(scheduler, options));
    }
    // A node put in the list by hand, socketless; the manager owns it.
    CNode* ListNode(const CPeerAddress& addr, const std::string& name, bool fInbound)
    {
        // The last argument is the reverse of fInbound, so a node listed as outbound is also a
        // network node, like one that ConnectToNode makes. The node has no socket, so only its
        // address, name and flags matter to the checks.
        auto* pnode = new CNode(connman->NextNodeId(), NODE_NETWORK, 0, INVALID_SOCKET, addr, name, fInbound, !fInbound);
        LOCK(connman->cs_vNodes);
        connman->vNodes.push_back(pnode);
        return pnode;
    }
    void AddLocalForTest(const CNetEndpoint& endpoint)
    {
        // On failure the ASSERT returns before the endpoint is remembered, so TearDown removes
        // only addresses that this fixture really added.
        ASSERT_TRUE(AddLocal(endpoint, LOCAL_MANUAL));
        locals.push_back(endpoint);
    }

    CScheduler scheduler;
    CCountingSemaphore slots{4}; // grants handed to the manager go back here when it destroys the nodes
    std::vector<CNetEndpoint> locals;
    // Declared last and therefore destroyed first: even without the reset in TearDown, the manager
    // would go before the scheduler it was started with and the semaphore its nodes return their
    // grants to.
    std::unique_ptr<CConnman> connman = std::make_unique<CConnman>();
};

// The stand-in peer logic of the harness, living longer than the manager.
class StubbedOutboundTest : public OutboundTest
{
protected:
    // As a member of the derived class it is destroyed before the base's members, the manager's
    // pointer among them. It still outlives the manager because TearDown resets that pointer
    // before any member is destroyed.
    StubPeerLogic logic;
};

TEST_F(OutboundTest, ConnectsByNameAndByAddressAndReusesAConnectedEndpoint)
{
    LoopbackListener first, second;
    const std::string name = first.Endpoint().ToString();
    LogWatch log;

    // With an empty address the name alone decides the destination. The listener's backlog
    // completes the connect, so the call can return before this same thread accepts the connection
    // below.
    CNode* byName = connman->ConnectToNode(CPeerAddress(), name);
    ASSERT_NE(byName, nullptr);
    auto peer = Accepted(first);
    ASSERT_TRUE(peer);
    EXPECT_FALSE(byName->fInbound);
    EXPECT_TRUE(byName->fNetworkNode);
    EXPECT_EQ(byName->strName, name);
    EXPECT_EQ(static_cast<const CNetEndpoint&>(byName->peerAddr), first.Endpoint());
    EXPECT_EQ(byName->GetRefCount(), 1); // the list's
    {
        // The socket handle is read under its own lock, since other code may close it.
        LOCK(byName->cs_hSock);
        EXPECT_TRUE(nettest::SendsWithoutDelay(byName->hSock));
    }
    EXPECT_TRUE(log.Contains("trying connection " + name + " lastseen=0.0hrs\n")) << log.Text();

    // The endpoint is connected: by address, and by another spelling of its name, the node comes back.
    EXPECT_EQ(connman->ConnectToNode(Peer("127.0.0.1", first.port)), byName);
    // The IPv4-mapped spelling doesn't match the node's name, so the manager dials first and
    // recognizes the endpoint only afterwards. That is why the listener sees a second connection,
    // which is then closed, while the outbound count stays at 1.
    EXPECT_EQ(connman->ConnectToNode(CPeerAddress(), "[::ffff:127.0.0.1]:" + std::to_string(first.port)), byName);
    auto duplicate = Accepted(first);
    ASSERT_TRUE(duplicate);
    EXPECT_TRUE(duplicate->WaitForClose());
    EXPECT_EQ(connman->CountNodes(CONNECTIONS_OUT), 1u);

    // By address: the services kept are the relevant ones, the log tells how old the address is.
    CPeerAddress addr = Peer("127.0.0.1", second.port, NODE_NETWORK | NODE_BLOOMFILTER);
    // 7200 seconds back gives the "lastseen=2.0hrs" expected below. The connect by name carried no
    // time and was logged as 0.0.
    addr.nTime = static_cast<uint32_t>(GetTimeSeconds() - 7200);
    CNode* byAddress = connman->ConnectToNode(addr);
    ASSERT_NE(byAddress, nullptr);
    const auto secondPeer = Accepted(second);
    EXPECT_TRUE(secondPeer);
    EXPECT_EQ(byAddress->strName, second.Endpoint().ToString());
    // The address offers two services, but the relevant ones from SetUp's options are NODE_NETWORK
    // alone, so the bloom filter bit is masked out.
    EXPECT_EQ(byAddress->nExpectedServices, NODE_NETWORK);
    EXPECT_TRUE(log.Contains("trying connection " + second.Endpoint().ToString() + " lastseen=2.0hrs\n")) << log.Text();
    EXPECT_EQ(connman->CountNodes(CONNECTIONS_OUT), 2u);
}

TEST_F(OutboundTest, FailedConnectsAreRecordedUnlessTheProxyWasOutOfReach)
{
    const CPeerAddress addr = Peer("8.8.8.8", DefaultPort());
    ASSERT_TRUE(connman->AddNewAddress(addr, Addr("9.9.9.9")));
    // Takes a fresh snapshot of the address manager on each call. The count is copied out before
    // the temporary snapshot that Find looks into is destroyed.
    const auto attempts = [&] { return PeersPayload::Of(connman->AddrMan()).Find(addr)->nAttemptCount; };

    // No proxy listens there.
    ASSERT_TRUE(SetNetworkProxy(NET_IPV4, CProxySetting(nettest::ClosedLoopbackEndpoint())));
    EXPECT_EQ(connman->ConnectToNode(addr), nullptr);
    // A proxy that can't be reached says nothing about the destination, so the address isn't
    // charged with an attempt. A refusal by a working proxy does count, as the next step shows.
    EXPECT_EQ(attempts(), 0);

    // The proxy refuses the destination.
    FakeSocksProxy refusing(1, 0x05);
    ASSERT_TRUE(SetNetworkProxy(NET_IPV4, CProxySetting(refusing.Endpoint())));
    EXPECT_EQ(connman->ConnectToNode(addr), nullptr);
    EXPECT_EQ(attempts(), 1);

    // Networking off: nothing is tried.
    connman->SetNetworkActive(false);
    EXPECT_EQ(connman->ConnectToNode(addr), nullptr);
    EXPECT_EQ(attempts(), 1);
    // Waiting for the first session makes sure the proxy has recorded it before the total is read.
    // A total of 1 then shows that the call with networking off didn't reach the proxy.
    refusing.WaitForSession(0);
    EXPECT_EQ(refusing.Sessions().size(), 1u);

    // One of our own addresses is refused before any connect, unless the masternode layer asks.
    connman->SetNetworkActive(true);
    FakeSocksProxy accepting(1, 0x00, true);
    ASSERT_TRUE(SetNetworkProxy(NET_IPV4, CProxySetting(accepting.Endpoint())));
    // The address is registered as ours only now, after the proxy is set to accept, so the null
    // result below comes from the guard and not from a failed connect. The empty session list
    // confirms it.
    AddLocalForTest(CNetEndpoint(Addr("5.5.5.5"), DefaultPort()));
    EXPECT_EQ(connman->ConnectToNode(Peer("5.5.5.5", DefaultPort())), nullptr);
    EXPECT_TRUE(accepting.Sessions().empty());
    // The third argument asks for a masternode connection, which skips the check for our own
    // addresses. The same endpoint that was just refused now reaches the proxy.
    EXPECT_NE(connman->ConnectToNode(Peer("5.5.5.5", DefaultPort()), std::nullopt, true), nullptr);
    EXPECT_EQ(accepting.WaitForSession(0).destination, "5.5.5.5");
}

TEST_F(StubbedOutboundTest, AMasternodeConnectionCarriesOneMoreReferenceUntilItIsRetired)
{
    Start();
    LoopbackListener ordinary, masternode;
    CNode* pnode = connman->ConnectToNode(Peer("127.0.0.1", ordinary.port));
    ASSERT_NE(pnode, nullptr);
    auto peer = Accepted(ordinary);
    EXPECT_FALSE(pnode->fMasternode);

    // The endpoint is already connected, so the existing node is returned and turned into a
    // masternode connection. Its count goes from the list's 1 to 2, and asking again leaves it at
    // 2 because the flag is already set.
    EXPECT_EQ(connman->ConnectToNode(Peer("127.0.0.1", ordinary.port), std::nullopt, true), pnode);
    EXPECT_TRUE(pnode->fMasternode);
    EXPECT_EQ(pnode->GetRefCount(), 2);
    EXPECT_EQ(connman->ConnectToNode(Peer("127.0.0.1", ordinary.port), std::nullopt, true), pnode);
    EXPECT_EQ(pnode->GetRefCount(), 2);

    // A node first made for the masternode layer starts with both references, so it ends in the
    // same state as one that was converted later.
    CNode* fresh = connman->ConnectToNode(Peer("127.0.0.1", masternode.port), std::nullopt, true);
    ASSERT_NE(fresh, nullptr);
    const auto masternodePeer = Accepted(masternode);
    EXPECT_TRUE(masternodePeer);
    EXPECT_TRUE(fresh->fMasternode);
    EXPECT_EQ(fresh->GetRefCount(), 2);

    // Retiring gives both references back, so the node is destroyed.
    const NodeId id = pnode->nId;
    EXPECT_TRUE(connman->DisconnectNodeById(id));
    EXPECT_TRUE(peer->WaitForClose());
    EXPECT_TRUE(WaitFor([&] { return logic.WasFinalized(id); }));
}

TEST_F(OutboundTest, OpenOutboundConnectionRefusesWhatIsOursBannedOrConnected)
{
    // The routable addresses are reached through a proxy that takes every session, so a guard
    // that let one through would show as a session.
    FakeSocksProxy proxy(10, 0x00, true);
    ASSERT_TRUE(SetNetworkProxy(NET_IPV4, CProxySetting(proxy.Endpoint())));

    // A successful open moves the grant into the node: the caller's object no longer holds it and
    // the node's outboundGrant does. The slot thus stays taken for as long as the node lives.
    CCountingSemaphoreGrant feelerGrant(slots);
    ASSERT_TRUE(connman->OpenOutboundConnection(Peer("1.2.3.4", DefaultPort()), &feelerGrant, std::nullopt, false, true));
    EXPECT_EQ(proxy.WaitForSession(0).destination, "1.2.3.4");
    CNode* feeler = connman->FindNode(Addr("1.2.3.4"));
    ASSERT_NE(feeler, nullptr);
    EXPECT_TRUE(feeler->fFeelerConn);
    EXPECT_FALSE(feeler->fOneShotConn);
    EXPECT_FALSE(feelerGrant.IsHeld());
    EXPECT_TRUE(feeler->outboundGrant.IsHeld());

    CCountingSemaphoreGrant oneShotGrant(slots);
    // The destination is given as a name, so the node is looked up by that exact string below. The
    // two flags are checked against each other to catch swapped arguments: this call sets
    // one-shot, the one above set feeler.
    ASSERT_TRUE(connman->OpenOutboundConnection(CPeerAddress(), &oneShotGrant, std::string("2.2.2.2:1"), true));
    EXPECT_EQ(proxy.WaitForSession(1).destination, "2.2.2.2");
    CNode* oneShot = connman->FindNode(std::string("2.2.2.2:1"));
    ASSERT_NE(oneShot, nullptr);
    EXPECT_TRUE(oneShot->fOneShotConn);
    EXPECT_FALSE(oneShot->fFeelerConn);
    EXPECT_TRUE(oneShot->outboundGrant.IsHeld());

    connman->BanList().Ban(Addr("9.9.9.9"), BanReasonNodeMisbehaving);
    AddLocalForTest(CNetEndpoint(Addr("5.5.5.5"), DefaultPort()));
    ListNode(Peer("7.7.7.7", 1), "6.6.6.6:" + std::to_string(DefaultPort()), false);
    struct Case {
        const char* name;
        CPeerAddress addr;
        std::optional<std::string> destination;
    };
    const Case refused[] = {
        {"the network address is connected on another port", Peer("1.2.3.4", 1), std::nullopt},
        {"one of our own addresses", Peer("5.5.5.5", DefaultPort()), std::nullopt},
        {"banned", Peer("9.9.9.9", DefaultPort()), std::nullopt},
        {"a node carries the address's name", Peer("6.6.6.6", DefaultPort()), std::nullopt},
        {"a node of that name exists", CPeerAddress(), std::string("1.2.3.4:") + std::to_string(DefaultPort())},
    };
    for (const Case& c : refused) EXPECT_FALSE(connman->OpenOutboundConnection(c.addr, nullptr, c.destination)) << c.name;

    connman->SetNetworkActive(false);
    EXPECT_FALSE(connman->OpenOutboundConnection(Peer("3.3.3.3", DefaultPort())));
    connman->SetNetworkActive(true);
    // After the interrupt, opening is refused although networking is on again. No later check in
    // this test may need a connection.
    connman->Interrupt();
    EXPECT_FALSE(connman->OpenOutboundConnection(Peer("3.3.3.3", DefaultPort())));
    // The two sessions are those of the feeler and the one-shot; none of the refused calls added a
    // third.
    EXPECT_EQ(proxy.Sessions().size(), 2u);
}

TEST_F(OutboundTest, AConnectionToOurselvesIsToldByTheNonceOfAnUnfinishedOutboundHandshake)
{
    // Three nodes cover the combinations that matter: outbound and unfinished, outbound and
    // finished, inbound. Only the nonce of the first one marks a connection as our own.
    CNode* pending = ListNode(Peer("1.1.1.1", 1), "", false);
    CNode* done = ListNode(Peer("2.2.2.2", 1), "", false);
    done->fHandshakeDone = true;
    CNode* inbound = ListNode(Peer("3.3.3.3", 1), "", true);

    EXPECT_FALSE(connman->IsForeignNonce(pending->nVersionNonce));
    EXPECT_TRUE(connman->IsForeignNonce(done->nVersionNonce));
    EXPECT_TRUE(connman->IsForeignNonce(inbound->nVersionNonce));
    // Flipping the lowest bit gives a nonce that differs from the pending node's, which shows that
    // the whole value is compared.
    EXPECT_TRUE(connman->IsForeignNonce(pending->nVersionNonce ^ 1));
    // The same node and nonce change their answer once the handshake is done, so the flag is read
    // at the time of the call.
    pending->fHandshakeDone = true;
    EXPECT_TRUE(connman->IsForeignNonce(pending->nVersionNonce));
}

// A peer logic that only knows "version" (carrying the sender's nonce): an outbound node sends
// its own on its first turn, and an inbound node whose nonce is ours is dropped, as the message
// layer does.
class SelfDetectingLogic
{
public:
    // The signals are global and the slots capture this object, so it must be constructed before
    // the manager makes its first node and must outlive the manager's threads.
    SelfDetectingLogic()
    {
        CNodeSignals& signals = GetNodeSignals();
        // Once armed, the next outbound node sends its version as it is initialized, as the peer logic
        // does, and the connecting thread waits there until the inbound end has read it, while the node
        // is not in the list yet. For a connection to ourselves only.
        connections.emplace_back(signals.InitializeNode.connect([this](CNode* pnode, CConnman& connman) {
            // The order of the two tests matters. An inbound node returns before the exchange, so
            // it can't use up the armed flag; the exchange then clears it, so only one outbound
            // node takes this path.
            if (pnode->fInbound || !fVersionOnInitialize.exchange(false)) return;
            // The inbound end's own initialization runs through this signal too: it must be done
            // before this slot waits.
            nettest::WaitFor([&] { return connman.CountNodes(CONNECTIONS_IN) > 0; }, 30000);
            // The counter is read before the version is sent. Read afterwards, it could already
            // include that version, and the wait for a higher value would run into its timeout.
            const int nBefore = nVersions;
            SendVersion(pnode, connman);
            nettest::WaitFor([&] { return nVersions > nBefore; }, 30000);
        }));
        connections.emplace_back(signals.ProcessMessages.connect(
            [this](CNode* pnode, CConnman& connman, std::atomic<bool>&) { return Process(pnode, connman); }));
        connections.emplace_back(signals.SendMessages.connect(
            [this](CNode* pnode, CConnman& connman, std::atomic<bool>&) { return Send(pnode, connman); }));
    }
    int Versions() const { return nVersions; }
    void SendNextVersionOnInitialize() { fVersionOnInitialize = true; }

private:
    // The message handler's thread only.
    bool Send(CNode* pnode, CConnman& connman)
    {
        // This runs on every turn of an outbound node, and SendVersion lets only the first one
        // through. A node that already sent its version while being initialized is skipped here as
        // well.
        if (!pnode->fInbound) SendVersion(pnode, connman);
        return true;
    }

    void SendVersion(CNode* pnode, CConnman& connman)
    {
        {
            // Two threads can get here: the connecting one through InitializeNode and the message
            // handler through Send. The id is entered before anything is sent, so the second
            // caller finds it and returns. The lock is released before the manager is called.
            std::lock_guard<std::mutex> lock(mutexVersionSent);
            if (!versionSent.insert(pnode->nId).second) return;
        }
        // The payload is just the 8-byte nonce, which is all that Process reads back.
        connman.SendMsg(pnode, INIT_PROTO_VERSION, 0, NetCommand::VERSION, pnode->nVersionNonce);
    }

    bool Process(CNode* pnode, CConnman& connman)
    {
        std::list<CNetMessage> messages;
        // Takes at most one message per call; false means there is none to handle, so front()
        // below is reached only with a message in the list.
        if (!pnode->TakeMessageToProcess(connman.GetReceiveFloodSize(), messages)) return false;
        CNetMessage& msg = messages.front();
        if (msg.hdr.GetCommand() != NetCommand::VERSION || !pnode->fInbound) return false;
        uint64_t nonce = 0;
        msg.payload >> nonce;
        // Counts each version read from an inbound node, whether its nonce is ours or a
        // stranger's. Tests and the waiting slot above use it to know that a version has arrived.
        ++nVersions;
        // This logic never sets fHandshakeDone, so the outbound end of a connection to ourselves
        // stays unfinished and its nonce is still recognized when it comes in here.
        if (!connman.IsForeignNonce(nonce)) {
            LogPrintf("connected to self at %s, disconnecting\n", pnode->peerAddr.ToString());
            // Only requests the disconnect; the manager closes the socket later, which is why the
            // tests wait for the node count to drop.
            pnode->fDisconnectRequested = true;
        }
        return false;
    }

    // Atomic because the message handler's thread raises it while the connecting thread and the
    // test read it.
    std::atomic<int> nVersions{0};
    std::atomic<bool> fVersionOnInitialize{false};
    std::mutex mutexVersionSent;
    std::set<NodeId> versionSent;
    // Declared last so that it is destroyed first: the scoped connections unhook the slots before
    // the mutex, the set and the counters those slots use are gone.
    std::vector<boost::signals2::scoped_connection> connections;
};

class SelfConnectionTest : public OutboundTest
{
protected:
    // Its slots are connected when the fixture is constructed, before SetUp and before any node
    // exists. The reset in TearDown ends the manager before they are disconnected.
    SelfDetectingLogic logic;
};

TEST_F(SelfConnectionTest, TheMessageLayerDropsAConnectionToOurselves)
{
    // An endpoint that nobody listens on is free for the manager to bind, and knowing it in
    // advance lets the test dial it afterwards.
    const CNetEndpoint endpoint = nettest::ClosedLoopbackEndpoint();
    std::string strError;
    ASSERT_TRUE(connman->BindListenPort(endpoint, strError)) << strError;
    Start();
    LogWatch log;

    // A stranger's version with a nonce of its own stays.
    RawPeer stranger(endpoint);
    CDataStream nonce(SER_NETWORK, INIT_PROTO_VERSION);
    nonce << uint64_t{0x1122334455667788};
    stranger.SendFrame(NetCommand::VERSION, Bytes(nonce.begin(), nonce.end()));
    // The stranger's version has to be counted before the manager dials itself, so that the second
    // version can only be our own.
    ASSERT_TRUE(WaitFor([&] { return logic.Versions() == 1; }));

    // This one call adds two nodes, the outbound end and the inbound end it reaches, to the
    // stranger already listed. Once both are dropped the count falls from 3 back to 1.
    ASSERT_TRUE(connman->OpenOutboundConnection(CPeerAddress(), nullptr, endpoint.ToString()));
    EXPECT_TRUE(WaitFor([&] { return log.Contains("connected to self at 127.0.0.1:"); })) << log.Text();
    // Both ends go; the stranger stays.
    EXPECT_TRUE(WaitFor([&] { return connman->CountNodes(CONNECTIONS_ALL) == 1; }));
    EXPECT_EQ(connman->CountNodes(CONNECTIONS_IN), 1u);
    EXPECT_EQ(logic.Versions(), 2);
    // The line appears once because only the inbound end reads a version and logs; the outbound
    // end goes when its peer closes.
    EXPECT_EQ(Occurrences(log.Text(), "connected to self"), 1u);
}

TEST_F(SelfConnectionTest, AnAnswerBeforeTheNodeJoinsTheListIsStillSeenAsOurOwn)
{
    const CNetEndpoint endpoint = nettest::ClosedLoopbackEndpoint();
    std::string strError;
    ASSERT_TRUE(connman->BindListenPort(endpoint, strError)) << strError;
    Start();
    LogWatch log;

    // Must be armed before the connection is opened, as the flag is read while the new node is
    // being initialized.
    logic.SendNextVersionOnInitialize();
    ASSERT_TRUE(connman->OpenOutboundConnection(CPeerAddress(), nullptr, endpoint.ToString()));
    // No wait is needed: the slot holds the connecting thread until the version has been read, so
    // the count is already 1 when the call returns.
    EXPECT_EQ(logic.Versions(), 1);
    EXPECT_TRUE(WaitFor([&] { return log.Contains("connected to self at 127.0.0.1:"); })) << log.Text();
    EXPECT_TRUE(WaitFor([&] { return connman->CountNodes(CONNECTIONS_ALL) == 0; }));
}

TEST_F(StubbedOutboundTest, OneShotsAreTriedOnceAndQueuedAgainWhenTheyFail)
{
    LoopbackListener good;
    const std::string bad = nettest::ClosedLoopbackEndpoint().ToString();
    // The failing destination is queued first, so the good one is reached only if a failure
    // doesn't hold up the queue.
    connman->AddOneShot(bad);
    connman->AddOneShot(good.Endpoint().ToString());
    LogWatch log;
    Start({"-dnsseed=0"});

    auto peer = Accepted(good);
    ASSERT_TRUE(peer);
    // The trailing space ends the port in the search text. Without it, a name ending in ":1234"
    // would also match a line for ":12345".
    ASSERT_TRUE(WaitFor([&] { return Occurrences(log.Text(), "trying connection " + bad + " ") >= 2; })) << log.Text();
    const std::string text = log.Text();
    const size_t firstBad = text.find("trying connection " + bad + " ");
    const size_t theGood = text.find("trying connection " + good.Endpoint().ToString() + " ");
    EXPECT_LT(firstBad, theGood);
    // The order must be bad, good, bad again: a failed one-shot goes to the back of the queue
    // rather than being retried at once. As the good one was dialled before the second bad try,
    // its node can be looked up below without waiting.
    EXPECT_LT(theGood, text.find("trying connection " + bad + " ", firstBad + 1));

    CNode* pnode = connman->FindNode(good.Endpoint().ToString());
    ASSERT_NE(pnode, nullptr);
    EXPECT_TRUE(pnode->fOneShotConn);
    EXPECT_TRUE(pnode->outboundGrant.IsHeld());
    EXPECT_FALSE(Accepted(good, 600)); // connected once only
}

TEST_F(StubbedOutboundTest, TheConnectListModeUsesItsListAndOneShotsOnly)
{
    // One outbound slot, which the first one-shot takes; the second then finds none.
    LoopbackListener listed, first, second;
    const std::string unreachable = nettest::ClosedLoopbackEndpoint().ToString();
    connman->AddOneShot(first.Endpoint().ToString());
    connman->AddOneShot(second.Endpoint().ToString());
    std::atomic<int> mnbRequests{0};
    SetScheduledMnbRequestSource([&mnbRequests] {
        ++mnbRequests;
        return ScheduledMnbRequest();
    });
    FakeSocksProxy proxy(1, 0x00, true);
    ASSERT_TRUE(SetNetworkProxy(NET_IPV4, CProxySetting(proxy.Endpoint())));
    LogWatch log;
    // The limits are one outbound slot and no feelers. With two "-connect" values, one reachable
    // and one not, the list can be checked for success and for repeated tries in the same run.
    Start({"-dnsseed=0", "-connect=" + listed.Endpoint().ToString(), "-connect=" + unreachable}, TestConnmanOptions(125, 1, 0));
    ASSERT_TRUE(connman->AddNewAddress(Peer("8.8.8.8", DefaultPort()), Addr("9.9.9.9")));

    const auto listedPeer = Accepted(listed);
    EXPECT_TRUE(listedPeer);
    auto firstPeer = Accepted(first);
    ASSERT_TRUE(firstPeer);
    // The unreachable entry is tried again on each pass over the list, so its number of log lines
    // serves as a counter of passes.
    const auto unreachableTries = [&] { return Occurrences(log.Text(), "trying connection " + unreachable + " "); };
    // The second pass took the second one-shot, without a slot.
    ASSERT_TRUE(WaitFor([&] { return unreachableTries() >= 2; })) << log.Text();
    EXPECT_TRUE(connman->DisconnectNodeByName(first.Endpoint().ToString()));
    EXPECT_TRUE(firstPeer->WaitForClose());
    ASSERT_TRUE(WaitFor([&] { return connman->FindNode(first.Endpoint().ToString()) == nullptr; }));
    // The count is taken again after the first one-shot is gone. One try may already be under way
    // at that moment, so two more are awaited to be sure that a whole pass began with the slot
    // free.
    const size_t triesAfterRetiring = unreachableTries();
    ASSERT_TRUE(WaitFor([&] { return unreachableTries() >= triesAfterRetiring + 2; }, 10000)) << log.Text();
    // The slot is free again, but the second one-shot was dropped.
    EXPECT_FALSE(Accepted(second, 0));
    EXPECT_NE(connman->FindNode(listed.Endpoint().ToString()), nullptr);

    EXPECT_TRUE(log.Contains("mnbcon thread exit"));
    // The manager's thread for scheduled requests has ended by now, so a count of zero means the
    // source was not consulted at all in this mode.
    EXPECT_EQ(mnbRequests, 0);
    EXPECT_TRUE(proxy.Sessions().empty()); // the address manager is never asked
    EXPECT_FALSE(log.Contains("Making feeler connection"));
}

TEST_F(OutboundTest, AddedNodesAreReportedByEndpointOrByExactName)
{
    EXPECT_TRUE(connman->AddAddedNode("8.8.8.8"));
    EXPECT_FALSE(connman->AddAddedNode("8.8.8.8"));
    for (const char* entry : {"8.8.8.8:1", "9.9.9.9:5555", "peer.example:1234", "peer.example", "gone"}) {
        EXPECT_TRUE(connman->AddAddedNode(entry));
    }
    EXPECT_TRUE(connman->RemoveAddedNode("gone"));
    EXPECT_FALSE(connman->RemoveAddedNode("gone"));

    ListNode(Peer("8.8.8.8", DefaultPort()), "", false);
    ListNode(Peer("9.9.9.9", 5555), "", true);
    // The node's address has nothing to do with its name, so a match with "peer.example:1234" can
    // only come from the name.
    ListNode(Peer("7.7.7.7", 1), "peer.example:1234", false);

    struct Row {
        std::string destination;
        bool fConnected;
        bool fInbound;
        CNetEndpoint endpoint;
    };
    const std::vector<Row> expected{
        {"8.8.8.8", true, false, CNetEndpoint(Addr("8.8.8.8"), DefaultPort())},
        {"8.8.8.8:1", false, false, CNetEndpoint()},
        {"9.9.9.9:5555", true, true, CNetEndpoint(Addr("9.9.9.9"), 5555)},
        {"peer.example:1234", true, false, CNetEndpoint(Addr("7.7.7.7"), 1)},
        {"peer.example", false, false, CNetEndpoint()},
    };
    const std::vector<AddedNodeInfo> rows = connman->CollectAddedNodeInfo();
    // Fatal on purpose, since the loop below indexes both lists by the same position.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].strDestination, expected[i].destination);
        EXPECT_EQ(rows[i].fConnected, expected[i].fConnected) << expected[i].destination;
        EXPECT_EQ(rows[i].fInbound, expected[i].fInbound) << expected[i].destination;
        EXPECT_EQ(rows[i].connectedEndpoint, expected[i].endpoint) << expected[i].destination;
    }
}

TEST_F(StubbedOutboundTest, AddedNodesFromTheOptionsAreConnectedWithOutboundSlots)
{
    LoopbackListener added;
    const std::string unreachable = nettest::ClosedLoopbackEndpoint().ToString();
    // Added before the start, this entry is expected to vanish: the list is set from the
    // "-addnode" values, and the two rows awaited below leave no room for it.
    connman->AddAddedNode("replaced by the options");
    Start({"-dnsseed=0", "-addnode=" + added.Endpoint().ToString(), "-addnode=" + unreachable});

    const auto addedPeer = Accepted(added);
    EXPECT_TRUE(addedPeer);
    // The size is checked first so that element 0 exists when it is read. The wait is needed
    // because the listener can accept the connection before the node is in the manager's list.
    ASSERT_TRUE(WaitFor([&] { return connman->CollectAddedNodeInfo().size() == 2 && connman->CollectAddedNodeInfo()[0].fConnected; }));
    const std::vector<AddedNodeInfo> rows = connman->CollectAddedNodeInfo();
    EXPECT_EQ(rows[0].strDestination, added.Endpoint().ToString());
    EXPECT_EQ(rows[0].connectedEndpoint, added.Endpoint());
    EXPECT_FALSE(rows[0].fInbound);
    EXPECT_EQ(rows[1].strDestination, unreachable);
    EXPECT_FALSE(rows[1].fConnected);
    CNode* pnode = connman->FindNode(added.Endpoint().ToString());
    ASSERT_NE(pnode, nullptr);
    // An added node takes an ordinary outbound slot and keeps it, without being marked as a
    // one-shot or a feeler.
    EXPECT_TRUE(pnode->outboundGrant.IsHeld());
    EXPECT_FALSE(pnode->fOneShotConn || pnode->fFeelerConn);
    EXPECT_FALSE(connman->AddAddedNode(added.Endpoint().ToString()));
}

TEST_F(StubbedOutboundTest, ANodeAddedRightAfterTheStartIsKeptBesideTheOptions)
{
    LoopbackListener added;
    const std::string later = nettest::ClosedLoopbackEndpoint().ToString();
    Start({"-dnsseed=0", "-addnode=" + added.Endpoint().ToString()});
    // As "addnode" may do as soon as the RPC server answers: the list already holds the option's value,
    // and the added-node thread, dialling it once it runs, leaves the new entry in place.
    const std::vector<AddedNodeInfo> atStart = connman->CollectAddedNodeInfo();
    // Read straight after Start returns, with no wait, so Start itself must have filled the list
    // and not the thread that dials it.
    ASSERT_EQ(atStart.size(), 1U);
    EXPECT_EQ(atStart[0].strDestination, added.Endpoint().ToString());
    EXPECT_TRUE(connman->AddAddedNode(later));

    const auto addedPeer = Accepted(added);
    EXPECT_TRUE(addedPeer);
    const std::vector<AddedNodeInfo> rows = connman->CollectAddedNodeInfo();
    // Checked only after the option's node was dialled, by which time the thread has been through
    // the list. A thread that set the list again would have dropped the later entry.
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[1].strDestination, later);
}

class MnbRequestTest : public StubbedOutboundTest
{
protected:
    void Schedule(const CNetEndpoint& endpoint, const std::set<uint256>& hashes)
    {
        // The lock is shared with the source below, which the manager's thread calls while a test
        // may still be adding to the script.
        std::lock_guard<std::mutex> lock(mutex);
        script.emplace_back(endpoint, hashes);
    }
    void InstallScript()
    {
        SetScheduledMnbRequestSource([this] {
            std::lock_guard<std::mutex> lock(mutex);
            // Requests are handed out once each, in the order scheduled. When the script is empty
            // a default request is returned, so the source can be asked as often as the thread
            // likes.
            if (script.empty()) return ScheduledMnbRequest();
            ScheduledMnbRequest next = script.front();
            script.pop_front();
            return next;
        });
    }

    // Both are destroyed before the base fixture's members, which is fine only because TearDown
    // has by then ended the manager and removed the source that uses them.
    std::mutex mutex;
    std::deque<ScheduledMnbRequest> script;
};

// Builds the expected message body with the same serialization the manager uses: the number of
// entries, then a type and hash for each, in the order given.
Bytes GetDataPayload(const std::vector<uint256>& hashes)
{
    std::vector<CInv> inv;
    for (const uint256& hash : hashes) inv.emplace_back(MSG_MASTERNODE_ANNOUNCE, hash);
    CDataStream s(SER_NETWORK, INIT_PROTO_VERSION);
    s << inv;
    return Bytes(s.begin(), s.end());
}

TEST_F(MnbRequestTest, ScheduledRequestsAskTheirPeerForTheAnnouncements)
{
    LoopbackListener asked, askedForNothing;
    const uint256 a = uint256S("01");
    const uint256 b = uint256S("ff00");
    Schedule(asked.Endpoint(), {}); // nothing to ask for: skipped
    // The zero hash is placed among real ones to show that it is left out of the request, and the
    // listing order is of no effect because the hashes go into a set.
    Schedule(asked.Endpoint(), {b, uint256(), a});
    Schedule(askedForNothing.Endpoint(), {uint256()});
    // Installed after the script is complete and before the start, so the thread finds the
    // requests in their full order from its first call.
    InstallScript();
    LogWatch log;
    Start({"-dnsseed=0"});

    auto peer = Accepted(asked);
    ASSERT_TRUE(peer);
    std::string command;
    Bytes payload;
    ASSERT_TRUE(peer->ReadFrame(command, payload));
    EXPECT_EQ(command, NetCommand::GETDATA);
    // The hashes are sent in the set's order, so the expected list goes through a set of the same
    // type instead of assuming how uint256 compares.
    const std::set<uint256> ordered{a, b};
    EXPECT_EQ(payload, GetDataPayload(std::vector<uint256>(ordered.begin(), ordered.end())));
    for (const uint256& hash : {a, b}) {
        EXPECT_TRUE(log.Contains("ThreadMnbRequestConnections -- asking for mnb " + hash.ToString() +
                                 " from addr=" + asked.Endpoint().ToString() + "\n"));
    }

    // A set of only the zero hash still sends an empty request.
    auto other = Accepted(askedForNothing);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->ReadFrame(command, payload));
    EXPECT_EQ(command, NetCommand::GETDATA);
    // A single zero byte is the serialized form of an empty list: a count of 0 and no entries.
    EXPECT_EQ(payload, Bytes{0x00});

    CNode* pnode = connman->FindNode(asked.Endpoint());
    ASSERT_NE(pnode, nullptr);
    EXPECT_TRUE(pnode->fMasternode);
    // These connections take their slot from the masternode grants, so they leave the ordinary
    // outbound slots alone.
    EXPECT_TRUE(pnode->masternodeGrant.IsHeld());
    EXPECT_FALSE(pnode->outboundGrant.IsHeld());
    EXPECT_EQ(connman->CountNodes(CONNECTIONS_OUT), 2u);
    EXPECT_FALSE(Accepted(asked, 0)); // the skipped request made no connection
}

TEST_F(StubbedOutboundTest, TheAddressManagerFillsTheSlotsAndThenFeelersTestNewAddresses)
{
    // Feelers are due at once and their random pause is 0.
    FixedDraw draw(0);
    FakeSocksProxy proxy(10, 0x00, true);
    ASSERT_TRUE(SetNetworkProxy(NET_IPV4, CProxySetting(proxy.Endpoint())));
    LogWatch log;
    // Two outbound slots and one feeler, for three addresses in different network groups. Each
    // address can be used, and the third has to wait until both slots are taken before a feeler
    // tries it.
    Start({"-dnsseed=0"}, TestConnmanOptions(125, 2, 1));
    const std::vector<std::string> ips{"1.1.1.1", "2.2.2.2", "3.3.3.3"};
    std::vector<CPeerAddress> addresses;
    for (const std::string& ip : ips) addresses.push_back(Peer(ip, DefaultPort()));
    ASSERT_TRUE(connman->AddNewAddresses(addresses, Addr("9.9.9.9")));

    ASSERT_TRUE(WaitFor([&] { return connman->CountNodes(CONNECTIONS_OUT) == 3; }, 20000)) << log.Text();
    // Which address ends up as the feeler isn't fixed, so the nodes are sorted by their flag and
    // only the totals, 2 and 1, are checked.
    std::vector<std::string> feelers, full;
    for (const std::string& ip : ips) {
        CNode* pnode = connman->FindNode(Addr(ip));
        ASSERT_NE(pnode, nullptr) << ip;
        EXPECT_TRUE(pnode->outboundGrant.IsHeld()) << ip;
        (pnode->fFeelerConn ? feelers : full).push_back(ip);
    }
    EXPECT_EQ(full.size(), 2u);
    ASSERT_EQ(feelers.size(), 1u);
    EXPECT_TRUE(log.Contains("Making feeler connection to " + feelers[0] + ":" + std::to_string(DefaultPort()) + "\n"));
    EXPECT_EQ(Occurrences(log.Text(), "Making feeler connection"), 1u);
    // Every group is connected now: the passes end without a connection.
    EXPECT_FALSE(WaitFor([&] { return proxy.Sessions().size() > 3; }, 1200));
}

TEST_F(OutboundTest, FixedSeedsAreAddedOnceAfterAMinuteWithoutAddresses)
{
    // The clock stands still unless the test moves it, so the real time spent in the waits below
    // doesn't count towards the minute.
    const int64_t start = 1600000000;
    SetMockTime(start);
    LogWatch log;
    Start({"-dnsseed=0"});
    const std::string line = "Adding fixed seed nodes as DNS doesn't seem to be available.\n";
    // The thread reads its start time first thing.
    ASSERT_TRUE(WaitFor([&] { return log.Contains("opencon thread start"); }));
    EXPECT_FALSE(WaitFor([&] { return log.Contains(line); }, 600));
    // Exactly 60 seconds is still too early, and 61 is enough: the elapsed time must be more than
    // a minute. The last wait shows that the seeds aren't added a second time although the
    // condition still holds.
    SetMockTime(start + 60);
    EXPECT_FALSE(WaitFor([&] { return log.Contains(line); }, 1200));
    SetMockTime(start + 61);
    EXPECT_TRUE(WaitFor([&] { return log.Contains(line); }));
    EXPECT_FALSE(WaitFor([&] { return Occurrences(log.Text(), line) > 1; }, 1200));
}

class DnsSeedTest : public OutboundTest
{
protected:
    // A "peers.dat" that is not empty.
    void WriteKnownAddress()
    {
        // Has to be called before Start, which loads the file. It writes one address, so the
        // manager starts with a count of 1.
        CAddrMan known;
        ASSERT_TRUE(known.Add(Peer("8.8.8.8", DefaultPort()), Addr("9.9.9.9")));
        ASSERT_TRUE(CPeersFile().Write(known));
    }
};

TEST_F(DnsSeedTest, ForcedSeedingAsksAtOnceThoughAddressesAreKnown)
{
    WriteKnownAddress();
    LogWatch log;
    Start({"-forcednsseed"});
    // The result line comes after the loading line, so once it is there the other can be checked
    // without waiting.
    EXPECT_TRUE(WaitFor([&] { return log.Contains("0 addresses found from DNS seeds\n"); }));
    EXPECT_TRUE(log.Contains("Loading addresses from DNS seeds (could take a while)\n"));
    // The one address is the stored one: it shows that "peers.dat" was loaded and that seeding was
    // therefore done in spite of a known address.
    EXPECT_EQ(connman->GetAddressCount(), 1u);
}

TEST_F(DnsSeedTest, SeedingIsSkippedWhenTwoPeersConnectWithinElevenSeconds)
{
    // With an address already known, the seed thread first gives peers time to connect instead of
    // asking at once; the test depends on that pause.
    WriteKnownAddress();
    const CNetEndpoint endpoint = nettest::ClosedLoopbackEndpoint();
    std::string strError;
    ASSERT_TRUE(connman->BindListenPort(endpoint, strError)) << strError;
    LogWatch log;
    Start();
    RawPeer first(endpoint), second(endpoint); // inbound peers count too
    ASSERT_TRUE(WaitFor([&] { return connman->CountNodes(CONNECTIONS_IN) == 2; }));
    // The timeout is longer than the eleven seconds the thread waits before it looks at the peers.
    EXPECT_TRUE(WaitFor([&] { return log.Contains("P2P peers available. Skipped DNS seeding.\n"); }, 15000));
    EXPECT_FALSE(log.Contains("Loading addresses from DNS seeds"));
    // The thread's exit line follows the skip line once the thread has returned.
    EXPECT_TRUE(WaitFor([&] { return log.Contains("dnsseed thread exit"); }));
}

TEST_F(DnsSeedTest, BehindANameProxyTheSeedsBecomeOneShots)
{
    // The main network's parameters supply the seed host that the checks below read, and the data
    // directory cache is dropped because the network has changed.
    SelectParams("main");
    ClearDataDirCache();
    FakeSocksProxy proxy(1, 0x00, true);
    ASSERT_TRUE(SetNameLookupProxy(CProxySetting(proxy.Endpoint())));
    LogWatch log;
    Start();
    const FakeSocksProxy::Session session = proxy.WaitForSession(0);
    // The proxy receives the host name itself, not an address, so the lookup was left to it. For
    // the same reason the seeding below reports 0 addresses found.
    EXPECT_EQ(session.destination, Params().DNSSeeds().at(0).host);
    EXPECT_EQ(session.port, DefaultPort());
    EXPECT_TRUE(WaitFor([&] { return log.Contains("0 addresses found from DNS seeds\n"); }));
    // The proxy can record the session before the node is in the list, so the lookup is repeated
    // until it succeeds.
    ASSERT_TRUE(WaitFor([&] { return connman->FindNode(Params().DNSSeeds().at(0).host) != nullptr; }));
    EXPECT_TRUE(connman->FindNode(Params().DNSSeeds().at(0).host)->fOneShotConn);
    // The manager is ended before the parameters are switched back, as its threads read them.
    // TearDown's own reset then finds an empty pointer and does nothing.
    connman.reset();
    SelectParams("regtest");
}

TEST_F(OutboundTest, ThePeerLogicReachesTheAddressManagerThroughTheConnectionManager)
{
    const CPeerAddress a = Peer("1.2.3.4", DefaultPort());
    const CPeerAddress b = Peer("5.6.7.8", DefaultPort());
    EXPECT_TRUE(connman->AddNewAddresses({a, b}, Addr("9.9.9.9"), 7200));
    // The address is already known from the call above, so nothing new is added and the count
    // stays at 2.
    EXPECT_FALSE(connman->AddNewAddress(a, Addr("9.9.9.9")));
    EXPECT_EQ(connman->GetAddressCount(), 2u);
    // Both calls name only the first address. Marking it good moves it to the tried entries with
    // the services just set, while the second address stays untried.
    connman->SetServices(a, NODE_NETWORK | NODE_BLOOMFILTER);
    connman->MarkGood(a);
    const PeersPayload payload = PeersPayload::Of(connman->AddrMan());
    EXPECT_TRUE(payload.IsTried(a));
    EXPECT_FALSE(payload.IsTried(b));
    EXPECT_EQ(payload.Find(a)->nServices, NODE_NETWORK | NODE_BLOOMFILTER);
    EXPECT_TRUE(connman->GetAddresses().empty()); // fewer than five entries give no sample
}

} // namespace
