// The JSON objects of an output script and of a transaction that the raw transaction tool
// prints. Members appear in a fixed order, which scripts reading the output may rely on. The two
// script objects also serve the node's transaction JSON (rpc/tx_json.h).
#ifndef ZORVANE_TEXTFORMS_TX_JSON_H
#define ZORVANE_TEXTFORMS_TX_JSON_H

#include "primitives/script.h"
#include "primitives/transaction.h"
#include "serialize/uint256.h"

#include <univalue.h>

#include <functional>

// Appends to out (which must be a JSON object): "asm" (assembly form, no hash-type decoding),
// "hex" when fIncludeHex, then for a standard script with destinations "reqSigs", "type" and
// "addresses" (base58 text of the selected network), otherwise "type" alone ("nonstandard",
// "nulldata", ...). Never fails.
void ScriptPubKeyToUniv(const CScript& scriptPubKey, UniValue& out, bool fIncludeHex);

// The object of an input: for a coinbase's input "coinbase" (the script in hex), otherwise
// "txid", "vout" and "scriptSig" {"asm" with hash-type decoding, "hex"}; then whatever
// addBeforeSequence adds (when given), and "sequence". Never fails of its own.
UniValue TxInToUniv(const CTxIn& txin, bool fCoinBase, const std::function<void(UniValue&)>& addBeforeSequence = {});

// Appends to entry (which must be a JSON object): "txid", "version", "locktime", "vin", "vout",
// "blockhash" (only when hashBlock is not zero) and "hex". A coinbase's input shows "coinbase"
// and "sequence"; other inputs "txid", "vout", "scriptSig" {"asm" with hash-type decoding,
// "hex"} and "sequence". Output values are JSON numbers in the money text ("1.00"). Never fails.
void TxToUniv(const CTransaction& tx, const uint256& hashBlock, UniValue& entry);

#endif // ZORVANE_TEXTFORMS_TX_JSON_H
