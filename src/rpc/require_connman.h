// The connection manager for the commands that cannot work without one.
#ifndef ZORVANE_RPC_REQUIRE_CONNMAN_H
#define ZORVANE_RPC_REQUIRE_CONNMAN_H

class CConnman;

// g_connman; throws -31 "Error: Peer-to-peer functionality missing or disabled" when networking
// was never set up.
CConnman& RequireConnman();

#endif // ZORVANE_RPC_REQUIRE_CONNMAN_H
