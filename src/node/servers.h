// The start of the HTTP, JSON-RPC and REST servers and the node's two handlers of the RPC
// server's signals.
#ifndef ZORVANE_NODE_SERVERS_H
#define ZORVANE_NODE_SERVERS_H

// Connects OnRPCStopped and OnRPCPreCommand, then starts the HTTP server's set-up, the RPC
// server, the JSON-RPC handler, the REST interface (only with -rest) and the HTTP server, in that
// order; false at the first that fails (which has reported why in the debug log).
bool AppInitServers();

// The RPC server stopped: wakes every caller waiting for a new chain tip and logs "RPC stopped."
// (category "rpc").
void OnRPCStopped();

// Safe mode: while the warnings text for "rpc" is not empty, a command that may not run in safe
// mode is refused by throwing the JSON-RPC error -2 "Safe mode: <warnings>", unless
// -disablesafemode is set. Any thread.
void OnRPCPreCommand(bool fCommandOkInSafeMode);

#endif // ZORVANE_NODE_SERVERS_H
