// Relative lock times (sequence locks): an input of a transaction of version 2 or more may ask
// that its coin be some blocks or some time (in units of 512 seconds) deep before it is spent.
#ifndef ZORVANE_CHAIN_SEQUENCE_LOCKS_H
#define ZORVANE_CHAIN_SEQUENCE_LOCKS_H

#include <cstdint>
#include <utility>
#include <vector>

class CBlockIndex;
class CTransaction;

// The cached sequence-lock result of a pool transaction: the minimum height and median time past
// (-1 for none) and the highest block holding one of its inputs (null for none), while that block
// stays on the active chain.
struct LockPoints {
    int height = 0;
    int64_t time = 0;
    CBlockIndex* maxInputBlock = nullptr;
};

// The (height, time) a block must exceed for tx to be included, given the heights of the
// blocks holding its inputs (one entry per input, asserted; at most block's height) and block,
// the entry of the including block or of a free-standing entry for the next one. (-1, -1) unless
// the version read unsigned is 2 or more and flags has LOCKTIME_VERIFY_SEQUENCE. Inputs with the
// disable bit get their height entry set to 0 and lock nothing.
std::pair<int, int64_t> CalculateSequenceLocks(const CTransaction& tx, int flags, std::vector<int>& prevHeights,
                                               const CBlockIndex& block);

// Whether a block at block (which must have a parent, asserted) satisfies the pair: its height
// above the pair's height and its parent's median time past above the pair's time.
bool EvaluateSequenceLocks(const CBlockIndex& block, std::pair<int, int64_t> lockPair);

// CalculateSequenceLocks, then EvaluateSequenceLocks.
bool SequenceLocks(const CTransaction& tx, int flags, std::vector<int>& prevHeights, const CBlockIndex& block);

// Cached lock points stay usable while their max input block (when they have one) is on the
// active chain. Requires cs_main.
bool TestLockPointValidity(const LockPoints& lp);

#endif // ZORVANE_CHAIN_SEQUENCE_LOCKS_H
