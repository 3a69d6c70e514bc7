/*
 * Checks peer records without a network: what the constructor sets, how the queues filter, what
 * the statistics copy holds and what closing releases. Later cases put two records into a
 * connection manager's list, then test the salted group key and the node signals. The node cases
 * mostly call a method and read back public fields or the captured log text. The log, the selected
 * parameters and GetNodeSignals() outlive a case, so what a case changes there has to be undone
 * before it ends.
 */
#include "net/connman.h"
#include "net/keyed_netgroup.h"
#include "net/node.h"
#include "net/node_signals.h"
#include "net/node_stats.h"
#include "crypto/sha256.h"
#include "serialize/version.h"
#include "util/random.h"
#include "util/time.h"

#include "node_test_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using nodetest::Bytes;
using nodetest::PeerAt;
using nettest::Addr;

// Only the first byte is set here. Two calls with the same b must compare equal, so the other
// bytes rely on the default constructor giving them a fixed value.
uint256 HashOf(unsigned char b)
{
    uint256 h;
    h.begin()[0] = b;
    return h;
}

class NodeTest : public nodetest::RegtestTest
{
};

// An empty name falls back to address and port, with brackets around IPv6 so the port's colon
// stands apart. A given name is kept as it is: the third case keeps port 9999 although the address
// has 18444.
TEST_F(NodeTest, NameDefaultsToTheAddressText)
{
    const struct {
        const char* ip;
        const char* name;
        const char* expected;
    } cases[] = {
        {"1.2.3.4", "", "1.2.3.4:18444"},
        {"2001:4860::8888", "", "[2001:4860::8888]:18444"},
        {"1.2.3.4", "seed.example:9999", "seed.example:9999"},
    };
    for (const auto& c : cases) {
        CNode node(1, NODE_NETWORK, 0, INVALID_SOCKET, PeerAt(c.ip, 18444), c.name, true, false);
        EXPECT_EQ(node.strName, c.expected);
    }
}

// The last two constructor arguments decide the starting count: with either one true it is 1, with
// both false it is 0.
TEST_F(NodeTest, InitialStateAndReferences)
{
    const CPeerAddress addr = PeerAt("8.8.4.4", 18444);
    CNode inbound(3, NODE_NETWORK | NODE_BLOOMFILTER, 123, INVALID_SOCKET, addr, "", true, false);
    CNode outbound(4, NODE_NETWORK, 123, INVALID_SOCKET, addr, "", false, true);
    CNode pseudo(5, NODE_NETWORK, 123, INVALID_SOCKET, addr, "", false, false);
    EXPECT_EQ(inbound.GetRefCount(), 1);
    EXPECT_EQ(outbound.GetRefCount(), 1);
    EXPECT_EQ(pseudo.GetRefCount(), 0);
    outbound.AddRef(); // a masternode connection carries a second reference
    EXPECT_EQ(outbound.GetRefCount(), 2);
    outbound.Release();

    EXPECT_EQ(inbound.nId, 3);
    EXPECT_EQ(inbound.nOurServices, NODE_NETWORK | NODE_BLOOMFILTER);
    EXPECT_EQ(inbound.nOurStartHeight, 123);
    EXPECT_EQ(inbound.nRecvVersion, INIT_PROTO_VERSION);
    // -1 stands for a height not yet known, which 0 could not do because it is a real height.
    EXPECT_EQ(inbound.nPeerStartHeight, -1);
    EXPECT_NE(inbound.nVersionNonce, outbound.nVersionNonce);
    EXPECT_NEAR(inbound.nConnectTime, GetTimeSeconds(), 5);
    // The key is computed a second time here, so equality also needs the salt to stay the same
    // between calls.
    EXPECT_EQ(inbound.vKeyedNetGroup, KeyedNetGroup(addr));
    // The default filter matches everything.
    EXPECT_TRUE(inbound.pBloomFilter->Contains(Bytes{1, 2, 3}));
    // These lookups run before the allocation checks below, so those checks also show that
    // querying an unused filter does not allocate it.
    EXPECT_FALSE(inbound.knownAddrFilter.Contains(addr.GetKey()));
    EXPECT_FALSE(inbound.knownInvFilter.Contains(HashOf(1)));
    // An idle peer costs no filter memory.
    EXPECT_FALSE(inbound.knownAddrFilter.IsAllocated());
    EXPECT_FALSE(inbound.knownInvFilter.IsAllocated());
}

// The pseudo node starts at 0, so one Release() takes it to -1 and trips the assertion. The block
// runs in a child process, and the pattern is matched against what that child writes to its error
// output.
TEST_F(NodeTest, ReleasingAReferenceNotHeldStops)
{
    EXPECT_DEATH(
        {
            CNode pseudo(5, 0, 0, INVALID_SOCKET, PeerAt("8.8.4.4", 1), "", false, false);
            pseudo.Release();
        },
        "nRefCount >= 0");
}

TEST_F(NodeTest, SendVersionIsSetOnce)
{
    auto node = nodetest::InboundNode();
    {
        // The inner scope ends this capture before the second one starts, so each expected text
        // holds exactly one message.
        LogCapture log;
        EXPECT_EQ(node->GetSendVersion(), INIT_PROTO_VERSION);
        EXPECT_EQ(log.Finish(), "ERROR: Requesting unset send version for node: 7. Using 209\n");
    }
    node->SetSendVersion(70208);
    LogCapture log;
    node->SetSendVersion(70100);
    EXPECT_EQ(log.Finish(), "ERROR: Send version already set for node: 7. Refusing to change from 70208 to 70100\n");
    EXPECT_EQ(node->GetSendVersion(), 70208);
}

// The known filter holds back transactions only. Of the three pushes, hash 1 is dropped, while 3
// and 2 are queued in the order they were pushed.
TEST_F(NodeTest, InventoryQueue)
{
    auto node = nodetest::InboundNode();
    node->MarkInventoryKnown(CInv(MSG_TX, HashOf(1)));
    node->MarkInventoryKnown(CInv(MSG_BLOCK, HashOf(2)));
    nodetest::NetLogCapture log;
    node->PushInventory(CInv(MSG_TX, HashOf(1)));    // known transaction: filtered
    node->PushInventory(CInv(MSG_TX, HashOf(3)));    // unknown transaction
    node->PushInventory(CInv(MSG_BLOCK, HashOf(2))); // known, but not a transaction
    const std::string text = log.Finish();
    ASSERT_EQ(node->vInvOutbox.size(), 2u);
    EXPECT_EQ(node->vInvOutbox[0].hash, HashOf(3));
    EXPECT_EQ(node->vInvOutbox[1].hash, HashOf(2));
    EXPECT_NE(text.find("PushInventory --  filtered inv: tx " + HashOf(1).GetHex() + " peer=7\n"), std::string::npos);
    EXPECT_NE(text.find("PushInventory --  inv: block " + HashOf(2).GetHex() + " peer=7\n"), std::string::npos);

    // A block announcement goes by hash alone into its own list, not into vInvOutbox.
    node->QueueBlockAnnouncement(HashOf(9));
    EXPECT_EQ(node->vDelayedHeaderRequests, std::vector<uint256>{HashOf(9)});
}

TEST_F(NodeTest, AddressQueue)
{
    auto node = nodetest::InboundNode();
    const CPeerAddress known = PeerAt("9.9.9.9", 18444);
    node->knownAddrFilter.Insert(known.GetKey());
    node->OfferAddress(known);
    node->OfferAddress(PeerAt("0.0.0.0", 18444)); // not valid
    EXPECT_TRUE(node->vAddrOutbox.empty());
    node->OfferAddress(PeerAt("9.9.9.9", 18445)); // another port is another key
    ASSERT_EQ(node->vAddrOutbox.size(), 1u);

    // At the cap a new address takes the place of a random one.
    SeedInsecureRandom(true);
    for (uint16_t port = 1; node->vAddrOutbox.size() < MAX_ADDR_OUTBOX; ++port) {
        node->QueueAddress(PeerAt("10.0.0.1", port));
    }
    const std::vector<CPeerAddress> before = node->vAddrOutbox;
    const CPeerAddress newcomer = PeerAt("11.0.0.1", 1);
    node->QueueAddress(newcomer);
    ASSERT_EQ(node->vAddrOutbox.size(), MAX_ADDR_OUTBOX);
    size_t changed = 0;
    // The newcomer's address appears nowhere in the old queue, so a replaced slot must differ from
    // its copy. The check holds whichever slot the random number picks.
    for (size_t i = 0; i < MAX_ADDR_OUTBOX; ++i) {
        if (!(node->vAddrOutbox[i] == before[i])) {
            ++changed;
            EXPECT_TRUE(node->vAddrOutbox[i] == newcomer);
        }
    }
    EXPECT_EQ(changed, 1u);
}

TEST_F(NodeTest, SnapshotOfANewPeer)
{
    auto node = nodetest::InboundNode(INVALID_SOCKET, "5.6.7.8");
    node->nPeerServices = NODE_NETWORK;
    node->nPeerVersion = 70208;
    node->fWhitelistedPeer = true;
    {
        // strSubVersion is written under cs_peerStats. The block releases the lock before
        // CopyStats runs.
        LOCK(node->cs_peerStats);
        node->strSubVersion = "/Zorvane:5.2.2/";
    }
    CNodeStats stats;
    node->CopyStats(stats);
    EXPECT_EQ(stats.nId, 7);
    EXPECT_EQ(stats.strName, "5.6.7.8:18444");
    EXPECT_EQ(stats.nPeerServices, NODE_NETWORK);
    EXPECT_EQ(stats.nPeerVersion, 70208);
    EXPECT_EQ(stats.strSubVersion, "/Zorvane:5.2.2/");
    EXPECT_TRUE(stats.fInbound);
    EXPECT_TRUE(stats.fWhitelistedPeer);
    EXPECT_EQ(stats.nPeerStartHeight, -1);
    EXPECT_EQ(stats.dPingTime, 0);
    EXPECT_EQ(stats.dPingWait, 0);
    // With no ping measured, the minimum is the largest int64_t in microseconds:
    // 9223372036854775807 / 1000000 = 9223372036854.775807. Doubles of this size lie about 0.002
    // apart, so the shorter literal is close enough for EXPECT_DOUBLE_EQ.
    EXPECT_DOUBLE_EQ(stats.dMinPing, 9223372036854.775);
    EXPECT_EQ(stats.strLocalAddress, "");
    EXPECT_TRUE(stats.peerAddr == node->peerAddr);
    EXPECT_EQ(stats.mapRecvBytesPerMsgCmd, node->mapRecvBytesPerMsgCmd);
    EXPECT_TRUE(stats.mapSendBytesPerMsgCmd.empty());

    // A ping in flight, and our address as the peer saw it.
    node->nPingNonce = 42;
    // Starting the ping 2,000,000 microseconds back makes the wait at least 2.0 s. The upper bound
    // of 60 leaves room for a slow run and still catches a value left in microseconds.
    node->nPingStartMicros = GetTimeMicroseconds() - 2000000;
    node->nPingMicros = 1500000;
    node->nMinPingMicros = 250000;
    node->localEndpoint = CNetEndpoint(Addr("203.0.114.9"), 18444);
    node->CopyStats(stats);
    // 1.5 and 0.25 have exact binary forms, so plain equality works on these doubles.
    EXPECT_EQ(stats.dPingTime, 1.5);
    EXPECT_EQ(stats.dMinPing, 0.25);
    EXPECT_GE(stats.dPingWait, 2.0);
    EXPECT_LT(stats.dPingWait, 60.0);
    EXPECT_EQ(stats.strLocalAddress, "203.0.114.9:18444");
}

TEST_F(NodeTest, ConnectionClosingAndSemaphoreGrants)
{
    nodetest::SocketPair pair;
    auto node = nodetest::InboundNode(pair.TakeOurs());
    // The number is copied now because closing resets the node's own handle. TakeOurs() has passed
    // ownership to the node, so the pair will not close this descriptor a second time.
    const SOCKET fd = node->hSock;
    EXPECT_TRUE(node->HasOpenSocket());
    {
        nodetest::NetLogCapture log;
        node->Disconnect();
        node->CloseConnection(); // already closed: nothing, no second line
        EXPECT_EQ(log.Finish(), "disconnecting peer=7\n");
    }
    EXPECT_TRUE(node->fDisconnectRequested);
    EXPECT_FALSE(node->HasOpenSocket());
    // fcntl fails on a descriptor that is not open. This must run before the next socket pair is
    // made, since the system hands out the lowest free number and could reuse this one.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is released";

    // The destructor closes an open socket and gives back both grants.
    nodetest::SocketPair other;
    // Each semaphore has a single slot, so TryWait() tells directly whether the node still holds
    // it. Both are declared before the node and therefore outlive the grants inside it.
    CCountingSemaphore outbound(1), masternode(1);
    auto held = nodetest::InboundNode(other.TakeOurs());
    const SOCKET heldFd = held->hSock;
    // The grant is moved into the node; the temporary is then empty and gives nothing back when it
    // is destroyed.
    CCountingSemaphoreGrant(outbound, true).TransferTo(held->outboundGrant);
    CCountingSemaphoreGrant(masternode, true).TransferTo(held->masternodeGrant);
    EXPECT_FALSE(outbound.TryWait());
    EXPECT_FALSE(masternode.TryWait());
    held.reset();
    EXPECT_EQ(fcntl(heldFd, F_GETFD), -1);
    EXPECT_TRUE(outbound.TryWait());
    EXPECT_TRUE(masternode.TryWait());
}

// A node counts as fully connected only with the handshake done and no disconnect requested; a
// null pointer is accepted and gives false.
TEST_F(NodeTest, FullyConnectedAndStatsOfTheList)
{
    auto a = nodetest::InboundNode(INVALID_SOCKET, "1.1.1.1");
    auto b = nodetest::InboundNode(INVALID_SOCKET, "2.2.2.2");
    EXPECT_FALSE(CConnman::IsNodeFullyConnected(nullptr));
    EXPECT_FALSE(CConnman::IsNodeFullyConnected(a.get()));
    a->fHandshakeDone = true;
    EXPECT_TRUE(CConnman::IsNodeFullyConnected(a.get()));
    a->fDisconnectRequested = true;
    EXPECT_FALSE(CConnman::IsNodeFullyConnected(a.get()));

    CConnman connman;
    {
        LOCK(connman.cs_vNodes);
        connman.vNodes = {b.get(), a.get()};
    }
    // Five stale entries go in and two come out, so the vector is replaced, not appended to. The
    // result follows the list's order, b before a.
    std::vector<CNodeStats> stats(5);
    connman.CollectNodeStats(stats);
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0].strName, "2.2.2.2:18444");
    EXPECT_EQ(stats[1].strName, "1.1.1.1:18444");
    LOCK(connman.cs_vNodes);
    // The list holds plain pointers while the unique_ptrs keep ownership, so it is emptied before
    // connman is destroyed. The lock, declared after connman, is released first.
    connman.vNodes.clear();
}

TEST(KeyedNetGroup, SaltedHashOfTheGroup)
{
    const CNetAddress a = Addr("1.2.3.4"), sameGroup = Addr("1.2.200.1"), otherGroup = Addr("1.3.3.4");
    const Bytes key = KeyedNetGroup(a);
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(KeyedNetGroup(sameGroup), key);
    EXPECT_NE(KeyedNetGroup(otherGroup), key);

    // Not the bare hash of the group: a salt follows it.
    const Bytes group = a.GetGroup();
    Bytes unsalted(32);
    CSHA256().Write(group.data(), group.size()).Finalize(unsalted.data());
    EXPECT_NE(key, unsalted);

    // One salt for every thread.
    std::vector<Bytes> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed, and all are joined before the
    // results are read. The main thread has already used the salt, so a thread drawing its own
    // would show up as a different key.
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = KeyedNetGroup(a); });
    for (auto& t : threads) t.join();
    for (const Bytes& s : seen) EXPECT_EQ(s, key);
}

// Slots run in the order they were connected. The second returns false, so the third is not called
// and the combined result is false. The null node is harmless because these slots never touch it.
TEST(NodeSignals, CombinerStopsAtTheFirstFalse)
{
    CNodeSignals signals;
    std::atomic<bool> interrupt{false};
    CConnman connman;
    EXPECT_TRUE(signals.ProcessMessages(nullptr, connman, interrupt)) << "no slot: true";

    std::vector<int> called;
    signals.SendMessages.connect([&](CNode*, CConnman&, std::atomic<bool>&) {
        called.push_back(1);
        return true;
    });
    EXPECT_TRUE(signals.SendMessages(nullptr, connman, interrupt));
    signals.SendMessages.connect([&](CNode*, CConnman&, std::atomic<bool>&) {
        called.push_back(2);
        return false;
    });
    signals.SendMessages.connect([&](CNode*, CConnman&, std::atomic<bool>&) {
        called.push_back(3);
        return true;
    });
    // Drops the 1 recorded by the earlier call, when only the first slot was connected.
    called.clear();
    EXPECT_FALSE(signals.SendMessages(nullptr, connman, interrupt));
    EXPECT_EQ(called, (std::vector<int>{1, 2}));

    bool fUpdate = false;
    GetNodeSignals().FinalizeNode.connect([](NodeId id, bool& update) { update = id == 4; });
    GetNodeSignals().FinalizeNode(4, fUpdate);
    EXPECT_TRUE(fUpdate);
    // A slot left connected would overwrite the update flag of later callers in this process. This
    // call removes every slot on the signal, not just the one above.
    GetNodeSignals().FinalizeNode.disconnect_all_slots();
}

} // namespace
