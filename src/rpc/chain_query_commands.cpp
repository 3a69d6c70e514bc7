// getblockcount, getbestblockhash, getdifficulty, getblockhash, getblockhashes, getblockheader,
// getblockheaders and getblock.
#include "rpc/blockchain.h"

#include "chain/block_read.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"
#include "rpc/block_json.h"
#include "rpc/block_param.h"
#include "rpc/chain_state_guard.h"
#include "rpc/difficulty.h"
#include "rpc/help_examples.h"
#include "rpc/network_bytes.h"
#include "rpc/protocol.h"
#include "util/format.h"
#include "util/strencodings.h"
#include "validation/chainstate_queries.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Network-form hex of anything serializable.
template <typename T>
std::string SerializeHex(const T& obj)
{
    // Two hex digits per byte: a plain 80-byte header gives 160 digits, and one that carries a
    // merged-mining proof gives more.
    return HexEncode(NetworkBytes(obj));
}

// The hex of the entry's full header (its merged-mining proof read back from the block file).
// Requires cs_main.
std::string HeaderHex(const CBlockIndex* pindex)
{
    return SerializeHex(pindex->GetBlockHeader());
}

// This is a plain C string, so a help text that splices it in has to begin with a std::string, as
// getblockheader does; two character pointers cannot be added.
const char* const HEADER_RESULT_VERBOSE =
    "{\n"
    "  \"hash\" : \"hash\",     (string) the block hash (same as provided)\n"
    "  \"confirmations\" : n,   (numeric) The number of confirmations, or -1 if the block is not on the main chain\n"
    "  \"height\" : n,          (numeric) The block height or index\n"
    "  \"version\" : n,         (numeric) The block version\n"
    "  \"merkleroot\" : \"xxxx\", (string) The merkle root\n"
    "  \"time\" : ttt,          (numeric) The block time in seconds since epoch (Jan 1 1970 GMT)\n"
    "  \"mediantime\" : ttt,    (numeric) The median block time in seconds since epoch (Jan 1 1970 GMT)\n"
    "  \"nonce\" : n,           (numeric) The nonce\n"
    "  \"bits\" : \"1d00ffff\", (string) The bits\n"
    "  \"difficulty\" : x.xxx,  (numeric) The difficulty\n"
    "  \"chainwork\" : \"xxxx\",  (string) Expected number of hashes required to produce the chain up to this block (in hex)\n"
    "  \"previousblockhash\" : \"hash\",  (string) The hash of the previous block\n"
    "  \"nextblockhash\" : \"hash\"       (string) The hash of the next block\n"
    "}\n";

} // namespace

// The number is a height, not a tally: a chain holding only the genesis block gives 0, and block 1
// on top of it gives 1.
UniValue getblockcount(const UniValue& params, bool fHelp)
{
    // A help request and a wrong number of arguments share this exit. Both throw the usage text,
    // so nothing below runs with an argument count other than the one tested for here.
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "getblockcount\n"
            "\nReturns the number of blocks in the longest block chain.\n"
            "\nResult:\n"
            "n    (numeric) The current block count\n"
            "\nExamples:\n" +
            HelpExampleCli("getblockcount", "") + HelpExampleRpc("getblockcount", ""));
    }
    // The published tip: no wait for cs_main, so the HTTP event loop may answer this call.
    return chainActive.PublishedTip().nHeight;
}

UniValue getbestblockhash(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "getbestblockhash\n"
            "\nReturns the hash of the best (tip) block in the longest block chain.\n"
            "\nResult\n"
            "\"hex\"      (string) the block hash hex encoded\n"
            "\nExamples\n" +
            HelpExampleCli("getbestblockhash", "") + HelpExampleRpc("getbestblockhash", ""));
    }
    // The published tip, as getblockcount.
    const CChain::TipSnapshot tip = chainActive.PublishedTip();
    // A negative height marks a snapshot that names no block; without this test the reply would be
    // a hash that belongs to nothing. Height and hash come from one snapshot, so a tip change
    // between the test and the return cannot mix two blocks.
    if (tip.nHeight < 0) throw JSONRPCError(RPC_INTERNAL_ERROR, "No chain state loaded");
    return tip.hash.GetHex();
}

UniValue getdifficulty(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "getdifficulty\n"
            "\nReturns the proof-of-work difficulty as a multiple of the minimum difficulty.\n"
            "\nResult:\n"
            "n.nnn       (numeric) the proof-of-work difficulty of the last block of the mining algorithm, as a "
            "multiple of the minimum difficulty.\n"
            "\nExamples:\n" +
            HelpExampleCli("getdifficulty", "") + HelpExampleRpc("getdifficulty", ""));
    }
    LOCK(cs_main);
    // The null block index means no particular block is asked about: the figure is that of the
    // last block mined with miningAlgo. The answer thus depends on this node's setting, and two
    // nodes on the same tip can differ.
    return GetDifficulty(nullptr, miningAlgo);
}

UniValue getblockhash(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "getblockhash index\n"
            "\nReturns hash of block in best-block-chain at index provided.\n"
            "\nArguments:\n"
            "1. index         (numeric, required) The block index\n"
            "\nResult:\n"
            "\"hash\"         (string) The block hash\n"
            "\nExamples:\n" +
            HelpExampleCli("getblockhash", "1000") + HelpExampleRpc("getblockhash", "1000"));
    }
    // Held from the range test to the lookup. A reorganisation in between could shorten the chain
    // and leave the tested height without an entry.
    LOCK(cs_main);
    const int nHeight = params[0].get_int();
    // The tip's own height is still valid: with the tip at 1000, 1000 passes and 1001 is refused.
    // On an empty chain Height() is -1, so even 0 is refused. The lookup below relies on this, as
    // it dereferences the entry without a null test.
    if (nHeight < 0 || nHeight > chainActive.Height()) {
        throw JSONRPCError(RPC_INVALID_PARAMETER, "Block height out of range");
    }
    return chainActive[nHeight]->GetBlockHash().GetHex();
}

UniValue getblockhashes(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 2) {
        throw std::runtime_error(
            "getblockhashes timestamp\n"
            "\nReturns array of hashes of blocks within the timestamp range provided.\n"
            "\nArguments:\n"
            "1. high         (numeric, required) The newer block timestamp\n"
            "2. low          (numeric, required) The older block timestamp\n"
            "\nResult:\n"
            "[\n"
            "  \"hash\"         (string) The block hash\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCli("getblockhashes", "1231614698 1231024505") +
            HelpExampleRpc("getblockhashes", "1231614698, 1231024505"));
    }
    // The newer bound comes first, as in the help example, where 1231614698 stands before
    // 1231024505. The values are read as signed integers and then cast, because the index takes
    // unsigned timestamps.
    const unsigned int high = static_cast<unsigned int>(params[0].get_int());
    const unsigned int low = static_cast<unsigned int>(params[1].get_int());
    std::vector<uint256> blockHashes;
    // Only a false return becomes an error. A lookup that succeeds but finds no block in the range
    // leaves the vector empty, and the caller gets an empty array.
    if (!GetTimestampIndex(high, low, blockHashes)) {
        throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "No information available for block hashes");
    }
    UniValue result(UniValue::VARR);
    // The hashes keep the order in which the index delivered them; nothing is sorted or filtered
    // here.
    for (const uint256& hash : blockHashes) result.push_back(hash.GetHex());
    return result;
}

UniValue getblockheader(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2) {
        throw std::runtime_error(
            std::string("getblockheader \"hash\" ( verbose )\n"
                        "\nIf verbose is false, returns a string that is serialized, hex-encoded data for blockheader "
                        "'hash'.\n"
                        "If verbose is true, returns an Object with information about blockheader <hash>.\n"
                        "\nArguments:\n"
                        "1. \"hash\"          (string, required) The block hash\n"
                        "2. verbose           (boolean, optional, default=true) true for a json object, false for "
                        "the hex encoded data\n"
                        "\nResult (for verbose = true):\n") +
            HEADER_RESULT_VERBOSE +
            "\nResult (for verbose=false):\n"
            "\"data\"             (string) A string that is serialized, hex-encoded data for block 'hash'.\n"
            "\nExamples:\n" +
            HelpExampleCli("getblockheader", "\"00000000c937983704a73af28acdec37b049d214adbda81d7e2a3dd146f6ed09\"") +
            HelpExampleRpc("getblockheader", "\"00000000c937983704a73af28acdec37b049d214adbda81d7e2a3dd146f6ed09\""));
    }
    // Covers the rendering as well as the lookup, because the confirmations and the next block's
    // hash depend on the active chain, which may move once the lock is released.
    LOCK(cs_main);
    const uint256 hash = BlockHashFromParam(params[0]);
    // An omitted argument means true. get_bool does not convert: a number such as 1 or the string
    // "true" raises an error, so the caller has to send a JSON boolean.
    const bool fVerbose = params.size() > 1 ? params[1].get_bool() : true;
    const CBlockIndex* pblockindex = KnownBlockIndex(hash);
    // The raw form holds the header's own fields only. Height, confirmations and chain work come
    // from the index entry and appear in the JSON form alone.
    if (!fVerbose) return HeaderHex(pblockindex);
    return BlockHeaderToJSON(pblockindex);
}

// Starts at the named block and follows the active chain upward, adding one item per block until
// the count is used up or the chain ends. The start block itself is the first item.
UniValue getblockheaders(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 3) {
        throw std::runtime_error(
            "getblockheaders \"hash\" ( count verbose )\n"
            "\nReturns an array of items with information about <count> blockheaders starting from <hash>.\n"
            "\nIf verbose is false, each item is a string that is serialized, hex-encoded data for a single "
            "blockheader.\n"
            "If verbose is true, each item is an Object with information about a single blockheader.\n"
            "\nArguments:\n"
            "1. \"hash\"          (string, required) The block hash\n" +
            FormatToString("2. count           (numeric, optional, default/max=%s)\n", MAX_HEADERS_RESULTS) +
            "3. verbose         (boolean, optional, default=true) true for a json object, false for the hex encoded "
            "data\n"
            "\nResult (for verbose = true):\n"
            "[ {\n"
            "  \"hash\" : \"hash\",               (string)  The block hash\n"
            "  \"confirmations\" : n,             (numeric) The number of confirmations, or -1 off the main chain\n"
            "  \"height\" : n,                    (numeric) The block height or index\n"
            "  \"version\" : n,                   (numeric) The block version\n"
            "  \"merkleroot\" : \"xxxx\",           (string)  The merkle root\n"
            "  \"time\" : ttt,                    (numeric) The block time in seconds since epoch (Jan 1 1970 GMT)\n"
            "  \"mediantime\" : ttt,              (numeric) The median block time in seconds since epoch\n"
            "  \"nonce\" : n,                     (numeric) The nonce\n"
            "  \"bits\" : \"1d00ffff\",           (string)  The bits\n"
            "  \"difficulty\" : x.xxx,            (numeric) The difficulty\n"
            "  \"chainwork\" : \"0000...1f3\"     (string)  Expected number of hashes required to produce the current "
            "chain (in hex)\n"
            "  \"previousblockhash\" : \"hash\",  (string)  The hash of the previous block\n"
            "  \"nextblockhash\" : \"hash\",      (string)  The hash of the next block\n"
            "}, {\n"
            "       ...\n"
            "   },\n"
            "...\n"
            "]\n"
            "\nResult (for verbose=false):\n"
            "[\n"
            "  \"data\",                        (string)  A string that is serialized, hex-encoded data for block "
            "header.\n"
            "  ...\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCli("getblockheaders",
                           "\"00000000c937983704a73af28acdec37b049d214adbda81d7e2a3dd146f6ed09\" 2000") +
            HelpExampleRpc("getblockheaders",
                           "\"00000000c937983704a73af28acdec37b049d214adbda81d7e2a3dd146f6ed09\",2000"));
    }
    // One hold for the whole walk, so the items link to one another and their confirmations are
    // counted from the same tip.
    LOCK(cs_main);
    const CBlockIndex* pblockindex = KnownBlockIndex(BlockHashFromParam(params[0]));
    int nCount = MAX_HEADERS_RESULTS;
    if (params.size() > 1) nCount = params[1].get_int();
    // Zero has to be refused here, because the loop adds an item before it counts down and would
    // still return one header. The upper limit bounds how long a single call can keep cs_main.
    if (nCount <= 0 || nCount > MAX_HEADERS_RESULTS) throw JSONRPCError(RPC_INVALID_PARAMETER, "Count is out of range");
    const bool fVerbose = params.size() > 2 ? params[2].get_bool() : true;

    UniValue arrHeaders(UniValue::VARR);
    // Next gives null after the tip, and also for a block that is not on the active chain. With
    // the tip at 100, a start at 98 and a count of 5, the reply holds 98, 99 and 100. A start on a
    // stale branch yields that one header and no error, so a short reply is normal.
    for (; pblockindex != nullptr; pblockindex = chainActive.Next(pblockindex)) {
        if (fVerbose) {
            arrHeaders.push_back(BlockHeaderToJSON(pblockindex));
        } else {
            arrHeaders.push_back(HeaderHex(pblockindex));
        }
        // Counted down after the push: a count of 2 goes to 1 and continues, then to 0 and stops
        // with two items. Leaving here also saves a needless step to the next block.
        if (--nCount <= 0) break;
    }
    return arrHeaders;
}

UniValue getblock(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2) {
        throw std::runtime_error(
            "getblock \"hash\" ( verbose )\n"
            "\nIf verbose is false, returns a string that is serialized, hex-encoded data for block 'hash'.\n"
            "If verbose is true, returns an Object with information about block <hash>.\n"
            "\nArguments:\n"
            "1. \"hash\"          (string, required) The block hash\n"
            "2. verbose           (boolean, optional, default=true) true for a json object, false for the hex "
            "encoded data\n"
            "\nResult (for verbose = true):\n"
            "{\n"
            "  \"hash\" : \"hash\",     (string) the block hash (same as provided)\n"
            "  \"confirmations\" : n,   (numeric) The number of confirmations, or -1 if the block is not on the main "
            "chain\n"
            "  \"size\" : n,            (numeric) The block size\n"
            "  \"height\" : n,          (numeric) The block height or index\n"
            "  \"version\" : n,         (numeric) The block version\n"
            "  \"pow_algo_id\" : n,     (numeric) The proof-of-work algorithm: 0 sha256d, 1 scrypt, 2 x11\n"
            "  \"pow_algo\" : \"name\",   (string) The name of the proof-of-work algorithm\n"
            "  \"pow_hash\" : \"hash\",   (string) The proof-of-work hash of the block's own header\n"
            "  \"merkleroot\" : \"xxxx\", (string) The merkle root\n"
            "  \"tx\" : [               (array of string) The transaction ids\n"
            "     \"transactionid\"     (string) The transaction id\n"
            "     ,...\n"
            "  ],\n"
            "  \"time\" : ttt,          (numeric) The block time in seconds since epoch (Jan 1 1970 GMT)\n"
            "  \"mediantime\" : ttt,    (numeric) The median block time in seconds since epoch (Jan 1 1970 GMT)\n"
            "  \"nonce\" : n,           (numeric) The nonce\n"
            "  \"bits\" : \"1d00ffff\", (string) The bits\n"
            "  \"difficulty\" : x.xxx,  (numeric) The difficulty\n"
            "  \"chainwork\" : \"xxxx\",  (string) Expected number of hashes required to produce the chain up to "
            "this block (in hex)\n"
            "  \"previousblockhash\" : \"hash\",  (string) The hash of the previous block\n"
            "  \"nextblockhash\" : \"hash\"       (string) The hash of the next block\n"
            "}\n"
            "\nResult (for verbose=false):\n"
            "\"data\"             (string) A string that is serialized, hex-encoded data for block 'hash'.\n"
            "\nExamples:\n" +
            HelpExampleCli("getblock", "\"00000000000fd08c2fb661d2fcb0d49abb3a91e5f27082ce64feed3b4dede2e2\"") +
            HelpExampleRpc("getblock", "\"00000000000fd08c2fb661d2fcb0d49abb3a91e5f27082ce64feed3b4dede2e2\""));
    }
    // Held through the disk read, so the data flag tested below and the entry's file position
    // cannot change before the block has been read.
    LOCK(cs_main);
    const uint256 hash = BlockHashFromParam(params[0]);
    const bool fVerbose = params.size() > 1 ? params[1].get_bool() : true;
    const CBlockIndex* pblockindex = KnownBlockIndex(hash);

    // Tells pruned blocks apart from blocks that were never stored. nTx is above zero once a
    // block's transactions have been received, so a missing data flag then means the data was
    // removed. An entry known by its header alone has nTx 0, passes this test and ends in the read
    // error below.
    if (fHavePruned && !(pblockindex->nStatus & BLOCK_HAVE_DATA) && pblockindex->nTx > 0) {
        throw JSONRPCError(RPC_INTERNAL_ERROR, "Block not available (pruned data)");
    }
    CBlock block;
    // Both failures use the same error code, so a client can tell a pruned block from an
    // unreadable one by the message only.
    if (!ReadBlockFromDisk(block, pblockindex, Params().GetConsensus())) {
        throw JSONRPCError(RPC_INTERNAL_ERROR, "Can't read block from disk");
    }
    // The raw form needs nothing but the block just read. The JSON form also takes the index
    // entry, which supplies what the block does not contain, such as its chain work and its place
    // in the active chain.
    if (!fVerbose) return SerializeHex(block);
    return BlockToJSON(block, pblockindex);
}
