/*
 * Turns option values into admitted subnets and listening endpoints, and sorts failed binds by
 * their cause. The functions share no state and open no socket: the caller does the binding and
 * passes its successful listeners to ClassifyHTTPBindFailure. The order of the endpoints and the
 * wildcard rules in Covers therefore belong together.
 */
#include "rpc/http_endpoints.h"

#include "net/lookup.h"

#include <arpa/inet.h>
#include <cerrno>

bool BuildHTTPAllowList(const std::vector<std::string>& allowIPs, std::vector<CNetSubnet>& subnets,
                        std::string& badValue)
{
    // Old entries go first; after a false return the list is partial, holding loopback and the
    // values before the bad one.
    subnets.clear();
    CNetAddress localv4;
    CNetAddress localv6;
    LookupAddress("127.0.0.1", localv4, false);
    LookupAddress("::1", localv6, false);
    subnets.emplace_back(localv4, 8);
    subnets.emplace_back(localv6);
    for (const std::string& value : allowIPs) {
        CNetSubnet subnet;
        if (!ParseSubnet(value, subnet)) {
            badValue = value;
            return false;
        }
        subnets.push_back(subnet);
    }
    return true;
}

std::vector<HTTPBindEndpoint> HTTPBindEndpoints(bool allowIPGiven, const std::vector<std::string>& rpcBinds,
                                                uint16_t defaultPort, bool* rpcbindIgnored)
{
    std::vector<HTTPBindEndpoint> endpoints;
    if (rpcbindIgnored) *rpcbindIgnored = !allowIPGiven && !rpcBinds.empty();
    if (!allowIPGiven) {
        // Without an allow list nobody but this machine may connect: loopback only.
        endpoints.push_back({"::1", defaultPort});
        endpoints.push_back({"127.0.0.1", defaultPort});
    } else if (rpcBinds.empty()) {
        endpoints.push_back({"::", defaultPort});
        endpoints.push_back({"0.0.0.0", defaultPort});
    } else {
        for (const std::string& value : rpcBinds) {
            // Reset for each value, so a port named by one "-rpcbind" does not carry over to the
            // next.
            uint16_t port = defaultPort;
            std::string host;
            SplitHostAndPort(value, port, host);
            endpoints.push_back({host, port});
        }
    }
    return endpoints;
}

namespace {

// AF_INET or AF_INET6 for a numeric address, 0 for a name or an empty host.
int NumericFamily(const std::string& host)
{
    // Sixteen bytes fit an IPv6 address, the larger of the two; only whether the text parses
    // matters.
    unsigned char buffer[16];
    if (inet_pton(AF_INET, host.c_str(), buffer) == 1) return AF_INET;
    if (inet_pton(AF_INET6, host.c_str(), buffer) == 1) return AF_INET6;
    return 0;
}

bool Covers(const HTTPBoundListener& listener, int family, uint16_t port)
{
    if (listener.endpoint.port != port || family == 0) return false;
    const std::string& host = listener.endpoint.host;
    if (host == "0.0.0.0") return family == AF_INET;
    if (host == "::") return family == AF_INET6 || listener.dualStack;
    return false;
}

} // namespace

HTTPBindFailure ClassifyHTTPBindFailure(const HTTPBindEndpoint& failed, int error,
                                        const std::vector<HTTPBoundListener>& bound)
{
    // Any other error, such as EADDRNOTAVAIL, is skipped without consulting bound.
    if (error != EADDRINUSE) return HTTPBindFailure::SKIPPED;
    const int family = NumericFamily(failed.host);
    for (const HTTPBoundListener& listener : bound) {
        if (Covers(listener, family, failed.port)) return HTTPBindFailure::COVERED;
    }
    return HTTPBindFailure::HELD;
}
