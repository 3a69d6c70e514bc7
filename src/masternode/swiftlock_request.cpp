/*
 * Judges whether a transaction qualifies for a lock and derives its minimum fee and its highest
 * number of votes from the input count. IsValid looks at the outputs and finality, then at the
 * coin and age of each input, and finally at the total value and the fee, for which it sums the
 * inputs on the way. The first failed check ends it with false.
 */
#include "masternode/swiftlock_request.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chain/masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "chain/tx_finality.h"
#include "primitives/coins.h"
#include "util/log.h"
#include "validation/chainstate_queries.h"

#include <algorithm>
#include <stdexcept>

bool CTxLockRequest::IsEmpty() const { return GetHash() == CTransaction().GetHash(); }

CAmount CTxLockRequest::RequiredFee() const
{
    // The fee grows with the inputs: three inputs need three times SWIFTLOCK_MIN_FEE. The std::max
    // still asks for one when there are no inputs.
    return std::max(SWIFTLOCK_MIN_FEE, static_cast<CAmount>(vin.size()) * SWIFTLOCK_MIN_FEE);
}

int CTxLockRequest::MaxSignatureCount() const { return static_cast<int>(vin.size()) * SWIFTLOCK_VOTER_RANKS; }

bool CTxLockRequest::IsValid() const
{
    if (vout.empty()) return false;
    // Many inputs only cause a warning; the request is judged on.
    if (vin.size() > SWIFTLOCK_WARN_INPUTS) {
        LogPrint("swiftlock", "CTxLockRequest::IsValid -- WARNING: Too many inputs: tx=%s", ToString());
    }

    // Held to the end, so that finality, coins and tip height all belong to the same chain state.
    LOCK(cs_main);
    if (!CheckFinalTx(*this)) {
        LogPrint("swiftlock", "CTxLockRequest::IsValid -- Transaction is not final: tx=%s", ToString());
        return false;
    }

    CAmount nValueIn = 0;
    for (const CTxIn& txin : vin) {
        Coin coin;
        if (!GetUTXOCoin(txin.prevout, coin)) {
            LogPrint("swiftlock", "CTxLockRequest::IsValid -- Failed to find UTXO %s\n", txin.prevout.ToStringShort());
            return false;
        }
        // A coin in the tip block has age 1: with the tip and the coin both at height 100, 100 + 1
        // - 100 = 1.
        const int nTxAge = chainActive.Height() + 1 - static_cast<int>(coin.nHeight);
        if (nTxAge < SWIFTLOCK_CONFIRMATIONS_REQUIRED) {
            LogPrint("swiftlock",
                     "CTxLockRequest::IsValid -- outpoint %s too new: nTxAge=%d, nConfirmationsRequired=%d, txid=%s\n",
                     txin.prevout.ToStringShort(), nTxAge, SWIFTLOCK_CONFIRMATIONS_REQUIRED, GetHash().ToString());
            return false;
        }
        // Each coin lies within the money range, so the sum cannot overflow before it leaves it.
        nValueIn += coin.out.nValue;
        // Stops adding at once; the range check after the loop then refuses the request.
        if (!AmountInRange(nValueIn)) break;
    }

    const CAmount nMaxValue = GetSporkValue(SPORK_5_SWIFTLOCK_MAX_VALUE) * PILTS_PER_COIN;
    if (!AmountInRange(nValueIn) || nValueIn > nMaxValue) {
        LogPrint("swiftlock", "CTxLockRequest::IsValid -- Transaction value too high: nValueIn=%d, tx=%s", nValueIn,
                 ToString());
        return false;
    }

    CAmount nValueOut = 0;
    try {
        nValueOut = GetValueOut();
    } catch (const std::runtime_error&) {
        // Outputs outside the money range: no fee can be judged, and the pool refuses it anyway.
        LogPrint("swiftlock", "CTxLockRequest::IsValid -- Output value out of range: tx=%s", ToString());
        return false;
    }
    const CAmount nFee = nValueIn - nValueOut;
    if (nFee < RequiredFee()) {
        LogPrint("swiftlock", "CTxLockRequest::IsValid -- did not include enough fees in transaction: fees=%d, tx=%s",
                 nFee, ToString());
        return false;
    }
    return true;
}
