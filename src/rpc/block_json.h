// The JSON forms of block headers and blocks that the chain commands and the REST interface show:
// the index entry's header fields with its place on the active chain, and for a block also its
// size, its proof-of-work algorithm and hash, and its transactions.
#ifndef ZORVANE_RPC_BLOCK_JSON_H
#define ZORVANE_RPC_BLOCK_JSON_H

#include <univalue.h>

class CBlock;
class CBlockIndex;

// "hash", "confirmations" (-1 off the active chain), "height", "version", "merkleroot", "time",
// "mediantime", "nonce", "bits" ("%08x"), "difficulty", "chainwork", then "previousblockhash" and
// "nextblockhash" where there is such a block. Requires cs_main. Never fails.
UniValue BlockHeaderToJSON(const CBlockIndex* blockindex);

// The block object of block, whose index entry is blockindex: the header keys with "size" (the
// serialized size, merged-mining proof included), "pow_algo_id", "pow_algo", "pow_hash" (the
// hash of the block's own header under its algorithm) and "tx" (hashes, or with fTxDetails the
// TxToJSON objects without block keys) placed as the RPC shows them. Requires cs_main. Throws
// std::ios_base::failure for a merged-mining flag without its proof.
UniValue BlockToJSON(const CBlock& block, const CBlockIndex* blockindex, bool fTxDetails = false);

#endif // ZORVANE_RPC_BLOCK_JSON_H
