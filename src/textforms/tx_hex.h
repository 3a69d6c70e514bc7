// Hex text of serialized transactions and blocks, as the raw-transaction and mining commands and
// the raw transaction tool read and write it: the network serialization (protocol version
// 70208), two lower-case digits per byte on output, either case on input.
#ifndef ZORVANE_TEXTFORMS_TX_HEX_H
#define ZORVANE_TEXTFORMS_TX_HEX_H

#include "primitives/block.h"
#include "primitives/transaction.h"

#include <string>

// Reads one transaction from the hex text into tx (its hash recomputed). False when the text is
// not an even-length, non-empty hex string (tx untouched) or the bytes do not hold a whole
// transaction (tx then holds a partial read: discard it). Bytes after the transaction are
// ignored. Never throws a std::exception.
bool DecodeHexTx(CTransaction& tx, const std::string& strHexTx);

// Reads one block (header, merged-mining record when its version flags one, transactions) from
// the hex text into block, with the same failure rules as DecodeHexTx. The memory-only fields of
// the block (masternode and superblock payments, the checked flag) are left as they were.
bool DecodeHexBlk(CBlock& block, const std::string& strHexBlk);

// The lower-case hex text of the transaction's serialization. Never fails.
std::string EncodeHexTx(const CTransaction& tx);

#endif // ZORVANE_TEXTFORMS_TX_HEX_H
