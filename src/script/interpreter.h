// The script interpreter: runs one script on a stack of byte strings under a set of verification
// flags (script/script_flags.h) and a signature checker, and reports success or the exact script
// error. This is consensus code: every node must reach the same result, error code included, for
// every script.
//
// This is also the one header the engine's callers include: it brings the checkers, the signature
// hash and VerifyScript along.
#ifndef ZORVANE_SCRIPT_INTERPRETER_H
#define ZORVANE_SCRIPT_INTERPRETER_H

#include "script/script_error.h"
#include "script/script_flags.h"
#include "script/sigchecker.h"
#include "script/sighash.h"
#include "script/verify.h"

#include <vector>

class CScript;

using valtype = std::vector<unsigned char>;

// True when any byte is non-zero, except a last byte 0x80 after only zeros (negative zero).
bool CastToBool(const valtype& vch);

// The strict DER layout of a signature that ends with its hash-type byte (no other rule).
bool IsValidSignatureEncoding(const valtype& sig);

// The signature rules the flags ask for (DERSIG/LOW_S/STRICTENC encoding, LOW_S, STRICTENC hash
// type); vchSig ends with its hash-type byte and an empty one is always acceptable. On refusal
// *serror (when given) is SCRIPT_ERR_SIG_DER, SCRIPT_ERR_SIG_HIGH_S or SCRIPT_ERR_SIG_HASHTYPE.
// The LOW_S rule needs a live ECCVerifyHandle.
bool CheckSignatureEncoding(const valtype& vchSig, unsigned int flags, ScriptError* serror);

// Under SCRIPT_VERIFY_STRICTENC a key must be 33 bytes starting 02/03 or 65 bytes starting 04;
// otherwise false with SCRIPT_ERR_PUBKEYTYPE. Without the flag anything passes.
bool CheckPubKeyEncoding(const valtype& vchPubKey, unsigned int flags, ScriptError* serror);

// Runs script on stack (in and out). Returns true with *serror = SCRIPT_ERR_OK, or false with the
// code of the first failure and the stack as it stood at the failing instruction. Never throws: any
// exception inside (an unreadable number, memory exhaustion) is SCRIPT_ERR_UNKNOWN_ERROR. Thread-
// safe; the checker is the caller's.
bool EvalScript(std::vector<valtype>& stack, const CScript& script, unsigned int flags,
                const BaseSignatureChecker& checker, ScriptError* serror = nullptr);

#endif // ZORVANE_SCRIPT_INTERPRETER_H
