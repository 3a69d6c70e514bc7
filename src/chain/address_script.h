// How the address and spent indexes see an output script: its address type and the 20-byte hash
// the records are keyed by.
#ifndef ZORVANE_CHAIN_ADDRESS_SCRIPT_H
#define ZORVANE_CHAIN_ADDRESS_SCRIPT_H

#include "serialize/uint256.h"

class CScript;

// Address types of the index records.
inline constexpr int ADDRESS_TYPE_NONE = 0;
inline constexpr int ADDRESS_TYPE_PUBKEYHASH = 1;
inline constexpr int ADDRESS_TYPE_SCRIPTHASH = 2;

struct ScriptAddress {
    int type = ADDRESS_TYPE_NONE;
    uint160 hash;  // zero for ADDRESS_TYPE_NONE
};

// Pay-to-script-hash: type 2 with script bytes 2 to 21; pay-to-public-key-hash: type 1 with bytes
// 3 to 22; anything else type 0 with a zero hash.
ScriptAddress GetScriptAddress(const CScript& script);

#endif // ZORVANE_CHAIN_ADDRESS_SCRIPT_H
