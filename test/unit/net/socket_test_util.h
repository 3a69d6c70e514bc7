// Sockets for the connection tests: a loopback listener, a connected socket pair whose one end
// plays a scripted proxy, and a SOCKS5 proxy on loopback that speaks the protocol on a thread.
#ifndef ZORVANE_TEST_UNIT_NET_SOCKET_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_NET_SOCKET_TEST_UTIL_H

#include "compat/socket.h"
#include "net/endpoint.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// A TCP socket listening on 127.0.0.1 on a port of the system's choice.
class LoopbackListener
{
public:
    explicit LoopbackListener(int backlog = 16)
    {
        hSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(hSocket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        EXPECT_EQ(listen(hSocket, backlog), 0);
        socklen_t len = sizeof(addr);
        EXPECT_EQ(getsockname(hSocket, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        port = ntohs(addr.sin_port);
    }
    ~LoopbackListener() { CloseSocket(hSocket); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    CNetEndpoint Endpoint() const
    {
        in_addr loopback;
        loopback.s_addr = htonl(INADDR_LOOPBACK);
        return CNetEndpoint(loopback, port);
    }
    // The next connection, or INVALID_SOCKET when none arrives within timeoutMs.
    SOCKET Accept(int timeoutMs)
    {
        if (WaitForSocket(hSocket, POLLIN, timeoutMs) != 1) return INVALID_SOCKET;
        return accept(hSocket, nullptr, nullptr);
    }

    SOCKET hSocket;
    uint16_t port;
};

// Whether the socket sends without waiting for the peer to acknowledge (TCP_NODELAY).
inline bool SendsWithoutDelay(SOCKET hSocket)
{
    int noDelay = 0;
    socklen_t len = sizeof(noDelay);
    return getsockopt(hSocket, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len) == 0 && noDelay != 0;
}

// A loopback endpoint that nothing listens on (a port just released).
inline CNetEndpoint ClosedLoopbackEndpoint()
{
    LoopbackListener listener;
    return listener.Endpoint();
}

// A connected pair: "client" is non-blocking, as the node's sockets are; "proxy" plays the
// other side by writing its replies up front and ending its output.
class ScriptedPeer
{
public:
    ScriptedPeer()
    {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        client = fds[0];
        proxy = fds[1];
        EXPECT_TRUE(SetSocketNonBlocking(client, true));
    }
    ~ScriptedPeer()
    {
        CloseSocket(client);
        CloseSocket(proxy);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // Queues the bytes for the client to read; with fEnd nothing follows them (end of stream).
    void Reply(const std::string& hex, bool fEnd = true)
    {
        const std::vector<unsigned char> bytes = ParseHex(hex);
        if (!bytes.empty()) {
            EXPECT_EQ(SocketSend(proxy, bytes.data(), bytes.size()), ptrdiff_t(bytes.size()));
        }
        if (fEnd) shutdown(proxy, SHUT_WR);
    }
    // Everything the client has written so far, as hex.
    std::string Received()
    {
        std::string hex;
        unsigned char buffer[4096];
        while (WaitForSocket(proxy, POLLIN, 0) == 1) {
            const ptrdiff_t n = recv(proxy, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n <= 0) break;
            hex += HexEncode(buffer, buffer + n);
        }
        return hex;
    }

    SOCKET client;
    SOCKET proxy;
};

// A SOCKS5 proxy on loopback that serves a given number of sessions on its own thread, with
// the method choice and reply code the test sets. It never connects anywhere. One session at a
// time stays open until the client is done with it; with fHoldSessions every session stays open
// until the proxy goes, and the next is served at once.
class FakeSocksProxy
{
public:
    struct Session {
        std::string methods;  // hex of the offered methods
        std::string username;
        std::string password;
        std::string destination;
        uint16_t port = 0;
    };

    explicit FakeSocksProxy(int sessionsIn = 1, uint8_t replyCodeIn = 0, bool fHoldSessionsIn = false)
        : sessions(sessionsIn), replyCode(replyCodeIn), fHoldSessions(fHoldSessionsIn)
    {
        thread = std::thread([this] { Serve(); });
    }
    ~FakeSocksProxy()
    {
        fStop = true;
        thread.join();
        for (SOCKET& s : held) CloseSocket(s);
    }
    FakeSocksProxy(const FakeSocksProxy&) = delete;
    FakeSocksProxy& operator=(const FakeSocksProxy&) = delete;

    CNetEndpoint Endpoint() const { return listener.Endpoint(); }
    // The sessions served so far (complete or not).
    std::vector<Session> Sessions()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return served;
    }
    // Session number index, waiting a few seconds for the thread to record it.
    Session WaitForSession(size_t index)
    {
        for (int i = 0; i < 500; ++i) {
            const std::vector<Session> now = Sessions();
            if (now.size() > index) return now[index];
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no proxy session " << index;
        return Session();
    }

private:
    // Reads exactly len bytes, giving up after a few seconds or on a stop.
    bool Read(SOCKET s, unsigned char* data, size_t len)
    {
        for (int waited = 0; len > 0 && waited < 5000 && !fStop; waited += 50) {
            if (WaitForSocket(s, POLLIN, 50) != 1) continue;
            const ptrdiff_t n = recv(s, data, len, 0);
            if (n <= 0) return false;
            data += n;
            len -= static_cast<size_t>(n);
        }
        return len == 0;
    }
    bool ReadText(SOCKET s, std::string& text)
    {
        unsigned char len;
        if (!Read(s, &len, 1)) return false;
        text.assign(len, '\0');
        return len == 0 || Read(s, reinterpret_cast<unsigned char*>(&text[0]), len);
    }
    bool Write(SOCKET s, const std::vector<unsigned char>& bytes)
    {
        return SocketSend(s, bytes.data(), bytes.size()) == ptrdiff_t(bytes.size());
    }

    void ServeOne(SOCKET s, Session& session)
    {
        unsigned char head[2];
        if (!Read(s, head, 2)) return;
        std::vector<unsigned char> methods(head[1]);
        if (!methods.empty() && !Read(s, methods.data(), methods.size())) return;
        session.methods = HexEncode(methods);
        const bool fAuth = std::find(methods.begin(), methods.end(), 0x02) != methods.end();
        if (!Write(s, {0x05, static_cast<unsigned char>(fAuth ? 0x02 : 0x00)})) return;
        if (fAuth) {
            unsigned char version;
            if (!Read(s, &version, 1) || !ReadText(s, session.username) || !ReadText(s, session.password)) return;
            if (!Write(s, {0x01, 0x00})) return;
        }
        unsigned char request[4];
        if (!Read(s, request, 4) || request[3] != 0x03 || !ReadText(s, session.destination)) return;
        unsigned char port[2];
        if (!Read(s, port, 2)) return;
        session.port = static_cast<uint16_t>(port[0] << 8 | port[1]);
        Write(s, {0x05, replyCode, 0x00, 0x01, 127, 0, 0, 1, port[0], port[1]});
    }

    void Serve()
    {
        for (int i = 0; i < sessions && !fStop; ++i) {
            SOCKET s = INVALID_SOCKET;
            while (s == INVALID_SOCKET && !fStop) s = listener.Accept(50);
            if (s == INVALID_SOCKET) return;
            Session session;
            ServeOne(s, session);
            {
                std::lock_guard<std::mutex> guard(mutex);
                served.push_back(session);
            }
            if (fHoldSessions) {
                held.push_back(s);
                continue;
            }
            // Keep the connection open until the client is done with it.
            unsigned char byte;
            while (!fStop && WaitForSocket(s, POLLIN, 50) != 1) {}
            if (!fStop) recv(s, &byte, 1, 0);
            CloseSocket(s);
        }
    }

    LoopbackListener listener;
    const int sessions;
    const uint8_t replyCode;
    const bool fHoldSessions;
    std::vector<SOCKET> held; // the serving thread's until it ends
    std::atomic<bool> fStop{false};
    std::mutex mutex;
    std::vector<Session> served;
    std::thread thread;
};

} // namespace nettest

#endif // ZORVANE_TEST_UNIT_NET_SOCKET_TEST_UTIL_H
