// Whether a transaction's relative lock times let it into the next block, reading its input
// heights through the pool and the chain-state coins.
#ifndef ZORVANE_MEMPOOL_MEMPOOL_SEQUENCE_LOCKS_H
#define ZORVANE_MEMPOOL_MEMPOOL_SEQUENCE_LOCKS_H

#include "chain/sequence_locks.h"

class CChain;
class CCoinsView;
class CTransaction;
class CTxMemPool;

// Against the block after chain's tip (which must exist). With useExistingLockPoints the given
// lp (required) is evaluated as it stands. Otherwise the input heights come from a pool view over
// coinsTip (an output of a pool transaction counts as confirmed in the next block); a missing
// input logs "ERROR: CheckSequenceLocks: Missing input" and gives false. When lp is given it
// receives the computed pair and, as maxInputBlock, the tip's ancestor at the highest input
// height below the next block (the genesis block when there is none).
// Requires cs_main and pool.cs.
bool CheckSequenceLocks(const CTransaction& tx, int flags, LockPoints* lp, bool useExistingLockPoints,
                        const CChain& chain, CCoinsView& coinsTip, const CTxMemPool& pool);

// The same over chainActive, pcoinsTip and mempool.
bool CheckSequenceLocks(const CTransaction& tx, int flags, LockPoints* lp = nullptr,
                        bool useExistingLockPoints = false);

#endif // ZORVANE_MEMPOOL_MEMPOOL_SEQUENCE_LOCKS_H
