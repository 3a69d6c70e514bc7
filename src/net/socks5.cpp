/*
 * Drives a proxy handshake in a fixed order: offer of methods, optional login, connect request,
 * reply header, bound address. Each step sends a whole message or reads an exact number of bytes,
 * since a byte too few or too many would shift everything after it. Reads go through
 * InterruptibleReceive, which watches a deadline and a process-wide interrupt flag. Failures end
 * in Fail, which closes the caller's socket, so a helper that returned false has already logged
 * and closed.
 */
#include "net/socks5.h"

#include "util/log.h"
#include "util/time.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// Atomic because one thread may raise it while others are inside a read; it stays raised until
// someone lowers it.
std::atomic<bool> fInterruptProxyHandshake{false};

// Protocol bytes.
constexpr uint8_t SOCKS_VERSION = 0x05;
constexpr uint8_t METHOD_NO_AUTH = 0x00;
constexpr uint8_t METHOD_USER_PASSWORD = 0x02;
constexpr uint8_t USER_PASSWORD_VERSION = 0x01;
constexpr uint8_t USER_PASSWORD_SUCCESS = 0x00;
constexpr uint8_t COMMAND_CONNECT = 0x01;
constexpr uint8_t ADDRESS_IPV4 = 0x01;
constexpr uint8_t ADDRESS_DOMAIN_NAME = 0x03;
constexpr uint8_t ADDRESS_IPV6 = 0x04;

const char* ReplyCodeText(uint8_t code)
{
    switch (code) {
    case 0x01:
        return "Proxy error: general failure";
    case 0x02:
        return "Proxy error: connection not allowed";
    case 0x03:
        return "Proxy error: network unreachable";
    case 0x04:
        return "Proxy error: host unreachable";
    case 0x05:
        return "Proxy error: connection refused";
    case 0x06:
        return "Proxy error: TTL expired";
    case 0x07:
        return "Proxy error: protocol error";
    case 0x08:
        return "Proxy error: address type not supported";
    default:
        return "Proxy error: unknown";
    }
}

// Closes the socket and logs the reason as an error line; always false.
template <typename... Args>
bool Fail(SOCKET& hSocket, LogFormat format, const Args&... args)
{
    CloseSocket(hSocket);
    return LogError(format, args...);
}

// A partial send counts as a failure and the rest is not retried. The messages are small: the
// longest, a login with two full fields, is 3 + 255 + 255 = 513 bytes.
bool SendAll(SOCKET hSocket, const std::vector<uint8_t>& bytes)
{
    return SocketSend(hSocket, bytes.data(), bytes.size()) == static_cast<ptrdiff_t>(bytes.size());
}

bool Receive(SOCKET hSocket, uint8_t* data, size_t len)
{
    return InterruptibleReceive(data, len, SOCKS5_RECEIVE_TIMEOUT_MS, hSocket);
}

// The username and password step after the proxy chose that method.
bool Authenticate(const CProxyCredentials& credentials, SOCKET& hSocket)
{
    // Each length travels in a single byte, so a field of 256 characters would be announced as 0
    // by the casts below.
    if (credentials.username.size() > SOCKS5_MAX_FIELD_LENGTH || credentials.password.size() > SOCKS5_MAX_FIELD_LENGTH) {
        return Fail(hSocket, "Proxy username or password too long");
    }
    std::vector<uint8_t> request;
    request.reserve(3 + credentials.username.size() + credentials.password.size());
    request.push_back(USER_PASSWORD_VERSION);
    request.push_back(static_cast<uint8_t>(credentials.username.size()));
    request.insert(request.end(), credentials.username.begin(), credentials.username.end());
    request.push_back(static_cast<uint8_t>(credentials.password.size()));
    request.insert(request.end(), credentials.password.begin(), credentials.password.end());
    if (!SendAll(hSocket, request)) return Fail(hSocket, "Error sending authentication to proxy");
    // Credentials only ever are the random per-connection isolation values, never a secret.
    LogPrint("proxy", "SOCKS5 sending proxy authentication %s:%s\n", credentials.username, credentials.password);
    uint8_t reply[2];
    if (!Receive(hSocket, reply, sizeof(reply))) return Fail(hSocket, "Error reading proxy authentication response");
    // The login step has its own version number, 1, and not the 5 of the surrounding protocol.
    if (reply[0] != USER_PASSWORD_VERSION || reply[1] != USER_PASSWORD_SUCCESS) {
        return Fail(hSocket, "Proxy authentication unsuccessful");
    }
    return true;
}

// Reads the bound address and port that close a successful reply; they are not used.
bool SkipBoundAddress(uint8_t addressType, SOCKET& hSocket)
{
    // Large enough for the longest name a length byte can announce, 255 bytes.
    uint8_t buffer[256];
    size_t len;
    switch (addressType) {
    case ADDRESS_IPV4:
        len = 4;
        break;
    case ADDRESS_IPV6:
        len = 16;
        break;
    case ADDRESS_DOMAIN_NAME:
        // A name is preceded by its length byte. A length of 0 is accepted: the read of zero bytes
        // below succeeds at once.
        if (!Receive(hSocket, buffer, 1)) return Fail(hSocket, "Error reading from proxy");
        len = buffer[0];
        break;
    default:
        return Fail(hSocket, "Error: malformed proxy response");
    }
    if (!Receive(hSocket, buffer, len)) return Fail(hSocket, "Error reading from proxy");
    // The port follows the address. Left unread, these two bytes would appear at the head of the
    // destination's stream.
    if (!Receive(hSocket, buffer, 2)) return Fail(hSocket, "Error reading from proxy");
    return true;
}

} // namespace

bool InterruptibleReceive(uint8_t* data, size_t len, int timeoutMs, SOCKET hSocket)
{
    int64_t now = GetTimeMilliseconds();
    // The deadline covers the whole read and is not extended when bytes arrive, so a proxy that
    // trickles its answer still runs out of time.
    const int64_t end = now + timeoutMs;
    while (len > 0 && now < end) {
        const ptrdiff_t ret = SocketReceive(hSocket, data, len);
        if (ret > 0) {
            data += ret;
            len -= static_cast<size_t>(ret);
        } else if (ret == 0) {
            return false;  // the peer closed the connection
        } else {
            const int err = GetLastSocketError();
            // Nothing to read yet, or a signal came in: both lead to a wait and another attempt,
            // while other errors end the read.
            if (err != EWOULDBLOCK && err != EAGAIN && err != EINTR) return false;
            // With 20000 ms left the wait is 1000 ms, with 300 ms left it is 300 ms. A wait that
            // merely times out is no error; the loop then looks at the flag and the clock again.
            const int64_t wait = std::min(end - now, INTERRUPTIBLE_RECEIVE_SLICE_MS);
            if (WaitForSocket(hSocket, POLLIN, wait) == SOCKET_ERROR) return false;
        }
        if (fInterruptProxyHandshake.load()) return false;
        now = GetTimeMilliseconds();
    }
    // The loop also ends when time runs out, and then len still counts the missing bytes.
    return len == 0;
}

void InterruptProxyHandshake(bool fInterrupt)
{
    fInterruptProxyHandshake.store(fInterrupt);
}

bool Socks5Connect(const std::string& destination, uint16_t port, const CProxyCredentials* credentials,
                   SOCKET& hSocket)
{
    LogPrintf("SOCKS5 connecting %s\n", destination);
    if (destination.size() > SOCKS5_MAX_FIELD_LENGTH) return Fail(hSocket, "Hostname too long");

    std::vector<uint8_t> offer = {SOCKS_VERSION};
    // The byte after the version counts the methods that follow: 05 02 00 02 with credentials, 05
    // 01 00 without.
    if (credentials != nullptr) {
        offer.insert(offer.end(), {0x02, METHOD_NO_AUTH, METHOD_USER_PASSWORD});
    } else {
        offer.insert(offer.end(), {0x01, METHOD_NO_AUTH});
    }
    if (!SendAll(hSocket, offer)) return Fail(hSocket, "Error sending to proxy");
    uint8_t choice[2];
    if (!Receive(hSocket, choice, sizeof(choice))) return Fail(hSocket, "Error reading proxy response");
    if (choice[0] != SOCKS_VERSION) return Fail(hSocket, "Proxy failed to initialize");
    // A proxy that picks the password method although no credentials were offered falls through to
    // the next branch and is refused there.
    if (choice[1] == METHOD_USER_PASSWORD && credentials != nullptr) {
        if (!Authenticate(*credentials, hSocket)) return false;
    } else if (choice[1] != METHOD_NO_AUTH) {
        return Fail(hSocket, "Proxy requested wrong authentication method %02x", choice[1]);
    }

    // The destination goes out as a name, so the proxy resolves it and no lookup happens here. The
    // size fits its one byte because of the check at the top.
    std::vector<uint8_t> request = {SOCKS_VERSION, COMMAND_CONNECT, 0x00, ADDRESS_DOMAIN_NAME,
                                    static_cast<uint8_t>(destination.size())};
    request.insert(request.end(), destination.begin(), destination.end());
    // The port is sent high byte first: 8080 is 0x1f90 and goes out as 1f 90.
    request.push_back(static_cast<uint8_t>(port >> 8));
    request.push_back(static_cast<uint8_t>(port & 0xff));
    if (!SendAll(hSocket, request)) return Fail(hSocket, "Error sending to proxy");

    // Only the first four bytes have a fixed size (version, result, reserved, address type); the
    // type then tells how much SkipBoundAddress has to read.
    uint8_t reply[4];
    if (!Receive(hSocket, reply, sizeof(reply))) return Fail(hSocket, "Error reading proxy response");
    if (reply[0] != SOCKS_VERSION) return Fail(hSocket, "Proxy failed to accept request");
    if (reply[1] != 0x00) return Fail(hSocket, ReplyCodeText(reply[1]));
    if (reply[2] != 0x00) return Fail(hSocket, "Error: malformed proxy response");
    if (!SkipBoundAddress(reply[3], hSocket)) return false;
    LogPrintf("SOCKS5 connected %s\n", destination);
    return true;
}
