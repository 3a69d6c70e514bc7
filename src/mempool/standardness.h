// The relay policy's standardness checks: which valid transactions this node keeps in its pool
// and relays when the network requires standard transactions. Pure functions of their arguments
// and of the policy settings; the pool acceptance path calls them under cs_main and the pool lock.
#ifndef ZORVANE_MEMPOOL_STANDARDNESS_H
#define ZORVANE_MEMPOOL_STANDARDNESS_H

#include "script/standard.h"
#include "util/amount.h"

#include <string>

class CCoinsViewCache;
class CScript;
class CTransaction;

// A transaction of this serialized size or more is not standard.
inline constexpr unsigned int MAX_STANDARD_TX_SIZE = 100000;
// The longest standard input script: enough for a 15-key multisig spent through a script hash.
inline constexpr unsigned int MAX_STANDARD_SCRIPTSIG_SIZE = 1650;
// The most signature operations a standard pay-to-script-hash redeem script may hold.
inline constexpr unsigned int MAX_P2SH_SIGOPS = 15;
// The most keys of a standard bare multisig output.
inline constexpr unsigned int MAX_STANDARD_MULTISIG_KEYS = 3;
// Standard transaction versions run from 1 to this.
inline constexpr int MAX_STANDARD_TX_VERSION = 2;

// The settings the checks depend on. FromGlobals takes the process-wide values start-up sets
// (fIsBareMultisigStd, fAcceptDatacarrier, nMaxDatacarrierBytes, minRelayTxFee); callers that
// want other settings start from it and change fields.
struct StandardPolicy {
    bool fBareMultisigAllowed;
    bool fDataCarrierAllowed;
    unsigned int nDataCarrierMaxBytes;
    // The dust rule's rate.
    CFeeRate minRelayFeeRate;

    static StandardPolicy FromGlobals();
};

// Whether an output script has a standard shape: Solver recognises it, a multisig needs
// 1 <= m <= n <= 3, a data carrier must be allowed and at most nDataCarrierMaxBytes long.
// whichType gets the shape Solver reported (TX_NONSTANDARD when it recognised none).
bool IsStandardOutputScript(const CScript& scriptPubKey, txnouttype& whichType,
                            const StandardPolicy& policy = StandardPolicy::FromGlobals());

// Whether a transaction is standard by itself. On false, reason holds the first failure in
// check order: "version", "tx-size", "scriptsig-size", "scriptsig-not-pushonly", "scriptpubkey",
// "bare-multisig", "dust", "multi-op-return". reason is left alone on true.
bool IsStandardTransaction(const CTransaction& tx, std::string& reason,
                           const StandardPolicy& policy = StandardPolicy::FromGlobals());

// Whether every output the transaction spends has a standard shape and every pay-to-script-hash
// redeem script runs from its input script and holds at most MAX_P2SH_SIGOPS signature
// operations. inputs must hold the spent coins (a missing coin counts as non-standard). Coinbases
// and transactions without inputs are standard.
bool HasStandardInputs(const CTransaction& tx, const CCoinsViewCache& inputs);

#endif // ZORVANE_MEMPOOL_STANDARDNESS_H
