// Difficulty retargeting: the compact target the next block of an algorithm must carry. Three
// schemes ran in turn, chosen by height:
//   next height up to 1028000            one retarget for all algorithms over fixed intervals
//   above it, below nQVXOHeight          per algorithm, over a 30-block median-time window
//   from nQVXOHeight                     per algorithm, exponential with a half-life of an hour
// Only the last is a consensus rule (the contextual header check compares a header's bits with
// it); the older two serve block templates. The same schemes run on every network.
//
// Pure functions over the block index (callers hold cs_main while passing the node's entries) and
// the consensus parameters; the older schemes log their steps to the debug log. No floating point.
#ifndef ZORVANE_CHAIN_RETARGET_H
#define ZORVANE_CHAIN_RETARGET_H

#include "chain/chain.h"
#include "chainparams/consensus_params.h"
#include "primitives/block.h"

#include <cstdint>

// The bits of the block after pindexLast (not null). From nQVXOHeight on the per-algorithm scheme,
// with the algorithm taken from pblock's version at the new height when a header is given;
// below it, the single retarget while pindexLast's height is below 1028000, else the
// multi-algorithm one, both for algo as given (0 to 2).
uint32_t GetNextWorkRequired(const CBlockIndex* pindexLast, const CBlockHeader* pblock, int algo,
                             const Consensus::Params& params);

// The per-algorithm scheme for algo 0 to 3 (3 is merged-mined SHA256D, with SHA256D's start
// bits): the last target of the algorithm times 2^(d / 3600), where d is how much longer than the
// ideal spacing its last block took, bounded by the start target above and 1 below. An algorithm
// without an earlier block gets its start bits. pindexLast must not be null.
uint32_t GetNextWorkRequiredPerAlgo(const CBlockIndex* pindexLast, int algo, const Consensus::Params& params);

// The multi-algorithm scheme for algo 0 to 2: the algorithm's last target scaled by the damped
// median-time span of the last 30 blocks, then one step (x 100 / 140) harder for each block by
// which the algorithm is closer than two blocks to the tip, one easier for each block further.
// With fewer than 30 ancestors, or no block of the algorithm, the algorithm's limit.
// bignum_error when the big-number library fails.
uint32_t GetNextWorkRequiredMultiAlgo(const CBlockIndex* pindexLast, int algo, const Consensus::Params& params);

// The single retarget for algo 0 to 2 (which only picks the limit): the previous bits, changed
// only at interval boundaries by the bounded time the last interval took. The chain must reach
// one interval back from a boundary, else the program stops ("pindexFirst").
// bignum_error when the big-number library fails.
uint32_t GetNextWorkRequiredV1(const CBlockIndex* pindexLast, int algo, const Consensus::Params& params);

#endif  // ZORVANE_CHAIN_RETARGET_H
