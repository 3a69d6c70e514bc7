// The subset search of coin selection against its plain form: the same best subset, the same
// best total and the same random draws for the same inputs.
#include "util/random.h"
#include "wallet/coin_subset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace {

// The search as a plain walk: every try draws for every value in the first pass and walks every
// value in the second.
void PlainBestSubset(const std::vector<CAmount>& vValue, CAmount nTotalLower, CAmount nTargetValue,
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

// Value lists as wallets have them (similar coins, a few large ones, dust, equal values), sorted
// largest first as coin selection passes them or left in random order, with targets from tiny to
// above the total and with and without the SwiftLock limit.
TEST(CoinSubset, SameResultAndDrawsAsThePlainWalk)
{
    std::mt19937_64 gen(94);
    for (int nCase = 0; nCase < 1500; nCase++) {
        SCOPED_TRACE(nCase);
        const size_t nCount = gen() % 4 == 0 ? gen() % 8 : gen() % 400;
        std::vector<CAmount> vValue(nCount);
        const int nShape = static_cast<int>(gen() % 4);
        for (CAmount& nValue : vValue) {
            switch (nShape) {
            case 0: nValue = 1000000 + static_cast<CAmount>(gen() % 1000000); break;
            case 1: nValue = static_cast<CAmount>(gen() % 4 == 0 ? gen() % 100000000000 : gen() % 1000); break;
            case 2: nValue = 100000; break;
            default: nValue = static_cast<CAmount>(gen() % 20); break;
            }
        }
        if (gen() % 5 != 0) std::sort(vValue.begin(), vValue.end(), std::greater<CAmount>());
        CAmount nTotal = 0;
        for (CAmount nValue : vValue) nTotal += nValue;
        const CAmount nTarget = nTotal == 0 ? static_cast<CAmount>(gen() % 3)
                                            : static_cast<CAmount>(gen() % static_cast<uint64_t>(nTotal + nTotal / 8 + 1));
        const bool fSwiftLock = gen() % 3 == 0;
        // Limits right at the target too, where sums land on the limit exactly.
        const CAmount nLimit = gen() % 2 == 0 ? nTarget + static_cast<CAmount>(gen() % 4)
                                              : nTarget + static_cast<CAmount>(gen() % static_cast<uint64_t>(nTotal / 2 + 2));
        const int nIterations = gen() % 4 == 0 ? 1000 : 1 + static_cast<int>(gen() % 50);

        CFastRandomState rngPlain(gen() % 10 == 0);
        CFastRandomState rngFast = rngPlain;
        std::vector<char> vfPlain, vfFast;
        CAmount nPlain = -1, nFast = -1;
        PlainBestSubset(vValue, nTotal, nTarget, vfPlain, nPlain, fSwiftLock, nLimit, rngPlain, nIterations);
        ApproximateBestSubset(vValue, nTotal, nTarget, vfFast, nFast, fSwiftLock, nLimit, rngFast, nIterations);
        ASSERT_EQ(nFast, nPlain);
        ASSERT_EQ(vfFast, vfPlain);
        for (int i = 0; i < 3; i++) ASSERT_EQ(rngFast.Rand32(), rngPlain.Rand32()) << "generator state";
    }
}

// A wallet of 10,000 coins, as the benchmark has it: the long walk ends the same way.
TEST(CoinSubset, LargeWalletAgreesWithThePlainWalk)
{
    std::mt19937_64 gen(7);
    std::vector<CAmount> vValue(10000);
    for (CAmount& nValue : vValue) nValue = 100000 + static_cast<CAmount>(gen() % 100000000);
    std::sort(vValue.begin(), vValue.end(), std::greater<CAmount>());
    CAmount nTotal = 0;
    for (CAmount nValue : vValue) nTotal += nValue;
    for (CAmount nTarget : {CAmount{5000000007}, nTotal / 2 + 3, nTotal - 12345}) {
        SCOPED_TRACE(nTarget);
        CFastRandomState rngPlain;
        CFastRandomState rngFast = rngPlain;
        std::vector<char> vfPlain, vfFast;
        CAmount nPlain = -1, nFast = -1;
        PlainBestSubset(vValue, nTotal, nTarget, vfPlain, nPlain, false, 0, rngPlain, SUBSET_SEARCH_ITERATIONS);
        ApproximateBestSubset(vValue, nTotal, nTarget, vfFast, nFast, false, 0, rngFast);
        EXPECT_EQ(nFast, nPlain);
        EXPECT_EQ(vfFast, vfPlain);
        EXPECT_EQ(rngFast.Rand32(), rngPlain.Rand32());
    }
}

} // namespace
