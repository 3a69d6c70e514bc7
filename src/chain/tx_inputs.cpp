/*
 * Checks that a transaction's inputs exist, are mature and cover its outputs. The CheckTxInputs
 * overload that takes a view fetches the coins through FetchTxInputs and passes them to the
 * overload that takes coins, where the value rules live. A caller that already holds the coins can
 * use the second directly. GetSpendHeight supplies the height for a view whose best block is in
 * the block index.
 */
#include "chain/tx_inputs.h"

#include "chain/chainstate_globals.h"
#include "chain/consensus_limits.h"
#include "chain/validation_state.h"
#include "primitives/coins.h"
#include "primitives/transaction.h"
#include "util/format.h"
#include "util/money_text.h"

#include <cassert>

// Calling this directly lets a caller fetch the coins once and use them both for CheckTxInputs and
// for the UpdateCoins overload that takes them.
bool FetchTxInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& inputs,
                   InputCoins& coins)
{
    // Missing inputs are no fault of the sender (the parent may still be on its way): no score.
    if (!inputs.FetchInputs(tx, coins)) return state.Invalid(false, 0, "", "Inputs unavailable");
    return true;
}

bool Consensus::CheckTxInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& inputs,
                              int nSpendHeight)
{
    // Holds pointers, not coins of its own, so the coins they refer to must stay in place until
    // the check is done.
    InputCoins coins;
    if (!FetchTxInputs(tx, state, inputs, coins)) return false;
    // A coinbase has its inputs; each reads as the empty coin.
    if (tx.IsCoinBase()) coins.assign(tx.vin.size(), &coinEmpty);
    return CheckTxInputs(tx, state, coins, nSpendHeight);
}

bool Consensus::CheckTxInputs(const CTransaction& tx, CValidationState& state, const InputCoins& coins,
                              int nSpendHeight)
{
    // The loop below runs over coins and not over the inputs, so a shorter list would leave inputs
    // uncounted.
    assert(coins.size() == tx.vin.size());
    CAmount nValueIn = 0;
    for (const Coin* pcoin : coins) {
        const Coin& coin = *pcoin;
        if (coin.IsCoinBase()) {
            const int nDepth = nSpendHeight - static_cast<int>(coin.nHeight);
            // A coin created at height 500 and spent in block 510 has depth 10; a depth equal to
            // COINBASE_MATURITY is enough.
            if (nDepth < COINBASE_MATURITY) {
                return state.Invalid(false, REJECT_INVALID, "bad-txns-premature-spend-of-coinbase",
                                     FormatToString("tried to spend coinbase at depth %d", nDepth));
            }
        }
        nValueIn += coin.out.nValue;
        if (!AmountInRange(coin.out.nValue) || !AmountInRange(nValueIn))
            return state.DoS(100, false, REJECT_INVALID, "bad-txns-inputvalues-outofrange");
    }

    // The outputs passed CheckTransaction: their sum is within range.
    const CAmount nValueOut = tx.GetValueOut();
    // Equal sums pass, and the fee is then 0.
    if (nValueIn < nValueOut) {
        return state.DoS(100, false, REJECT_INVALID, "bad-txns-in-belowout", false,
                         FormatToString("value in (%s) < value out (%s)", FormatAmount(nValueIn),
                                        FormatAmount(nValueOut)));
    }
    const CAmount nTxFee = nValueIn - nValueOut;
    if (nTxFee < 0) return state.DoS(100, false, REJECT_INVALID, "bad-txns-fee-negative");
    if (!AmountInRange(nTxFee)) return state.DoS(100, false, REJECT_INVALID, "bad-txns-fee-outofrange");
    return true;
}

int GetSpendHeight(const CCoinsViewCache& inputs)
{
    // Covers both the lookup in mapBlockIndex and the reading of the entry's height.
    LOCK(cs_main);
    const CBlockIndex* pindexPrev = LookupBlockIndex(mapBlockIndex, inputs.GetBestBlock());
    assert(pindexPrev != nullptr);
    return pindexPrev->nHeight + 1;
}
