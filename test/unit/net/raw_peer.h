// A raw peer for the connection manager's tests: a plain TCP client on loopback, or the accepted
// end of a connection the manager made, that writes frames and reads back, checking every frame
// the manager sends against the framing rules.
#ifndef ZORVANE_TEST_UNIT_NET_RAW_PEER_H
#define ZORVANE_TEST_UNIT_NET_RAW_PEER_H

#include "chainparams/chainparams.h"
#include "compat/socket.h"

#include "node_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// Polls condition every few milliseconds for at most timeoutMs; its last answer.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class RawPeer
{
public:
    using Bytes = nodetest::Bytes;

    explicit RawPeer(const CNetEndpoint& endpoint)
    {
        sockaddr_storage sockaddr{};
        socklen_t len = sizeof(sockaddr);
        EXPECT_TRUE(endpoint.GetSockAddr(reinterpret_cast<struct sockaddr*>(&sockaddr), &len));
        hSocket = socket(sockaddr.ss_family, SOCK_STREAM, IPPROTO_TCP);
        if (connect(hSocket, reinterpret_cast<struct sockaddr*>(&sockaddr), len) != 0) CloseSocket(hSocket);
    }
    // The side of a connection the manager made to us, as a listener accepted it.
    explicit RawPeer(SOCKET accepted) : hSocket(accepted) {}
    ~RawPeer() { CloseSocket(hSocket); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool Connected() const { return hSocket != INVALID_SOCKET; }
    void Send(const Bytes& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ptrdiff_t n = SocketSend(hSocket, bytes.data() + sent, bytes.size() - sent);
            if (n <= 0) {
                ADD_FAILURE() << "send failed";
                return;
            }
            sent += static_cast<size_t>(n);
        }
    }
    void SendFrame(const std::string& command, const Bytes& payload) { Send(nodetest::Frame(command, payload)); }

    // The next frame within timeoutMs. Its start bytes, length and checksum must be right.
    bool ReadFrame(std::string& command, Bytes& payload, int timeoutMs = 5000)
    {
        Bytes header;
        if (!ReadExactly(header, CMessageHeader::HEADER_SIZE, timeoutMs)) return false;
        const auto& start = Params().MessageStart();
        EXPECT_EQ(std::memcmp(header.data(), start, 4), 0) << "start bytes";
        command.assign(reinterpret_cast<const char*>(header.data()) + 4, 12);
        command.resize(std::strlen(command.c_str()));
        uint32_t size = 0;
        for (int i = 0; i < 4; ++i) size |= uint32_t(header[16 + i]) << (8 * i);
        if (!ReadExactly(payload, size, timeoutMs)) return false;
        EXPECT_EQ(Bytes(header.begin() + 20, header.end()), nodetest::Checksum(payload)) << command;
        return true;
    }
    // Whether the other side closed the connection within timeoutMs (what arrives first is dropped).
    bool WaitForClose(int timeoutMs = 5000)
    {
        unsigned char buffer[4096];
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (WaitForSocket(hSocket, POLLIN, 20) != 1) continue;
            const ptrdiff_t n = SocketReceive(hSocket, buffer, sizeof(buffer));
            if (n <= 0) return true;
        }
        return false;
    }
    void Close() { CloseSocket(hSocket); }

private:
    bool ReadExactly(Bytes& out, size_t len, int timeoutMs)
    {
        out.assign(len, 0);
        size_t got = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got < len) {
            if (std::chrono::steady_clock::now() > end) return false;
            if (WaitForSocket(hSocket, POLLIN, 20) != 1) continue;
            const ptrdiff_t n = SocketReceive(hSocket, out.data() + got, len - got);
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

    SOCKET hSocket = INVALID_SOCKET;
};

} // namespace nettest

#endif // ZORVANE_TEST_UNIT_NET_RAW_PEER_H
