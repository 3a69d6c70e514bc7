/*
 * Checks a transaction's inputs in two stages: value rules first, then scripts, so no script work
 * is spent on a transaction that fails the former. The view-based overload only gathers the coins
 * and the spend height, then hands over to the coin-based one, which does the checking. Script
 * checks either run in place, stopping at the first bad input, or go to the caller's vector.
 */
#include "chain/check_inputs.h"

#include "chain/tx_inputs.h"
#include "chain/validation_state.h"
#include "primitives/coins.h"
#include "primitives/transaction.h"
#include "script/script_flags.h"
#include "script/sighash_cache.h"
#include "util/format.h"

#include <cassert>
#include <memory>

bool CheckInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& inputs, bool fScriptChecks,
                 unsigned int flags, bool cacheStore, std::vector<CScriptCheck>* pvChecks)
{
    // A coinbase input refers to no existing output, so this must return before any coin is
    // fetched.
    if (tx.IsCoinBase()) return true;
    const int nSpendHeight = GetSpendHeight(inputs);
    InputCoins coins;
    if (!FetchTxInputs(tx, state, inputs, coins)) return false;
    return CheckInputs(tx, state, coins, nSpendHeight, fScriptChecks, flags, cacheStore, pvChecks);
}

bool CheckInputs(const CTransaction& tx, CValidationState& state, const InputCoins& coins, int nSpendHeight,
                 bool fScriptChecks, unsigned int flags, bool cacheStore, std::vector<CScriptCheck>* pvChecks)
{
    if (tx.IsCoinBase()) return true;
    if (!Consensus::CheckTxInputs(tx, state, coins, nSpendHeight)) return false;
    if (pvChecks != nullptr) pvChecks->reserve(tx.vin.size());
    if (!fScriptChecks) return true;

    // One cache for all the inputs' checks, wherever they run; it lives as long as the last of them.
    std::shared_ptr<const SigHashCache> sighashCache;
    // The shared pointer stays null when the cache is not worthwhile; otherwise each check gets a
    // reference to it, keeping it alive after this call returns.
    if (SigHashCache::Worthwhile(tx)) sighashCache = std::make_shared<const SigHashCache>(tx);
    for (unsigned int i = 0; i < tx.vin.size(); i++) {
        // coins runs parallel to tx.vin: entry i must be set and belong to input i.
        const Coin& coin = *coins[i];
        assert(!coin.IsSpent());
        CScriptCheck check(coin.out.scriptPubKey, tx, i, flags, cacheStore, sighashCache);
        // Swapping into a fresh element hands the check over without running it. In this mode a
        // true result says only that the value rules passed; the script verdict comes when the
        // caller runs the checks.
        if (pvChecks != nullptr) {
            pvChecks->emplace_back();
            check.swap(pvChecks->back());
            continue;
        }
        if (check()) continue;

        const char* error = ScriptErrorString(check.GetScriptError());
        // Without any policy-only flag a retry would repeat the same check, so the failure goes
        // straight to the DoS 100 result.
        if (flags & STANDARD_NOT_MANDATORY_VERIFY_FLAGS) {
            // Passing without the policy-only rules makes the input non-standard, not invalid:
            // the sender is not to be punished for rules a block need not follow.
            CScriptCheck retry(coin.out.scriptPubKey, tx, i, flags & ~STANDARD_NOT_MANDATORY_VERIFY_FLAGS,
                               cacheStore, sighashCache);
            if (retry()) {
                return state.Invalid(false, REJECT_NONSTANDARD,
                                     FormatToString("non-mandatory-script-verify-flag (%s)", error));
            }
        }
        return state.DoS(100, false, REJECT_INVALID, FormatToString("mandatory-script-verify-flag-failed (%s)", error));
    }
    return true;
}
