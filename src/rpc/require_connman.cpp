/*
 * Turns the global connection manager pointer into a reference, throwing a JSON-RPC error when
 * null.
 */
#include "rpc/require_connman.h"

#include "net/connman.h"
#include "rpc/protocol.h"

#include <univalue.h>

CConnman& RequireConnman()
{
    if (!g_connman) {
        throw JSONRPCError(RPC_CLIENT_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
    }
    return *g_connman;
}
