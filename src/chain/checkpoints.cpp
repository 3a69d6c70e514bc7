#include "chain/checkpoints.h"

#include "chain/chainstate_globals.h"
#include "chain/validation_state.h"
#include "util/log.h"
#include "util/time.h"


namespace {
constexpr double SECONDS_PER_DAY = 86400.0;
// Checking a transaction's signatures costs about five times its other checks.
constexpr double SIGCHECK_VERIFICATION_FACTOR = 5.0;

// Days from since to now; none when the clock is behind since, so that the work left never
// turns negative and the fraction stays within [0, 1].
double ElapsedDays(int64_t since, int64_t now) { return now > since ? (now - since) / SECONDS_PER_DAY : 0.0; }
}  // namespace

CBlockIndex* GetLastCheckpoint(const CheckpointData& data, const BlockMap& index)
{
    for (auto it = data.mapCheckpoints.rbegin(); it != data.mapCheckpoints.rend(); ++it) {
        if (CBlockIndex* pindex = LookupBlockIndex(index, it->second)) return pindex;
    }
    return nullptr;
}

CBlockIndex* GetLastCheckpoint(const CheckpointData& data) { return GetLastCheckpoint(data, mapBlockIndex); }

double GuessVerificationProgress(const CheckpointData& data, const CBlockIndex* pindex, bool fSigchecks)
{
    if (pindex == nullptr) return 0.0;

    const int64_t nNow = GetTime();
    const double fSigcheckVerificationFactor = fSigchecks ? SIGCHECK_VERIFICATION_FACTOR : 1.0;
    const double fPerDay = data.fTransactionsPerDay * fSigcheckVerificationFactor;
    double fWorkBefore = 0.0;  // verification work done at pindex
    double fWorkAfter = 0.0;   // verification work still to do

    if (static_cast<int64_t>(pindex->nChainTx) <= data.nTransactionsLastCheckpoint) {
        const double nCheapBefore = pindex->nChainTx;
        const double nCheapAfter = data.nTransactionsLastCheckpoint - pindex->nChainTx;
        const double nExpensiveAfter = ElapsedDays(data.nTimeLastCheckpoint, nNow) * fPerDay;
        fWorkBefore = nCheapBefore;
        fWorkAfter = nCheapAfter + nExpensiveAfter;
    } else {
        const double nCheapBefore = data.nTransactionsLastCheckpoint;
        const double nExpensiveBefore = pindex->nChainTx - data.nTransactionsLastCheckpoint;
        const double nExpensiveAfter = ElapsedDays(pindex->GetBlockTime(), nNow) * fPerDay;
        fWorkBefore = nCheapBefore + nExpensiveBefore * fSigcheckVerificationFactor;
        fWorkAfter = nExpensiveAfter;
    }

    // Nothing counted on either side (an entry without transactions on a chain without
    // statistics) would be 0/0.
    if (fWorkBefore + fWorkAfter <= 0.0) return 0.0;
    return fWorkBefore / (fWorkBefore + fWorkAfter);
}

bool CheckIndexAgainstCheckpoint(const CBlockIndex* pindexPrev, CValidationState& state,
                                 const CChainParams& chainparams, const uint256& /*hash*/)
{
    if (pindexPrev->GetBlockHash() == chainparams.GetConsensus().hashGenesisBlock) return true;
    const int nHeight = pindexPrev->nHeight + 1;
    const CBlockIndex* pcheckpoint = GetLastCheckpoint(chainparams.Checkpoints());
    if (pcheckpoint != nullptr && nHeight < pcheckpoint->nHeight) {
        return state.DoS(100, error("%s: forked chain older than last checkpoint (height %d)",
                                    "CheckIndexAgainstCheckpoint", nHeight));
    }
    return true;
}
