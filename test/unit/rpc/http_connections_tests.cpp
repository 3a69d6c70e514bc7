// The HTTP server's hold on its connections, seen through plain sockets: the cap and which
// connection makes room, the time a request has to arrive, the accepted sockets' options, and a
// failing accept. Server and clients share this process, so the server's ends of the connections
// are found among the process's own descriptors.
#include "rpc_test_fixture.h"

#include "../net/log_watch.h"
#include "../net/raw_peer.h"

#include "compat/socket.h"
#include "rpc/http_connections.h"
#include "rpc/http_server.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using nettest::WaitFor;
using rpctest::ServerFixture;

// A client on a plain socket that writes what a test gives it, byte by byte if need be.
class RawClient
{
public:
    explicit RawClient(uint16_t port)
    {
        hSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        EXPECT_EQ(connect(hSocket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    }
    ~RawClient() { CloseSocket(hSocket); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Send(const std::string& data)
    {
        return SocketSend(hSocket, data.data(), data.size()) == static_cast<ptrdiff_t>(data.size());
    }
    // What arrives until the reply's headers and as much body as they announce, within timeoutMs.
    std::string ReadReply(int timeoutMs = 5000)
    {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end && !Complete(got)) {
            if (WaitForSocket(hSocket, POLLIN, 20) != 1) continue;
            char buffer[4096];
            const ptrdiff_t n = SocketReceive(hSocket, buffer, sizeof(buffer));
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // Whether the server closed the connection within timeoutMs (what it sent first is dropped).
    bool ClosedWithin(int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (WaitForSocket(hSocket, POLLIN, 20) != 1) continue;
            char buffer[4096];
            if (SocketReceive(hSocket, buffer, sizeof(buffer)) <= 0) return true;
        }
        return false;
    }
    uint16_t LocalPort() const
    {
        sockaddr_in addr{};
        socklen_t len = sizeof(addr);
        getsockname(hSocket, reinterpret_cast<sockaddr*>(&addr), &len);
        return ntohs(addr.sin_port);
    }

private:
    static bool Complete(const std::string& reply)
    {
        const size_t headEnd = reply.find("\r\n\r\n");
        if (headEnd == std::string::npos) return false;
        const size_t length = reply.find("Content-Length: ");
        if (length == std::string::npos || length > headEnd) return true;
        return reply.size() >= headEnd + 4 + std::stoul(reply.substr(length + 16));
    }

    SOCKET hSocket = INVALID_SOCKET;
};

const std::string GET_ROOT = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

uint16_t PortOf(const sockaddr_in& addr)
{
    return addr.sin_family == AF_INET ? ntohs(addr.sin_port) : 0;
}

// The server's ends of its connections on port: this process's connected sockets bound to it.
std::vector<int> ServerEnds(uint16_t port)
{
    std::vector<int> ends;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const int highest = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536));
    for (int fd = 0; fd < highest; ++fd) {
        sockaddr_in local{}, peer{};
        socklen_t localLen = sizeof(local), peerLen = sizeof(peer);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 || PortOf(local) != port) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) == 0) ends.push_back(fd);
    }
    return ends;
}

// The server's end of the connection whose client sits on clientPort, or -1.
int ServerEndOf(uint16_t port, uint16_t clientPort)
{
    for (int fd : ServerEnds(port)) {
        sockaddr_in peer{};
        socklen_t len = sizeof(peer);
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 && PortOf(peer) == clientPort) return fd;
    }
    return -1;
}

int SoftDescriptorLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
}

// Answers "ok" at once, or on "/block" only once the test lets it.
class Handlers
{
public:
    HTTPRequestHandler Answer()
    {
        return [](HTTPRequest* req, const std::string&) {
            req->WriteReply(HTTP_OK, "ok");
            return true;
        };
    }
    HTTPRequestHandler Block()
    {
        return [this](HTTPRequest* req, const std::string&) {
            entered.set_value();
            released.wait();
            req->WriteReply(HTTP_OK, "released");
            return true;
        };
    }
    std::promise<void> entered;
    std::promise<void> release;

private:
    std::shared_future<void> released{release.get_future().share()};
};

class HttpConnectionsTest : public ServerFixture
{
protected:
    // A server holding at most MIN_HTTP_CONNECTIONS connections, with /block and / routed.
    void StartCapped(Handlers& handlers)
    {
        Register("/block", true, handlers.Block());
        Register("/", true, handlers.Answer());
        StartServer(false, SoftDescriptorLimit() - static_cast<int>(MIN_HTTP_CONNECTIONS));
    }
};

TEST(HttpConnectionCapTest, LeavesTheReserveToTheNodeButNeverFallsBelowTheFloor)
{
    struct Case {
        int limit;
        int reserved;
        size_t cap;
    };
    const Case cases[] = {
        {1024, 275, 749},
        {1024, 0, 1024},
        {1024, -5, 1024},
        {280, 275, MIN_HTTP_CONNECTIONS},
        {100, 275, MIN_HTTP_CONNECTIONS},
        {INT_MAX, 275, static_cast<size_t>(INT_MAX) - 275},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HTTPConnectionCap(c.limit, c.reserved), c.cap) << c.limit << " less " << c.reserved;
    }
}

TEST_F(HttpConnectionsTest, AtTheCapTheConnectionIdleLongestMakesRoomButNeverOneInService)
{
    Handlers handlers;
    StartCapped(handlers);

    RawClient busy(port);
    ASSERT_TRUE(busy.Send("GET /block HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    handlers.entered.get_future().wait();

    // Seven idle clients beside it: the last of them fills the cap, and the oldest idle one goes.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (size_t i = 1; i < MIN_HTTP_CONNECTIONS; ++i) {
        idle.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(WaitFor([&] { return ServerEnds(port).size() == std::min(i + 1, MIN_HTTP_CONNECTIONS - 1); }));
    }
    EXPECT_TRUE(idle[0]->ClosedWithin(10000)); // returns at the close: the bound only spares a loaded machine

    // A newcomer with a request is served; the next idle one made room for it.
    RawClient newcomer(port);
    ASSERT_TRUE(newcomer.Send(GET_ROOT));
    EXPECT_NE(newcomer.ReadReply().find("\r\n\r\nok"), std::string::npos);
    EXPECT_TRUE(idle[1]->ClosedWithin(10000));
    EXPECT_LE(ServerEnds(port).size(), MIN_HTTP_CONNECTIONS - 1);
    for (size_t i = 2; i < idle.size(); ++i) EXPECT_FALSE(idle[i]->ClosedWithin(50)) << i;

    // The request in service kept its connection throughout.
    handlers.release.set_value();
    EXPECT_NE(busy.ReadReply().find("\r\n\r\nreleased"), std::string::npos);
}

TEST_F(HttpConnectionsTest, ARequestMustArriveWithinTheTimeoutButItsServiceMayTakeLonger)
{
    nettest::LogWatch log;
    UseOptions({"-rpcservertimeout=1", "-debug=http"});
    fDebug = true;
    struct DebugOff {
        ~DebugOff() { fDebug = false; }
    } debugOff;
    Handlers handlers;
    StartCapped(handlers);

    // Headers trickled in, then a body that stops short: each is cut off after the time-out.
    RawClient headers(port), body(port);
    ASSERT_TRUE(body.Send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\n12345"));
    // One byte each 100 ms: the whole request would take over 7 s, well past the 1-second time-out.
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: abcdefghijklmnopqrstuvwxyz\r\n\r\n";
    bool closed = false;
    size_t nSent = 0;
    while (nSent < request.size() && !closed) {
        headers.Send(request.substr(nSent++, 1));
        closed = headers.ClosedWithin(100);
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(nSent, request.size()); // cut off before the request was whole
    EXPECT_TRUE(body.ClosedWithin(10000));
    EXPECT_TRUE(log.Contains("Closing an HTTP connection: no whole request within 1 seconds"));

    // A handler that takes longer than the time-out still answers on its connection.
    RawClient slow(port);
    ASSERT_TRUE(slow.Send("GET /block HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    handlers.entered.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    handlers.release.set_value();
    EXPECT_NE(slow.ReadReply().find("\r\n\r\nreleased"), std::string::npos);
}

TEST_F(HttpConnectionsTest, AcceptedSocketsSendWithoutDelay)
{
    Register("/", true, [](HTTPRequest* req, const std::string&) {
        req->WriteReply(HTTP_OK, "ok");
        return true;
    });
    StartServer();
    RawClient client(port);
    ASSERT_TRUE(client.Send(GET_ROOT));
    ASSERT_NE(client.ReadReply().find("ok"), std::string::npos);

    const int end = ServerEndOf(port, client.LocalPort());
    ASSERT_GE(end, 0);
    int noDelay = 0;
    socklen_t len = sizeof(noDelay);
    ASSERT_EQ(getsockopt(end, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
    EXPECT_NE(noDelay, 0);
}

TEST_F(HttpConnectionsTest, AFailingAcceptPausesAndIsLoggedAtMostOnceASecond)
{
    nettest::LogWatch log;
    Handlers handlers;
    StartCapped(handlers);

    // The client's socket exists before the process runs out of descriptors: the server's end of
    // the connection is the one that cannot be made.
    SOCKET hSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(hSocket, INVALID_SOCKET);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = fcntl(hSocket, F_DUPFD, 0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit exhausted = saved;
    exhausted.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &exhausted), 0);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const int connected = connect(hSocket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_EQ(connected, 0);

    // Once descriptors are there again the waiting client is accepted and served.
    ASSERT_EQ(SocketSend(hSocket, GET_ROOT.data(), GET_ROOT.size()), static_cast<ptrdiff_t>(GET_ROOT.size()));
    ASSERT_EQ(WaitForSocket(hSocket, POLLIN, 5000), 1);
    char buffer[512];
    const ptrdiff_t n = SocketReceive(hSocket, buffer, sizeof(buffer));
    CloseSocket(hSocket);
    ASSERT_GT(n, 0);
    EXPECT_NE(std::string(buffer, static_cast<size_t>(n)).find("ok"), std::string::npos);

    const std::string text = log.Text();
    size_t lines = 0;
    for (size_t at = text.find("HTTP: accepting a connection failed: "); at != std::string::npos;
         at = text.find("HTTP: accepting a connection failed: ", at + 1)) {
        ++lines;
    }
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 2u);
    EXPECT_NE(text.find("HTTP: accepting a connection failed: Too many open files"), std::string::npos);
}

} // namespace
