// The full check of a transaction's inputs: the value rules, then one script check per input,
// run at once or handed back for the script-check queue.
#ifndef ZORVANE_CHAIN_CHECK_INPUTS_H
#define ZORVANE_CHAIN_CHECK_INPUTS_H

#include "chain/script_check.h"
#include "primitives/coins.h"

#include <vector>

class CTransaction;
class CValidationState;

// A coinbase passes at once. Otherwise Consensus::CheckTxInputs at GetSpendHeight(inputs) (takes
// cs_main), then, when fScriptChecks, each input's script under flags, recording verified
// signatures in the signature cache when cacheStore is set. With pvChecks the script checks are
// appended to it (tx must outlive them) instead of being run. The checks of a transaction with
// several inputs share one SigHashCache: a signature hash no longer serializes the whole
// transaction anew. A failing input run here leaves REJECT_NONSTANDARD without score,
// "non-mandatory-script-verify-flag (<error>)", when it passes with the standard-but-not-mandatory
// flags cleared, else REJECT_INVALID with DoS 100, "mandatory-script-verify-flag-failed
// (<error>)"; the error is the one under the full flags.
bool CheckInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& inputs, bool fScriptChecks,
                 unsigned int flags, bool cacheStore, std::vector<CScriptCheck>* pvChecks = nullptr);

// The same check from the coins FetchInputs handed back for every input of tx, at nSpendHeight
// (what GetSpendHeight answers for the view they came from).
bool CheckInputs(const CTransaction& tx, CValidationState& state, const InputCoins& coins, int nSpendHeight,
                 bool fScriptChecks, unsigned int flags, bool cacheStore,
                 std::vector<CScriptCheck>* pvChecks = nullptr);

#endif // ZORVANE_CHAIN_CHECK_INPUTS_H
