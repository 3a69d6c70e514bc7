// Opening a listening socket of the connection manager at start-up, with the bind flags of each
// kind of address (-bind, -whitebind, the default any-addresses).
#ifndef ZORVANE_NODE_BIND_LISTEN_H
#define ZORVANE_NODE_BIND_LISTEN_H

#include <cstdint>

class CConnman;
class CNetEndpoint;

enum BindFlags : uint32_t {
    BF_NONE = 0,
    BIND_EXPLICIT = 1,      // named by the user: bind even on a limited network
    BIND_REPORT_ERROR = 2,  // a failure is shown to the user through InitError
    BIND_WHITELIST = 4,     // peers accepted here are whitelisted
};

// Binds and listens on endpoint. Without BIND_EXPLICIT an endpoint of a limited network is
// skipped (false, nothing shown). A failed bind is shown as an error when BIND_REPORT_ERROR is
// set; the result is false either way.
bool BindListenAddress(CConnman& connman, const CNetEndpoint& endpoint, uint32_t flags);

#endif // ZORVANE_NODE_BIND_LISTEN_H
