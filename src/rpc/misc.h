// The control and utility commands: "getinfo" and "debug" (category "control"), "validateaddress",
// "createmultisig" and "verifymessage" (category "util"). All follow the handler contract of
// rpc/server.h and answer as a node without a wallet while no wallet seam is installed
// (rpc/wallet_seam.h).
#ifndef ZORVANE_RPC_MISC_H
#define ZORVANE_RPC_MISC_H

#include "key/pubkey.h"

#include <univalue.h>

#include <string>

// Node summary, with the wallet's lines when a seam is installed. Takes cs_main, then the wallet's
// lock.
UniValue getinfo(const UniValue& params, bool fHelp);
// debug "categories": replaces the "-debug" values with the comma-separated pieces (empty pieces
// kept) and switches category logging on unless the last piece is "0"; both change in one step
// under the argument maps' lock. No other lock.
UniValue debug(const UniValue& params, bool fHelp);
// Describes an address, with what the wallet knows of it. Takes cs_main, then the wallet's lock.
UniValue validateaddress(const UniValue& params, bool fHelp);
// The script-hash address and redeem script of an m-of-n multisignature. No lock of its own.
UniValue createmultisig(const UniValue& params, bool fHelp);
// Whether a compact message signature was made by the address's key. Takes cs_main.
UniValue verifymessage(const UniValue& params, bool fHelp);

// The key hash of the address that signs a message (verifymessage, the wallet's signmessage).
// Throws -3 "Invalid address" for a text that is not an address, -3 "Address does not refer to key"
// for a script address.
CKeyID ParseMessageAddress(const std::string& strAddress);

// Binds the five rows above. Start-up, before StartRPC; throws as BindRPCHandler does.
void RegisterMiscRPCCommands();

#endif // ZORVANE_RPC_MISC_H
