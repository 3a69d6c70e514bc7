#include "net/local_address.h"
#include "net/node.h"
#include "util/random.h"
#include "util/time.h"

#include "fixed_draw.h"
#include "network_data_dir.h"
#include "node_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nettest::Addr;

CNetEndpoint At(const std::string& ip, uint16_t port) { return CNetEndpoint(Addr(ip), port); }

// The process-wide table and limits start empty and are left so.
class LocalAddressTest : public nodetest::RegtestTest
{
protected:
    void SetUp() override
    {
        RegtestTest::SetUp();
        ParseTestArgs({});
        Reset();
    }
    void TearDown() override
    {
        Reset();
        SetMockTime(0);
        RegtestTest::TearDown();
    }
    static void Reset()
    {
        {
            LOCK(cs_mapLocalHost);
            mapLocalHost.clear();
        }
        for (Network net : {NET_IPV4, NET_IPV6, NET_ONION}) SetNetworkLimited(net, false);
        fListenEnabled = true;
        fDiscoverEnabled = true;
        SetLoopbackCountsAsRoutable(false);
    }
    static LocalAddressEntry Entry(const std::string& ip)
    {
        LOCK(cs_mapLocalHost);
        return mapLocalHost.at(Addr(ip));
    }
};

TEST_F(LocalAddressTest, AddLocalScoresRepeatsAndKeepsHigherScores)
{
    EXPECT_TRUE(AddLocal(At("8.8.8.8", 1000), LOCAL_BIND));
    EXPECT_EQ(Entry("8.8.8.8").nScore, LOCAL_BIND);
    EXPECT_EQ(Entry("8.8.8.8").nPort, 1000);

    // The same score again: one more, with the new port.
    EXPECT_TRUE(AddLocal(At("8.8.8.8", 2000), LOCAL_BIND));
    EXPECT_EQ(Entry("8.8.8.8").nScore, LOCAL_BIND + 1);
    EXPECT_EQ(Entry("8.8.8.8").nPort, 2000);

    // A lower score changes nothing but is accepted.
    EXPECT_TRUE(AddLocal(At("8.8.8.8", 3000), LOCAL_IF));
    EXPECT_EQ(Entry("8.8.8.8").nScore, LOCAL_BIND + 1);
    EXPECT_EQ(Entry("8.8.8.8").nPort, 2000);

    // The address form takes the listen port.
    EXPECT_TRUE(AddLocal(Addr("9.9.9.9"), LOCAL_MANUAL));
    EXPECT_EQ(Entry("9.9.9.9").nPort, Params().GetDefaultPort());

    EXPECT_TRUE(MarkLocalAddressSeen(At("9.9.9.9", 1)));
    EXPECT_FALSE(MarkLocalAddressSeen(At("7.7.7.7", 1)));
    EXPECT_EQ(GetLocalAddressScore(At("9.9.9.9", 1)), LOCAL_MANUAL + 1);
    EXPECT_EQ(GetLocalAddressScore(At("7.7.7.7", 1)), LOCAL_NONE);
    EXPECT_TRUE(IsLocalAddress(At("9.9.9.9", 5)));
    EXPECT_TRUE(RemoveLocal(At("9.9.9.9", 5)));
    EXPECT_FALSE(IsLocalAddress(At("9.9.9.9", 5)));
}

TEST_F(LocalAddressTest, AdmissionRules)
{
    EXPECT_FALSE(AddLocal(At("192.168.1.1", 1), LOCAL_MANUAL)); // not routable
    EXPECT_FALSE(AddLocal(At("127.0.0.1", 1), LOCAL_MANUAL));

    SetNetworkLimited(NET_IPV6);
    EXPECT_FALSE(AddLocal(At("2001:4860::1", 1), LOCAL_MANUAL));
    EXPECT_TRUE(IsNetworkLimited(NET_IPV6));
    EXPECT_FALSE(IsReachableAddress(Addr("2001:4860::1")));
    EXPECT_TRUE(IsReachableNetwork(NET_IPV4));
    SetNetworkLimited(NET_UNROUTABLE);
    EXPECT_FALSE(IsNetworkLimited(NET_UNROUTABLE));

    // Without discovery only manual addresses are taken.
    fDiscoverEnabled = false;
    for (int score : {LOCAL_IF, LOCAL_BIND, LOCAL_UPNP}) EXPECT_FALSE(AddLocal(At("8.8.8.8", 1), score)) << score;
    EXPECT_TRUE(AddLocal(At("8.8.8.8", 1), LOCAL_MANUAL));
}

TEST_F(LocalAddressTest, TheLoopbackSwitchAdmitsLoopbackAlone)
{
    struct Case {
        const char* ip;
        bool fRoutableOff; // the default: today's answer
        bool fRoutableOn;
    };
    const Case cases[] = {
        {"127.0.0.1", false, true}, {"127.5.6.7", false, true}, {"::1", false, true},
        {"0.1.2.3", false, false},  {"10.0.0.1", false, false}, {"192.168.1.1", false, false},
        {"169.254.1.1", false, false}, {"8.8.8.8", true, true}, {"2001:4860::1", true, true},
    };
    for (bool fOn : {false, true}) {
        SetLoopbackCountsAsRoutable(fOn);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.ip) + (fOn ? " with the switch" : " without it"));
            const bool fExpected = fOn ? c.fRoutableOn : c.fRoutableOff;
            EXPECT_EQ(IsRoutableOrTestLoopback(Addr(c.ip)), fExpected);
            EXPECT_EQ(IsTestLoopback(Addr(c.ip)), fOn && c.fRoutableOn && !c.fRoutableOff);
            EXPECT_EQ(AddLocal(At(c.ip, 18444), LOCAL_MANUAL), fExpected);
            // The address's own answers never change.
            EXPECT_EQ(Addr(c.ip).IsRoutable(), c.fRoutableOff);
        }
    }
    // A loopback masternode finds its endpoint in the table; switched off again, nothing more is taken.
    CNetEndpoint best;
    ASSERT_TRUE(GetBestLocalAddress(best));
    SetLoopbackCountsAsRoutable(false);
    EXPECT_FALSE(AddLocal(At("127.0.0.2", 1), LOCAL_MANUAL));
}

TEST_F(LocalAddressTest, TheBestAddressServesThePeerBest)
{
    const CNetAddress ipv4Peer = Addr("1.2.3.4");
    const CNetAddress ipv6Peer = Addr("2001:4860::2");
    CNetEndpoint best;
    EXPECT_FALSE(GetBestLocalAddress(best, &ipv4Peer)); // nothing known

    AddLocal(At("9.9.9.9", 9), LOCAL_IF);
    AddLocal(At("8.8.8.8", 8), LOCAL_IF);
    AddLocal(At("2001:4860::1", 6), LOCAL_IF);
    // Equal reachability and score: the first in address order.
    ASSERT_TRUE(GetBestLocalAddress(best, &ipv4Peer));
    EXPECT_EQ(best, At("8.8.8.8", 8));
    // A higher score wins among equals.
    AddLocal(At("9.9.9.9", 9), LOCAL_BIND);
    ASSERT_TRUE(GetBestLocalAddress(best, &ipv4Peer));
    EXPECT_EQ(best, At("9.9.9.9", 9));
    // Reachability comes before the score.
    ASSERT_TRUE(GetBestLocalAddress(best, &ipv6Peer));
    EXPECT_EQ(best, At("2001:4860::1", 6));

    SetMockTime(1500000000);
    const CPeerAddress announced = MakeLocalPeerAddress(&ipv4Peer, NODE_NETWORK);
    EXPECT_EQ(static_cast<const CNetEndpoint&>(announced), At("9.9.9.9", 9));
    EXPECT_EQ(announced.nServices, uint64_t{NODE_NETWORK});
    EXPECT_EQ(announced.nTime, 1500000000u);

    // Not listening: no address, the unset one announced with the listen port and no services.
    fListenEnabled = false;
    EXPECT_FALSE(GetBestLocalAddress(best, &ipv4Peer));
    const CPeerAddress unset = MakeLocalPeerAddress(&ipv4Peer, NODE_NETWORK);
    EXPECT_EQ(static_cast<const CNetEndpoint&>(unset), CNetEndpoint(CNetAddress(), Params().GetDefaultPort()));
    EXPECT_EQ(unset.nServices, 0u);
}

TEST_F(LocalAddressTest, AdvertiseLocalSometimesTakesThePeersViewOfUs)
{
    FixedDraw draw;
    auto node = nodetest::InboundNode(); // from 1.2.3.4
    node->fHandshakeDone = true;
    {
        LOCK(node->cs_peerStats);
        node->localEndpoint = At("5.5.5.5", 1234);
    }
    const auto Advertised = [&]() {
        node->vAddrOutbox.clear();
        node->knownAddrFilter.Reset();
        AdvertiseLocal(node.get());
        EXPECT_EQ(node->vAddrOutbox.size(), 1u);
        return node->vAddrOutbox.empty() ? CNetEndpoint() : CNetEndpoint(node->vAddrOutbox.front());
    };

    // Nothing of our own that is routable: always the peer's view, with our listen port.
    draw.Set(1);
    EXPECT_EQ(Advertised(), At("5.5.5.5", Params().GetDefaultPort()));

    // Up to the manual score one draw in two, above it one in eight (a draw of 2 is 0 mod 2 only).
    AddLocal(At("9.9.9.9", 9), LOCAL_MANUAL);
    draw.Set(2);
    EXPECT_EQ(Advertised(), At("5.5.5.5", 9));
    draw.Set(1);
    EXPECT_EQ(Advertised(), At("9.9.9.9", 9));
    MarkLocalAddressSeen(At("9.9.9.9", 9));
    draw.Set(2);
    EXPECT_EQ(Advertised(), At("9.9.9.9", 9));
    draw.Set(8);
    EXPECT_EQ(Advertised(), At("5.5.5.5", 9));

    // An address the peer already knows is not queued again.
    AdvertiseLocal(node.get());
    node->knownAddrFilter.Insert(node->vAddrOutbox.front().GetKey());
    node->vAddrOutbox.clear();
    AdvertiseLocal(node.get());
    EXPECT_TRUE(node->vAddrOutbox.empty());

    // Not before the handshake, and not while not listening.
    node->knownAddrFilter.Reset();
    node->fHandshakeDone = false;
    AdvertiseLocal(node.get());
    node->fHandshakeDone = true;
    fListenEnabled = false;
    AdvertiseLocal(node.get());
    EXPECT_TRUE(node->vAddrOutbox.empty());
}

TEST_F(LocalAddressTest, ThePeersViewIsUsedOnlyWhenItIsGood)
{
    FixedDraw draw(0); // every draw would pick the peer's view
    AddLocal(At("9.9.9.9", 9), LOCAL_MANUAL);
    auto node = nodetest::InboundNode();
    node->fHandshakeDone = true;
    struct Case {
        std::string reported;
        bool fDiscover;
        bool fLimitIPv6;
        bool fGood;
    };
    const Case cases[] = {
        {"5.5.5.5", true, false, true},
        {"5.5.5.5", false, false, false},     // discovery off
        {"10.0.0.1", true, false, false},     // not routable
        {"2001:4860::9", true, true, false},  // a limited network
        {"2001:4860::9", true, false, true},
    };
    for (const Case& c : cases) {
        {
            LOCK(node->cs_peerStats);
            node->localEndpoint = At(c.reported, 1);
        }
        fDiscoverEnabled = c.fDiscover;
        SetNetworkLimited(NET_IPV6, c.fLimitIPv6);
        EXPECT_EQ(IsPeerLocalAddressGood(node.get()), c.fGood) << c.reported;
        node->vAddrOutbox.clear();
        node->knownAddrFilter.Reset();
        AdvertiseLocal(node.get());
        ASSERT_EQ(node->vAddrOutbox.size(), 1u);
        EXPECT_EQ(static_cast<const CNetAddress&>(node->vAddrOutbox.front()), Addr(c.fGood ? c.reported : "9.9.9.9"))
            << c.reported;
    }
}

TEST_F(LocalAddressTest, DiscoverDoesNothingWithoutDiscovery)
{
    fDiscoverEnabled = false;
    Discover();
    LOCK(cs_mapLocalHost);
    EXPECT_TRUE(mapLocalHost.empty());
}

} // namespace

namespace {

TEST_F(LocalAddressTest, TheTorControlReachesTheTableOnceItIsInstalled)
{
    const CNetEndpoint onion(nettest::Onion("expyuzz4wqqyqhjn.onion"), 18444);
    SetNetworkLimited(NET_ONION);
    EXPECT_FALSE(GetLocalAddressTable().AddLocal(onion, LOCAL_MANUAL)); // no table installed

    SetLocalAddressTable(&GetProcessLocalAddressTable());
    GetLocalAddressTable().SetNetworkLimited(NET_ONION, false);
    EXPECT_FALSE(IsNetworkLimited(NET_ONION));
    EXPECT_TRUE(GetLocalAddressTable().AddLocal(onion, LOCAL_MANUAL));
    EXPECT_EQ(GetLocalAddressScore(onion), LOCAL_MANUAL);
    EXPECT_TRUE(GetLocalAddressTable().RemoveLocal(onion));
    EXPECT_FALSE(IsLocalAddress(onion));
    SetLocalAddressTable(nullptr);
}

} // namespace
