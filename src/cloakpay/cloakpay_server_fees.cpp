// What the mixing server charges: the collaterals of participants that did not send their entry
// or their signatures when the session timed out, and at random those of a completed session.
#include "cloakpay/cloakpay_server.h"

#include "chain/chainstate_globals.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "cloakpay/mixing_seams.h"
#include "mempool/txmempool.h"
#include "net/connman.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "validation/mempool_accept.h"

#include <algorithm>

// Submits the collateral to the memory pool and relays it once the pool has taken it. A refusal is
// only logged, so the callers do not learn whether the charge succeeded. Both callers hold cs_main
// here.
void CCloakPayServer::Charge(const CTransaction& txCollateral, const char* pszCaller, CConnman& connman) const
{
    CValidationState state;
    bool fMissingInputs = false;
    if (AcceptToMemoryPool(mempool, state, txCollateral, false, &fMissingInputs, false, true)) {
        connman.RelayTx(txCollateral);
    } else {
        LogPrintf("CCloakPayServer::%s -- ERROR: AcceptToMemoryPool failed!\n", pszCaller);
    }
}

// Picks at most one collateral to charge per call. The state decides what counts as an offence:
// while entries are accepted, an admitted collateral without an entry; while signing, an unsigned
// input. In any other state the list stays empty and nobody is charged.
void CCloakPayServer::ChargeFees(CConnman& connman)
{
    if (!fMasternodeMode) return;
    // The draw is 0 to 99 and the test is strict, so a draw equal to the constant still goes on.
    if (MixingRandInt(100) > MIXING_CHARGE_CHANCE) return;

    std::vector<CTransaction> vecOffendersCollaterals;
    if (nState == POOL_STATE_ACCEPTING_ENTRIES) {
        for (const CTransaction& txCollateral : vecSessionCollaterals) {
            const bool fFound = std::any_of(vecSessionEntries.begin(), vecSessionEntries.end(),
                                            [&](const CNocMixEntry& entry) { return entry.txCollateral == txCollateral; });
            if (!fFound) {
                LogPrintf("CCloakPayServer::ChargeFees -- found uncooperative node (didn't send transaction), found "
                          "offence\n");
                vecOffendersCollaterals.push_back(txCollateral);
            }
        }
    }
    if (nState == POOL_STATE_SIGNING) {
        for (const CNocMixEntry& entry : vecSessionEntries) {
            for (const CMixTxIn& txin : entry.vecMixTxIn) {
                if (txin.fSigned) continue;
                LogPrintf("CCloakPayServer::ChargeFees -- found uncooperative node (didn't sign), found offence\n");
                // Added once per unsigned input: an entry with three unsigned inputs counts three
                // times in nOffences and has three places in the shuffle.
                vecOffendersCollaterals.push_back(entry.txCollateral);
            }
        }
    }
    if (vecOffendersCollaterals.empty()) return;

    // With a maximum of 3, one offence goes straight on to the charge, two need a second draw
    // within the limit, and three or more are not charged at all.
    const int nPoolMax = Params().PoolMaxTransactions();
    const int nOffences = static_cast<int>(vecOffendersCollaterals.size());
    // Everyone failing looks like the masternode's own fault: the more offenders, the less to charge.
    if (nOffences >= nPoolMax - 1 && MixingRandInt(100) > MIXING_CHARGE_CHANCE) return;
    if (nOffences >= nPoolMax) return;

    MixingShuffle(vecOffendersCollaterals);
    const CTransaction& txCharged = vecOffendersCollaterals.front();
    LogPrintf("CCloakPayServer::ChargeFees -- found uncooperative node (didn't %s transaction), charging fees: %s\n",
              nState == POOL_STATE_SIGNING ? "sign" : "send", txCharged.ToString());
    LOCK(cs_main);
    Charge(txCharged, "ChargeFees", connman);
}

void CCloakPayServer::ChargeRandomFees(CConnman& connman)
{
    if (!fMasternodeMode) return;
    LOCK(cs_main);
    for (const CTransaction& txCollateral : vecSessionCollaterals) {
        // A draw above the constant ends the whole loop, not just this round, so a later
        // collateral is reached only if the draws for all earlier ones went on.
        if (MixingRandInt(100) > MIXING_RANDOM_CHARGE_CHANCE) return;
        LogPrintf("CCloakPayServer::ChargeRandomFees -- charging random fees, txCollateral=%s", txCollateral.ToString());
        Charge(txCollateral, "ChargeRandomFees", connman);
    }
}
