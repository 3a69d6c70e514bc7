#include "wallet/coin_subset.h"

#include <algorithm>

namespace {

// One try's state and the search's best, with the step that takes one value into a try.
class SubsetSearch
{
public:
    SubsetSearch(const std::vector<CAmount>& vValueIn, CAmount nTargetIn, std::vector<char>& vfBestIn,
                 CAmount& nBestIn, bool fUseSwiftLockIn, CAmount nSwiftLockLimitIn)
        : vValue(vValueIn), nTarget(nTargetIn), vfBest(vfBestIn), nBest(nBestIn), fUseSwiftLock(fUseSwiftLockIn),
          nSwiftLockLimit(nSwiftLockLimitIn), vfIncluded(vValueIn.size(), false),
          nFree(fUseSwiftLockIn ? std::min(nTargetIn - 1, nSwiftLockLimitIn) : nTargetIn - 1)
    {
    }

    void StartTry()
    {
        std::fill(vfIncluded.begin(), vfIncluded.end(), false);
        nTotal = 0;
        fReachedTarget = false;
    }

    // Takes value i into the try (unless it would pass the SwiftLock limit); a sum that reaches
    // the target is a candidate for the best, and the value goes out again.
    void Take(size_t i)
    {
        if (fUseSwiftLock && nTotal + vValue[i] > nSwiftLockLimit) return;
        nTotal += vValue[i];
        vfIncluded[i] = true;
        if (nTotal >= nTarget) {
            fReachedTarget = true;
            if (nTotal < nBest) {
                nBest = nTotal;
                nBestAt = i;
            }
            nTotal -= vValue[i];
            vfIncluded[i] = false;
        }
    }

    void StartPass(bool fFirstPassIn)
    {
        fFirstPass = fFirstPassIn;
        if (!fFirstPass) vfFirstPass = vfIncluded;
    }

    // Writes the flags of the pass's best sum, if it found one, to vfBest. Kept for the end of the
    // pass instead of copied at each better sum: a pass takes values in order, so the flags then
    // were those below the value that reached the target, that value, and above it the flags the
    // pass started with.
    void EndPass()
    {
        if (nBestAt == kNone) return;
        const size_t nCount = vfIncluded.size();
        std::copy(vfIncluded.begin(), vfIncluded.begin() + static_cast<std::ptrdiff_t>(nBestAt), vfBest.begin());
        vfBest[nBestAt] = true;
        for (size_t k = nBestAt + 1; k < nCount; k++) vfBest[k] = fFirstPass ? false : vfFirstPass[k];
        nBestAt = kNone;
    }

    // Whether value i taken now would stay in the try: its sum neither reaches the target nor
    // passes the SwiftLock limit.
    bool StaysWhenTaken(size_t i) const { return nTotal + vValue[i] <= nFree; }

    // Values from here on at least this large leave the try and the best as they are when taken:
    // either they pass the SwiftLock limit, or their sum reaches the target without beating the
    // best.
    CAmount InertFrom() const
    {
        const CAmount nNoGain = std::max(nTarget, nBest) - nTotal;
        if (!fUseSwiftLock) return nNoGain;
        const CAmount nRoom = nSwiftLockLimit - nTotal;
        return nRoom < nNoGain ? nRoom + 1 : nNoGain;
    }

    // Whether value i taken now would reach the target (it is one of InertFrom's values).
    bool ReachesWhenTaken(size_t i) const { return !(fUseSwiftLock && nTotal + vValue[i] > nSwiftLockLimit); }

    const std::vector<CAmount>& vValue;
    const CAmount nTarget;
    std::vector<char>& vfBest;
    CAmount& nBest;
    const bool fUseSwiftLock;
    const CAmount nSwiftLockLimit;
    std::vector<char> vfIncluded;
    const CAmount nFree; // the largest sum a taken value may make and stay in the try
    CAmount nTotal = 0;
    bool fReachedTarget = false;

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    bool fFirstPass = true;
    std::vector<char> vfFirstPass; // the flags the second pass started with
    size_t nBestAt = kNone;        // the value whose sum was the pass's best so far
};

// The end of the run of values from i on that are at least nFloor (values largest first).
size_t EndOfValuesAtLeast(const std::vector<CAmount>& vValue, size_t i, CAmount nFloor)
{
    return static_cast<size_t>(
        std::partition_point(vValue.begin() + static_cast<std::ptrdiff_t>(i), vValue.end(),
                             [nFloor](CAmount nValue) { return nValue >= nFloor; }) -
        vValue.begin());
}

// One pass of a try over values sorted largest first, none negative; fTake(i) says whether the
// pass takes value i. A run of values that cannot change the try or the best is passed over at
// once (in the first pass only until one of them reaches the target: that decides whether the
// second pass runs); a value that stays in the try whatever happens is added without a branch.
template <typename TakeFn>
void PassSorted(SubsetSearch& search, bool fFirstPass, TakeFn fTake)
{
    const std::vector<CAmount>& vValue = search.vValue;
    const size_t nCount = vValue.size();
    size_t i = 0;
    while (i < nCount) {
        for (; i < nCount && search.StaysWhenTaken(i); i++) {
            const bool fIn = fTake(i);
            search.nTotal += vValue[i] & -static_cast<CAmount>(fIn);
            search.vfIncluded[i] |= static_cast<char>(fIn);
        }
        if (i == nCount) break;
        const CAmount nInert = search.InertFrom();
        if (vValue[i] >= nInert) {
            const size_t nEnd = EndOfValuesAtLeast(vValue, i, nInert);
            for (; fFirstPass && i < nEnd && !search.fReachedTarget; i++) {
                if (fTake(i) && search.ReachesWhenTaken(i)) search.fReachedTarget = true;
            }
            i = nEnd;
            continue;
        }
        if (fTake(i)) search.Take(i);
        i++;
    }
}

// The first pass's draws, one per value, made in blocks as the pass comes to them: the draws of
// values the pass leaves out are skipped over instead of made.
class PassDraws
{
public:
    PassDraws(CFastRandomState& rngIn, size_t nCountIn) : rng(rngIn), nCount(nCountIn) {}

    // The low bit of draw i; i only grows during a pass.
    bool Bit(size_t i)
    {
        if (i >= nEnd) {
            rng.Skip(i - nEnd);
            nStart = i;
            nEnd = std::min(nCount, i + kBlock);
            rng.LowBits(nEnd - nStart, vBits);
        }
        return vBits[i - nStart] != 0;
    }

    // Leaves the generator as after all nCount draws; the next pass starts at 0.
    void Finish()
    {
        rng.Skip(nCount - nEnd);
        nStart = nEnd = 0;
    }

private:
    static constexpr size_t kBlock = 64;
    CFastRandomState& rng;
    const size_t nCount;
    size_t nStart = 0; // the block holds draws nStart to nEnd - 1
    size_t nEnd = 0;
    unsigned char vBits[kBlock];
};

// One try over values sorted largest first, none negative.
void TrySorted(SubsetSearch& search, PassDraws& draws)
{
    search.StartPass(true);
    PassSorted(search, true, [&draws](size_t i) { return draws.Bit(i); });
    draws.Finish();
    search.EndPass();
    if (search.fReachedTarget) return;
    // The second pass takes all the rest, so every try reaches the target when the values can.
    search.StartPass(false);
    PassSorted(search, false, [&search](size_t i) { return !search.vfIncluded[i]; });
    search.EndPass();
}

// One try walking every value, for value lists in any order.
void TryInOrder(SubsetSearch& search, CFastRandomState& rng)
{
    const size_t nCount = search.vValue.size();
    for (int nPass = 0; nPass < 2 && !search.fReachedTarget; nPass++) {
        search.StartPass(nPass == 0);
        for (size_t i = 0; i < nCount; i++) {
            const bool fTake = nPass == 0 ? (rng.Rand32() & 1) != 0 : !search.vfIncluded[i];
            if (fTake) search.Take(i);
        }
        search.EndPass();
    }
}

bool SortedLargestFirstNoneNegative(const std::vector<CAmount>& vValue)
{
    if (!vValue.empty() && vValue.back() < 0) return false;
    return std::is_sorted(vValue.begin(), vValue.end(), [](CAmount a, CAmount b) { return a > b; });
}

} // namespace

void ApproximateBestSubset(const std::vector<CAmount>& vValue, CAmount nTotalLower, CAmount nTargetValue,
                           std::vector<char>& vfBest, CAmount& nBest, bool fUseSwiftLock, CAmount nSwiftLockLimit,
                           CFastRandomState& rng, int nIterations)
{
    const size_t nCount = vValue.size();
    vfBest.assign(nCount, true);
    nBest = nTotalLower;

    // Coin selection passes its values largest first; either walk gives the same result and
    // draws the same random numbers.
    const bool fSorted = SortedLargestFirstNoneNegative(vValue);
    SubsetSearch search(vValue, nTargetValue, vfBest, nBest, fUseSwiftLock, nSwiftLockLimit);
    PassDraws draws(rng, nCount);
    for (int nRep = 0; nRep < nIterations && nBest != nTargetValue; nRep++) {
        search.StartTry();
        if (fSorted) {
            TrySorted(search, draws);
        } else {
            TryInOrder(search, rng);
        }
    }

    for (size_t i = 0; i < nCount; i++) {
        if (vfBest[i] && nBest - vValue[i] >= nTargetValue) {
            vfBest[i] = false;
            nBest -= vValue[i];
        }
    }
}
