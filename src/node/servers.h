// The start of the HTTP, JSON-RPC and REST servers and the node's two handlers of the RPC
// server's signals.
#ifndef ZORVANE_NODE_SERVERS_H
#define ZORVANE_NODE_SERVERS_H

class CRPCCommand;

// Connects OnRPCStopped and OnRPCPreCommand to the RPC server and binds the rows of the RPC
// library's command files (chain, raw transactions, mining, "setmocktime", network, ban list,
// utility, address index, the upgrade notices) and the wallet's into the command table. Start-up
// runs it with or without -server: the graphical console calls the table directly. Once per
// process, on the start-up thread, before any RPC call.
void AppInitRPCCommands();

// Sets up the HTTP server and starts the JSON-RPC handler, the REST interface (only with -rest)
// and the HTTP server, in that order; false at the first that fails (which has reported why). The
// HTTP server leaves nReservedDescriptors of the process's file descriptors to the rest of the
// node. Once per process, on the start-up thread, after AppInitRPCCommands and StartRPC (the
// commands run whether or not this serves them over HTTP).
bool AppInitServers(int nReservedDescriptors);

// The RPC server stopped: wakes every caller waiting for a new chain tip and logs "RPC stopped."
// (category "rpc").
void OnRPCStopped();

// Safe mode: while the warnings text for "rpc" is not empty, a command whose row does not allow
// it in safe mode is refused by throwing the JSON-RPC error -2 "Safe mode: <warnings>", unless
// -disablesafemode is set. Runs on the RPC worker threads before every command.
void OnRPCPreCommand(const CRPCCommand& command);

#endif // ZORVANE_NODE_SERVERS_H
