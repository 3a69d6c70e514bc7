// Script verification: whether one input's scriptSig may spend one output's scriptPubKey, with the
// pay-to-script-hash and clean-stack rules. The single entry point of every script check (block
// connection, mempool acceptance, signing, the raw-transaction RPCs, the mixing server).
#ifndef ZORVANE_SCRIPT_VERIFY_H
#define ZORVANE_SCRIPT_VERIFY_H

#include "script/script_error.h"
#include "script/script_flags.h"

class BaseSignatureChecker;
class CScript;

// True when scriptSig satisfies scriptPubKey under flags, with *serror = SCRIPT_ERR_OK; otherwise
// false with the code of the first failure. The same checker and flags serve the scriptSig, the
// scriptPubKey and a redeem script. SCRIPT_VERIFY_CLEANSTACK without SCRIPT_VERIFY_P2SH is a
// programming error (asserted). Never throws.
bool VerifyScript(const CScript& scriptSig, const CScript& scriptPubKey, unsigned int flags,
                  const BaseSignatureChecker& checker, ScriptError* serror = nullptr);

#endif // ZORVANE_SCRIPT_VERIFY_H
