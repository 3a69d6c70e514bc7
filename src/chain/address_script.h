// How the address and spent indexes see an output script: its address type and the 20-byte hash
// the records are keyed by.
#ifndef ZORVANE_CHAIN_ADDRESS_SCRIPT_H
#define ZORVANE_CHAIN_ADDRESS_SCRIPT_H

#include "chain/index_records.h"
#include "serialize/uint256.h"

class CScript;

struct ScriptAddress {
    unsigned int type = ADDRESS_TYPE_NONE;
    uint160 hash;  // zero for ADDRESS_TYPE_NONE
};

// Pay-to-script-hash: ADDRESS_TYPE_SCRIPT_HASH with script bytes 2 to 21; pay-to-public-key-hash:
// ADDRESS_TYPE_KEY_HASH with bytes 3 to 22; anything else ADDRESS_TYPE_NONE with a zero hash.
ScriptAddress GetScriptAddress(const CScript& script);

#endif // ZORVANE_CHAIN_ADDRESS_SCRIPT_H
