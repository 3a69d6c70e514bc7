#include "qt/mixing_progress.h"

#include "wallet/wallet.h"

#include <algorithm>
#include <cmath>

namespace {

// Part of maxToMix in percent, capped at 100.
float CappedPercent(CAmount nPart, CAmount nMaxToMix)
{
    return std::min(1.0f, static_cast<float>(nPart) / static_cast<float>(nMaxToMix)) * 100;
}

// The weighted part rounded up to two decimals.
float RoundedUp(float fWeighted) { return std::ceil(fWeighted * 100) / 100; }

} // namespace

MixingProgress ComputeMixingProgress(CAmount nDenominated, CAmount nNormalizedAnonymized, CAmount nAnonymized,
                                     CAmount nMaxToMix, int nRounds)
{
    MixingProgress progress;
    progress.denomPart = CappedPercent(nDenominated, nMaxToMix);
    progress.mixedPart = CappedPercent(nNormalizedAnonymized, nMaxToMix);
    progress.anonPart = CappedPercent(nAnonymized, nMaxToMix);
    // One step for denominating, one per round, two for the full anonymization.
    const float fSteps = 1.0f + nRounds + 2;
    const float fRounds = static_cast<float>(nRounds);
    progress.overall = RoundedUp(progress.mixedPart * fRounds / fSteps) + RoundedUp(progress.denomPart / fSteps);
    progress.overall += RoundedUp(progress.anonPart * 2 / fSteps);
    // The rounding up can overshoot a complete wallet by a few hundredths.
    if (progress.overall >= 100) progress.overall = 100;
    return progress;
}

CAmount ReadAnonymizableBalance(CWallet& wallet)
{
    return wallet.GetAnonymizableBalance(false, false);
}

void ReadCompletionBalances(const CWallet& wallet, MixingBalances& balances)
{
    balances.nDenominated = wallet.GetDenominatedBalance(false) + wallet.GetDenominatedBalance(true);
    balances.nNormalizedAnonymized = wallet.GetNormalizedAnonymizedBalance();
    balances.nAverageRounds = wallet.GetAverageAnonymizedRounds();
}
