/*
 * Turns sets of output amounts into denomination bit masks and text, decides whether a collateral
 * transaction can be taken, and maps pool message ids to user text. Bit i of a mask stands for
 * entry i of GetStandardDenominations(), so the order of that list gives masks their meaning. The
 * collateral test gathers the spent coins first, then uses their values for the fee and their
 * scripts for signature checks. It keeps no state between calls; the one variable set here is
 * vecDenominations.
 */
#include "cloakpay/cloakpay.h"

#include "chain/chainstate_globals.h"
#include "chain/script_check.h"
#include "chain/validation_state.h"
#include "cloakpay/mixing_seams.h"
#include "mempool/txmempool.h"
#include "primitives/coins.h"
#include "script/script_flags.h"
#include "util/log.h"
#include "util/money_text.h"
#include "util/translation.h"
#include "validation/chainstate_queries.h"
#include "validation/mempool_accept.h"

#include <array>

std::vector<CAmount> vecDenominations;

// The functions below read GetStandardDenominations() directly, so their results do not depend on
// this call; only readers of vecDenominations need it to have run.
void CCloakPay::InitDenominations() { vecDenominations = GetStandardDenominations(); }

int CCloakPay::DenominationBitsForOutputs(const std::vector<CTxOut>& vecTxOut, bool fRandomSingle)
{
    const std::vector<CAmount>& denominations = GetStandardDenominations();
    // One flag per denomination, so repeated outputs of the same value count once and the order of
    // outputs has no effect.
    std::vector<bool> vecSeen(denominations.size(), false);
    for (const CTxOut& txout : vecTxOut) {
        bool fFound = false;
        for (size_t i = 0; i < denominations.size(); ++i) {
            if (txout.nValue == denominations[i]) {
                vecSeen[i] = true;
                fFound = true;
            }
        }
        // A single foreign amount voids the whole set, even when the other outputs match.
        if (!fFound) return 0;
    }
    int nDenom = 0;
    // Outputs matching entries 0 and 2 give 1 | 4 = 5. In random mode the same outputs return 1
    // with chance 1/2, 4 with chance 1/4, and 0 with chance 1/4.
    for (size_t i = 0; i < denominations.size(); ++i) {
        if (!fRandomSingle) {
            if (vecSeen[i]) nDenom |= 1 << i;
        } else if (MixingRandInt(2) == 1 && vecSeen[i]) {
            return 1 << i;
        }
    }
    // In random mode nDenom is still 0 here, so the caller cannot tell unlucky draws from an
    // amount that is no denomination.
    return nDenom;
}

int CCloakPay::DenominationBitsForAmounts(const std::vector<CAmount>& vecAmounts)
{
    std::vector<CTxOut> vecTxOut;
    // Only the values matter to the matching, so the outputs get empty scripts.
    for (auto it = vecAmounts.rbegin(); it != vecAmounts.rend(); ++it) vecTxOut.emplace_back(*it, CScript());
    return DenominationBitsForOutputs(vecTxOut, true);
}

std::string CCloakPay::DenominationsText(int nDenom)
{
    const std::vector<CAmount>& denominations = GetStandardDenominations();
    const int nCount = static_cast<int>(denominations.size());
    // With three denominations the largest mask is 7, and 8 is the first one refused.
    if (nDenom >= (1 << nCount)) return "out-of-bounds";
    std::string strDenom;
    for (int i = 0; i < nCount; ++i) {
        if ((nDenom & (1 << i)) == 0) continue;
        if (!strDenom.empty()) strDenom += "+";
        strDenom += FormatAmount(denominations[i]);
    }
    return strDenom.empty() ? "non-denom" : strDenom;
}

bool CCloakPay::IsCollateralValid(const CTransaction& txCollateral)
{
    if (txCollateral.vout.empty() || txCollateral.nLockTime != 0) return false;

    CAmount nValueIn = 0;
    CAmount nValueOut = 0;
    std::vector<CScript> vecSpentScripts;
    for (const CTxOut& txout : txCollateral.vout) {
        // Each value and the running total stay in the money range, so the sum cannot overflow.
        if (!AmountInRange(txout.nValue) || !AmountInRange(nValueOut + txout.nValue)) {
            LogPrint("cloakpay", "CCloakPay::IsCollateralValid -- output value out of range, txCollateral=%s",
                     txCollateral.ToString());
            return false;
        }
        nValueOut += txout.nValue;
        if (!txout.scriptPubKey.IsPayToPublicKeyHash()) {
            // Written at every level, before any input is looked at: the transaction by name only.
            LogPrintf("CCloakPay::IsCollateralValid -- Invalid Script, txCollateral=%s\n",
                      txCollateral.ToStringShort());
            return false;
        }
    }
    for (const CTxIn& txin : txCollateral.vin) {
        Coin coin;
        if (!GetUTXOCoin(txin.prevout, coin)) {
            LogPrint("cloakpay", "CCloakPay::IsCollateralValid -- Unknown inputs in collateral transaction, txCollateral=%s",
                     txCollateral.ToString());
            return false;
        }
        // An input named many times could still add up beyond the range.
        if (!AmountInRange(coin.out.nValue) || !AmountInRange(nValueIn + coin.out.nValue)) {
            LogPrint("cloakpay", "CCloakPay::IsCollateralValid -- input value out of range, txCollateral=%s",
                     txCollateral.ToString());
            return false;
        }
        nValueIn += coin.out.nValue;
        // Pushed once per input in vin order, with no input skipped, so index i in the script loop
        // below finds the coin that input i spends.
        vecSpentScripts.push_back(coin.out.scriptPubKey);
    }
    // Both totals are in range, so the subtraction cannot overflow. A fee of exactly
    // CLOAKPAY_COLLATERAL passes; outputs worth more than the inputs give a negative fee and fail
    // here.
    if (nValueIn - nValueOut < CLOAKPAY_COLLATERAL) {
        LogPrint("cloakpay",
                 "CCloakPay::IsCollateralValid -- did not include enough fees in transaction: fees: %d, txCollateral=%s",
                 nValueIn - nValueOut, txCollateral.ToString());
        return false;
    }
    LogPrint("cloakpay", "CCloakPay::IsCollateralValid -- %s", txCollateral.ToString());

    {
        // The inner scope gives up this hold on cs_main before the script checks, which work from
        // the copied scripts.
        LOCK(cs_main);
        CValidationState state;
        if (!AcceptToMemoryPool(mempool, state, txCollateral, false, nullptr, false, true, true)) {
            LogPrint("cloakpay", "CCloakPay::IsCollateralValid -- didn't pass AcceptToMemoryPool()\n");
            return false;
        }
    }
    // The dry run stops before the scripts: without this, a collateral spending anyone's coin under
    // any key would take a place in a session, and charging it would fail.
    for (unsigned int i = 0; i < txCollateral.vin.size(); ++i) {
        CScriptCheck check(vecSpentScripts[i], txCollateral, i, STANDARD_SCRIPT_VERIFY_FLAGS, false);
        if (!check()) {
            LogPrint("cloakpay", "CCloakPay::IsCollateralValid -- input %u does not verify (%s), txCollateral=%s", i,
                     ScriptErrorString(check.GetScriptError()), txCollateral.ToString());
            return false;
        }
    }
    return true;
}

std::string CCloakPay::GetMessageByID(PoolMessage nMessageID)
{
    // Texts are found by position, so their order must follow PoolMessage. A missing entry would
    // still compile, shifting later texts and leaving a null pointer at the end.
    static const std::array<const char*, MSG_POOL_MAX + 1> texts{
        "Already have that input.",
        "No matching denominations found for mixing.",
        "Entries are full.",
        "Not compatible with existing transactions.",
        "Transaction fees are too high.",
        "Collateral not valid.",
        "Input is not valid.",
        "Invalid script detected.",
        "Transaction not valid.",
        "Entry exceeds maximum size.",
        "Not in the Masternode list.",
        "Incompatible mode.",
        "Non-standard public key detected.",
        "This is not a Masternode.",
        "Masternode queue is full.",
        "Last CloakPay was too recent.",
        "Session not complete!",
        "Missing input transaction information.",
        "Incompatible version.",
        "No errors detected.",
        "Transaction created successfully.",
        "Your entries added successfully.",
    };
    // Ids are signed and can come off the wire, so the range test must precede the cast: -1 would
    // become a huge index, and 22 is one past the last text.
    if (nMessageID < MSG_POOL_MIN || nMessageID > MSG_POOL_MAX) return TranslateText("Unknown response.");
    return TranslateText(texts[static_cast<size_t>(nMessageID)]);
}
