// Applying one block to a coins view: every rule that needs the unspent outputs and the block's
// place in the chain, then (unless only checking) its undo data and the optional indexes. The one
// place where a block is fully validated.
#ifndef ZORVANE_CHAIN_CONNECT_BLOCK_H
#define ZORVANE_CHAIN_CONNECT_BLOCK_H

class CBlock;
class CBlockIndex;
class CChainParams;
class CCoinsViewCache;
class CValidationState;

// Checks block (its entry is pindex) against view, whose best block must be the parent's hash
// (asserted "hashPrevBlock == view.GetBestBlock()"), and applies it: its inputs spent, its
// outputs added, the best block moved to pindex. The genesis block only moves the best block.
// The rules: CheckStoredBlock (CheckBlock without the clock's rule, which the block met on its
// arrival; proof of work and merkle root unless fJustCheck), duplicate unspent outputs (BIP30),
// sequence locks, the signature-operation limit, input values and scripts (left out in the
// -assumevalid window), the OZR bank share from nQVXOHeight on, the block value and payee rules
// of the masternode layer; failures return false with state filled (REJECT_INVALID
// with the rule's reason and score, each logged with "ERROR: "). Unless fJustCheck: writes the
// undo record when the entry has none (raising it to BLOCK_VALID_SCRIPTS, marked dirty), the
// optional transaction, address, spent and timestamp indexes, and raises UpdatedTransaction with
// the previous block's coinbase hash. An undo or index write failure aborts the node (state in
// error mode). On any failure view is partly changed: callers use a scratch view. chainparams
// gives the consensus rules and the network; the context-free checks read the selected network.
// Requires cs_main, pblocktree for the indexes, and an idle scriptcheckqueue.
bool ConnectBlock(const CBlock& block, CValidationState& state, CBlockIndex* pindex, CCoinsViewCache& view,
                  const CChainParams& chainparams, bool fJustCheck = false);

#endif // ZORVANE_CHAIN_CONNECT_BLOCK_H
