/*
 * Sorts out why the pool turned a transaction down. IsConflictRefusal reads the reject reason, and
 * HaveValidInputScripts runs the script checks separately against coins gathered from the chain
 * state and the pool.
 */
#include "validation/pool_refusal.h"

#include "chain/check_inputs.h"
#include "chain/chainstate_globals.h"
#include "chain/validation_state.h"
#include "mempool/coins_view_mempool.h"
#include "mempool/txmempool.h"
#include "primitives/transaction.h"
#include "script/script_flags.h"

#include <string>
#include <vector>

bool IsConflictRefusal(const CValidationState& state)
{
    // The reasons AcceptToMemoryPool gives for an input another transaction spends or holds.
    const std::string& strReason = state.GetRejectReason();
    // Whole strings are compared and the reject code is ignored, so a reworded reason in the pool
    // code must change here too.
    return strReason == "txn-mempool-conflict" || strReason == "txlockreq-tx-mempool-conflict" ||
           strReason == "tx-txlockreq-mempool-conflict" || strReason == "tx-txlock-conflict";
}

bool HaveValidInputScripts(const CTransaction& tx)
{
    LOCK(cs_main);
    CCoinsView dummy;
    CCoinsViewCache view(&dummy);
    std::vector<COutPoint> vCoinsToUncache;
    bool fHaveInputs = true;
    {
        LOCK(mempool.cs);
        CCoinsViewMemPool viewMemPool(pcoinsTip.get(), mempool);
        view.SetBackend(viewMemPool);
        for (const CTxIn& txin : tx.vin) {
            // Asked before HaveCoin, whose lookup may itself pull the coin into pcoinsTip; the
            // other way round nothing would be listed for uncaching.
            if (!pcoinsTip->HaveCoinInCache(txin.prevout)) vCoinsToUncache.push_back(txin.prevout);
            if (!view.HaveCoin(txin.prevout)) fHaveInputs = false;
        }
        // Cached now: the check below finds the spend height without the pool view.
        view.GetBestBlock();
        // viewMemPool dies with this scope, so view must stop pointing at it; the coins already
        // fetched stay in view.
        view.SetBackend(dummy);
    }
    CValidationState state;
    const bool fValid = fHaveInputs && CheckInputs(tx, state, view, true, STANDARD_SCRIPT_VERIFY_FLAGS, true);
    for (const COutPoint& outpoint : vCoinsToUncache) pcoinsTip->Uncache(outpoint);
    return fValid;
}
