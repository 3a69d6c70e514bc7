// The masternode layer's operator commands: "spork" (rpc_spork.cpp) and "mnsync"
// (rpc_mnsync.cpp). Handlers of rpc/server.h's contract; they take no lock themselves (the spork
// manager and the tracker guard their own state).
#ifndef ZORVANE_MASTERNODE_RPC_MASTERNODE_COMMANDS_H
#define ZORVANE_MASTERNODE_RPC_MASTERNODE_COMMANDS_H

#include <univalue.h>

// "spork show" / "spork active" list the named sporks (ids 10001 to 10013) with their values or
// activity; "spork <name> <value>" signs, relays and executes a new value: "success", or
// "failure" when signing fails (no key), "Invalid spork name" for a name outside the table; -31
// without a connection manager.
UniValue spork(const UniValue& params, bool fHelp);
// "mnsync status|next|reset".
UniValue mnsync(const UniValue& params, bool fHelp);

// Bind the rows above. Start-up only, before StartRPC; a second call does nothing.
void BindSporkRPCCommand();
void BindMnsyncRPCCommand();

#endif // ZORVANE_MASTERNODE_RPC_MASTERNODE_COMMANDS_H
