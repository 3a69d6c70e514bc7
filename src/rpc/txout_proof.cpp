// gettxoutproof and verifytxoutproof: merkle blocks as proofs that transactions are in a block.
#include "rpc/rawtransaction.h"

#include "chain/block_map.h"
#include "chain/block_read.h"
#include "chain/chainstate_globals.h"
#include "chain/get_transaction.h"
#include "chainparams/chainparams.h"
#include "p2p/merkle_block.h"
#include "primitives/coins.h"
#include "rpc/help_examples.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/strencodings.h"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The ids of the first parameter; the last one goes to lastTxid.
std::set<uint256> ReadTxids(const UniValue& txids, uint256& lastTxid)
{
    // A set, because gettxoutproof later compares its size with the number of matches in the
    // block. An empty array gives an empty set and leaves lastTxid as the caller had it.
    std::set<uint256> setTxids;
    for (size_t idx = 0; idx < txids.size(); idx++) {
        const std::string& text = txids[idx].get_str();
        // Checked before the conversion, so that just strings of 64 hex digits reach uint256S.
        if (text.length() != 64 || !IsHexString(text)) throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid txid " + text);
        const uint256 hash = uint256S(text);
        // insert reports false when the value is already there. The parsed hashes are compared,
        // not the texts.
        if (!setTxids.insert(hash).second) {
            throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid parameter, duplicated txid: " + text);
        }
        lastTxid = hash;
    }
    return setTxids;
}

// The block that holds txid, found without a block hash: the height of an unspent output, else
// the transaction index. Requires cs_main.
const CBlockIndex* FindBlockOfTransaction(const uint256& txid)
{
    const Coin& coin = AccessByTxid(*pcoinsTip, txid);
    // The height is used only if it lies within the active chain; a spent coin, height 0 or a
    // height above the tip falls through to the transaction lookup below.
    if (!coin.IsSpent() && coin.nHeight > 0 && static_cast<int>(coin.nHeight) <= chainActive.Height()) {
        return chainActive[static_cast<int>(coin.nHeight)];
    }
    CTransaction tx;
    uint256 hashBlock;
    // A transaction can be found without belonging to a block; the null block hash catches that
    // case, and both failures give the same error.
    if (!GetTransaction(txid, tx, Params().GetConsensus(), hashBlock, false) || hashBlock.IsNull()) {
        throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Transaction not yet in block");
    }
    const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, hashBlock);
    // The lookup named a block that the block map does not hold: the two disagree, so this is an
    // internal error and not the caller's mistake.
    if (pindex == nullptr) throw JSONRPCError(RPC_INTERNAL_ERROR, "Transaction index corrupt");
    return pindex;
}

} // namespace

// Settles on one block, from the second parameter or from one of the txids, reads it from disk,
// makes sure that it holds all the requested transactions, and serializes a merkle block over them
// as hex.
UniValue gettxoutproof(const UniValue& params, bool fHelp)
{
    if (fHelp || (params.size() != 1 && params.size() != 2)) {
        throw std::runtime_error(
            "gettxoutproof [\"txid\",...] ( blockhash )\n"
            "\nReturns a hex-encoded proof that \"txid\" was included in a block.\n"
            "\nNOTE: By default this function only works sometimes. This is when there is an\n"
            "unspent output in the utxo for this transaction. To make it always work,\n"
            "you need to maintain a transaction index, using the -txindex command line option or\n"
            "specify the block in which the transaction is included in manually (by blockhash).\n"
            "\nReturn the raw transaction data.\n"
            "\nArguments:\n"
            "1. \"txids\"       (string) A json array of txids to filter\n"
            "    [\n"
            "      \"txid\"     (string) A transaction hash\n"
            "      ,...\n"
            "    ]\n"
            "2. \"block hash\"  (string, optional) If specified, looks for txid in the block with this hash\n"
            "\nResult:\n"
            "\"data\"           (string) A string that is a serialized, hex-encoded data for the proof.\n"
            "\nExamples:\n" +
            HelpExampleCli("gettxoutproof", "'[\"mytxid\",...]'") +
            HelpExampleCli("gettxoutproof", "'[\"mytxid\",...]' \"blockhash\"") +
            HelpExampleRpc("gettxoutproof", "[\"mytxid\",...], \"blockhash\""));
    }

    // One txid is enough to find the block, since all of them must be in the same one; the count
    // further down enforces that.
    uint256 oneTxid;
    const std::set<uint256> setTxids = ReadTxids(params[0].get_array(), oneTxid);

    // Held until the function returns, so it covers the lookup in FindBlockOfTransaction and the
    // block read as well.
    LOCK(cs_main);
    const CBlockIndex* pblockindex = nullptr;
    if (params.size() > 1) {
        // A block named by its hash only has to be in the block map; whether it is on the active
        // chain is not asked here, though verifytxoutproof does ask.
        pblockindex = LookupBlockIndex(mapBlockIndex, uint256S(params[1].get_str()));
        if (pblockindex == nullptr) throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Block not found");
    } else {
        pblockindex = FindBlockOfTransaction(oneTxid);
    }

    CBlock block;
    if (!ReadBlockFromDisk(block, pblockindex, Params().GetConsensus())) {
        throw JSONRPCError(RPC_INTERNAL_ERROR, "Can't read block from disk");
    }

    // Counts the block's transactions that were asked for. With three txids of which two are in
    // this block, 2 differs from 3 and the call fails instead of proving a part.
    size_t ntxFound = 0;
    for (const CTransaction& tx : block.vtx) {
        if (setTxids.count(tx.GetHash()) != 0) ntxFound++;
    }
    if (ntxFound != setTxids.size()) {
        throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "(Not all) transactions not found in specified block");
    }

    // verifytxoutproof reads with the same stream type and version; the two must change together.
    CDataStream ssMB(SER_NETWORK, PROTOCOL_VERSION);
    ssMB << CMerkleBlock(block, setTxids);
    return HexEncode(ssMB.begin(), ssMB.end());
}

// Works in two stages: the proof must first agree with its own header, then that header must
// belong to a block of the active chain. The first failure returns an empty array, the second
// throws.
UniValue verifytxoutproof(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "verifytxoutproof \"proof\"\n"
            "\nVerifies that a proof points to a transaction in a block, returning the transaction it commits to\n"
            "and throwing an RPC error if the block is not in our best chain\n"
            "\nArguments:\n"
            "1. \"proof\"    (string, required) The hex-encoded proof generated by gettxoutproof\n"
            "\nResult:\n"
            "[\"txid\"]      (array, strings) The txid(s) which the proof commits to, or empty array if the proof is "
            "invalid\n"
            "\nExamples:\n" +
            HelpExampleCli("verifytxoutproof", "\"proof\"") + HelpExampleRpc("verifytxoutproof", "\"proof\""));
    }

    CDataStream ssMB(ParseHexV(params[0], "proof"), SER_NETWORK, PROTOCOL_VERSION);
    CMerkleBlock merkleBlock;
    ssMB >> merkleBlock;

    UniValue res(UniValue::VARR);
    std::vector<uint256> vMatch;
    // ExtractMatches fills vMatch and returns the merkle root it computed from the partial tree.
    // The matches mean nothing unless that root equals the one in the header, so they are not
    // copied to res before this test.
    if (merkleBlock.txn.ExtractMatches(vMatch) != merkleBlock.header.hashMerkleRoot) return res;

    // Taken this late because decoding and checking the proof need no chain state.
    LOCK(cs_main);
    const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, merkleBlock.header.GetHash());
    // A known block that is off the active chain is refused just like an unknown one.
    if (pindex == nullptr || !chainActive.Contains(pindex)) {
        throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Block not found in chain");
    }
    for (const uint256& hash : vMatch) res.push_back(hash.GetHex());
    return res;
}
