/*
 * Walks the ordered candidate set from its lowest entry and stops at the first one not below the
 * tip.
 */
#include "chain/tip_candidates.h"

#include "chain/chainstate_globals.h"

#include <cassert>

void PruneBlockIndexCandidates()
{
    auto it = setBlockIndexCandidates.begin();
    while (it != setBlockIndexCandidates.end() && setBlockIndexCandidates.value_comp()(*it, chainActive.Tip())) {
        // Erasing invalidates the iterator, so the walk goes on from the one erase returns.
        it = setBlockIndexCandidates.erase(it);
    }
    assert(!setBlockIndexCandidates.empty());
}
