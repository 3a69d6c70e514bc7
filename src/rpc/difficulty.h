// The difficulty number the chain and mining commands report: how much harder a target is than
// the compact target 0x1d00ffff.
#ifndef ZORVANE_RPC_DIFFICULTY_H
#define ZORVANE_RPC_DIFFICULTY_H

#include <cstdint>

class CBlockIndex;

// 65535 / mantissa x 256^(29 - exponent) of compact bits; 0 for a zero mantissa (no target), which
// would otherwise be an infinity that JSON cannot carry.
double GetDifficultyOfBits(uint32_t nBits);

// With blockindex, the difficulty of its own bits (algo is not read). Without one, that of the
// latest block of algo (by its version bits) at or below the active tip, or of algo's
// proof-of-work limit when there is none (an algo outside 0..2 has no block and algorithm 0's
// limit), or of algorithm 0's limit when there is no tip. Requires cs_main.
double GetDifficulty(const CBlockIndex* blockindex, int algo);

#endif // ZORVANE_RPC_DIFFICULTY_H
