// ChainGuard: on a synchronised node, refuses a switch to a chain that would undo more than a few
// blocks of the active chain, and a switch to a chain whose blocks were held back and released
// late unless it carries enough extra work to make up for its lateness. Chain activation asks it
// before moving the tip to a new candidate; a refused candidate is dropped from the candidates,
// not marked invalid.
#ifndef ZORVANE_CHAIN_CHAINGUARD_H
#define ZORVANE_CHAIN_CHAINGUARD_H

#include <cstdint>

class CBlockIndex;

namespace Consensus {
struct Params;
}

// "-chainguard" (fChainGuard, chain/chain_settings.h).
inline constexpr bool DEFAULT_CHAINGUARD = true;
// The most blocks of the active chain a switch may undo.
inline constexpr int CHAINGUARD_MAX_REORG_DEPTH = 10;
// The largest lateness sum the work requirement counts.
inline constexpr int64_t CHAINGUARD_MAX_LATENESS = 100000;

// True when the active chain must not switch to pindexCandidate. Never while ChainGuard is off,
// during initial block download, without an active tip with a parent, below nQVXOHeight, or for a
// candidate that extends the tip. Otherwise true when the switch would undo more than
// CHAINGUARD_MAX_REORG_DEPTH blocks, or when the blocks it would connect arrived late
// (nLateBlocks summed over them, capped at CHAINGUARD_MAX_LATENESS) and the candidate's chain work
// does not exceed the tip's plus the tip block's own work times that lateness. Each refusal is
// logged. Requires cs_main (may take it again for the download test).
bool ChainGuardRefuses(const CBlockIndex* pindexCandidate, const Consensus::Params& consensusParams);

#endif // ZORVANE_CHAIN_CHAINGUARD_H
