// The explorer commands over the optional indexes: "getaddressbalance", "getaddresstxids",
// "getaddressdeltas" and "getaddressutxos" read the address and address-unspent indexes of the
// block-tree database ("-addressindex"), "getaddressmempool" the pool's address index, and
// "getspentinfo" the spent index ("-spentindex"), pool first. Amounts are integer pilts under
// "nimbs". None takes cs_main: the database is read without a lock and the pool takes its own, so
// the entries of different addresses of one call may come from different chain states. All follow
// the handler contract of rpc/server.h; their errors are -5 unless said otherwise.
#ifndef ZORVANE_RPC_ADDRESS_INDEX_H
#define ZORVANE_RPC_ADDRESS_INDEX_H

#include "serialize/uint256.h"

#include <univalue.h>

#include <string>
#include <utility>
#include <vector>

// The (hash, type) keys of params[0]: one address text, or an object whose "addresses" is an
// array of them, in order, duplicates kept. Throws -5 "Invalid address" for a text that is not an
// address of this network or a parameter of another kind, -5 "Addresses is expected to be an
// array", and the JSON library's error for an element that is not a string.
void GetAddressesFromParams(const UniValue& params, std::vector<std::pair<uint160, int>>& addresses);
// The address text of an index key: type 2 a script-hash address, 1 a key-hash address. False,
// address untouched, for any other type.
bool GetAddressFromIndex(int type, const uint160& hash, std::string& address);

// {"balance", "received"} over the whole history; -1 "value out of range" when a sum would leave
// the 64-bit range.
UniValue getaddressbalance(const UniValue& params, bool fHelp);
// The txids by height (and txid text): as met for one address, de-duplicated and sorted for more.
UniValue getaddresstxids(const UniValue& params, bool fHelp);
// Every entry, address by address; the object form only. -5 when "end" is below "start".
UniValue getaddressdeltas(const UniValue& params, bool fHelp);
// The unspent outputs by height.
UniValue getaddressutxos(const UniValue& params, bool fHelp);
// The pool's entries by entry time; spends carry "prevtxid" and "prevout".
UniValue getaddressmempool(const UniValue& params, bool fHelp);
// getspentinfo {"txid", "index"}: the spending input, "height" -1 while it is only in the pool.
UniValue getspentinfo(const UniValue& params, bool fHelp);

// Binds the six rows above. Start-up, before StartRPC; throws as BindRPCHandler does.
void RegisterAddressIndexRPCCommands();

#endif // ZORVANE_RPC_ADDRESS_INDEX_H
