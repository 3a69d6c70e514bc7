// The block a chain command's hash parameter names.
#ifndef ZORVANE_RPC_BLOCK_PARAM_H
#define ZORVANE_RPC_BLOCK_PARAM_H

#include "serialize/uint256.h"

#include <univalue.h>

class CBlockIndex;

// The hash of a string parameter, read leniently (uint256S): text that is no hash names a block
// nobody knows. Throws the JSON accessor's error for a parameter that is not a string.
uint256 BlockHashFromParam(const UniValue& param);

// The index entry of hash; throws -5 "Block not found" when the index has none. Requires cs_main.
CBlockIndex* KnownBlockIndex(const uint256& hash);

#endif // ZORVANE_RPC_BLOCK_PARAM_H
