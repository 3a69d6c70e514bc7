// Helpers over a network's checkpoints: the highest checkpoint the block index knows, and an
// estimate of how much of the whole chain's verification work is done at an entry.
#ifndef ZORVANE_CHAIN_CHECKPOINTS_H
#define ZORVANE_CHAIN_CHECKPOINTS_H

#include "chain/block_map.h"
#include "chain/chain.h"
#include "chainparams/chainparams.h"

// The entry of the highest checkpoint whose hash is in the index; null when none is. The first
// form reads mapBlockIndex and requires cs_main.
CBlockIndex* GetLastCheckpoint(const CheckpointData& data);
CBlockIndex* GetLastCheckpoint(const CheckpointData& data, const BlockMap& index);

// The fraction (0.0 to 1.0) of all transactions verified at pindex, estimated from the
// checkpoint statistics and the current time (GetTime, so mock time applies). Transactions after
// the last checkpoint weigh 5 when fSigchecks is set (their signatures are checked), else 1.
// 0.0 for a null entry or when there is nothing to count. Requires cs_main for a node entry.
double GuessVerificationProgress(const CheckpointData& data, const CBlockIndex* pindex, bool fSigchecks = true);

#endif  // ZORVANE_CHAIN_CHECKPOINTS_H
