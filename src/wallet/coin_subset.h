// The randomized subset-sum search of coin selection: a set of coin values whose sum reaches a
// target with as little excess as a bounded number of random tries finds.
#ifndef ZORVANE_WALLET_COIN_SUBSET_H
#define ZORVANE_WALLET_COIN_SUBSET_H

#include "util/amount.h"
#include "util/random.h"

#include <vector>

// The change coin selection tries to leave at least, so that no dust change is made.
inline constexpr CAmount MIN_CHANGE = 1000000;
// The tries of one search.
inline constexpr int SUBSET_SEARCH_ITERATIONS = 1000;

// Starts from all of vValue (summing to nTotalLower) and, for up to nIterations tries or until a
// sum hits nTargetValue exactly, draws random subsets with rng, keeping the smallest sum that
// reaches the target in vfBest and nBest (one flag per value); then drops each flagged value, in
// order, that the best sum can spare. With fUseSwiftLock no try lets its running sum pass
// nSwiftLockLimit. Pure: rng is the only state it touches.
void ApproximateBestSubset(const std::vector<CAmount>& vValue, CAmount nTotalLower, CAmount nTargetValue,
                           std::vector<char>& vfBest, CAmount& nBest, bool fUseSwiftLock, CAmount nSwiftLockLimit,
                           CFastRandomState& rng, int nIterations = SUBSET_SEARCH_ITERATIONS);

#endif // ZORVANE_WALLET_COIN_SUBSET_H
