/*
 * Sorts an output script into script hash, key hash or neither, and copies the 20 hash bytes out
 * of the two recognised forms.
 */
#include "chain/address_script.h"

#include "primitives/script.h"

#include <vector>

ScriptAddress GetScriptAddress(const CScript& script)
{
    ScriptAddress address;
    if (script.IsPayToScriptHash()) {
        address.type = ADDRESS_TYPE_SCRIPT_HASH;
        address.hash = uint160(std::vector<unsigned char>(script.begin() + 2, script.begin() + 22));
    } else if (script.IsPayToPublicKeyHash()) {
        address.type = ADDRESS_TYPE_KEY_HASH;
        // Starts one byte later than above, because OP_DUP comes before OP_HASH160 and the push
        // length.
        address.hash = uint160(std::vector<unsigned char>(script.begin() + 3, script.begin() + 23));
    }
    return address;
}
