/*
 * Rejects bad transactions in two separate stages: CheckTransaction looks at the transaction
 * alone, while ContextualCheckTransaction also asks for the deployment state after a given block.
 * Each failed test returns at once with its reason in state. The order of the tests matters, since
 * the later ones rely on what the earlier ones have ruled out.
 */
#include "chain/tx_check.h"

#include "chain/chainstate_globals.h"
#include "chain/consensus_limits.h"
#include "chain/validation_state.h"
#include "chain/versionbits.h"
#include "chainparams/chainparams.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "serialize/version.h"

#include <set>

bool CheckTransaction(const CTransaction& tx, CValidationState& state)
{
    if (tx.vin.empty()) return state.DoS(10, false, REJECT_INVALID, "bad-txns-vin-empty");
    if (tx.vout.empty()) return state.DoS(10, false, REJECT_INVALID, "bad-txns-vout-empty");
    if (::GetSerializeSize(tx, SER_NETWORK, PROTOCOL_VERSION) > MAX_TX_SIZE)
        return state.DoS(100, false, REJECT_INVALID, "bad-txns-oversize");

    // Each value is bounded before it is added, so the running sum cannot overflow.
    CAmount nValueOut = 0;
    for (const CTxOut& txout : tx.vout) {
        // Values of exactly 0 and exactly MAX_MONEY both pass these two tests.
        if (txout.nValue < 0) return state.DoS(100, false, REJECT_INVALID, "bad-txns-vout-negative");
        if (txout.nValue > MAX_MONEY) return state.DoS(100, false, REJECT_INVALID, "bad-txns-vout-toolarge");
        nValueOut += txout.nValue;
        if (!AmountInRange(nValueOut)) return state.DoS(100, false, REJECT_INVALID, "bad-txns-txouttotal-toolarge");
    }

    std::set<COutPoint> vInOutPoints;
    for (const CTxIn& txin : tx.vin) {
        // The second member of insert's result is false when the outpoint is already in the set,
        // so a transaction that names one outpoint twice fails at the repeated input.
        if (!vInOutPoints.insert(txin.prevout).second)
            return state.DoS(100, false, REJECT_INVALID, "bad-txns-inputs-duplicate");
    }

    if (tx.IsCoinBase()) {
        // Element 0 exists because an empty input list was turned away at the top.
        const size_t nScriptSize = tx.vin[0].scriptSig.size();
        if (nScriptSize < 2 || nScriptSize > 100) return state.DoS(100, false, REJECT_INVALID, "bad-cb-length");
    } else {
        for (const CTxIn& txin : tx.vin) {
            if (txin.prevout.IsNull()) return state.DoS(10, false, REJECT_INVALID, "bad-txns-prevout-null");
        }
    }
    return true;
}

bool ContextualCheckTransaction(const CTransaction& tx, CValidationState& state, const CBlockIndex* pindexPrev)
{
    const bool fMip0001Active = VersionBitsState(pindexPrev, Params().GetConsensus(), Consensus::DEPLOYMENT_MIP0001,
                                                 versionbitscache) == THRESHOLD_ACTIVE;
    // The transaction is serialized for its size only once the deployment is active. The reason
    // text equals that of the size test in CheckTransaction, so the text alone does not tell which
    // limit was exceeded.
    if (fMip0001Active && ::GetSerializeSize(tx, SER_NETWORK, PROTOCOL_VERSION) > MAX_TX_SIZE_MIP0001)
        return state.DoS(100, false, REJECT_INVALID, "bad-txns-oversize");
    return true;
}
