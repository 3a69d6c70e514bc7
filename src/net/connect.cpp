/*
 * Opens outgoing TCP sockets along two routes, a direct non-blocking connect and a SOCKS5
 * handshake over such a connect. ConnectSocket picks the route from the proxy set for the
 * destination's network. ConnectSocketByName first tries to turn the name into an endpoint and
 * passes that to ConnectSocket; failing that, it gives the unresolved name to the name proxy. Both
 * routes set the caller's socket to INVALID_SOCKET at the start and fill it in only on success.
 */
#include "net/connect.h"

#include "net/lookup.h"
#include "net/socks5.h"
#include "util/format.h"
#include "util/log.h"
#include "util/random.h"

#include <vector>

// The functions below take their limit as a parameter and do not read this value themselves.
int nConnectTimeoutMs = DEFAULT_CONNECT_TIMEOUT_MS;
bool fAllowNameLookup = DEFAULT_NAME_LOOKUP;

namespace {

// Closes the socket; always false.
bool CloseAndFail(SOCKET& hSocket)
{
    CloseSocket(hSocket);
    return false;
}

// A non-blocking connect that waits for at most timeoutMs for the outcome.
bool ConnectSocketDirectly(const CNetEndpoint& destination, SOCKET& hSocketRet, int timeoutMs)
{
    hSocketRet = INVALID_SOCKET;
    sockaddr_storage sockaddr;
    // Goes in as the room available and is then passed to connect as the length of the address.
    socklen_t len = sizeof(sockaddr);
    if (!destination.GetSockAddr(reinterpret_cast<struct sockaddr*>(&sockaddr), &len)) {
        LogPrintf("Cannot connect to %s: unsupported network\n", destination.ToString());
        return false;
    }
    SOCKET hSocket = socket(sockaddr.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (hSocket == INVALID_SOCKET) return false;
    const int one = 1;
    // Sends small messages without waiting to gather more data. The result is not checked, as a
    // connection works without the option.
    setsockopt(hSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // Must come before connect: on a blocking socket connect would wait as long as the system
    // likes, and timeoutMs would have no effect.
    if (!SetSocketNonBlocking(hSocket, true)) {
        return LogError("ConnectSocketDirectly: Setting socket to non-blocking failed, error %s",
                        FormatSocketError(GetLastSocketError()));
    }

    // A result of 0 means the connection is already up, and the code goes straight to handing out
    // the socket.
    if (connect(hSocket, reinterpret_cast<const struct sockaddr*>(&sockaddr), len) == SOCKET_ERROR) {
        const int err = GetLastSocketError();
        // The normal case for a non-blocking socket: the attempt goes on in the background, and
        // the socket becomes writable when it ends, well or badly. EISCONN, already connected,
        // counts as success.
        if (err == EINPROGRESS) {
            const int ready = WaitForSocket(hSocket, POLLOUT, timeoutMs);
            if (ready == 0) {
                LogPrint("net", "connection to %s timeout\n", destination.ToString());
                return CloseAndFail(hSocket);
            }
            if (ready == SOCKET_ERROR) {
                LogPrintf("select() for %s failed: %s\n", destination.ToString(),
                          FormatSocketError(GetLastSocketError()));
                return CloseAndFail(hSocket);
            }
            // Being writable does not prove success, so the outcome is fetched from SO_ERROR: 0
            // when connected, otherwise the error of the attempt, such as ECONNREFUSED.
            int pendingError = 0;
            socklen_t pendingErrorLen = sizeof(pendingError);
            if (getsockopt(hSocket, SOL_SOCKET, SO_ERROR, &pendingError, &pendingErrorLen) == SOCKET_ERROR) {
                LogPrintf("getsockopt() for %s failed: %s\n", destination.ToString(),
                          FormatSocketError(GetLastSocketError()));
                return CloseAndFail(hSocket);
            }
            if (pendingError != 0) {
                LogPrintf("connect() to %s failed after select(): %s\n", destination.ToString(),
                          FormatSocketError(pendingError));
                return CloseAndFail(hSocket);
            }
        } else if (err != EISCONN) {
            LogPrintf("connect() to %s failed: %s\n", destination.ToString(), FormatSocketError(err));
            return CloseAndFail(hSocket);
        }
    }
    hSocketRet = hSocket;
    return true;
}

// Connects to the proxy, then asks it for destination:port. Only an unreachable proxy sets the
// flag; a proxy that refuses the destination leaves it alone.
bool ConnectThroughProxy(const CProxySetting& proxy, const std::string& destination, uint16_t port,
                         SOCKET& hSocketRet, int timeoutMs, bool* outProxyConnectionFailed)
{
    hSocketRet = INVALID_SOCKET;
    // A separate variable keeps a half-finished handshake out of the caller's hands; it is copied
    // to hSocketRet only once the proxy has accepted the destination.
    SOCKET hSocket = INVALID_SOCKET;
    // The time limit covers reaching the proxy, not the handshake that follows.
    if (!ConnectSocketDirectly(proxy.proxy, hSocket, timeoutMs)) {
        if (outProxyConnectionFailed != nullptr) *outProxyConnectionFailed = true;
        return false;
    }
    // Fresh credentials per connection let a proxy that separates streams by login, as Tor can,
    // keep this one apart from the others.
    if (proxy.fRandomizeCredentials) {
        CProxyCredentials random;
        random.username = FormatToString("%i", FastRand32());
        random.password = FormatToString("%i", FastRand32());
        if (!Socks5Connect(destination, port, &random, hSocket)) return false;
    } else if (!Socks5Connect(destination, port, nullptr, hSocket)) {
        return false;
    }
    hSocketRet = hSocket;
    return true;
}

} // namespace

bool ConnectSocket(const CNetEndpoint& destination, SOCKET& hSocketRet, int timeoutMs, bool* outProxyConnectionFailed)
{
    // Cleared first, so a true value afterwards belongs to this call.
    if (outProxyConnectionFailed != nullptr) *outProxyConnectionFailed = false;
    CProxySetting proxy;
    if (GetNetworkProxy(destination.GetNetwork(), proxy)) {
        return ConnectThroughProxy(proxy, destination.ToStringIP(), destination.GetPort(), hSocketRet, timeoutMs,
                                   outProxyConnectionFailed);
    }
    return ConnectSocketDirectly(destination, hSocketRet, timeoutMs);
}

bool ConnectSocketByName(CNetEndpoint& endpoint, SOCKET& hSocketRet, const std::string& name, uint16_t portDefault,
                         int timeoutMs, bool* outProxyConnectionFailed)
{
    if (outProxyConnectionFailed != nullptr) *outProxyConnectionFailed = false;
    hSocketRet = INVALID_SOCKET;
    // Starts as the default and is replaced when the name carries a port: "host:1234" gives 1234,
    // plain "host" keeps portDefault.
    uint16_t port = portDefault;
    std::string host;
    SplitHostAndPort(name, port, host);

    CProxySetting nameProxy;
    const bool fHaveNameProxy = GetNameLookupProxy(nameProxy);
    std::vector<CNetEndpoint> resolved;
    // With a name proxy set the lookup flag is false even if "-dns" is on. A numeric address still
    // resolves and is connected below, while a host name fails here and goes to the proxy
    // unresolved.
    if (LookupEndpoints(host, resolved, port, fAllowNameLookup && !fHaveNameProxy, MAX_CONNECT_LOOKUP_RESULTS)) {
        // The index is below the size: three results give 0, 1 or 2. This relies on a successful
        // lookup returning at least one endpoint.
        endpoint = resolved[GetRand(resolved.size())];
        return ConnectSocket(endpoint, hSocketRet, timeoutMs);
    }
    endpoint = CNetEndpoint();
    if (!fHaveNameProxy) return false;
    return ConnectThroughProxy(nameProxy, host, port, hSocketRet, timeoutMs, outProxyConnectionFailed);
}
