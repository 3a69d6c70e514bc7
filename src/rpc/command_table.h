// The command table: the node's whole JSON-RPC vocabulary, 128 rows in 11 categories, fixed when
// the program loads (tableRPC of rpc/server.h indexes them). A row whose handler lives in a
// library above this one (wallet, masternodes, governance, mixing) or is not built into the node
// answers as a node without that service: RPCServiceMissing. Those libraries bind their handlers
// once at start-up, before the server starts.
#ifndef ZORVANE_RPC_COMMAND_TABLE_H
#define ZORVANE_RPC_COMMAND_TABLE_H

#include "rpc/server.h"

#include <cstddef>
#include <string>

inline constexpr size_t RPC_COMMAND_COUNT = 128;

// The handler of a row whose service this node lacks: null for a help request (so the help
// listing omits the row), otherwise throws -32601 "Method not found (disabled)".
UniValue RPCServiceMissing(const UniValue& params, bool fHelp);

// Gives the named row its handler. Requires that no RPC call runs: call from the start-up thread
// before StartRPC and StartHTTPServer. Throws std::logic_error for a null handler, a name that is
// not a row, a row that has a handler already, or while the RPC server runs.
void BindRPCHandler(const std::string& name, rpcfn_type handler);

#endif // ZORVANE_RPC_COMMAND_TABLE_H
