// The raw transaction tool's "sign" command: signs the inputs of the transaction under edit with
// the keys of the register "privatekeys", against the previous outputs of the register "prevtxs",
// and merges the new signatures with those the inputs carry already. Needs no wallet, node or
// network: the key store and the coins view live for one command.
//
// Register forms: "privatekeys" an array (or an object's values) of base58 secrets of the
// selected network; "prevtxs" an array (or an object's values) of {"txid": hex, "vout": number,
// "scriptPubKey": hex, optional "redeemScript": hex for a pay-to-script-hash output}. A register
// holding neither an array nor an object is an empty list.
#ifndef ZORVANE_TOOLS_RAWTX_SIGN_H
#define ZORVANE_TOOLS_RAWTX_SIGN_H

#include "tools/rawtx_registers.h"

#include <string>

struct CMutableTransaction;

// The hash type of a flags text: "" and "ALL" 1, "NONE" 2, "SINGLE" 3 and the three
// "|ANYONECANPAY" forms 0x81..0x83 (exact match). Throws "unknown sighash flag/sign option".
int ParseSighashFlags(const std::string& flagStr);

// Replaces tx by the signed and merged transaction. Inputs whose previous output is not listed,
// or that no key can sign, are not an error. Throws std::runtime_error with the tool's message
// for bad flags or registers; tx is unchanged then. Requires a live signing context and
// verification handle (SignRawTxCommandWithContext provides both).
void SignRawTxCommand(CMutableTransaction& tx, const std::string& flagStr, const RawTxRegisterMap& registers);

// The "sign" command as dispatched: starts the signing context and holds a verification handle
// around SignRawTxCommand, stopping both also when it throws. No signing context may exist yet.
void SignRawTxCommandWithContext(CMutableTransaction& tx, const std::string& flagStr,
                                 const RawTxRegisterMap& registers);

#endif // ZORVANE_TOOLS_RAWTX_SIGN_H
