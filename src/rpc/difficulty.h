// The difficulty number the RPC commands report: how much harder a compact target is than the
// easiest target of the original chain (bits 0x1d00ffff, difficulty 1).
#ifndef ZORVANE_RPC_DIFFICULTY_H
#define ZORVANE_RPC_DIFFICULTY_H

#include <cstdint>

class CBlockIndex;

// 65535 / the 24-bit mantissa, times 256 for every step of the exponent below 29 and divided by
// 256 for every step above. A zero mantissa gives infinity. Pure.
double DifficultyFromBits(uint32_t nBits);

// With an entry, the difficulty of its own bits (algo is not read). Without one, of the last
// block of algo on the active chain, or of the proof-of-work limit when the chain has no block of
// algo; an empty chain gives the limit too. Requires cs_main.
double GetDifficulty(const CBlockIndex* blockindex, int algo);

#endif // ZORVANE_RPC_DIFFICULTY_H
