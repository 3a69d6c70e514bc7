// Helpers over a network's checkpoints: the highest checkpoint the block index knows, an
// estimate of how much of the whole chain's verification work is done at an entry, and the refusal
// of headers that fork below the last checkpoint.
#ifndef ZORVANE_CHAIN_CHECKPOINTS_H
#define ZORVANE_CHAIN_CHECKPOINTS_H

#include "chain/block_map.h"
#include "chain/chain.h"
#include "chainparams/chainparams.h"

class CValidationState;

// The entry of the highest checkpoint whose hash is in the index; null when none is. The first
// form reads mapBlockIndex and requires cs_main.
CBlockIndex* GetLastCheckpoint(const CheckpointData& data);
CBlockIndex* GetLastCheckpoint(const CheckpointData& data, const BlockMap& index);

// The fraction (0.0 to 1.0) of all transactions verified at pindex, estimated from the
// checkpoint statistics and the current time (GetTime, so mock time applies). Transactions after
// the last checkpoint weigh 5 when fSigchecks is set (their signatures are checked), else 1.
// 0.0 for a null entry or when there is nothing to count. Requires cs_main for a node entry.
double GuessVerificationProgress(const CheckpointData& data, const CBlockIndex* pindex, bool fSigchecks = true);

// Whether a header on pindexPrev (required; hash is the header's own) may join the index: a child
// of the genesis block always may; otherwise it must not lie below the last checkpoint the index
// knows, else DoS 100 with no reject code or reason, logged "CheckIndexAgainstCheckpoint: forked
// chain older than last checkpoint (height <h>)". Header acceptance asks only while checkpoints
// are enabled. Requires cs_main.
bool CheckIndexAgainstCheckpoint(const CBlockIndex* pindexPrev, CValidationState& state,
                                 const CChainParams& chainparams, const uint256& hash);

#endif  // ZORVANE_CHAIN_CHECKPOINTS_H
