// The completion figure of the overview page's mixing panel: how far the wallet got with
// denominating, mixing and fully anonymizing the amount it is to mix, weighted 1 : rounds : 2.
// Plain functions of their inputs; no Qt, no globals but the wallet handed in.
#ifndef ZORVANE_QT_MIXING_PROGRESS_H
#define ZORVANE_QT_MIXING_PROGRESS_H

#include "util/amount.h"

#include <cstdint>

class CWallet;

struct MixingProgress {
    // Each part in percent of maxToMix, capped at 100.
    float denomPart = 0;
    float mixedPart = 0;
    float anonPart = 0;
    // The weighted sum, each weighted part rounded up to two decimals; at most 100.
    float overall = 0;
};

// The figure for balances in pilts; maxToMix must be positive and nRounds at least 0.
// Computed in single precision, as the figure the user sees was always computed.
MixingProgress ComputeMixingProgress(CAmount nDenominated, CAmount nNormalizedAnonymized, CAmount nAnonymized,
                                     CAmount nMaxToMix, int nRounds);

// What the completion reads of the wallet besides the amount to mix. Each query takes cs_main, then cs_wallet,
// itself; the caller holds neither.
struct MixingBalances {
    CAmount nDenominated = 0;      // confirmed plus unconfirmed
    CAmount nNormalizedAnonymized = 0;
    float nAverageRounds = 0;
};

// The anonymizable balance alone: enough to size the amount to mix.
CAmount ReadAnonymizableBalance(CWallet& wallet);
// The three figures the completion needs besides it.
void ReadCompletionBalances(const CWallet& wallet, MixingBalances& balances);

// The amount to mix: the anonymizable plus the mixed balance, capped at the target.
inline CAmount AmountToMix(CAmount nAnonymizable, CAmount nAnonymized, CAmount nTarget)
{
    const CAmount nMax = nAnonymizable + nAnonymized;
    return nMax > nTarget ? nTarget : nMax;
}

// The status refresh's gate: true (skip this tick) while the blocks since the cached height
// outnumber the milliseconds since the last refresh. A wall clock that stepped back counts as one
// millisecond gone, never as none or fewer.
inline bool StatusRefreshTooSoon(int64_t nBlocksSinceCached, int64_t nMillisSinceLast)
{
    const int64_t nElapsed = nMillisSinceLast + 1 > 0 ? nMillisSinceLast + 1 : 1;
    return nBlocksSinceCached / nElapsed > 1;
}

#endif // ZORVANE_QT_MIXING_PROGRESS_H
