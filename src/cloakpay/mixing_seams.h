// The clock of the mixing sessions' time-outs and the draws of mixing (session identifiers, the
// chance of charging a collateral, the random choice of a denomination). Tests replace them to
// make sessions time out and charges fall on cue.
#ifndef ZORVANE_CLOAKPAY_MIXING_SEAMS_H
#define ZORVANE_CLOAKPAY_MIXING_SEAMS_H

#include <cstdint>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

// Wall-clock milliseconds since 1970 (never the mock time) unless a test clock is set. Any thread.
int64_t MixingTimeMillis();
// A draw from 0 to nMax - 1 (0 for nMax 0), by GetRandInt unless test draws are set. Any thread.
int MixingRandInt(int nMax);
// Puts the elements in a random order drawn with MixingRandInt.
template <typename T>
void MixingShuffle(std::vector<T>& items)
{
    for (size_t i = items.size(); i > 1; --i) {
        std::swap(items[i - 1], items[static_cast<size_t>(MixingRandInt(static_cast<int>(i)))]);
    }
}

// Empty functions bring back the defaults. Tests only, while no mixing thread runs.
void SetMixingClock(std::function<int64_t()> clock);
void SetMixingDraws(std::function<int(int)> draws);

#endif // ZORVANE_CLOAKPAY_MIXING_SEAMS_H
