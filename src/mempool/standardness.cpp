/*
 * Applies the relay policy in two independent steps. IsStandardTransaction judges the transaction
 * alone and classes each output script through Solver; HasStandardInputs needs the spent coins and
 * judges the scripts that lock them. Both stop at the first failure, but only the first step names
 * it.
 */
#include "mempool/standardness.h"

#include "chain/chain_settings.h"
#include "primitives/coins.h"
#include "primitives/transaction.h"
#include "script/interpreter.h"
#include "script/script_flags.h"
#include "script/sigchecker.h"

#include <vector>

StandardPolicy StandardPolicy::FromGlobals()
{
    // Copies the globals as they are now; as a default argument this runs again on each call, so a
    // later option change is seen.
    return StandardPolicy{fIsBareMultisigStd, fAcceptDatacarrier, nMaxDatacarrierBytes, minRelayTxFee};
}

bool IsStandardOutputScript(const CScript& scriptPubKey, txnouttype& whichType, const StandardPolicy& policy)
{
    std::vector<std::vector<unsigned char>> vSolutions;
    if (!Solver(scriptPubKey, whichType, vSolutions)) return false;

    if (whichType == TX_MULTISIG) {
        // For a multisig, Solver puts the required signature count first and the key count last,
        // one byte each, with the keys between them.
        const unsigned char m = vSolutions.front()[0];
        const unsigned char n = vSolutions.back()[0];
        // 2 of 3 passes; 1 of 4 fails on the key limit and 3 of 2 on m <= n.
        return n >= 1 && n <= MAX_STANDARD_MULTISIG_KEYS && m >= 1 && m <= n;
    }
    if (whichType == TX_NULLDATA) {
        // The limit covers the whole script, opcodes included, not just the data it carries.
        return policy.fDataCarrierAllowed && scriptPubKey.size() <= policy.nDataCarrierMaxBytes;
    }
    return whichType != TX_NONSTANDARD;
}

bool IsStandardTransaction(const CTransaction& tx, std::string& reason, const StandardPolicy& policy)
{
    if (tx.nVersion < 1 || tx.nVersion > MAX_STANDARD_TX_VERSION) {
        reason = "version";
        return false;
    }

    // A size of 99999 passes and 100000 fails.
    if (tx.GetTotalSize() >= MAX_STANDARD_TX_SIZE) {
        reason = "tx-size";
        return false;
    }

    for (const CTxIn& txin : tx.vin) {
        // The size test comes first so that an oversized script is never parsed.
        if (txin.scriptSig.size() > MAX_STANDARD_SCRIPTSIG_SIZE) {
            reason = "scriptsig-size";
            return false;
        }
        if (!txin.scriptSig.IsPushOnly()) {
            reason = "scriptsig-not-pushonly";
            return false;
        }
    }

    unsigned int nDataOut = 0;
    txnouttype whichType;
    for (const CTxOut& txout : tx.vout) {
        if (!IsStandardOutputScript(txout.scriptPubKey, whichType, policy)) {
            reason = "scriptpubkey";
            return false;
        }
        // A data carrier is only counted here, and the else chain keeps it from the dust test, so
        // it may carry a zero value.
        if (whichType == TX_NULLDATA) {
            nDataOut++;
        } else if (whichType == TX_MULTISIG && !policy.fBareMultisigAllowed) {
            reason = "bare-multisig";
            return false;
        } else if (txout.IsDust(policy.minRelayFeeRate)) {
            reason = "dust";
            return false;
        }
    }

    // Tested after the loop, so a bad script or dust in any output is reported before a second
    // data carrier.
    if (nDataOut > 1) {
        reason = "multi-op-return";
        return false;
    }
    return true;
}

bool HasStandardInputs(const CTransaction& tx, const CCoinsViewCache& inputs)
{
    // A coinbase input refers to no earlier output, so there is no coin to look up.
    if (tx.IsCoinBase()) return true;

    for (const CTxIn& txin : tx.vin) {
        const CScript& prevScript = inputs.AccessCoin(txin.prevout).out.scriptPubKey;
        std::vector<std::vector<unsigned char>> vSolutions;
        txnouttype whichType;
        if (!Solver(prevScript, whichType, vSolutions)) return false;

        if (whichType == TX_SCRIPTHASH) {
            // The run only has to leave the redeem script on the stack: no flags, and a checker
            // that accepts nothing, so the result does not depend on the spending transaction.
            std::vector<std::vector<unsigned char>> stack;
            if (!EvalScript(stack, txin.scriptSig, SCRIPT_VERIFY_NONE, BaseSignatureChecker())) return false;
            // An input script that pushes nothing leaves no redeem script, and back() on an empty
            // stack would be undefined.
            if (stack.empty()) return false;
            const CScript redeemScript(stack.back().begin(), stack.back().end());
            // The true argument counts a multisig by its stated number of keys: a 2-of-3 redeem
            // script counts 3, not the flat 20.
            if (redeemScript.GetSigOpCount(true) > MAX_P2SH_SIGOPS) return false;
        }
    }
    return true;
}
