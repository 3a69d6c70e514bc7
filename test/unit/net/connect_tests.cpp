/*
 * Covers outgoing connections: directly, through a SOCKS proxy chosen by the destination's
 * network, and by name with or without a name proxy. Listeners and fake proxies on loopback stand
 * at the other end, so a test can inspect both the socket it gets and what the proxy was asked
 * for. Proxy settings and the name lookup switch are shared by the whole process, which is why the
 * fixture resets them around each test. Output values often start out wrong on purpose, so that a
 * check proves the call wrote them. The last test looks at the proxy table without connecting.
 */
#include "net/connect.h"

#include "../util/log_capture.h"
#include "net/proxy.h"
#include "net_test_util.h"
#include "socket_test_util.h"
#include "util/arguments.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>
#include <vector>

using nettest::Addr;
using nettest::ClosedLoopbackEndpoint;
using nettest::FakeSocksProxy;
using nettest::LoopbackListener;

namespace {

// Each test starts and ends without proxies and with the start-up defaults.
class ConnectTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        ResetProxiesForTesting();
        fAllowNameLookup = DEFAULT_NAME_LOOKUP;
    }
};

// Category lines of "net" are written while an object of this type lives.
class NetCategoryOn
{
public:
    // The old -debug values are copied before the body replaces them, and the destructor puts them
    // back. In the timeout test the object is declared before the LogCapture, so it is destroyed
    // after it and the category stays on for the whole capture.
    NetCategoryOn() : values(GetArgValues("-debug"))
    {
        SetArgValues("-debug", {"net"});
        fDebug = true;
    }
    ~NetCategoryOn()
    {
        fDebug = false;
        LogCategoryEnabled("net");  // drops the thread's cached categories
        SetArgValues("-debug", values);
    }

private:
    std::vector<std::string> values;
};

bool IsNonBlocking(SOCKET s)
{
    return (fcntl(s, F_GETFL, 0) & O_NONBLOCK) != 0;
}

// A routable address, so the proxy rules apply to it. Each test that uses it sets an IPv4 proxy
// first, which keeps the connection on this machine.
const CNetEndpoint PUBLIC_DESTINATION(Addr("8.8.8.8"), 7899);

} // namespace

TEST_F(ConnectTest, DirectConnectReachesALoopbackListener)
{
    LoopbackListener listener;
    SOCKET hSocket = INVALID_SOCKET;
    // Starts as true, so the check below shows that a direct connection clears the flag.
    bool fProxyFailed = true;
    ASSERT_TRUE(ConnectSocket(listener.Endpoint(), hSocket, 5000, &fProxyFailed));
    EXPECT_FALSE(fProxyFailed);
    EXPECT_TRUE(IsNonBlocking(hSocket));
    EXPECT_TRUE(nettest::SendsWithoutDelay(hSocket));

    SOCKET accepted = listener.Accept(5000);
    ASSERT_NE(accepted, INVALID_SOCKET);
    ASSERT_EQ(SocketSend(hSocket, "hi", 2), 2);
    char buffer[2];
    // The bytes may still be on their way after the send returns, so wait until the socket is
    // readable.
    ASSERT_EQ(WaitForSocket(accepted, POLLIN, 5000), 1);
    EXPECT_EQ(recv(accepted, buffer, 2, 0), 2);
    CloseSocket(accepted);
    CloseSocket(hSocket);
}

TEST_F(ConnectTest, DirectConnectTimesOutAgainstAFullBacklog)
{
    // A listener that never accepts: once its backlog is full, further handshakes go unanswered.
    LoopbackListener listener(0);
    std::vector<SOCKET> fillers;
    bool fTimedOut = false;
    std::string log;
    // How many handshakes the system completes on a backlog of 0 varies, so connections are made
    // until one times out, with 32 as the upper bound. A timeout ends the loop, so the 200 ms wait
    // is spent in full only once.
    for (int i = 0; i < 32 && !fTimedOut; ++i) {
        NetCategoryOn net;
        LogCapture capture;
        SOCKET hSocket = INVALID_SOCKET;
        const bool ok = ConnectSocket(listener.Endpoint(), hSocket, 200);
        // Overwritten on each pass, so after the loop it holds the lines of the last attempt, the
        // one that timed out.
        log = capture.Finish();
        if (ok) {
            // Kept open until the loop is over, so the earlier connections stay in place while
            // later ones are tried.
            fillers.push_back(hSocket);
        } else {
            fTimedOut = true;
            EXPECT_EQ(hSocket, INVALID_SOCKET);
        }
    }
    for (SOCKET& s : fillers) CloseSocket(s);
    EXPECT_TRUE(fTimedOut);
    EXPECT_FALSE(fillers.empty());  // the first attempts did connect
    EXPECT_NE(log.find("connection to " + listener.Endpoint().ToString() + " timeout\n"), std::string::npos) << log;
}

TEST_F(ConnectTest, ARefusedConnectionIsLoggedWithItsError)
{
    const CNetEndpoint closed = ClosedLoopbackEndpoint();
    LogCapture capture;
    // Any value other than INVALID_SOCKET will do: it shows that a failed connect resets the
    // caller's socket.
    SOCKET hSocket = 12345;
    EXPECT_FALSE(ConnectSocket(closed, hSocket, 5000));
    const std::string log = capture.Finish();
    EXPECT_EQ(hSocket, INVALID_SOCKET);
    // Refused at once or after the wait, depending on the system; the error text either way.
    EXPECT_NE(log.find("connect() to " + closed.ToString() + " failed"), std::string::npos) << log;
    EXPECT_NE(log.find(FormatSocketError(ECONNREFUSED) + "\n"), std::string::npos) << log;
}

TEST_F(ConnectTest, AnOnionWithoutAnOnionProxyIsAnUnsupportedNetwork)
{
    CNetAddress onion;
    // The address is valid and the fixture has left the table empty, so the failure comes from the
    // missing onion proxy and not from parsing.
    ASSERT_TRUE(onion.SetSpecial("5wyqrzbvrdsumnok.onion"));
    LogCapture capture;
    SOCKET hSocket = INVALID_SOCKET;
    EXPECT_FALSE(ConnectSocket(CNetEndpoint(onion, 7899), hSocket, 1000));
    EXPECT_NE(capture.Finish().find("Cannot connect to 5wyqrzbvrdsumnok.onion:7899: unsupported network\n"),
              std::string::npos);
    EXPECT_EQ(hSocket, INVALID_SOCKET);
}

TEST_F(ConnectTest, RoutableDestinationsGoThroughTheirNetworksProxy)
{
    FakeSocksProxy proxy;
    ASSERT_TRUE(SetNetworkProxy(NET_IPV4, CProxySetting(proxy.Endpoint())));
    SOCKET hSocket = INVALID_SOCKET;
    bool fProxyFailed = true;
    LogCapture capture;
    ASSERT_TRUE(ConnectSocket(PUBLIC_DESTINATION, hSocket, 5000, &fProxyFailed));
    capture.Finish();
    EXPECT_FALSE(fProxyFailed);
    const FakeSocksProxy::Session session = proxy.WaitForSession(0);
    // The method list in hex: without randomized credentials only 00, no authentication, is
    // offered.
    EXPECT_EQ(session.methods, "00");
    EXPECT_EQ(session.destination, "8.8.8.8");
    EXPECT_EQ(session.port, 7899);
    CloseSocket(hSocket);
}

TEST_F(ConnectTest, LocalDestinationsAreConnectedDirectlyDespiteAProxy)
{
    // This proxy expects no session.
    FakeSocksProxy proxy(0);
    LoopbackListener listener;
    // All three networks get the proxy, so the direct connection is due to the local destination
    // and not to an empty table entry.
    for (Network net : {NET_IPV4, NET_IPV6, NET_ONION}) ASSERT_TRUE(SetNetworkProxy(net, CProxySetting(proxy.Endpoint())));
    SOCKET hSocket = INVALID_SOCKET;
    ASSERT_TRUE(ConnectSocket(listener.Endpoint(), hSocket, 5000));
    SOCKET accepted = listener.Accept(5000);
    EXPECT_NE(accepted, INVALID_SOCKET);
    CloseSocket(accepted);
    CloseSocket(hSocket);
}

TEST_F(ConnectTest, RandomizedCredentialsDifferPerConnection)
{
    // Two sessions, one for each connection made below.
    FakeSocksProxy proxy(2);
    ASSERT_TRUE(SetNetworkProxy(NET_IPV4, CProxySetting(proxy.Endpoint(), true)));
    LogCapture capture;
    std::vector<FakeSocksProxy::Session> sessions;
    for (size_t i = 0; i < 2; ++i) {
        SOCKET hSocket = INVALID_SOCKET;
        ASSERT_TRUE(ConnectSocket(PUBLIC_DESTINATION, hSocket, 5000));
        sessions.push_back(proxy.WaitForSession(i));
        CloseSocket(hSocket);
    }
    capture.Finish();
    for (const FakeSocksProxy::Session& session : sessions) {
        // With credentials to send, the client offers 00, no authentication, and 02, user name and
        // password.
        EXPECT_EQ(session.methods, "0002");
        // Each is the decimal text of an unsigned 32-bit draw.
        for (const std::string& value : {session.username, session.password}) {
            ASSERT_FALSE(value.empty());
            EXPECT_EQ(value.find_first_not_of("0123456789"), std::string::npos) << value;
            EXPECT_LE(std::stoull(value), 0xFFFFFFFFull) << value;
        }
    }
    // Compared as a pair, since one of the two draws may repeat by chance.
    EXPECT_NE(sessions[0].username + ":" + sessions[0].password, sessions[1].username + ":" + sessions[1].password);
}

TEST_F(ConnectTest, OnlyAnUnreachableProxySetsTheFlag)
{
    ASSERT_TRUE(SetNetworkProxy(NET_IPV4, CProxySetting(ClosedLoopbackEndpoint())));
    SOCKET hSocket = INVALID_SOCKET;
    bool fProxyFailed = false;
    LogCapture capture;
    // The proxy itself refuses the connection here, so the destination is never asked for.
    EXPECT_FALSE(ConnectSocket(PUBLIC_DESTINATION, hSocket, 5000, &fProxyFailed));
    EXPECT_TRUE(fProxyFailed);
    EXPECT_EQ(hSocket, INVALID_SOCKET);

    // A proxy that refuses the destination is reachable: the flag stays down.
    FakeSocksProxy refusing(1, 0x05);
    ASSERT_TRUE(SetNetworkProxy(NET_IPV4, CProxySetting(refusing.Endpoint())));
    // Raised by hand, so that the check below proves the call lowers it and does not merely leave
    // it alone.
    fProxyFailed = true;
    EXPECT_FALSE(ConnectSocket(PUBLIC_DESTINATION, hSocket, 5000, &fProxyFailed));
    EXPECT_FALSE(fProxyFailed);
    EXPECT_EQ(hSocket, INVALID_SOCKET);
    EXPECT_NE(capture.Finish().find("ERROR: Proxy error: connection refused\n"), std::string::npos);
}

TEST_F(ConnectTest, ByNameResolvesAndConnectsDirectly)
{
    LoopbackListener listener;
    CNetEndpoint endpoint;
    SOCKET hSocket = INVALID_SOCKET;
    // The port in the name wins over the default port 1, where nothing would answer for this test.
    ASSERT_TRUE(ConnectSocketByName(endpoint, hSocket, "localhost:" + std::to_string(listener.port), 1, 5000));
    // Only IsLocal is checked, because localhost can stand for more than one loopback address.
    EXPECT_TRUE(endpoint.IsLocal());
    EXPECT_EQ(endpoint.GetPort(), listener.port);
    CloseSocket(hSocket);

    // The default port applies to a name without one.
    ASSERT_TRUE(ConnectSocketByName(endpoint, hSocket, "127.0.0.1", listener.port, 5000));
    EXPECT_EQ(endpoint, listener.Endpoint());
    CloseSocket(hSocket);

    // Without name lookup and without a name proxy a host name goes nowhere.
    fAllowNameLookup = false;
    EXPECT_FALSE(ConnectSocketByName(endpoint, hSocket, "localhost:" + std::to_string(listener.port), 1, 5000));
    // The endpoint still held the listener's address from the call before, so a failed lookup
    // clears it.
    EXPECT_EQ(endpoint, CNetEndpoint());
    EXPECT_EQ(hSocket, INVALID_SOCKET);
}

TEST_F(ConnectTest, ByNameWithANameProxyHandsTheNameToTheProxy)
{
    FakeSocksProxy proxy;
    ASSERT_TRUE(SetNameLookupProxy(CProxySetting(proxy.Endpoint())));
    // "localhost" would resolve: with a name proxy the resolver is not asked for it.
    CNetEndpoint endpoint(Addr("9.9.9.9"), 9);
    SOCKET hSocket = INVALID_SOCKET;
    bool fProxyFailed = true;
    LogCapture capture;
    // The resolver would give a loopback address here, yet the proxy receives the text "localhost"
    // and the port split from it.
    ASSERT_TRUE(ConnectSocketByName(endpoint, hSocket, "localhost:7899", 1, 5000, &fProxyFailed));
    capture.Finish();
    EXPECT_FALSE(fProxyFailed);
    EXPECT_EQ(endpoint, CNetEndpoint());
    const FakeSocksProxy::Session session = proxy.WaitForSession(0);
    EXPECT_EQ(session.destination, "localhost");
    EXPECT_EQ(session.port, 7899);
    CloseSocket(hSocket);

    // An unreachable name proxy sets the flag.
    ASSERT_TRUE(SetNameLookupProxy(CProxySetting(ClosedLoopbackEndpoint())));
    // Takes up the log lines of the failing attempt; its text is not checked.
    LogCapture quiet;
    EXPECT_FALSE(ConnectSocketByName(endpoint, hSocket, "seed.example:7899", 1, 5000, &fProxyFailed));
    EXPECT_TRUE(fProxyFailed);
}

TEST_F(ConnectTest, ProxyTable)
{
    CProxySetting setting;
    EXPECT_FALSE(setting.IsValid());
    // Relies on the fixture's reset: an entry left by an earlier test would be found here.
    for (int net = 0; net < NET_MAX; ++net) EXPECT_FALSE(GetNetworkProxy(static_cast<Network>(net), setting));
    EXPECT_FALSE(HasNameLookupProxy());
    EXPECT_FALSE(GetNameLookupProxy(setting));

    // An unspecified address is refused and changes nothing.
    EXPECT_FALSE(SetNetworkProxy(NET_IPV4, CProxySetting(CNetEndpoint(Addr("0.0.0.0"), 9050))));
    EXPECT_FALSE(SetNameLookupProxy(CProxySetting(CNetEndpoint(Addr("0.0.0.0"), 9050))));
    EXPECT_FALSE(GetNetworkProxy(NET_IPV4, setting));
    EXPECT_FALSE(IsProxyAddress(Addr("0.0.0.0")));
    EXPECT_FALSE(IsProxyAddress(CNetAddress()));  // unset entries name no proxy

    const CProxySetting tor(CNetEndpoint(Addr("127.0.0.1"), 9050), true);
    ASSERT_TRUE(SetNetworkProxy(NET_ONION, tor));
    ASSERT_TRUE(GetNetworkProxy(NET_ONION, setting));
    EXPECT_EQ(setting.proxy, tor.proxy);
    EXPECT_TRUE(setting.fRandomizeCredentials);
    // Each network has its own entry, so setting the onion proxy leaves IPv4 without one.
    EXPECT_FALSE(GetNetworkProxy(NET_IPV4, setting));
    // The port is not examined.
    EXPECT_TRUE(SetNetworkProxy(NET_IPV6, CProxySetting(CNetEndpoint(Addr("::1"), 0))));

    EXPECT_TRUE(IsProxyAddress(Addr("127.0.0.1")));
    // Only the address counts: port 1 matches although the entry has 9050.
    EXPECT_TRUE(IsProxyAddress(CNetEndpoint(Addr("127.0.0.1"), 1)));
    EXPECT_TRUE(IsProxyAddress(Addr("::1")));
    EXPECT_FALSE(IsProxyAddress(Addr("127.0.0.2")));

    // The name proxy is separate and not an address of the table.
    ASSERT_TRUE(SetNameLookupProxy(CProxySetting(CNetEndpoint(Addr("10.0.0.1"), 9050))));
    EXPECT_TRUE(HasNameLookupProxy());
    ASSERT_TRUE(GetNameLookupProxy(setting));
    EXPECT_EQ(setting.proxy, CNetEndpoint(Addr("10.0.0.1"), 9050));
    EXPECT_FALSE(IsProxyAddress(Addr("10.0.0.1")));
}
