// Outgoing TCP connections: directly with a time limit, or through the SOCKS5 proxy that the
// proxy table names for the destination's network, or by host name.
//
// A connect blocks its thread for up to the timeout, plus up to 20 seconds per SOCKS5 read
// through a proxy. The socket handed out is non-blocking; on every failure the answer is false,
// the socket out is INVALID_SOCKET and whatever socket was opened is closed. Failures are
// logged; the optional flag tells the caller that the proxy itself could not be reached.
#ifndef ZORVANE_NET_CONNECT_H
#define ZORVANE_NET_CONNECT_H

#include "compat/socket.h"
#include "net/endpoint.h"
#include "net/proxy.h"

#include <cstdint>
#include <string>

inline constexpr int DEFAULT_CONNECT_TIMEOUT_MS = 5000;
inline constexpr bool DEFAULT_NAME_LOOKUP = true;

// The time limit of one direct connection attempt ("-timeout"). Written by start-up before any
// connection is made, only read afterwards.
extern int nConnectTimeoutMs;
// Whether host names may be resolved through the system resolver ("-dns"). Set like the above.
extern bool fAllowNameLookup;

// Connects to destination, through the proxy of its network when one is set (a private or local
// address has no network and is always connected directly).
bool ConnectSocket(const CNetEndpoint& destination, SOCKET& hSocketRet, int timeoutMs,
                   bool* outProxyConnectionFailed = nullptr);

// Connects to name ("host", "host:port", "[host]:port"; portDefault when it names no port): to
// one of its resolved endpoints picked at random, which goes to endpoint, or, when it does not
// resolve and a name proxy is set, through that proxy by name (endpoint is then all zero). With a
// name proxy set the resolver is never asked for a host name.
bool ConnectSocketByName(CNetEndpoint& endpoint, SOCKET& hSocketRet, const std::string& name,
                         uint16_t portDefault, int timeoutMs, bool* outProxyConnectionFailed = nullptr);

#endif // ZORVANE_NET_CONNECT_H
