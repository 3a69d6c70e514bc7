// Proof of work under several algorithms: how a header's algorithm is read from its version, the
// check of a hash against compact bits, the complete check of a header by its own hash or by its
// merged-mining proof, the work a block adds to the chain, work as equivalent time, the last block
// of an algorithm, and the limit on long streaks of one algorithm.
//
// The functions read block index entries and the consensus parameters and change nothing; callers
// hold cs_main while they pass the node's entries.
#ifndef ZORVANE_CHAIN_POW_H
#define ZORVANE_CHAIN_POW_H

#include "chain/chain.h"
#include "chainparams/consensus_params.h"
#include "primitives/bignum.h"
#include "primitives/block.h"
#include "serialize/arith_uint256.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <string>

// Algorithm ids. ALGO_AUXPOW is a merged-mined SHA256D block from nAuxPowAlgoHeight on.
inline constexpr int ALGO_SHA256D = 0;
inline constexpr int ALGO_SCRYPT = 1;
inline constexpr int ALGO_X11 = 2;
inline constexpr int ALGO_AUXPOW = 3;
// The algorithms the older retarget schemes and the block work know (ids 0 to 2).
inline constexpr int NUM_ALGOS = 3;

// A header's version divided by this (signed) is its chain id.
inline constexpr int32_t BLOCK_VERSION_CHAIN_START = 65536;

// The height from which block work is the three-algorithm mean, and up to which (as the previous
// block's height, at most one below it) the single retarget runs. The same on every network.
inline constexpr int MULTI_ALGO_WORK_HEIGHT = 1028000;

// The algorithm by the version bits alone: 0x200 gives 0, 0x400 gives 2, anything else 1.
// Never 3: a merged-mined SHA256D header counts as SHA256D.
int GetVersionAlgo(int32_t nVersion);

// The algorithm of a header at a height: 0x200 gives 3 when the merged-mining flag is set and the
// height is at least nAuxPowAlgoHeight, else 0; 0x400 gives 2; anything else 1.
int GetAlgoOfHeader(int32_t nVersion, int nHeight, const Consensus::Params& params);

// Whether hash meets the target of nBits. Negative, zero or overflowing bits, and bits easier than
// powLimit, fail with "ERROR: CheckProofOfWork(): nBits below minimum work" in the debug log; a
// hash above the target fails with a log line giving hash, target and bits. A hash equal to the
// target passes.
bool CheckProofOfWork(const uint256& hash, uint32_t nBits, const Consensus::Params& params);

// The whole proof-of-work check of a header: by its merged-mining proof (the proof ties the
// header's hash to a parent header whose double SHA-256 meets the header's bits) when it carries
// one, else by the proof-of-work hash of its algorithm. On failure strReason says why; it is not
// touched on success. The height is not looked at: whether merged mining is allowed yet is the
// contextual header check's business.
bool CheckAuxPowProofOfWork(const CBlockHeader& block, const Consensus::Params& params, std::string& strReason);

// The expected number of hashes for a block at the entry's bits: 2^256 / (target + 1); 0 for
// negative, overflowing or zero bits. Serves GetBlockProofEquivalentTime only.
arith_uint256 GetBlockProof(const CBlockIndex& block);

// The work of the entry's own target, 2^256 / (target + 1) (0 for a target of 0 or below); for a
// merged-mined SHA256D entry from nAuxPowAlgoHeight on at most the work of the SHA256D start
// target. Throws bignum_error when the big-number library fails.
CBigNum GetBlockTargetWork(const CBlockIndex& block, const Consensus::Params& params);

// The work the block adds to the chain. Below MULTI_ALGO_WORK_HEIGHT its target work times a
// weight (1 up to height 9; above it 1 for SHA256D, 1024 for X11, 4096 for scrypt); from it the
// mean of its own target work and the target work of the last earlier block of each other
// algorithm (that algorithm's bnProofOfWorkLimit, as a number, when there is none). Walks pprev.
// Throws bignum_error when the big-number library fails.
CBigNum GetBlockWork(const CBlockIndex& block, const Consensus::Params& params);

// nChainWork for the entry: its parent's nChainWork (0 without a parent) plus GetBlockWork, as a
// 256-bit number. Throws as GetBlockWork does.
arith_uint256 ComputeChainWork(const CBlockIndex& block, const Consensus::Params& params);

// How long the network, at the tip's difficulty, would take to produce the work between from and
// to: signed seconds, positive when to has more chain work, saturating at the int64 range. The
// tip's bits must be a valid target (GetBlockProof not 0).
int64_t GetBlockProofEquivalentTime(const CBlockIndex& to, const CBlockIndex& from, const CBlockIndex& tip,
                                    const Consensus::Params& params);

// The nearest entry at or before pindex whose GetVersionAlgo is algo; null when none (always for
// ALGO_AUXPOW, which GetVersionAlgo never gives).
const CBlockIndex* GetLastBlockIndexForAlgo(const CBlockIndex* pindex, int algo);

// The streak limit: more than 5 blocks in a row of one algorithm at the tip allow no further
// block of it until 3600 seconds after the block before the streak. True when a new block of algo
// (as GetAlgoOfHeader gives it) at nTime on top of pindexPrev would break the limit. Only counts
// from nQVXOHeight on, and again afresh from nAuxPowAlgoHeight on; false without a previous
// block.
bool TooManySameAlgoBlocks(const CBlockIndex* pindexPrev, int algo, int64_t nTime, const Consensus::Params& params);

#endif  // ZORVANE_CHAIN_POW_H
