// CFerroxAddress: the base58check text of a payment destination, one version byte (the
// network's key-hash or script-hash address prefix) and the 20-byte id.
//
// Everything that does not name chain parameters explicitly reads the selected network's
// (Params(), which stops the process when no network is selected). Invalid addresses are
// reported by results, never logged.
#ifndef ZORVANE_TEXTFORMS_BASE58_ADDRESS_H
#define ZORVANE_TEXTFORMS_BASE58_ADDRESS_H

#include "primitives/script_ids.h"
#include "script/standard.h"
#include "serialize/uint256.h"
#include "textforms/base58_data.h"

#include <string>

class CChainParams;

// Address-index key types (shared with the address index of the block-index database).
enum AddressIndexType : int {
    ADDRESS_INDEX_KEY_HASH = 1,
    ADDRESS_INDEX_SCRIPT_HASH = 2,
};

class CFerroxAddress : public CBase58Data
{
public:
    CFerroxAddress() = default;
    // An empty address, then Set(dest).
    CFerroxAddress(const CTxDestination& dest) { Set(dest); }
    // SetString(strAddress); check IsValid before use.
    explicit CFerroxAddress(const std::string& strAddress) { SetString(strAddress); }
    explicit CFerroxAddress(const char* pszAddress) { SetString(pszAddress); }

    // A key id or script id sets the address and gives true; CNoDestination gives false and
    // leaves the address as it was.
    bool Set(const CTxDestination& dest);
    bool Set(const CKeyID& id) { return SetKeyID(id); }
    bool Set(const CScriptID& id) { return SetScriptID(id); }
    bool SetKeyID(const CKeyID& id);
    bool SetScriptID(const CScriptID& id);

    // A 20-byte payload under the key-hash or script-hash address prefix of params.
    bool IsValidFor(const CChainParams& params) const;
    bool IsValid() const;

    // The destination: CNoDestination for an invalid address.
    CTxDestination Get() const;
    // The key id of a valid key-hash address; false, keyID untouched, otherwise.
    bool GetKeyID(CKeyID& keyID) const;
    // The payload and its ADDRESS_INDEX_* type of a valid address; false, outputs untouched,
    // otherwise.
    bool GetIndexKey(uint160& hashBytes, int& type) const;
    // Valid and carries the script-hash prefix.
    bool IsScript() const;

private:
    bool HasKeyHashPrefix() const;
    bool HasScriptHashPrefix() const;
};

#endif // ZORVANE_TEXTFORMS_BASE58_ADDRESS_H
