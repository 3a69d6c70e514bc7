/*
 * Holds cs_main across the whole lookup, trying the pool, then one of two disk paths. With the
 * index on, its answer is final, so the coin lookup and block scan run only with it off. Both disk
 * paths fill the outputs only once the transaction's hash has matched.
 */
#include "chain/get_transaction.h"

#include "chain/block_files.h"
#include "chain/block_read.h"
#include "chain/block_tree_db.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/mempool_access.h"
#include "primitives/block.h"
#include "primitives/coins.h"
#include "primitives/transaction.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/log.h"

#include <cstdio>
#include <exception>

namespace {

// The transaction at postx through the transaction index. Requires cs_main.
bool ReadIndexedTransaction(const uint256& hash, const CDiskTxPos& postx, CTransaction& txOut, uint256& hashBlock)
{
    CAutoFile file(OpenBlockFile(postx, true), SER_DISK, CLIENT_VERSION);
    if (file.IsNull()) return error("%s: OpenBlockFile failed", "GetTransaction");
    CBlockHeader header;
    CTransaction tx;
    try {
        file >> header;
        // The stored offset counts from the end of the header, so the header must be read first:
        // an offset of 200 skips 200 bytes beyond it.
        if (fseek(file.Get(), static_cast<long>(postx.nTxOffset), SEEK_CUR) != 0) {
            return error("%s: Deserialize or I/O error - %s", "GetTransaction", "fseek failed");
        }
        file >> tx;
    } catch (const std::exception& e) {
        return error("%s: Deserialize or I/O error - %s", "GetTransaction", e.what());
    }
    // The index supplies only a position, so the hash proves that the right transaction was read
    // there.
    if (tx.GetHash() != hash) return error("%s: txid mismatch", "GetTransaction");
    txOut = tx;
    hashBlock = header.GetHash();
    return true;
}

} // namespace

bool GetTransaction(const uint256& hash, CTransaction& txOut, const Consensus::Params& consensusParams,
                    uint256& hashBlock, bool fAllowSlow)
{
    LOCK(cs_main);
    if (LookupMempoolTransaction(hash, txOut)) return true;

    if (fTxIndex) {
        CDiskTxPos postx;
        if (!pblocktree->ReadTxIndex(hash, postx)) return false;
        return ReadIndexedTransaction(hash, postx, txOut, hashBlock);
    }

    if (!fAllowSlow) return false;
    const Coin& coin = AccessByTxid(*pcoinsTip, hash);
    // A spent coin here also stands for no coin found.
    if (coin.IsSpent()) return false;
    const CBlockIndex* pindexSlow = chainActive[static_cast<int>(coin.nHeight)];
    // The active chain has no block at that height.
    if (pindexSlow == nullptr) return false;
    CBlock block;
    if (!ReadBlockFromDisk(block, pindexSlow, consensusParams)) return false;
    // The coin gives a height but no position, so the block is searched by hash.
    for (const CTransaction& tx : block.vtx) {
        if (tx.GetHash() != hash) continue;
        txOut = tx;
        hashBlock = pindexSlow->GetBlockHash();
        return true;
    }
    return false;
}
