// What a peer's "mempool" answers have covered, so that a repeat costs what changed since the
// peer's last answer and not the pool. The first answer of a connection walks the whole pool;
// each later one only what entered the pool since the answer before it. A peer that loads, adds
// to or clears its filter may match pool transactions it was not offered before: its next answer
// walks the whole pool again, but a connection gets at most one whole walk per
// MEMPOOL_WHOLE_WALK_INTERVAL_MICROS; sooner, the answer is what entered since and the whole walk
// waits for the first request after the interval.
#ifndef ZORVANE_P2P_MEMPOOL_ANSWER_H
#define ZORVANE_P2P_MEMPOOL_ANSWER_H

#include "mempool/mempool_walk_mark.h"

#include <cstdint>

inline constexpr int64_t MEMPOOL_WHOLE_WALK_INTERVAL_MICROS = 60 * 1000000;

struct CMempoolAnswerState {
    // Where the walk of the last answer ended.
    MempoolWalkMark mark;
    // Whether a whole walk was made, when (peer clock), and the count of the peer's filter
    // changes (CNode::nFilterChanges) it was made with.
    bool fWalkedWhole = false;
    int64_t nWholeWalkMicros = 0;
    uint64_t nFilterChanges = 0;
};

// Prepares the walk of the next answer for a peer whose filter has changed nFilterChanges times:
// true when it is to be a whole walk, whose time and filter count are recorded and whose mark is
// reset; false when it goes on from the mark.
bool StartMempoolAnswer(CMempoolAnswerState& state, uint64_t nFilterChanges, int64_t nNowMicros);

#endif // ZORVANE_P2P_MEMPOOL_ANSWER_H
