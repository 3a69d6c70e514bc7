// Test helpers of the script engine: fixed keys, a small script assembler, and the crediting and
// spending transactions that script cases run against.
#ifndef ZORVANE_TEST_UNIT_SCRIPT_SCRIPT_TEST_FIXTURE_H
#define ZORVANE_TEST_UNIT_SCRIPT_SCRIPT_TEST_FIXTURE_H

#include "key/key.h"
#include "key/pubkey.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "script/script_error.h"

#include <string>
#include <vector>

namespace script_test {

// Fixed keys k1..k4 (the contexts are started by ecc_fixture.cpp) (secrets 0x01.., 0x02.., ...), compressed; index 1..4.
const CKey& TestKey(int i);

// What SIG tokens sign: the script code and the transaction input (always input 0).
struct SignContext {
    CScript scriptCode;
    const CTransaction* tx = nullptr;
    unsigned int flags = 0;
};

// Assembles script text. Tokens, separated by spaces:
//   decimal numbers       as CScript << n (-1..16 as OP_N, others as a number push)
//   0x<hex>               raw bytes, copied as they are (push lengths included by the writer)
//   'text'                a push of the text's bytes (no spaces)
//   NAME or OP_NAME       an opcode by its name
//   TOKEN*N               the token N times
//   BYTES:N:hh            one push of N bytes of value hh (hex)
//   PUB:i / PUBU:i        a push of key i's compressed / uncompressed public key
//   PUBHASH:i            a push of the Hash160 of key i's compressed public key
//   SIG:i:T[:MOD...]      a push of key i's signature with hash type T over ctx; T is names
//                         joined by '+' (ALL, NONE, SINGLE, FORKID, ANYONECANPAY) or 0x<hex>;
//                         MOD is HIGHS (S replaced by n - S), WRONG (signs another digest),
//                         LAXLEN (a wrong DER sequence length), FORKHASH / PLAINHASH (hash with /
//                         without the fork-id flag whatever ctx says) or SEP=n (the script code
//                         starts after the n-th OP_CODESEPARATOR)
//   REDEEM                a push of ctx's script code (the redeem script)
// Throws std::runtime_error on a token it does not know, or a SIG token without a context.
CScript ParseTestScript(const std::string& text, const SignContext* ctx = nullptr);

// "P2SH,STRICTENC" or "NONE" to flags; throws on an unknown name.
unsigned int ParseTestFlags(const std::string& text);
// "EVAL_FALSE" (or "SCRIPT_ERR_EVAL_FALSE") to its code; throws on an unknown name.
ScriptError ParseScriptErrorName(const std::string& text);
// The name without the SCRIPT_ERR_ prefix.
std::string ScriptErrorName(ScriptError err);

// The transaction that creates one output with scriptPubKey, and one that spends it as input 0
// with the given scriptSig, one empty output and the given version, sequence and lock time.
CMutableTransaction BuildCreditingTransaction(const CScript& scriptPubKey);
CMutableTransaction BuildSpendingTransaction(const CScript& scriptSig, const CTransaction& txCredit,
                                             int32_t nVersion = 1, uint32_t nSequence = CTxIn::SEQUENCE_FINAL,
                                             uint32_t nLockTime = 0);

// The bytes of a script as a vector.
std::vector<unsigned char> ToBytes(const CScript& script);

} // namespace script_test

#endif // ZORVANE_TEST_UNIT_SCRIPT_SCRIPT_TEST_FIXTURE_H
