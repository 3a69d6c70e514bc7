/*
 * Serves blocks, transactions, headers, chain state and pool contents over HTTP. A request reaches
 * its handler through the prefix table and a wrapper that turns exceptions into replies. The
 * handlers here test for warm-up first, then split off the extension, check their parameters and
 * build the answer, holding cs_main wherever they read the block index. Each of their paths ends
 * in one of the shared reply helpers, so the returned bool only tells a normal answer (true) from
 * an error reply (false).
 */
#include "rpc/rest.h"

#include "chain/block_map.h"
#include "chain/block_read.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/get_transaction.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"
#include "rpc/block_json.h"
#include "rpc/blockchain.h"
#include "rpc/chain_state_guard.h"
#include "rpc/http_server.h"
#include "rpc/mempool_json.h"
#include "rpc/network_bytes.h"
#include "rpc/rest_handlers.h"
#include "rpc/tx_json.h"
#include "util/strencodings.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <cstdlib>
#include <exception>
#include <limits>
#include <vector>

namespace {

// Serves both block paths. fShowTxDetails changes only the JSON form; the binary and hex forms
// carry the whole block either way. cs_main is held from the index lookup until the reply is
// written, because the index entry and the JSON built from it belong to shared chain state.
bool RESTGetBlockCommon(HTTPRequest* req, const std::string& strURIPart, bool fShowTxDetails)
{
    if (!CheckRESTWarmup(req)) return false;
    std::string hashStr;
    const RESTResponseFormat rf = ParseDataFormat(hashStr, strURIPart);
    uint256 hash;
    if (!ParseRESTHash(hashStr, hash)) return RESTError(req, HTTP_BAD_REQUEST, "Invalid hash: " + hashStr);

    LOCK(cs_main);
    const CBlockIndex* pblockindex = LookupBlockIndex(mapBlockIndex, hash);
    if (pblockindex == nullptr) return RESTError(req, HTTP_NOT_FOUND, hashStr + " not found");
    // Gives a clearer reason when pruning has removed the data of a block whose transactions were
    // counted. An entry with nTx of 0 skips this answer and goes on to the read, where a failure
    // is reported as plain "not found".
    if (fHavePruned && !(pblockindex->nStatus & BLOCK_HAVE_DATA) && pblockindex->nTx > 0) {
        return RESTError(req, HTTP_NOT_FOUND, hashStr + " not available (pruned data)");
    }
    CBlock block;
    if (!ReadBlockFromDisk(block, pblockindex, Params().GetConsensus())) {
        return RESTError(req, HTTP_NOT_FOUND, hashStr + " not found");
    }
    switch (rf) {
    case RESTResponseFormat::BINARY:
    case RESTResponseFormat::HEX:
        return RESTReply(req, rf, NetworkBytes(block));
    case RESTResponseFormat::JSON:
        return RESTReplyJSON(req, BlockToJSON(block, pblockindex, fShowTxDetails));
    case RESTResponseFormat::UNDEF:
        break;
    }
    // Reached by 64 hex digits without an extension. An unknown extension, as in "<hash>.xml",
    // stays part of hashStr, so ParseRESTHash has already led to a 400.
    return RESTUnknownFormat(req);
}

// The three JSON-only queries.
bool RESTGetJSONOnly(HTTPRequest* req, const std::string& strURIPart, UniValue (*build)())
{
    if (!CheckRESTWarmup(req)) return false;
    std::string param;
    // The text before the extension is not used: "/rest/chaininfo.json" arrives here as ".json"
    // and leaves param empty.
    if (ParseDataFormat(param, strURIPart) != RESTResponseFormat::JSON) {
        return RESTError(req, HTTP_NOT_FOUND, "output format not found (available: json)");
    }
    return RESTReplyJSON(req, build());
}

// Calls the RPC command with an empty parameter list, to fit the argument-free signature
// RESTGetJSONOnly takes. An error it throws passes through to Guarded.
UniValue ChainInfo()
{
    return getblockchaininfo(UniValue(UniValue::VARR), false);
}

// Fixes the argument so that the function can be passed as build.
UniValue MempoolContents()
{
    return MempoolToJSON(true);
}

// The decimal number at the start of text as strtol reads it (blanks and a sign first; 0 without
// digits); out of the int range counts as 0.
int LeadingInt(const std::string& text)
{
    // strtoll clamps a number too long for it to its own limits, which the range test below also
    // rejects. Casting straight to int would typically let 4294967297 wrap to 1 and pass as a
    // header count; here it gives 0 and is refused.
    const long long n = std::strtoll(text.c_str(), nullptr, 10);
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(n);
}

// A handler as registered: a failure while building the answer (a merged-mined header whose
// proof cannot be read back, say, or a node without its chain state) is answered 500 with its
// text rather than left to unwind the worker. Every handler builds its whole answer before it
// writes anything, so no reply has been sent when one throws.
HTTPRequestHandler Guarded(bool (*handler)(HTTPRequest*, const std::string&))
{
    return [handler](HTTPRequest* req, const std::string& strURIPart) {
        try {
            return handler(req, strURIPart);
        } catch (const std::exception& e) {
            return RESTError(req, HTTP_INTERNAL_SERVER_ERROR, e.what());
        } catch (const UniValue& objError) {
            // The thrown JSON-RPC error object is no std::exception, so it needs its own clause.
            // Only its message reaches the client; the RPC error code is dropped.
            return RESTError(req, HTTP_INTERNAL_SERVER_ERROR, find_value(objError, "message").get_str());
        }
    };
}

// StartREST and StopREST both walk this table, so a new row is registered and removed alike. A
// longer prefix must stand before a shorter one that it begins with.
const struct {
    const char* prefix;
    bool (*handler)(HTTPRequest* req, const std::string& strURIPart);
} uri_prefixes[] = {
    {"/rest/tx/", RESTGetTx},
    {"/rest/block/notxdetails/", RESTGetBlockNoTxDetails},
    {"/rest/block/", RESTGetBlock},
    {"/rest/chaininfo", RESTGetChainInfo},
    {"/rest/mempool/info", RESTGetMempoolInfo},
    {"/rest/mempool/contents", RESTGetMempoolContents},
    {"/rest/headers/", RESTGetHeaders},
    {"/rest/getutxos", RESTGetUTXOs},
};

} // namespace

bool RESTGetTx(HTTPRequest* req, const std::string& strURIPart)
{
    if (!CheckRESTWarmup(req)) return false;
    std::string hashStr;
    const RESTResponseFormat rf = ParseDataFormat(hashStr, strURIPart);
    uint256 hash;
    if (!ParseRESTHash(hashStr, hash)) return RESTError(req, HTTP_BAD_REQUEST, "Invalid hash: " + hashStr);

    {
        // A node without its chain state fails here, which Guarded turns into a 500. The lock is
        // released before GetTransaction fills the local tx and hashBlock, so the binary and hex
        // forms are written without it.
        LOCK(cs_main);
        RequireChainState();
    }
    CTransaction tx;
    uint256 hashBlock;
    if (!GetTransaction(hash, tx, Params().GetConsensus(), hashBlock, true)) {
        return RESTError(req, HTTP_NOT_FOUND, hashStr + " not found");
    }
    switch (rf) {
    case RESTResponseFormat::BINARY:
    case RESTResponseFormat::HEX:
        return RESTReply(req, rf, NetworkBytes(tx));
    case RESTResponseFormat::JSON: {
        UniValue objTx(UniValue::VOBJ);
        {
            // The inner scope covers only the JSON conversion, releasing cs_main before the reply
            // is written.
            LOCK(cs_main);
            TxToJSON(tx, hashBlock, objTx);
        }
        return RESTReplyJSON(req, objTx);
    }
    case RESTResponseFormat::UNDEF:
        break;
    }
    return RESTUnknownFormat(req);
}

bool RESTGetBlock(HTTPRequest* req, const std::string& strURIPart)
{
    return RESTGetBlockCommon(req, strURIPart, true);
}

bool RESTGetBlockNoTxDetails(HTTPRequest* req, const std::string& strURIPart)
{
    return RESTGetBlockCommon(req, strURIPart, false);
}

bool RESTGetHeaders(HTTPRequest* req, const std::string& strURIPart)
{
    if (!CheckRESTWarmup(req)) return false;
    std::string param;
    const RESTResponseFormat rf = ParseDataFormat(param, strURIPart);
    std::vector<std::string> path;
    // "5/<hash>.hex" arrives here as "5/<hash>" and gives two parts. Adjacent slashes are not
    // merged, so "5//<hash>" gives three and is refused.
    boost::split(path, param, boost::is_any_of("/"));
    if (path.size() != 2) {
        return RESTError(req, HTTP_BAD_REQUEST, "No header count specified. Use /rest/headers/<count>/<hash>.<ext>.");
    }
    const int count = LeadingInt(path[0]);
    if (count < 1 || count > REST_MAX_HEADERS) {
        return RESTError(req, HTTP_BAD_REQUEST, "Header count out of range: " + path[0]);
    }
    uint256 hash;
    if (!ParseRESTHash(path[1], hash)) return RESTError(req, HTTP_BAD_REQUEST, "Invalid hash: " + path[1]);

    LOCK(cs_main);
    std::vector<const CBlockIndex*> headers;
    headers.reserve(static_cast<size_t>(count));
    // Takes the named block first, then its successors on the active chain, at most count in all.
    // A known block off the active chain fails the first test, so the answer is an empty list with
    // status 200, not an error. The lock stays held through the reply, so the headers come from
    // one state of the chain.
    for (const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, hash); chainActive.Contains(pindex);
         pindex = chainActive.Next(pindex)) {
        headers.push_back(pindex);
        if (headers.size() == static_cast<size_t>(count)) break;
    }
    switch (rf) {
    case RESTResponseFormat::BINARY:
    case RESTResponseFormat::HEX: {
        std::string bytes;
        for (const CBlockIndex* pindex : headers) bytes += NetworkBytes(pindex->GetBlockHeader());
        return RESTReply(req, rf, bytes);
    }
    case RESTResponseFormat::JSON: {
        UniValue jsonHeaders(UniValue::VARR);
        for (const CBlockIndex* pindex : headers) jsonHeaders.push_back(BlockHeaderToJSON(pindex));
        return RESTReplyJSON(req, jsonHeaders);
    }
    case RESTResponseFormat::UNDEF:
        break;
    }
    return RESTUnknownFormat(req);
}

bool RESTGetChainInfo(HTTPRequest* req, const std::string& strURIPart)
{
    return RESTGetJSONOnly(req, strURIPart, &ChainInfo);
}

bool RESTGetMempoolInfo(HTTPRequest* req, const std::string& strURIPart)
{
    return RESTGetJSONOnly(req, strURIPart, &MempoolInfoToJSON);
}

bool RESTGetMempoolContents(HTTPRequest* req, const std::string& strURIPart)
{
    return RESTGetJSONOnly(req, strURIPart, &MempoolContents);
}

bool StartREST()
{
    for (const auto& up : uri_prefixes) RegisterHTTPHandler(up.prefix, false, Guarded(up.handler));
    return true;
}

void InterruptREST() {}

void StopREST()
{
    // Names the same prefix and flag pairs that StartREST registered.
    for (const auto& up : uri_prefixes) UnregisterHTTPHandler(up.prefix, false);
}
