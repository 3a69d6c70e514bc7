/*
 * Works out the state of a soft-fork deployment for the block after a given one. GetStateFor moves
 * back to the end of the last full window, walks back window by window until the cache or the
 * start time gives a state, then replays the windows forward, one transition at most for each. The
 * checker supplies times, window, threshold and signalling test from the chain parameters, and the
 * free functions pick the deployment's own cache.
 */
#include "chain/versionbits.h"

#include "chain/chainstate_globals.h"

#include <cassert>
#include <vector>

// Rows are found by deployment position, so their order matters; a row left out would still
// compile and leave a null name at the end.
const VBDeploymentInfo VersionBitsDeploymentInfo[Consensus::MAX_VERSION_BITS_DEPLOYMENTS] = {
    {"testdummy", true, false},
    {"csv", true, false},
    {"mip0001", true, true},
};

ThresholdState AbstractThresholdConditionChecker::GetStateFor(const CBlockIndex* pindexPrev,
                                                              const Consensus::Params& params,
                                                              ThresholdConditionCache& cache) const
{
    const int nPeriod = Period(params);
    const int nThreshold = Threshold(params);
    const int64_t nTimeStart = BeginTime(params);
    const int64_t nTimeTimeout = EndTime(params);

    // Every block of a window has the state of the window's start: ask for the last block of
    // the window before.
    if (pindexPrev != nullptr) {
        // With a window of 2016, a block at height 5000 gives 5000 - 5001 % 2016 = 4031, and one
        // at 4031 stays there. In the first window the result is -1, and the walk ends on the null
        // entry.
        pindexPrev = pindexPrev->GetAncestor(pindexPrev->nHeight - ((pindexPrev->nHeight + 1) % nPeriod));
    }

    // Back window by window to a known state.
    std::vector<const CBlockIndex*> vToCompute;
    while (cache.count(pindexPrev) == 0) {
        if (pindexPrev == nullptr) {
            cache[pindexPrev] = THRESHOLD_DEFINED;
            break;
        }
        if (pindexPrev->GetMedianTimePast() < nTimeStart) {
            // No earlier block can be past the start either.
            cache[pindexPrev] = THRESHOLD_DEFINED;
            break;
        }
        vToCompute.push_back(pindexPrev);
        pindexPrev = pindexPrev->GetAncestor(pindexPrev->nHeight - nPeriod);
    }

    assert(cache.count(pindexPrev));
    ThresholdState state = cache[pindexPrev];

    // Forward again, oldest window first.
    while (!vToCompute.empty()) {
        ThresholdState stateNext = state;
        pindexPrev = vToCompute.back();
        vToCompute.pop_back();

        // One step per window: with regtest's 144-block windows and enough signalling, a
        // deployment is STARTED from height 144, LOCKED_IN from 288 and ACTIVE from 432.
        switch (state) {
        case THRESHOLD_DEFINED:
            if (pindexPrev->GetMedianTimePast() >= nTimeTimeout) {
                stateNext = THRESHOLD_FAILED;
            } else if (pindexPrev->GetMedianTimePast() >= nTimeStart) {
                stateNext = THRESHOLD_STARTED;
            }
            break;
        case THRESHOLD_STARTED: {
            // The timeout beats signalling.
            if (pindexPrev->GetMedianTimePast() >= nTimeTimeout) {
                stateNext = THRESHOLD_FAILED;
                break;
            }
            // Counts back from the window's last block. Its height plus 1 is a multiple of
            // nPeriod, so nPeriod blocks exist and the null parent of genesis is never read.
            const CBlockIndex* pindexCount = pindexPrev;
            int count = 0;
            for (int i = 0; i < nPeriod; i++) {
                if (Condition(pindexCount, params)) count++;
                pindexCount = pindexCount->pprev;
            }
            if (count >= nThreshold) stateNext = THRESHOLD_LOCKED_IN;
            break;
        }
        case THRESHOLD_LOCKED_IN:
            // No time test here: once locked in, the timeout can no longer stop activation.
            stateNext = THRESHOLD_ACTIVE;
            break;
        case THRESHOLD_FAILED:
        case THRESHOLD_ACTIVE:
            break;
        }
        cache[pindexPrev] = state = stateNext;
    }
    return state;
}

namespace {
// The checker of one deployment of the chain parameters.
class VersionBitsConditionChecker : public AbstractThresholdConditionChecker
{
public:
    explicit VersionBitsConditionChecker(Consensus::DeploymentPos pos) : m_pos(pos) {}

protected:
    int64_t BeginTime(const Consensus::Params& params) const override { return params.vDeployments[m_pos].nStartTime; }
    int64_t EndTime(const Consensus::Params& params) const override { return params.vDeployments[m_pos].nTimeout; }
    int Period(const Consensus::Params& params) const override
    {
        const int64_t window = params.vDeployments[m_pos].nWindowSize;
        // Zero means the deployment has no window of its own and takes the network's. The
        // threshold falls back separately, so setting just one of them mixes the two sources.
        return window != 0 ? static_cast<int>(window) : static_cast<int>(params.nMinerConfirmationWindow);
    }
    int Threshold(const Consensus::Params& params) const override
    {
        const int64_t threshold = params.vDeployments[m_pos].nThreshold;
        return threshold != 0 ? static_cast<int>(threshold) : static_cast<int>(params.nRuleChangeActivationThreshold);
    }
    bool Condition(const CBlockIndex* pindex, const Consensus::Params& params) const override
    {
        // For bit 2, version 0x20000004 signals; 0x00000004 does not, since its top three bits are
        // not 001.
        return (static_cast<uint32_t>(pindex->nVersion) & VERSIONBITS_TOP_MASK) ==
                   static_cast<uint32_t>(VERSIONBITS_TOP_BITS) &&
               (pindex->nVersion & VersionBitsMask(params, m_pos)) != 0;
    }

private:
    const Consensus::DeploymentPos m_pos;
};
}  // namespace

void VersionBitsCache::Clear()
{
    for (ThresholdConditionCache& cache : caches) cache.clear();
}

ThresholdState VersionBitsState(const CBlockIndex* pindexPrev, const Consensus::Params& params,
                                Consensus::DeploymentPos pos, VersionBitsCache& cache)
{
    // The cache is keyed by block alone and keeps no trace of the parameters, so one cache must
    // serve one network only.
    return VersionBitsConditionChecker(pos).GetStateFor(pindexPrev, params, cache.caches[pos]);
}

uint32_t VersionBitsMask(const Consensus::Params& params, Consensus::DeploymentPos pos)
{
    return uint32_t{1} << params.vDeployments[pos].bit;
}

ThresholdState VersionBitsTipState(const Consensus::Params& params, Consensus::DeploymentPos pos)
{
    // An empty chain passes null, for which the answer is THRESHOLD_DEFINED.
    return VersionBitsState(chainActive.Tip(), params, pos, versionbitscache);
}
