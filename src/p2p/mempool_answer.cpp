/*
 * Grants or refuses a whole walk, changing the state only when granting it.
 */
#include "p2p/mempool_answer.h"

bool StartMempoolAnswer(CMempoolAnswerState& state, uint64_t nFilterChanges, int64_t nNowMicros)
{
    if (state.fWalkedWhole) {
        if (state.nFilterChanges == nFilterChanges) return false;
        // The old filter count stays recorded, so the change still earns a walk later.
        if (nNowMicros - state.nWholeWalkMicros < MEMPOOL_WHOLE_WALK_INTERVAL_MICROS) return false;
    }
    state.mark = MempoolWalkMark{};
    state.fWalkedWhole = true;
    state.nWholeWalkMicros = nNowMicros;
    state.nFilterChanges = nFilterChanges;
    return true;
}
