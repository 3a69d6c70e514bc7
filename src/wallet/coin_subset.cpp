#include "wallet/coin_subset.h"

void ApproximateBestSubset(const std::vector<CAmount>& vValue, CAmount nTotalLower, CAmount nTargetValue,
                           std::vector<char>& vfBest, CAmount& nBest, bool fUseSwiftLock, CAmount nSwiftLockLimit,
                           CFastRandomState& rng, int nIterations)
{
    const size_t nCount = vValue.size();
    std::vector<char> vfIncluded;
    vfBest.assign(nCount, true);
    nBest = nTotalLower;

    for (int nRep = 0; nRep < nIterations && nBest != nTargetValue; nRep++) {
        vfIncluded.assign(nCount, false);
        CAmount nTotal = 0;
        bool fReachedTarget = false;
        for (int nPass = 0; nPass < 2 && !fReachedTarget; nPass++) {
            for (size_t i = 0; i < nCount; i++) {
                // The first pass flips a coin for each value; the second takes all the rest, so
                // every try reaches the target when the values can.
                const bool fTake = nPass == 0 ? (rng.Rand32() & 1) != 0 : !vfIncluded[i];
                if (!fTake) continue;
                if (fUseSwiftLock && nTotal + vValue[i] > nSwiftLockLimit) continue;
                nTotal += vValue[i];
                vfIncluded[i] = true;
                if (nTotal >= nTargetValue) {
                    fReachedTarget = true;
                    if (nTotal < nBest) {
                        nBest = nTotal;
                        vfBest = vfIncluded;
                    }
                    nTotal -= vValue[i];
                    vfIncluded[i] = false;
                }
            }
        }
    }

    for (size_t i = 0; i < nCount; i++) {
        if (vfBest[i] && nBest - vValue[i] >= nTargetValue) {
            vfBest[i] = false;
            nBest -= vValue[i];
        }
    }
}
