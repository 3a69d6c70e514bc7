// Finding a transaction by its hash: in the pool, through the transaction index, or by the slow
// way through the chain state and the active chain.
#ifndef ZORVANE_CHAIN_GET_TRANSACTION_H
#define ZORVANE_CHAIN_GET_TRANSACTION_H

class CTransaction;
class uint256;

namespace Consensus {
struct Params;
}

// The transaction of that hash into txOut. From the pool first (hashBlock then stays as it was);
// else, with "-txindex" on, from the block the index names, read at the stored offset (hashBlock
// receives that block's hash; a hash the index lacks is not found, whatever fAllowSlow says);
// else, only with fAllowSlow, from the active chain's block at the height of the first unspent
// output of the transaction that pcoinsTip holds (so a transaction whose outputs are all spent is
// not found). False when not found or when reading fails (logged with "ERROR: "; never throws).
// Takes cs_main; needs pblocktree with the index on and pcoinsTip for the slow way.
bool GetTransaction(const uint256& hash, CTransaction& txOut, const Consensus::Params& consensusParams,
                    uint256& hashBlock, bool fAllowSlow = false);

#endif // ZORVANE_CHAIN_GET_TRANSACTION_H
