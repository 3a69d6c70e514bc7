/*
 * Recognises the two standard script forms that carry a 20-byte hash and cuts the hash out at a
 * fixed offset, which the preceding form test makes valid.
 */
#include "mempool/address_index_records.h"

#include <vector>

bool ExtractIndexAddress(const CScript& script, int& type, uint160& hash)
{
    if (script.IsPayToScriptHash()) {
        type = static_cast<int>(ADDRESS_TYPE_SCRIPT_HASH);
        // Two bytes, OP_HASH160 and the push length, precede the hash, so it fills bytes 2 to 21.
        hash = uint160(std::vector<unsigned char>(script.begin() + 2, script.begin() + 22));
        return true;
    }
    if (script.IsPayToPublicKeyHash()) {
        type = static_cast<int>(ADDRESS_TYPE_KEY_HASH);
        // OP_DUP comes first here, which moves the hash to bytes 3 to 22.
        hash = uint160(std::vector<unsigned char>(script.begin() + 3, script.begin() + 23));
        return true;
    }
    return false;
}
