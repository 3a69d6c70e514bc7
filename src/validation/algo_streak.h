// The same-algorithm streak rule of the multi-algorithm era before the QVXO upgrade: above height
// MULTI_ALGO_WORK_HEIGHT and below nQVXOHeight no block may be the fourth in a row mined with one
// proof-of-work algorithm. The algorithm is read from the version's algorithm bits alone (0x200
// SHA256D, 0x400 X11, anything else scrypt); the merged-mining flag plays no part. From the
// upgrade on the streak rule of the header checks takes over.
#ifndef ZORVANE_VALIDATION_ALGO_STREAK_H
#define ZORVANE_VALIDATION_ALGO_STREAK_H

#include <cstdint>

class CBlockIndex;

namespace Consensus {
struct Params;
}

// How many blocks of one algorithm may follow each other in that window.
inline constexpr int MAX_SAME_ALGO_IN_A_ROW = 3;

// Whether a block of version nVersion on pindexPrev (required) breaks the rule: its height lies
// in the window and its MAX_SAME_ALGO_IN_A_ROW predecessors all share its algorithm (a chain that
// ends sooner meets the rule).
bool TooManyBlocksOfOneAlgo(const CBlockIndex* pindexPrev, int32_t nVersion, const Consensus::Params& params);

#endif // ZORVANE_VALIDATION_ALGO_STREAK_H
