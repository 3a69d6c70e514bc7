// The chain commands of the RPC table (categories "blockchain" and "hidden"): queries of the
// block index, the active chain, the pool and the unspent outputs, the check of the stored chain,
// and invalidating and reconsidering blocks. Every handler follows the contract of rpc/server.h.
// Apart from invalidateblock and reconsiderblock, which change the validity of index entries and
// move the active chain, they only read.
#ifndef ZORVANE_RPC_BLOCKCHAIN_H
#define ZORVANE_RPC_BLOCKCHAIN_H

#include <univalue.h>

// The most headers one getblockheaders call returns.
inline constexpr int MAX_HEADERS_RESULTS = 2000;

// Queries of the block index and the active chain; each holds cs_main while it builds its result
// (getblockhashes, which reads the timestamp index alone, takes no lock).
UniValue getblockcount(const UniValue& params, bool fHelp);
UniValue getbestblockhash(const UniValue& params, bool fHelp);
UniValue getdifficulty(const UniValue& params, bool fHelp);
UniValue getblockhash(const UniValue& params, bool fHelp);
UniValue getblockhashes(const UniValue& params, bool fHelp);
UniValue getblockheader(const UniValue& params, bool fHelp);
UniValue getblockheaders(const UniValue& params, bool fHelp);
UniValue getblock(const UniValue& params, bool fHelp);
UniValue getchaintips(const UniValue& params, bool fHelp);
// The REST chain summary answers with this handler too (empty parameters).
UniValue getblockchaininfo(const UniValue& params, bool fHelp);

// The pool and the unspent outputs. getmempoolinfo and getrawmempool leave locking to the
// builders of rpc/mempool_json.h; gettxout holds cs_main (and mempool.cs inside it with the pool
// included); gettxoutsetinfo flushes the chain state and walks the coins database without
// holding cs_main.
UniValue getmempoolinfo(const UniValue& params, bool fHelp);
UniValue getrawmempool(const UniValue& params, bool fHelp);
UniValue gettxout(const UniValue& params, bool fHelp);
UniValue gettxoutsetinfo(const UniValue& params, bool fHelp);

// Chain maintenance. verifychain holds cs_main for the whole check; invalidateblock and
// reconsiderblock hold it while they change the flags and then run chain activation, which takes
// its own locks.
UniValue verifychain(const UniValue& params, bool fHelp);
UniValue invalidateblock(const UniValue& params, bool fHelp);
UniValue reconsiderblock(const UniValue& params, bool fHelp);

// Binds the seventeen rows above, once per process (later calls do nothing). Start-up, before
// StartRPC; throws as BindRPCHandler does.
void RegisterBlockchainRPCCommands();

#endif // ZORVANE_RPC_BLOCKCHAIN_H
