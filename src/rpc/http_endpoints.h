// Whom the HTTP server admits and where it listens, as functions of the option values.
#ifndef ZORVANE_RPC_HTTP_ENDPOINTS_H
#define ZORVANE_RPC_HTTP_ENDPOINTS_H

#include "net/subnet.h"

#include <cstdint>
#include <string>
#include <vector>

// 127.0.0.0/8 and ::1, then one subnet per "-rpcallowip" value in order. False, with the first
// value that is not a valid subnet in badValue, when one is not.
bool BuildHTTPAllowList(const std::vector<std::string>& allowIPs, std::vector<CNetSubnet>& subnets,
                        std::string& badValue);

struct HTTPBindEndpoint {
    std::string host; // "" binds every address
    uint16_t port;
};

// The addresses to listen on: without "-rpcallowip" only "::1" and "127.0.0.1" ("-rpcbind" is
// then ignored, and *rpcbindIgnored says so); with it and without "-rpcbind" "::" and "0.0.0.0";
// with both, each "-rpcbind" value split into host and port (the default port when it names none
// or one outside 1..65535).
std::vector<HTTPBindEndpoint> HTTPBindEndpoints(bool allowIPGiven, const std::vector<std::string>& rpcBinds,
                                                uint16_t defaultPort, bool* rpcbindIgnored);

// A listener the server has bound; dualStack when it is "::" taking IPv4 connections as well.
struct HTTPBoundListener {
    HTTPBindEndpoint endpoint;
    bool dualStack;
};

// What an endpoint whose bind failed with the system error "error" means for the start.
enum class HTTPBindFailure {
    SKIPPED, // not an address of this machine (no IPv6 loopback, say): the others serve
    COVERED, // already taken by one of "bound", a wildcard listener of ours on the same port
    HELD,    // another program listens there: a client dialling it would reach that program
};
HTTPBindFailure ClassifyHTTPBindFailure(const HTTPBindEndpoint& failed, int error,
                                        const std::vector<HTTPBoundListener>& bound);

#endif // ZORVANE_RPC_HTTP_ENDPOINTS_H
