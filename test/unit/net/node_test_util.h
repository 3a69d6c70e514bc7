// Helpers of the peer-record and framing tests: frames built by hand from the wire layout, nodes
// on the regression-test network, and a connected socket pair.
#ifndef ZORVANE_TEST_UNIT_NET_NODE_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_NET_NODE_TEST_UTIL_H

#include "chainparams/chainparams.h"
#include "crypto/sha256.h"
#include "net/node.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/log.h"

#include "../util/log_capture.h"
#include "net_test_util.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nodetest {

using Bytes = std::vector<unsigned char>;

// The first four bytes of SHA-256(SHA-256(payload)).
inline Bytes Checksum(const Bytes& payload)
{
    unsigned char once[32], twice[32];
    CSHA256().Write(payload.data(), payload.size()).Finalize(once);
    CSHA256().Write(once, sizeof(once)).Finalize(twice);
    return Bytes(twice, twice + 4);
}

// A header: the selected network's start bytes, the command NUL-padded to 12 bytes (not cut),
// the size little-endian and the checksum given.
inline Bytes Header(const std::string& command, uint32_t size, const Bytes& checksum = Bytes(4, 0))
{
    const auto& start = Params().MessageStart();
    Bytes h(start, start + 4);
    Bytes cmd(command.begin(), command.end());
    cmd.resize(12, 0);
    h.insert(h.end(), cmd.begin(), cmd.end());
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<unsigned char>(size >> (8 * i)));
    h.insert(h.end(), checksum.begin(), checksum.end());
    return h;
}

// A whole message with its true size and checksum.
inline Bytes Frame(const std::string& command, const Bytes& payload)
{
    Bytes frame = Header(command, static_cast<uint32_t>(payload.size()), Checksum(payload));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

inline CPeerAddress PeerAt(const std::string& ip, uint16_t port)
{
    return CPeerAddress(CNetEndpoint(nettest::Addr(ip), port), NODE_NETWORK);
}

// An inbound node (reference count 1) with id 7 on the socket given.
inline std::unique_ptr<CNode> InboundNode(SOCKET hSocket = INVALID_SOCKET, const std::string& ip = "1.2.3.4")
{
    return std::make_unique<CNode>(7, NODE_NETWORK, 100, hSocket, PeerAt(ip, 18444), "", true, false);
}

// Captures the log with the "net" category on, or the categories given; Finish() returns the text.
class NetLogCapture
{
public:
    NetLogCapture() = default;
    explicit NetLogCapture(std::vector<std::string> categories) : on(std::move(categories)) {}
    std::string Finish() { return capture.Finish(); }

private:
    struct NetCategoryOn {
        explicit NetCategoryOn(std::vector<std::string> categories = {"net"})
        {
            SetArgValues("-debug", std::move(categories));
            fDebug = false;
            LogCategoryEnabled("net"); // drops this thread's cached categories
            fDebug = true;
            LogCategoryEnabled("net"); // and reads them again, before the capture
        }
        ~NetCategoryOn()
        {
            fDebug = false;
            LogCategoryEnabled("net"); // drops the cache again, after the capture
            SetArgValues("-debug", {});
        }
    };
    NetCategoryOn on; // before the capture starts, after it ends
    LogCapture capture;
};

// Regression-test parameters for the test's duration.
class RegtestTest : public testing::Test
{
protected:
    void SetUp() override { SelectParams(CBaseChainParams::REGTEST); }
    void TearDown() override { SelectParams(CBaseChainParams::MAIN); }
};

// A connected pair of stream sockets; ours is non-blocking with a small send buffer, so a large
// message is written in parts. Closes what is left open.
class SocketPair
{
public:
    SocketPair()
    {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        ours = fds[0];
        theirs = fds[1];
        const int sendBuffer = 4096;
        setsockopt(ours, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof(sendBuffer));
        EXPECT_TRUE(SetSocketNonBlocking(ours, true));
        EXPECT_TRUE(SetSocketNonBlocking(theirs, true));
    }
    ~SocketPair()
    {
        CloseSocket(ours);
        CloseSocket(theirs);
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;

    // Hands our end to a node, which then owns it.
    SOCKET TakeOurs()
    {
        SOCKET s = ours;
        ours = INVALID_SOCKET;
        return s;
    }
    // Everything the other end can read now.
    Bytes ReadAvailable()
    {
        Bytes all;
        unsigned char buf[65536];
        while (true) {
            const ptrdiff_t n = SocketReceive(theirs, buf, sizeof(buf));
            if (n <= 0) break;
            all.insert(all.end(), buf, buf + n);
        }
        return all;
    }
    void CloseTheirs() { CloseSocket(theirs); }
    // Writes into our end until it takes no more.
    void FillOurs()
    {
        const std::vector<unsigned char> junk(65536, 0);
        while (SocketSend(ours, junk.data(), junk.size()) > 0) {
        }
    }

private:
    SOCKET ours = INVALID_SOCKET;
    SOCKET theirs = INVALID_SOCKET;
};

} // namespace nodetest

#endif // ZORVANE_TEST_UNIT_NET_NODE_TEST_UTIL_H
