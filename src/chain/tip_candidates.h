// Keeping the set of tip candidates no worse than the active tip.
#ifndef ZORVANE_CHAIN_TIP_CANDIDATES_H
#define ZORVANE_CHAIN_TIP_CANDIDATES_H

// Erases from setBlockIndexCandidates every entry that orders before the active tip; the tip
// stays. The set must not end empty (asserted "!setBlockIndexCandidates.empty()"). Requires cs_main
// and an active tip.
void PruneBlockIndexCandidates();

#endif // ZORVANE_CHAIN_TIP_CANDIDATES_H
