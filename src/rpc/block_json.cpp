/*
 * Builds the JSON for a block header or a whole block. Both functions write their own leading keys
 * in a fixed order and then share one helper for the keys from the time on. The place on the chain
 * comes from the index entry and the active chain, which is why cs_main has to be held throughout;
 * the block itself adds size, algorithm and transactions.
 */
#include "rpc/block_json.h"

#include "chain/chain.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/pow.h"
#include "primitives/block.h"
#include "rpc/algo_name.h"
#include "rpc/difficulty.h"
#include "rpc/tx_json.h"
#include "serialize/serialize.h"
#include "serialize/version.h"
#include "util/format.h"

#include <cstdint>

namespace {

// With the tip at height 100, the tip itself has 1 confirmation and the block at 98 has 100 - 98 +
// 1 = 3; a block off the active chain gets -1.
int Confirmations(const CBlockIndex* blockindex)
{
    return chainActive.Contains(blockindex) ? chainActive.Height() - blockindex->nHeight + 1 : -1;
}

// The keys both objects end with, from "time" on.
void PushChainKeys(const CBlockIndex* blockindex, UniValue& result)
{
    result.pushKV("time", blockindex->GetBlockTime());
    result.pushKV("mediantime", blockindex->GetMedianTimePast());
    result.pushKV("nonce", static_cast<uint64_t>(blockindex->nNonce));
    result.pushKV("bits", FormatToString("%08x", blockindex->nBits));
    result.pushKV("difficulty", GetDifficulty(blockindex, miningAlgo));
    result.pushKV("chainwork", blockindex->nChainWork.GetHex());
    // The first block has no parent, so the key is left out.
    if (blockindex->pprev) result.pushKV("previousblockhash", blockindex->pprev->GetBlockHash().GetHex());
    // Null for the tip and for a block off the active chain, which then shows no next block.
    if (const CBlockIndex* pnext = chainActive.Next(blockindex)) {
        result.pushKV("nextblockhash", pnext->GetBlockHash().GetHex());
    }
}

} // namespace

UniValue BlockHeaderToJSON(const CBlockIndex* blockindex)
{
    UniValue result(UniValue::VOBJ);
    result.pushKV("hash", blockindex->GetBlockHash().GetHex());
    result.pushKV("confirmations", Confirmations(blockindex));
    result.pushKV("height", blockindex->nHeight);
    result.pushKV("version", blockindex->nVersion);
    result.pushKV("merkleroot", blockindex->hashMerkleRoot.GetHex());
    PushChainKeys(blockindex, result);
    return result;
}

UniValue BlockToJSON(const CBlock& block, const CBlockIndex* blockindex, bool fTxDetails)
{
    UniValue result(UniValue::VOBJ);
    result.pushKV("hash", block.GetHash().GetHex());
    result.pushKV("confirmations", Confirmations(blockindex));
    result.pushKV("size", GetSerializeSize(block, SER_NETWORK, PROTOCOL_VERSION));
    result.pushKV("height", blockindex->nHeight);
    result.pushKV("version", block.nVersion);
    const int algo = GetVersionAlgo(block.nVersion);
    result.pushKV("pow_algo_id", algo);
    result.pushKV("pow_algo", GetAlgoName(algo));
    result.pushKV("pow_hash", block.GetPoWHash().GetHex());
    result.pushKV("merkleroot", block.hashMerkleRoot.GetHex());
    UniValue txs(UniValue::VARR);
    for (const CTransaction& tx : block.vtx) {
        if (fTxDetails) {
            UniValue objTx(UniValue::VOBJ);
            // The null block hash makes TxToJSON leave out the block keys.
            TxToJSON(tx, uint256(), objTx);
            txs.push_back(objTx);
        } else {
            txs.push_back(tx.GetHash().GetHex());
        }
    }
    result.pushKV("tx", txs);
    PushChainKeys(blockindex, result);
    return result;
}
