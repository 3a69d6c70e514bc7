/*
 * Turns heights and amounts into payment amounts, in integer arithmetic except for the masternode
 * share. GetBlockSubsidy takes the scheduled base amount, halves it by shifting and splits off the
 * superblock tenth; the other public functions work on what the caller hands them and do not call
 * one another. GetMasternodePayment reads the selected network's parameters through Params(),
 * while GetBlockSubsidy and GetOzrBankScript use the parameters passed in.
 */
#include "chain/subsidy.h"

#include "chain/masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "chainparams/chainparams.h"
#include "script/standard.h"
#include "textforms/base58_address.h"

namespace {

// The subsidy before halvings, by the block's own height.
CAmount BaseSubsidy(int nHeight)
{
    struct Step {
        int nLastHeight;
        CAmount nSubsidy;
    };
    static constexpr Step kSchedule[] = {
        {1079, 2 * PILTS_PER_COIN},   {2159, 1 * PILTS_PER_COIN},    {3239, 2 * PILTS_PER_COIN},
        {4319, 5 * PILTS_PER_COIN},   {5399, 8 * PILTS_PER_COIN},    {6479, 11 * PILTS_PER_COIN},
        {7559, 14 * PILTS_PER_COIN},  {8639, 17 * PILTS_PER_COIN},   {523799, 20 * PILTS_PER_COIN},
        {1027999, 15 * PILTS_PER_COIN},
    };
    // The steps must stay in ascending order, because the first limit not below the height wins:
    // 1079 gives 2 coins, 1080 gives 1, and 1028000 passes every step and gets 5.
    for (const Step& step : kSchedule) {
        if (nHeight <= step.nLastHeight) return step.nSubsidy;
    }
    return 5 * PILTS_PER_COIN;
}

} // namespace

CAmount GetBlockSubsidy(unsigned int /*nPrevBits*/, int nPrevHeight, const Consensus::Params& consensusParams,
                        bool fSuperblockPartOnly)
{
    const int nHeight = nPrevHeight + 1;
    // Integer division, so the interval must not be 0; the first halving falls on the block whose
    // own height equals the interval.
    const int nHalvings = nHeight / consensusParams.nSubsidyHalvingInterval;
    // A shift by 64 or more is undefined; the schedule has run out long before.
    const CAmount nSubsidy = nHalvings >= 64 ? 0 : BaseSubsidy(nHeight) >> nHalvings;

    const bool fSuperblocksEnabled = IsSporkActive(SPORK_9_SUPERBLOCKS_ENABLED);
    // The test uses the previous height and is strict, so the earliest block with a share is
    // nBudgetPaymentsStartBlock + 2.
    const CAmount nSuperblockPart =
        (nPrevHeight > consensusParams.nBudgetPaymentsStartBlock && fSuperblocksEnabled) ? nSubsidy / 10 : 0;
    // Subtracting keeps the two parts adding up to the whole subsidy even where the tenth was
    // truncated.
    return fSuperblockPartOnly ? nSuperblockPart : nSubsidy - nSuperblockPart;
}

CAmount GetMasternodePayment(int nHeight, CAmount blockValue)
{
    if (nHeight >= Params().GetConsensus().nQVXOHeight) return 0;

    double dFraction = 0.50;
    // The bounds are inclusive: height 3400000 still pays 0.25, 3400001 pays 0.30.
    if (nHeight <= 3400000) {
        dFraction = 0.25;
    } else if (nHeight <= 3460000) {
        dFraction = 0.30;
    } else if (nHeight <= 3520000) {
        dFraction = 0.35;
    } else if (nHeight <= 3580000) {
        dFraction = 0.40;
    } else if (nHeight <= 3640000) {
        dFraction = 0.45;
    }
    // Truncating the double product is the rule, not a rounding slip: 1500000000 at 0.35 pays
    // 524999999.
    return static_cast<CAmount>(static_cast<double>(blockValue) * dFraction);
}

CAmount GetOzrBankPayment(CAmount nSubsidy)
{
    return nSubsidy / 100;
}

CAmount GetAuxPowSubsidyShare(CAmount nAmount)
{
    return nAmount / 2;
}

CScript GetOzrBankScript(const Consensus::Params& consensusParams)
{
    if (consensusParams.strOzrBankAddress.empty()) return CScript();
    const CFerroxAddress address(consensusParams.strOzrBankAddress);
    if (!address.IsValid()) return CScript();
    return GetScriptForDestination(address.Get());
}
