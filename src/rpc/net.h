// The peer and connection commands of category "network": the added-node list, disconnection,
// network activity, counters, pings and the two reports. All follow the handler contract of
// rpc/server.h; all but "getnetworkinfo" answer -31 without a connection manager (g_connman),
// after their parameter checks. Locks are the connection manager's own unless a command says.
#ifndef ZORVANE_RPC_NET_H
#define ZORVANE_RPC_NET_H

#include <univalue.h>

// addnode "node" "add|remove|onetry": -23 for a name already added, -24 for removing one that is
// not; "onetry" connects on the calling thread and reports nothing.
UniValue addnode(const UniValue& params, bool fHelp);
// disconnectnode "node": marks the first peer of that name; -29 when there is none.
UniValue disconnectnode(const UniValue& params, bool fHelp);
UniValue getconnectioncount(const UniValue& params, bool fHelp);
// setnetworkactive true|false: the flag after the change.
UniValue setnetworkactive(const UniValue& params, bool fHelp);
UniValue getnettotals(const UniValue& params, bool fHelp);
// Flags every fully connected peer for a ping, under cs_vNodes.
UniValue ping(const UniValue& params, bool fHelp);
// Holds cs_main throughout; the connection manager's keys only when it exists.
UniValue getnetworkinfo(const UniValue& params, bool fHelp);
// getaddednodeinfo dummy ( "node" ): -24 for a name not in the list.
UniValue getaddednodeinfo(const UniValue& params, bool fHelp);
// One object per peer, with the peer logic's state when the peer still has one (takes cs_main
// for each).
UniValue getpeerinfo(const UniValue& params, bool fHelp);

// Binds the nine rows above. Start-up, before StartRPC; throws as BindRPCHandler does.
void RegisterNetRPCCommands();

#endif // ZORVANE_RPC_NET_H
