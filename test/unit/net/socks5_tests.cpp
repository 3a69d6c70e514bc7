/*
 * Drives the client side of a SOCKS5 handshake over a local socket pair and checks the bytes it
 * sends, its result, its log text and whether the socket survives. A script of proxy replies is
 * normally queued before the client runs, so one thread is enough, and what the client wrote is
 * read back afterwards. Two tests add a second thread, to raise the interrupt during an exchange
 * or to deliver bytes in pieces. The interrupt is not tied to a socket, so a test that raises it
 * lowers it again.
 */
#include "net/socks5.h"

#include "../util/log_capture.h"
#include "socket_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using nettest::ScriptedPeer;

namespace {

std::string HexOf(const std::string& text)
{
    return HexEncode(text.begin(), text.end());
}

// The connect request for destination:port, as hex.
std::string RequestHex(const std::string& destination, uint16_t port)
{
    // Version 5, command 1 (connect), a reserved zero, address type 3 (domain name) and a one-byte
    // name length, so the helper holds only for names up to 255 bytes. The port follows the name,
    // high byte first: 7899 is 0x1edb and goes out as 1e db.
    const unsigned char head[] = {0x05, 0x01, 0x00, 0x03, static_cast<unsigned char>(destination.size())};
    const unsigned char tail[] = {static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port)};
    return HexEncode(head, head + 5) + HexOf(destination) + HexEncode(tail, tail + 2);
}

const std::string SUCCESS_IPV4 = "05000001" "7f000001" "1edb";

struct Outcome {
    bool ok;
    std::string log;
    // False once the call has set the peer's client handle to INVALID_SOCKET, as the tests expect
    // after a failed exchange.
    bool fSocketOpen;
};

// Runs the exchange against the scripted replies and reports what the client did.
Outcome RunExchange(ScriptedPeer& peer, const std::string& destination, uint16_t port,
            const CProxyCredentials* credentials = nullptr)
{
    LogCapture capture;
    const bool ok = Socks5Connect(destination, port, credentials, peer.client);
    return {ok, capture.Finish(), peer.client != INVALID_SOCKET};
}

int64_t MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(Socks5, ConnectsWithoutAuthentication)
{
    ScriptedPeer peer;
    peer.Reply("0500" + SUCCESS_IPV4);
    const Outcome outcome = RunExchange(peer, "example.com", 7899);
    EXPECT_TRUE(outcome.ok) << outcome.log;
    EXPECT_TRUE(outcome.fSocketOpen);
    // The greeting 05 01 00 offers a single method, 0 (no authentication), since no credentials
    // were passed.
    EXPECT_EQ(peer.Received(), "050100" + RequestHex("example.com", 7899));
    EXPECT_NE(outcome.log.find("SOCKS5 connecting example.com\n"), std::string::npos);
    EXPECT_NE(outcome.log.find("SOCKS5 connected example.com\n"), std::string::npos);
}

TEST(Socks5, AuthenticatesWithUsernameAndPassword)
{
    CProxyCredentials credentials{"1234567", "89"};
    ScriptedPeer peer;
    // The proxy picks method 2 (username and password), then accepts the login with version 1,
    // status 0.
    peer.Reply("0502" "0100" + SUCCESS_IPV4);
    const Outcome outcome = RunExchange(peer, "abc.onion", 1, &credentials);
    EXPECT_TRUE(outcome.ok) << outcome.log;
    // With credentials two methods are offered, 0 and 2. The login is version 1, then each text
    // behind its one-byte length: 07 for "1234567" and 02 for "89".
    EXPECT_EQ(peer.Received(), "05020002" "01" "07" + HexOf("1234567") + "02" + HexOf("89") + RequestHex("abc.onion", 1));

    // Credentials offered, but the proxy wants none: no authentication step.
    ScriptedPeer open;
    open.Reply("0500" + SUCCESS_IPV4);
    EXPECT_TRUE(RunExchange(open, "abc.onion", 1, &credentials).ok);
    EXPECT_EQ(open.Received(), "05020002" + RequestHex("abc.onion", 1));
}

TEST(Socks5, RefusalsCloseTheSocketWithTheirReason)
{
    CProxyCredentials credentials{"user", "pass"};
    // Each login text has a one-byte length, so 256 bytes cannot be expressed while 255, tried by
    // the longest pair, still can.
    CProxyCredentials longName{std::string(256, 'u'), "p"};
    CProxyCredentials longPassword{"u", std::string(256, 'p')};
    CProxyCredentials longest{std::string(255, 'u'), std::string(255, 'p')};
    struct Case {
        const char* what;
        std::string replies;
        const CProxyCredentials* credentials;
        std::string error;  // "" for success
    };
    // The rows follow the exchange from the method choice through the login and the reply header
    // to the address and port. A truncated script ends in end of stream, so the read that lacks
    // bytes fails at once. In the name rows two hex digits make a byte: c8 is 200 and takes 400
    // digits, ff is 255 and takes 510. "short name" announces 5 bytes and delivers 4.
    const Case cases[] = {
        {"no reply", "", nullptr, "Error reading proxy response"},
        {"half a greeting", "05", nullptr, "Error reading proxy response"},
        {"wrong version", "0400", nullptr, "Proxy failed to initialize"},
        {"password method unoffered", "0502", nullptr, "Proxy requested wrong authentication method 02"},
        {"no acceptable method", "05ff", &credentials, "Proxy requested wrong authentication method ff"},
        {"username too long", "0502", &longName, "Proxy username or password too long"},
        {"password too long", "0502", &longPassword, "Proxy username or password too long"},
        {"longest credentials", "0502" "0100" + SUCCESS_IPV4, &longest, ""},
        {"no authentication reply", "0502", &credentials, "Error reading proxy authentication response"},
        {"authentication refused", "0502" "0101", &credentials, "Proxy authentication unsuccessful"},
        {"authentication reply version", "0502" "0000", &credentials, "Proxy authentication unsuccessful"},
        {"no connect reply", "0500", nullptr, "Error reading proxy response"},
        {"connect reply version", "0500" "04000001", nullptr, "Proxy failed to accept request"},
        {"reserved byte set", "0500" "05000101" "7f0000011edb", nullptr, "Error: malformed proxy response"},
        {"unknown address type", "0500" "05000002" "7f0000011edb", nullptr, "Error: malformed proxy response"},
        {"address type 05", "0500" "05000005", nullptr, "Error: malformed proxy response"},
        {"short IPv4 address", "0500" "05000001" "7f00", nullptr, "Error reading from proxy"},
        {"no port", "0500" "05000001" "7f000001", nullptr, "Error reading from proxy"},
        {"short IPv6 address", "0500" "05000004" "20010470", nullptr, "Error reading from proxy"},
        {"IPv6 address", "0500" "05000004" "20010470000000000000000000000001" "1edb", nullptr, ""},
        {"no name length", "0500" "05000003", nullptr, "Error reading from proxy"},
        {"short name", "0500" "05000003" "05" "61626364", nullptr, "Error reading from proxy"},
        {"empty name", "0500" "05000003" "00" "1edb", nullptr, ""},
        {"name of 200", "0500" "05000003" "c8" + std::string(400, 'a') + "1edb", nullptr, ""},
        {"name of 255", "0500" "05000003" "ff" + std::string(510, 'a') + "1edb", nullptr, ""},
        {"name of 255 without port", "0500" "05000003" "ff" + std::string(510, 'a'), nullptr,
         "Error reading from proxy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer;
        peer.Reply(c.replies);
        const Outcome outcome = RunExchange(peer, "example.com", 7899, c.credentials);
        EXPECT_EQ(outcome.ok, c.error.empty());
        EXPECT_EQ(outcome.fSocketOpen, c.error.empty());
        if (!c.error.empty()) {
            EXPECT_NE(outcome.log.find("ERROR: " + c.error + "\n"), std::string::npos) << outcome.log;
        } else {
            // A successful exchange reads the reply to its end and not a byte further.
            char extra;
            // The script has ended its stream, so 0 means that nothing is left; an unread reply
            // byte would give 1.
            EXPECT_EQ(recv(peer.client, &extra, 1, 0), 0);
        }
    }
}

TEST(Socks5, ReplyCodes)
{
    const char* const texts[] = {
        "Proxy error: general failure",       "Proxy error: connection not allowed",
        "Proxy error: network unreachable",   "Proxy error: host unreachable",
        "Proxy error: connection refused",    "Proxy error: TTL expired",
        "Proxy error: protocol error",        "Proxy error: address type not supported",
    };
    // Codes 1 to 8 have a text each, at index code - 1: code 5 gives "connection refused". Code 9
    // and the last round, which sends 0xff in place of 10, lie beyond the list and give the
    // unknown text.
    for (int code = 1; code <= 10; ++code) {
        ScriptedPeer peer;
        const unsigned char reply[] = {0x05, static_cast<unsigned char>(code == 10 ? 0xff : code), 0x00, 0x01};
        peer.Reply("0500" + HexEncode(reply, reply + 4) + "7f0000011edb");
        const Outcome outcome = RunExchange(peer, "example.com", 7899);
        EXPECT_FALSE(outcome.ok);
        EXPECT_FALSE(outcome.fSocketOpen);
        const std::string text = code <= 8 ? texts[code - 1] : "Proxy error: unknown";
        EXPECT_NE(outcome.log.find("ERROR: " + text + "\n"), std::string::npos) << code << outcome.log;
    }
}

TEST(Socks5, DestinationLengthLimit)
{
    const std::string longest(255, 'h');
    ScriptedPeer peer;
    peer.Reply("0500" + SUCCESS_IPV4);
    EXPECT_TRUE(RunExchange(peer, longest, 80).ok);
    EXPECT_EQ(peer.Received(), "050100" + RequestHex(longest, 80));

    ScriptedPeer refused;
    // This script would let the exchange succeed, so the failure has to come from the check on the
    // 256-byte name.
    refused.Reply("0500" + SUCCESS_IPV4);
    const Outcome outcome = RunExchange(refused, std::string(256, 'h'), 80);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.fSocketOpen);
    EXPECT_NE(outcome.log.find("ERROR: Hostname too long\n"), std::string::npos);
    EXPECT_EQ(refused.Received(), "");  // nothing was sent
}

TEST(Socks5, AProxyThatClosesFailsTheNextReadAtOnce)
{
    ScriptedPeer peer;
    // Only the proxy's sending direction ends after the method choice. The client can still write
    // its request, and its read of the connect reply then meets end of stream.
    peer.Reply("0500");
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = RunExchange(peer, "example.com", 7899);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.log.find("ERROR: Error reading proxy response\n"), std::string::npos);
    EXPECT_LT(MillisecondsSince(start), 15000);  // not the 20-second read limit, even on a loaded machine
}

TEST(Socks5, TheHandshakeInterruptEndsAStalledExchange)
{
    ScriptedPeer peer;
    peer.Reply("0500", false);  // then silence, with the connection open
    // The exchange blocks this thread, so another one raises the interrupt after 100 ms, when the
    // client should be waiting for the connect reply.
    std::thread interrupter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        InterruptProxyHandshake(true);
    });
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = RunExchange(peer, "example.com", 7899);
    // Join first, then lower the interrupt. In the other order the thread might raise it after it
    // was lowered, and later exchanges in this process would fail.
    interrupter.join();
    InterruptProxyHandshake(false);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.fSocketOpen);
    EXPECT_NE(outcome.log.find("ERROR: Error reading proxy response\n"), std::string::npos);
    EXPECT_LT(MillisecondsSince(start), 10000);  // within a wait slice, not the 20-second limit
}

TEST(Socks5, InterruptibleReceive)
{
    uint8_t buffer[4];
    {
        // Bytes arriving in pieces are collected.
        ScriptedPeer peer;
        std::thread writer([&peer] {
            peer.Reply("0102", false);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            peer.Reply("0304", false);
        });
        EXPECT_TRUE(InterruptibleReceive(buffer, 4, 5000, peer.client));
        writer.join();
        EXPECT_EQ(HexEncode(buffer, buffer + 4), "01020304");
    }
    {
        // Too few bytes within the time: false, the socket stays open.
        ScriptedPeer peer;
        peer.Reply("0102", false);
        EXPECT_FALSE(InterruptibleReceive(buffer, 4, 100, peer.client));
        EXPECT_NE(peer.client, INVALID_SOCKET);
    }
    {
        // A raised interrupt fails even the read that completes the buffer.
        ScriptedPeer peer;
        // All four bytes are already waiting, so it is the interrupt that makes the call fail.
        peer.Reply("01020304", false);
        InterruptProxyHandshake(true);
        const bool ok = InterruptibleReceive(buffer, 4, 5000, peer.client);
        InterruptProxyHandshake(false);
        EXPECT_FALSE(ok);
        // With the interrupt lowered, a request for zero bytes is complete from the start and
        // succeeds even with no time to wait.
        EXPECT_TRUE(InterruptibleReceive(buffer, 0, 0, peer.client));
    }
    {
        // Not a socket: an error, not a wait.
        EXPECT_FALSE(InterruptibleReceive(buffer, 4, 5000, 1000000));
    }
}
