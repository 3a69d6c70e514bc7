// The ban-list commands of category "network": "setban", "listbanned" and "clearbanned". They
// parse, check and call the connection manager's ban list, which takes its own lock and saves
// "banlist.dat". All follow the handler contract of rpc/server.h and answer -31 without a
// connection manager (g_connman), after their parameter checks.
#ifndef ZORVANE_RPC_BAN_LIST_H
#define ZORVANE_RPC_BAN_LIST_H

#include <univalue.h>

// setban "ip(/netmask)" "add|remove" (bantime) (absolute): numeric addresses and subnets only (-23
// "Error: Invalid IP/Subnet"); "add" of a target already banned -23, "remove" of an entry that is
// not listed exactly -1 "Error: Unban failed". An add bans the peers inside at once.
UniValue setban(const UniValue& params, bool fHelp);
// Every entry, ended ones included until the list is next swept, in subnet order.
UniValue listbanned(const UniValue& params, bool fHelp);
UniValue clearbanned(const UniValue& params, bool fHelp);

// Binds the three rows above. Start-up, before StartRPC; throws as BindRPCHandler does.
void RegisterBanListRPCCommands();

#endif // ZORVANE_RPC_BAN_LIST_H
