/*
 * Holds the rows of the RPC commands and lets start-up code attach handlers to them. Apart from
 * help and stop, which carry their own handlers from the beginning, the rows start out with
 * RPCServiceMissing, which answers as a disabled method. The address of that function also marks a
 * row as still free: BindRPCHandler finds a row by name and replaces the placeholder once. The row
 * array is private to this file and writable, and no lock here guards it, so binding has to be
 * finished before calls are served.
 */
#include "rpc/command_table.h"

#include "rpc/protocol.h"
#include "rpc/server_commands.h"

#include <iterator>
#include <stdexcept>

namespace {

// Category, name, handler, allowed in safe mode. The order of the rows shows nowhere: the help
// listing sorts by category and name, the table by name.
CRPCCommand vRPCCommands[] = {
    {"control", "getinfo", &RPCServiceMissing, true},
    {"control", "debug", &RPCServiceMissing, true},
    {"control", "help", &help, true},
    {"control", "stop", &stop, true},

    {"network", "getnetworkinfo", &RPCServiceMissing, true},
    {"network", "getlighthouse", &RPCServiceMissing, true},
    {"network", "submitlighthouse", &RPCServiceMissing, true},
    {"network", "addnode", &RPCServiceMissing, true},
    {"network", "disconnectnode", &RPCServiceMissing, true},
    {"network", "getaddednodeinfo", &RPCServiceMissing, true},
    {"network", "getconnectioncount", &RPCServiceMissing, true},
    {"network", "getnettotals", &RPCServiceMissing, true},
    {"network", "getpeerinfo", &RPCServiceMissing, true},
    {"network", "ping", &RPCServiceMissing, true},
    {"network", "setban", &RPCServiceMissing, true},
    {"network", "listbanned", &RPCServiceMissing, true},
    {"network", "clearbanned", &RPCServiceMissing, true},
    {"network", "setnetworkactive", &RPCServiceMissing, true},

    {"blockchain", "getblockchaininfo", &RPCServiceMissing, true},
    {"blockchain", "getbestblockhash", &RPCServiceMissing, true},
    {"blockchain", "getblockcount", &RPCServiceMissing, true},
    {"blockchain", "getblock", &RPCServiceMissing, true},
    {"blockchain", "getblockhashes", &RPCServiceMissing, true},
    {"blockchain", "getblockhash", &RPCServiceMissing, true},
    {"blockchain", "getblockheader", &RPCServiceMissing, true},
    {"blockchain", "getblockheaders", &RPCServiceMissing, true},
    {"blockchain", "getchaintips", &RPCServiceMissing, true},
    {"blockchain", "getdifficulty", &RPCServiceMissing, true},
    {"blockchain", "getmempoolinfo", &RPCServiceMissing, true},
    {"blockchain", "getrawmempool", &RPCServiceMissing, true},
    {"blockchain", "gettxout", &RPCServiceMissing, true},
    {"blockchain", "gettxoutproof", &RPCServiceMissing, true},
    {"blockchain", "verifytxoutproof", &RPCServiceMissing, true},
    {"blockchain", "gettxoutsetinfo", &RPCServiceMissing, true},
    {"blockchain", "verifychain", &RPCServiceMissing, true},
    {"blockchain", "getspentinfo", &RPCServiceMissing, false},

    {"mining", "getblocktemplate", &RPCServiceMissing, true},
    {"mining", "getmininginfo", &RPCServiceMissing, true},
    {"mining", "getnetworkhashps", &RPCServiceMissing, true},
    {"mining", "prioritisetransaction", &RPCServiceMissing, true},
    {"mining", "submitblock", &RPCServiceMissing, true},
    {"mining", "createauxblock", &RPCServiceMissing, true},
    {"mining", "submitauxblock", &RPCServiceMissing, true},

    {"generating", "getgenerate", &RPCServiceMissing, true},
    {"generating", "setgenerate", &RPCServiceMissing, true},
    {"generating", "generate", &RPCServiceMissing, true},

    {"rawtransactions", "createrawtransaction", &RPCServiceMissing, true},
    {"rawtransactions", "decoderawtransaction", &RPCServiceMissing, true},
    {"rawtransactions", "decodescript", &RPCServiceMissing, true},
    {"rawtransactions", "getrawtransaction", &RPCServiceMissing, true},
    {"rawtransactions", "sendrawtransaction", &RPCServiceMissing, false},
    {"rawtransactions", "signrawtransaction", &RPCServiceMissing, false},
    {"rawtransactions", "fundrawtransaction", &RPCServiceMissing, false},

    {"addressindex", "getaddressmempool", &RPCServiceMissing, true},
    {"addressindex", "getaddressutxos", &RPCServiceMissing, false},
    {"addressindex", "getaddressdeltas", &RPCServiceMissing, false},
    {"addressindex", "getaddresstxids", &RPCServiceMissing, false},
    {"addressindex", "getaddressbalance", &RPCServiceMissing, false},

    {"util", "createmultisig", &RPCServiceMissing, true},
    {"util", "validateaddress", &RPCServiceMissing, true},
    {"util", "verifymessage", &RPCServiceMissing, true},
    {"util", "estimatefee", &RPCServiceMissing, true},
    {"util", "estimatepriority", &RPCServiceMissing, true},
    {"util", "estimatesmartfee", &RPCServiceMissing, true},
    {"util", "estimatesmartpriority", &RPCServiceMissing, true},

    {"hidden", "invalidateblock", &RPCServiceMissing, true},
    {"hidden", "reconsiderblock", &RPCServiceMissing, true},
    {"hidden", "setmocktime", &RPCServiceMissing, true},
    {"hidden", "resendwallettransactions", &RPCServiceMissing, true},

    {"zorvane", "masternode", &RPCServiceMissing, true},
    {"zorvane", "masternodelist", &RPCServiceMissing, true},
    {"zorvane", "masternodebroadcast", &RPCServiceMissing, true},
    {"zorvane", "gobject", &RPCServiceMissing, true},
    {"zorvane", "getgovernanceinfo", &RPCServiceMissing, true},
    {"zorvane", "getsuperblockbudget", &RPCServiceMissing, true},
    {"zorvane", "voteraw", &RPCServiceMissing, true},
    {"zorvane", "mnsync", &RPCServiceMissing, true},
    {"zorvane", "spork", &RPCServiceMissing, true},
    {"zorvane", "getpoolinfo", &RPCServiceMissing, true},
    {"zorvane", "vigilorping", &RPCServiceMissing, true},
    {"zorvane", "setupmasternode", &RPCServiceMissing, true},
    {"zorvane", "deletemasternode", &RPCServiceMissing, true},
    {"zorvane", "cloakpay", &RPCServiceMissing, false},

    {"wallet", "keepass", &RPCServiceMissing, true},
    {"wallet", "swiftlocktoaddress", &RPCServiceMissing, false},
    {"wallet", "addmultisigaddress", &RPCServiceMissing, true},
    {"wallet", "backupwallet", &RPCServiceMissing, true},
    {"wallet", "dumpprivkey", &RPCServiceMissing, true},
    {"wallet", "dumphdinfo", &RPCServiceMissing, true},
    {"wallet", "dumpwallet", &RPCServiceMissing, true},
    {"wallet", "encryptwallet", &RPCServiceMissing, true},
    {"wallet", "getaccountaddress", &RPCServiceMissing, true},
    {"wallet", "getaccount", &RPCServiceMissing, true},
    {"wallet", "getaddressesbyaccount", &RPCServiceMissing, true},
    {"wallet", "getbalance", &RPCServiceMissing, false},
    {"wallet", "getnewaddress", &RPCServiceMissing, true},
    {"wallet", "getrawchangeaddress", &RPCServiceMissing, true},
    {"wallet", "getreceivedbyaccount", &RPCServiceMissing, false},
    {"wallet", "getreceivedbyaddress", &RPCServiceMissing, false},
    {"wallet", "gettransaction", &RPCServiceMissing, false},
    {"wallet", "abandontransaction", &RPCServiceMissing, false},
    {"wallet", "getunconfirmedbalance", &RPCServiceMissing, false},
    {"wallet", "getwalletinfo", &RPCServiceMissing, false},
    {"wallet", "importprivkey", &RPCServiceMissing, true},
    {"wallet", "importwallet", &RPCServiceMissing, true},
    {"wallet", "importelectrumwallet", &RPCServiceMissing, true},
    {"wallet", "importaddress", &RPCServiceMissing, true},
    {"wallet", "importpubkey", &RPCServiceMissing, true},
    {"wallet", "keypoolrefill", &RPCServiceMissing, true},
    {"wallet", "listaccounts", &RPCServiceMissing, false},
    {"wallet", "listaddressgroupings", &RPCServiceMissing, false},
    {"wallet", "listlockunspent", &RPCServiceMissing, false},
    {"wallet", "listreceivedbyaccount", &RPCServiceMissing, false},
    {"wallet", "listreceivedbyaddress", &RPCServiceMissing, false},
    {"wallet", "listsinceblock", &RPCServiceMissing, false},
    {"wallet", "listtransactions", &RPCServiceMissing, false},
    {"wallet", "listunspent", &RPCServiceMissing, false},
    {"wallet", "lockunspent", &RPCServiceMissing, true},
    {"wallet", "move", &RPCServiceMissing, false},
    {"wallet", "sendfrom", &RPCServiceMissing, false},
    {"wallet", "sendmany", &RPCServiceMissing, false},
    {"wallet", "sendtoaddress", &RPCServiceMissing, false},
    {"wallet", "setaccount", &RPCServiceMissing, true},
    {"wallet", "settxfee", &RPCServiceMissing, true},
    {"wallet", "signmessage", &RPCServiceMissing, true},
    {"wallet", "walletlock", &RPCServiceMissing, true},
    {"wallet", "walletpassphrasechange", &RPCServiceMissing, true},
    {"wallet", "walletpassphrase", &RPCServiceMissing, true},
};
// The array states no size, so the compiler takes it from the rows, and adding or removing one
// stops the build until RPC_COMMAND_COUNT is changed with it: one row more makes this 129 == 128.
// Only the number is compared. A name entered twice in place of another would pass, and
// BindRPCHandler would then reach just the first of the two rows.
static_assert(std::size(vRPCCommands) == RPC_COMMAND_COUNT, "the command table has 128 rows");

} // namespace

// Right after the rows it indexes (one translation unit keeps that order).
const CRPCTable tableRPC(vRPCCommands, std::size(vRPCCommands));

// Ignores the parameters, since the answer depends on the help flag alone. BindRPCHandler compares
// a row's handler with this very function, so a new row without a service must use it too; a
// different placeholder would count as a bound handler and the row could not be filled later.
UniValue RPCServiceMissing(const UniValue&, bool fHelp)
{
    // Has to come before the throw: a help request expects a value it can skip, and an exception
    // would put an error in its place.
    if (fHelp) return NullUniValue;
    throw JSONRPCError(RPC_METHOD_NOT_FOUND, "Method not found (disabled)");
}

// Checks the handler and the server state first, then walks the rows until the name matches. Every
// failure throws before the row is written, so a refused call leaves the table as it was. The
// errors are std::logic_error and not JSON-RPC errors because the caller is start-up code, with no
// client waiting for a reply.
void BindRPCHandler(const std::string& name, rpcfn_type handler)
{
    // A stored null would differ from the placeholder, so the row would look bound, a later
    // correct binding would be refused, and a call to the command would go through a null pointer.
    if (!handler) throw std::logic_error("BindRPCHandler: no handler for " + name);
    // The assignment below is a plain write, which must not happen while a call may be reading the
    // same row. This test precedes the search, so once the server runs even an unknown name gets
    // this message.
    if (IsRPCRunning()) throw std::logic_error("BindRPCHandler: the RPC server runs; cannot bind " + name);
    // The reference matters: with a copy of the row, the new handler would be lost at the end of
    // the iteration. A linear walk is enough for work done once per command at start-up.
    for (CRPCCommand& row : vRPCCommands) {
        // The match is exact, including case: "GetInfo" does not find the row "getinfo".
        if (row.name != name) continue;
        // The first binding of "getinfo" finds the placeholder and passes; a second one finds the
        // first handler and throws, even if both handlers are the same. "help" and "stop" throw at
        // the first attempt, because their rows never held the placeholder.
        if (row.actor != &RPCServiceMissing) throw std::logic_error("BindRPCHandler: " + name + " is bound already");
        row.actor = handler;
        return;
    }
    // Reached when no row has the name, so a misspelt one such as "getinf" shows up at start-up
    // and does not leave the intended command silently disabled.
    throw std::logic_error("BindRPCHandler: no command " + name);
}
