// "addr" and "getaddr" through the whole intake of peers over socket pairs, and the daily choice
// of the peers an address is relayed to.
#include "p2p/address_messages.h"

#include "net/netaddress.h"
#include "net/peer_address.h"
#include "serialize/arith_uint256.h"
#include "util/adjusted_time.h"
#include "util/time.h"

#include "net/net_test_util.h"
#include "net/test_addrman.h"
#include "peer_messages_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using p2ptest::Refused;
using p2ptest::WiredPeer;

// Mock time of the tests.
constexpr int64_t NOW = 1700000000;

CPeerAddress Routable(int n, uint32_t nTime, uint64_t nServices = NODE_NETWORK)
{
    // Each in a network group of its own: addresses of one group from one peer share a bucket.
    const std::string ip = std::to_string(20 + n / 200) + "." + std::to_string(n % 200 + 1) + ".0.1";
    CPeerAddress addr(CNetEndpoint(nettest::Addr(ip), 18444), nServices);
    addr.nTime = nTime;
    return addr;
}

std::vector<CPeerAddress> RoutableAddresses(int count, int first = 0)
{
    std::vector<CPeerAddress> vAddr;
    for (int i = 0; i < count; i++) vAddr.push_back(Routable(first + i, NOW));
    return vAddr;
}

class AddressMessagesTest : public p2ptest::PeerMessagesTest
{
protected:
    void SetUp() override
    {
        PeerMessagesTest::SetUp();
        SetMockTime(NOW);
        // A known bucket key: where addresses land, and so whether two collide, is fixed.
        SetStrongRandomFunctionForTesting(&CountingStrongBytes);
        connman.AddrMan().Clear();
        SetStrongRandomFunctionForTesting(nullptr);
    }
    void TearDown() override
    {
        SetMockTime(0);
        PeerMessagesTest::TearDown();
    }

    static size_t Outbox(WiredPeer& peer) { return peer->vAddrOutbox.size(); }
};

TEST_F(AddressMessagesTest, MessageSizeDecidesTheRequestFlagAndThePenalty)
{
    struct Case {
        int count;
        bool fStillRequested;
        int nScore;
    };
    const Case cases[] = {{999, false, 0}, {1000, true, 0}, {1001, true, 20}};
    NodeId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        WiredPeer& peer = ConnectFully(id);
        peer->fAddrRequested = true;
        const size_t nKnownBefore = connman.AddrMan().size();
        const std::string log = Receive(peer, "addr", RoutableAddresses(c.count, 2000 * static_cast<int>(id)));
        EXPECT_EQ(peer->fAddrRequested, c.fStillRequested);
        EXPECT_EQ(Score(id), c.nScore);
        if (c.nScore > 0) {
            EXPECT_TRUE(Refused(log));
            EXPECT_NE(log.find("ERROR: message addr size() = 1001\n"), std::string::npos);
            EXPECT_EQ(connman.AddrMan().size(), nKnownBefore);
        } else {
            EXPECT_FALSE(Refused(log));
            EXPECT_GT(connman.AddrMan().size(), nKnownBefore);
        }
        ++id;
    }
}

TEST_F(AddressMessagesTest, ImplausibleTimesAreReplacedAndClientsSkipped)
{
    WiredPeer& peer = ConnectFully(1);
    const CPeerAddress floor = Routable(1, PEER_ADDRESS_TIME_INIT);
    const CPeerAddress tooFar = Routable(2, NOW + 601);
    const CPeerAddress edge = Routable(3, NOW + 600);
    const CPeerAddress recent = Routable(4, NOW - 3600);
    const CPeerAddress client = Routable(5, NOW, NODE_NONE);
    Receive(peer, "addr", std::vector<CPeerAddress>{floor, tooFar, edge, recent, client});

    const PeersPayload stored = PeersPayload::Of(connman.AddrMan());
    // The address manager takes its two-hour penalty off whatever time the address carries.
    const uint32_t nReplaced = static_cast<uint32_t>(NOW - ADDRESS_REPLACEMENT_AGE - ADDRESS_TIME_PENALTY);
    struct Expect {
        const CPeerAddress& addr;
        uint32_t nTime;
    };
    for (const Expect& e : {Expect{floor, nReplaced}, Expect{tooFar, nReplaced},
                            Expect{edge, static_cast<uint32_t>(NOW + 600 - ADDRESS_TIME_PENALTY)},
                            Expect{recent, static_cast<uint32_t>(NOW - 3600 - ADDRESS_TIME_PENALTY)}}) {
        SCOPED_TRACE(e.addr.ToString());
        const CAddrManEntry* entry = stored.Find(e.addr);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->nTime, e.nTime);
    }
    EXPECT_EQ(stored.Find(client), nullptr);
}

TEST_F(AddressMessagesTest, OnlySmallMessagesOfFreshAddressesAreRelayed)
{
    std::vector<WiredPeer*> others;
    for (NodeId id = 2; id <= 5; id++) others.push_back(&ConnectFully(id));
    WiredPeer& sender = ConnectFully(1);
    auto queued = [&] {
        size_t n = 0;
        for (WiredPeer* peer : others) n += Outbox(*peer);
        return n;
    };

    Receive(sender, "addr", RoutableAddresses(11));
    EXPECT_EQ(connman.AddrMan().size(), 11u);
    EXPECT_EQ(queued(), 0u);

    // Ten is small enough; each goes to at most two peers, never back to its sender.
    Receive(sender, "addr", RoutableAddresses(10, 100));
    EXPECT_GT(queued(), 0u);
    EXPECT_LE(queued(), 20u);
    EXPECT_EQ(Outbox(sender), 0u);

    // Addresses we asked for, or stale ones, are stored but not passed on.
    for (WiredPeer* peer : others) (*peer)->vAddrOutbox.clear();
    sender->fAddrRequested = true;
    Receive(sender, "addr", RoutableAddresses(10, 200));
    sender->fAddrRequested = false;
    std::vector<CPeerAddress> stale = RoutableAddresses(10, 300);
    for (CPeerAddress& addr : stale) addr.nTime = static_cast<uint32_t>(NOW - ADDRESS_FRESHNESS_SECONDS);
    Receive(sender, "addr", stale);
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(connman.AddrMan().size(), 41u);
}

TEST_F(AddressMessagesTest, InterruptStoresNothing)
{
    WiredPeer& peer = ConnectFully(1);
    interrupt = true;
    Receive(peer, "addr", RoutableAddresses(5));
    interrupt = false;
    EXPECT_EQ(connman.AddrMan().size(), 0u);
}

TEST_F(AddressMessagesTest, GetAddrIsAnsweredToInboundPeersOnly)
{
    connman.AddrMan().Add(RoutableAddresses(100), nettest::Addr("30.0.0.1"));
    WiredPeer& inbound = ConnectFully(1, true);
    WiredPeer& outbound = ConnectFully(2, false);
    const CPeerAddress stray = Routable(999, NOW);
    inbound->vAddrOutbox.push_back(stray);
    outbound->vAddrOutbox.push_back(stray);

    Receive(inbound, "getaddr");
    const std::string log = Receive(outbound, "getaddr");

    // A random share of what we know, in place of what waited.
    EXPECT_GT(Outbox(inbound), 0u);
    EXPECT_LT(Outbox(inbound), 100u);
    EXPECT_EQ(std::count(inbound->vAddrOutbox.begin(), inbound->vAddrOutbox.end(), stray), 0);
    EXPECT_EQ(Outbox(outbound), 1u);
    EXPECT_NE(log.find("Ignoring \"getaddr\" from outbound connection. peer=2\n"), std::string::npos);
}

TEST(AddressRelayChoiceTest, HoldsForADayThenChanges)
{
    std::vector<std::unique_ptr<CNode>> nodes;
    std::vector<CNode*> candidates;
    for (NodeId id = 0; id < 8; id++) {
        nodes.push_back(std::make_unique<CNode>(id, NODE_NETWORK, 0, INVALID_SOCKET, nodetest::PeerAt("9.9.9.9", 1000 + id),
                                                "", true, false));
        candidates.push_back(nodes.back().get());
    }
    const CNetAddress addr = nettest::Addr("20.1.2.3");
    uint256 salt;
    salt.SetHex("5a17");

    // The first second of the address's next day: the day starts shifted by the address hash.
    const uint64_t h = addr.GetHash64();
    const uint64_t nDay = (static_cast<uint64_t>(NOW) + h) / ADDRESS_RELAY_ROTATION;
    const int64_t nDayStart = static_cast<int64_t>((nDay + 1) * ADDRESS_RELAY_ROTATION - h);
    ASSERT_GT(nDayStart, NOW);
    ASSERT_LE(nDayStart, NOW + ADDRESS_RELAY_ROTATION);

    const auto choice = [&](int64_t nNow, const std::vector<CNode*>& from) {
        return ChooseAddressRelayPeers(addr, 2, salt, nNow, from);
    };
    // The keys depend on where the peers lie in memory, so a run knows only that some later day
    // (each of which holds from its first second to its last) chooses otherwise.
    const std::vector<CNode*> today = choice(nDayStart, candidates);
    ASSERT_EQ(today.size(), 2u);
    EXPECT_EQ(choice(nDayStart + ADDRESS_RELAY_ROTATION - 1, candidates), today);
    bool fChanged = false;
    for (int64_t day = 1; day <= 10; day++) {
        const int64_t nStart = nDayStart + day * ADDRESS_RELAY_ROTATION;
        const std::vector<CNode*> later = choice(nStart, candidates);
        EXPECT_EQ(choice(nStart + ADDRESS_RELAY_ROTATION - 1, candidates), later);
        fChanged = fChanged || later != today;
    }
    EXPECT_TRUE(fChanged);

    // The order the peers are listed in does not matter; other salts choose otherwise.
    std::vector<CNode*> reversed(candidates.rbegin(), candidates.rend());
    EXPECT_EQ(choice(nDayStart, reversed), today);
    bool fOtherSaltDiffers = false;
    for (int n = 1; n <= 10; n++) {
        salt = ArithToUint256(arith_uint256(static_cast<uint64_t>(n)));
        fOtherSaltDiffers = fOtherSaltDiffers || choice(nDayStart, candidates) != today;
    }
    EXPECT_TRUE(fOtherSaltDiffers);

    // Never more than there are.
    EXPECT_EQ(ChooseAddressRelayPeers(addr, 2, salt, NOW, {candidates[3]}), std::vector<CNode*>{candidates[3]});
    EXPECT_TRUE(ChooseAddressRelayPeers(addr, 2, salt, NOW, {}).empty());
}

} // namespace
