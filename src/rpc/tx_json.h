// The JSON form of a transaction as the node's RPC and REST interfaces show it: the raw tool's
// script objects (textforms/tx_json.h), amounts in eight decimals, the serialized size, what the
// spent index knows of the outputs spent and spending, and where the block holding it stands on
// the active chain. Also the entry that describes an input which could not be signed.
#ifndef ZORVANE_RPC_TX_JSON_H
#define ZORVANE_RPC_TX_JSON_H

#include "primitives/script.h"
#include "primitives/transaction.h"
#include "serialize/uint256.h"
#include "textforms/tx_json.h"

#include <univalue.h>

#include <string>

// Appends to entry (a JSON object; keys already there stay in front): "txid", "size", "version",
// "locktime", "vin", "vout", then, when hashBlock is not zero, "blockhash" and, when the index
// knows that block, "height" and "confirmations" ("time" and "blocktime" too when the block is
// on the active chain; height -1 and 0 confirmations when it is not). Inputs and outputs carry
// the spent index's "value", "valueSat", "address" and "spentTxId", "spentIndex", "spentHeight"
// where it has a record. Requires cs_main when hashBlock is not zero; the spent index takes its
// own locks. Throws only what the size count throws (nothing for a well-formed transaction).
void TxToJSON(const CTransaction& tx, const uint256& hashBlock, UniValue& entry);

// The output script object: "asm", "hex" when fIncludeHex, "reqSigs", "type", "addresses" (only
// "type" when no destination can be taken from the script). Never fails.
inline void ScriptPubKeyToJSON(const CScript& scriptPubKey, UniValue& out, bool fIncludeHex)
{
    ScriptPubKeyToUniv(scriptPubKey, out, fIncludeHex);
}

// Appends to vErrorsRet (a JSON array) {"txid", "vout", "scriptSig" (hex), "sequence", "error":
// strMessage} for the input. Never fails.
void TxInErrorToJSON(const CTxIn& txin, UniValue& vErrorsRet, const std::string& strMessage);

#endif // ZORVANE_RPC_TX_JSON_H
