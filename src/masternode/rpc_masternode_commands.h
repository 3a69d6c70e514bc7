// The masternode layer's operator commands: "spork" (rpc_spork.cpp), "mnsync" (rpc_mnsync.cpp),
// "masternode" (rpc_masternode.cpp), "masternodelist" (rpc_masternodelist.cpp),
// "masternodebroadcast" (rpc_masternodebroadcast.cpp), "getpoolinfo", "cloakpay" and
// "vigilorping" (rpc_mixing.cpp), "setupmasternode" and "deletemasternode"
// (rpc_masternode_setup.cpp). Handlers of rpc/server.h's contract. They hold cs_main only to read
// the tip and cs_wallet only around the unlock check; the list, the tracker, the spork manager,
// the local masternode and the mixing layer guard their own state. The wallet's subcommands and
// commands answer -32601 "Method not found (disabled)" on a node without a wallet.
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

// "masternode count|current|winner|winners|genkey|outputs|list-conf|start-alias|start-all|
// start-missing|start-disabled|status|connect|list|debug". "winners" lists from height 0 at the
// lowest, whatever the count.
UniValue masternode(const UniValue& params, bool fHelp);
// "masternodelist ( mode filter )" over a snapshot of the list, in outpoint order.
UniValue masternodelist(const UniValue& params, bool fHelp);
// "masternodebroadcast create-alias|create-all|decode|relay".
UniValue masternodebroadcast(const UniValue& params, bool fHelp);
// The mixing pool through the mixing layer's view (masternode/mixing_pool_view.h).
UniValue getpoolinfo(const UniValue& params, bool fHelp);
// "cloakpay start|stop|reset": the wallet's automatic mixing.
UniValue cloakpay(const UniValue& params, bool fHelp);
// Records the watchdog tool's version and the time of its report with the local masternode.
UniValue vigilorping(const UniValue& params, bool fHelp);
// Writes the set-up files (masternode/masternode_setup_files.h), paying the collateral to the
// wallet itself when it has none, and asks for shutdown. Only a numeric IP address is taken (-8
// "Invalid IP address: %s"); a write that fails answers -1 with the reason, leaves the files as
// they were and asks for no shutdown.
UniValue setupmasternode(const UniValue& params, bool fHelp);
// Removes the set-up's settings and "masternode.conf" and asks for shutdown; -1 with the reason,
// no shutdown, when a file cannot be rewritten or removed.
UniValue deletemasternode(const UniValue& params, bool fHelp);

// Bind the rows above. Start-up only, before StartRPC; a second call does nothing.
void BindSporkRPCCommand();
void BindMnsyncRPCCommand();
// The eight rows from "masternode" to "deletemasternode".
void BindMasternodeRPCCommands();

#endif // ZORVANE_MASTERNODE_RPC_MASTERNODE_COMMANDS_H
