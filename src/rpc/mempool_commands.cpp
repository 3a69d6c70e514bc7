// getmempoolinfo, getrawmempool, gettxout and gettxoutsetinfo.
#include "rpc/blockchain.h"

#include "chain/block_map.h"
#include "chain/chainstate_globals.h"
#include "chain/coins_db.h"
#include "chain/consensus_limits.h"
#include "chain/flush_state.h"
#include "mempool/coins_view_mempool.h"
#include "mempool/txmempool.h"
#include "rpc/chain_state_guard.h"
#include "rpc/help_examples.h"
#include "rpc/mempool_json.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "rpc/tx_json.h"
#include "rpc/utxo_stats.h"

#include <stdexcept>

// Takes no arguments and no lock of its own; the figures come entirely from MempoolInfoToJSON.
UniValue getmempoolinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "getmempoolinfo\n"
            "\nReturns details on the active state of the TX memory pool.\n"
            "\nResult:\n"
            "{\n"
            "  \"size\": xxxxx,               (numeric) Current tx count\n"
            "  \"bytes\": xxxxx,              (numeric) Sum of all tx sizes\n"
            "  \"usage\": xxxxx,              (numeric) Total memory usage for the mempool\n"
            "  \"maxmempool\": xxxxx,         (numeric) Maximum memory usage for the mempool\n"
            "  \"mempoolminfee\": xxxxx       (numeric) Minimum fee for tx to be accepted\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("getmempoolinfo", "") + HelpExampleRpc("getmempoolinfo", ""));
    }
    return MempoolInfoToJSON();
}

// Lists the pool either as plain ids or as one object per transaction. The flag is only read here;
// MempoolToJSON builds both shapes.
UniValue getrawmempool(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 1) {
        throw std::runtime_error(
            "getrawmempool ( verbose )\n"
            "\nReturns all transaction ids in memory pool as a json array of string transaction ids.\n"
            "\nArguments:\n"
            "1. verbose           (boolean, optional, default=false) true for a json object, false for array of "
            "transaction ids\n"
            "\nResult: (for verbose = false):\n"
            "[                     (json array of string)\n"
            "  \"transactionid\"     (string) The transaction id\n"
            "  ,...\n"
            "]\n"
            "\nResult: (for verbose = true):\n"
            "{                           (json object)\n"
            "  \"transactionid\" : {       (json object)\n"
            "    \"size\" : n,             (numeric) transaction size in bytes\n"
            "    \"fee\" : n,              (numeric) transaction fee in QVX\n"
            "    \"modifiedfee\" : n,      (numeric) transaction fee with fee deltas used for mining priority, in "
            "QVX\n"
            "    \"time\" : n,             (numeric) local time transaction entered pool in seconds since 1 Jan 1970 "
            "GMT\n"
            "    \"height\" : n,           (numeric) block height when transaction entered pool\n"
            "    \"startingpriority\" : n, (numeric) priority when transaction entered pool\n"
            "    \"currentpriority\" : n,  (numeric) transaction priority now\n"
            "    \"descendantcount\" : n,  (numeric) number of in-mempool descendant transactions (including this "
            "one)\n"
            "    \"descendantsize\" : n,   (numeric) size of in-mempool descendants (including this one)\n"
            "    \"descendantfees\" : n,   (numeric) modified fees (see above) of in-mempool descendants (including "
            "this one), in pilts\n"
            "    \"depends\" : [           (array) unconfirmed transactions used as inputs for this transaction\n"
            "        \"transactionid\",    (string) parent transaction id\n"
            "       ... ]\n"
            "  }, ...\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("getrawmempool", "true") + HelpExampleRpc("getrawmempool", "true"));
    }
    // The size is tested before params[0] is read, so an empty list means false. An argument that
    // is present must be a JSON boolean: get_bool throws for the number 1, the string "true" or an
    // explicit null instead of converting them.
    const bool fVerbose = params.size() > 0 ? params[0].get_bool() : false;
    return MempoolToJSON(fVerbose);
}

// Looks up one output, either in the chain's coins alone or with the memory pool laid over them,
// and describes it relative to the best block of those coins. An output that is unknown or already
// spent gives a JSON null, not an error, so callers must test for null before reading fields.
UniValue gettxout(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 2 || params.size() > 3) {
        throw std::runtime_error(
            "gettxout \"txid\" n ( includemempool )\n"
            "\nReturns details about an unspent transaction output.\n"
            "\nArguments:\n"
            "1. \"txid\"       (string, required) The transaction id\n"
            "2. n              (numeric, required) vout value\n"
            "3. includemempool  (boolean, optional) Whether to included the mem pool\n"
            "\nResult:\n"
            "{\n"
            "  \"bestblock\" : \"hash\",    (string) the block hash\n"
            "  \"confirmations\" : n,       (numeric) The number of confirmations\n"
            "  \"value\" : x.xxx,           (numeric) The transaction value in QVX\n"
            "  \"scriptPubKey\" : {         (json object)\n"
            "     \"asm\" : \"code\",       (string) \n"
            "     \"hex\" : \"hex\",        (string) \n"
            "     \"reqSigs\" : n,          (numeric) Number of required signatures\n"
            "     \"type\" : \"pubkeyhash\", (string) The type, eg pubkeyhash\n"
            "     \"addresses\" : [          (array of string) array of addresses\n"
            "        \"address\"     (string) address\n"
            "        ,...\n"
            "     ]\n"
            "  },\n"
            "  \"coinbase\" : true|false    (boolean) Coinbase or not\n"
            "}\n"
            "\nExamples:\n"
            "\nGet unspent transactions\n" +
            HelpExampleCli("listunspent", "") + "\nView the details\n" + HelpExampleCli("gettxout", "\"txid\" 1") +
            "\nAs a json rpc call\n" + HelpExampleRpc("gettxout", "\"txid\", 1"));
    }
    // Held until the function returns, so that the coin and the best block used for its
    // confirmations belong to the same chain state. A block connected between the two reads would
    // otherwise shift the count. RequireChainState comes next because pcoinsTip is dereferenced
    // below.
    LOCK(cs_main);
    RequireChainState();
    const uint256 hash = uint256S(params[0].get_str());
    const COutPoint out(hash, static_cast<uint32_t>(params[1].get_int()));
    // With two arguments the pool is included. Passing false as the third asks about the chain's
    // coins alone.
    const bool fMempool = params.size() > 2 ? params[2].get_bool() : true;

    Coin coin;
    if (fMempool) {
        // Taken after cs_main, an order to keep when changing this. It covers both the lookup and
        // the IsSpent test, so the two answers describe the same pool, and it is released before
        // the JSON is built because coin is a local object by then.
        LOCK(mempool.cs);
        CCoinsViewMemPool view(pcoinsTip.get(), mempool);
        // Finding the coin is not enough: a confirmed output that a pool transaction already
        // spends is still in the chain's coins, and only IsSpent rules it out. Dropping that test
        // would report such an output as unspent.
        if (!view.GetCoin(out, coin) || mempool.IsSpent(out)) return NullUniValue;
    } else {
        // Spends waiting in the pool are ignored on this path, so an output that gives null with
        // the pool included can still be reported here.
        if (!pcoinsTip->GetCoin(out, coin)) return NullUniValue;
    }

    // The block is taken from the coins view that answered the lookup, which keeps the depth
    // consistent with the coin. Its absence from the index is an inconsistency of the node and not
    // a missing output, hence an error where the cases above return null.
    const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, pcoinsTip->GetBestBlock());
    if (pindex == nullptr) throw JSONRPCError(RPC_INTERNAL_ERROR, "The best block of the coins is not in the block index");
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("bestblock", pindex->GetBlockHash().GetHex());
    // MEMPOOL_HEIGHT marks a coin created by a pool transaction and is not a block height, so it
    // must not reach the subtraction below.
    if (coin.nHeight == MEMPOOL_HEIGHT) {
        ret.pushKV("confirmations", 0);
    } else {
        // The coin's own block counts as the first confirmation: with the best block at 100, a
        // coin from height 100 has 1 and a coin from height 91 has 10. Both heights are widened to
        // signed 64 bits first, so the arithmetic does not depend on the types of the fields.
        ret.pushKV("confirmations", static_cast<int64_t>(pindex->nHeight) - static_cast<int64_t>(coin.nHeight) + 1);
    }
    ret.pushKV("value", ValueFromAmount(coin.out.nValue));
    UniValue o(UniValue::VOBJ);
    // The object is filled before it is attached, because pushKV stores the value as it stands at
    // that moment.
    ScriptPubKeyToJSON(coin.out.scriptPubKey, o, true);
    ret.pushKV("scriptPubKey", o);
    ret.pushKV("coinbase", coin.IsCoinBase());
    return ret;
}

// Gathers totals over the whole set of unspent outputs by walking the coins database, in three
// steps that must stay in order: check that the chain state exists, flush the caches, then walk.
// The pool plays no part in the result.
UniValue gettxoutsetinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "gettxoutsetinfo\n"
            "\nReturns statistics about the unspent transaction output set.\n"
            "Note this call may take some time.\n"
            "\nResult:\n"
            "{\n"
            "  \"height\":n,     (numeric) The current block height (index)\n"
            "  \"bestblock\": \"hex\",   (string) the best block hash hex\n"
            "  \"transactions\": n,      (numeric) The number of transactions\n"
            "  \"txouts\": n,            (numeric) The number of output transactions\n"
            "  \"hash_serialized_2\": \"hash\",   (string) The serialized hash\n"
            "  \"disk_size\": n,         (numeric) The estimated size of the chainstate on disk\n"
            "  \"total_amount\": x.xxx          (numeric) The total amount\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("gettxoutsetinfo", "") + HelpExampleRpc("gettxoutsetinfo", ""));
    }
    {
        // The inner block limits cs_main to the check; this function does not hold it across the
        // flush and the long walk that follow.
        LOCK(cs_main);
        RequireChainState();
    }
    // The walk reads the database, so every cached change goes there first.
    FlushStateToDisk();
    CUtxoSetStats stats;
    // The walk is given pcoinsdbview, the database view, and not the pcoinsTip that gettxout
    // reads. A failed walk becomes an error, so partly gathered totals are never returned.
    if (!GetUTXOStats(pcoinsdbview.get(), stats)) throw JSONRPCError(RPC_DATABASE_ERROR, "Unable to read UTXO set");
    UniValue ret(UniValue::VOBJ);
    // Height and best block are taken from the statistics and not from the current tip, so they go
    // with the totals beside them even if the chain has moved on since.
    ret.pushKV("height", stats.nHeight);
    ret.pushKV("bestblock", stats.hashBlock.GetHex());
    ret.pushKV("transactions", stats.nTransactions);
    ret.pushKV("txouts", stats.nTransactionOutputs);
    ret.pushKV("hash_serialized_2", stats.hashSerialized.GetHex());
    ret.pushKV("disk_size", stats.nDiskSize);
    // Converted with ValueFromAmount like the "value" of gettxout, so the two can be compared
    // directly.
    ret.pushKV("total_amount", ValueFromAmount(stats.nTotalAmount));
    return ret;
}
