/*
 * Renders the transaction pool as JSON, either as a summary of totals and limits or as its
 * contents. The verbose listing reads the chain height first, then keeps the pool lock while
 * EntryToJSON renders entry after entry, so the entries describe one state of the pool. The height
 * may already be a block behind that state.
 */
#include "rpc/mempool_json.h"

#include "chain/chainstate_globals.h"
#include "chain/mempool_usage.h"
#include "mempool/txmempool.h"
#include "rpc/parameters.h"
#include "util/arguments.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// Looks parents up in the global pool, so the caller keeps mempool.cs held to make "depends" match
// the entries being walked.
UniValue EntryToJSON(const CTxMemPoolEntry& e, unsigned int nCurrentHeight)
{
    UniValue info(UniValue::VOBJ);
    info.pushKV("size", static_cast<uint64_t>(e.GetTxSize()));
    info.pushKV("fee", ValueFromAmount(e.GetFee()));
    info.pushKV("modifiedfee", ValueFromAmount(e.GetModifiedFee()));
    info.pushKV("time", e.GetTime());
    info.pushKV("height", static_cast<uint64_t>(e.GetHeight()));
    info.pushKV("startingpriority", e.GetPriority(e.GetHeight()));
    info.pushKV("currentpriority", e.GetPriority(nCurrentHeight));
    info.pushKV("descendantcount", e.GetCountWithDescendants());
    info.pushKV("descendantsize", e.GetSizeWithDescendants());
    // Goes out as a plain integer of pilts, unlike "fee" and "modifiedfee", which ValueFromAmount
    // converts.
    info.pushKV("descendantfees", e.GetModFeesWithDescendants());
    // A transaction spending two outputs of one parent names its hash twice; the set keeps one.
    // Inputs whose parent is not in the pool are left out.
    std::set<std::string> setDepends;
    for (const CTxIn& txin : e.GetTx().vin) {
        if (mempool.HasTransaction(txin.prevout.hash)) setDepends.insert(txin.prevout.hash.GetHex());
    }
    UniValue depends(UniValue::VARR);
    for (const std::string& dep : setDepends) depends.push_back(dep);
    info.pushKV("depends", depends);
    return info;
}

} // namespace

UniValue MempoolInfoToJSON()
{
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("size", static_cast<uint64_t>(mempool.Size()));
    ret.pushKV("bytes", mempool.GetTotalTxSize());
    ret.pushKV("usage", static_cast<uint64_t>(mempool.MemoryUsage()));
    // The option counts millions of bytes: 5 becomes 5000000.
    const int64_t nMaxMempool = GetArgInt64("-maxmempool", DEFAULT_MAX_MEMPOOL_SIZE) * 1000000;
    ret.pushKV("maxmempool", nMaxMempool);
    ret.pushKV("mempoolminfee", ValueFromAmount(mempool.GetMinFee(static_cast<size_t>(nMaxMempool)).GetFeePerK()));
    return ret;
}

UniValue MempoolToJSON(bool fVerbose)
{
    if (!fVerbose) {
        std::vector<uint256> vtxid;
        mempool.QueryHashes(vtxid);
        UniValue a(UniValue::VARR);
        for (const uint256& hash : vtxid) a.push_back(hash.GetHex());
        return a;
    }
    // The height is read first, under its own lock: cs_main may not be taken inside mempool.cs.
    unsigned int nCurrentHeight;
    {
        LOCK(cs_main);
        nCurrentHeight = static_cast<unsigned int>(chainActive.Height());
    }
    LOCK(mempool.cs);
    UniValue o(UniValue::VOBJ);
    // Hashes are unique: appending without pushKV's search for the key keeps a full pool linear.
    for (const CTxMemPoolEntry& e : mempool.mapTx) o.__pushKV(e.GetTx().GetHash().GetHex(), EntryToJSON(e, nCurrentHeight));
    return o;
}
