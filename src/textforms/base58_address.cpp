/*
 * Turns destinations into a version prefix plus hash and back. Set dispatches through
 * AddressSetter to SetKeyID or SetScriptID, which pass SetData the prefix from Params() and the
 * id's bytes. The getters run IsValid first, then tell key from script by the prefix alone and
 * copy the payload out.
 */
#include "textforms/base58_address.h"

#include "chainparams/chainparams.h"

#include <algorithm>
#include <variant>

namespace {
struct AddressSetter {
    CFerroxAddress& addr;
    // An empty destination leaves addr untouched and makes Set return false.
    bool operator()(const CNoDestination&) const { return false; }
    bool operator()(const CKeyID& id) const { return addr.SetKeyID(id); }
    bool operator()(const CScriptID& id) const { return addr.SetScriptID(id); }
};
} // namespace

bool CFerroxAddress::Set(const CTxDestination& dest)
{
    return std::visit(AddressSetter{*this}, dest);
}

bool CFerroxAddress::SetKeyID(const CKeyID& id)
{
    SetData(Params().Base58Prefix(CChainParams::PUBKEY_ADDRESS), id.begin(), id.end());
    return true;
}

bool CFerroxAddress::SetScriptID(const CScriptID& id)
{
    SetData(Params().Base58Prefix(CChainParams::SCRIPT_ADDRESS), id.begin(), id.end());
    return true;
}

bool CFerroxAddress::IsValidFor(const CChainParams& params) const
{
    // Exactly 160 / 8 = 20 bytes: the getters copy the whole payload into 20-byte ids without
    // another bounds check.
    if (vchData.size() != uint160::size()) return false;
    return vchVersion == params.Base58Prefix(CChainParams::PUBKEY_ADDRESS) ||
           vchVersion == params.Base58Prefix(CChainParams::SCRIPT_ADDRESS);
}

bool CFerroxAddress::IsValid() const
{
    return IsValidFor(Params());
}

bool CFerroxAddress::HasKeyHashPrefix() const
{
    return vchVersion == Params().Base58Prefix(CChainParams::PUBKEY_ADDRESS);
}

bool CFerroxAddress::HasScriptHashPrefix() const
{
    return vchVersion == Params().Base58Prefix(CChainParams::SCRIPT_ADDRESS);
}

CTxDestination CFerroxAddress::Get() const
{
    if (!IsValid()) return CNoDestination();
    uint160 id;
    std::copy(vchData.begin(), vchData.end(), id.begin());
    // IsValid has admitted just two prefixes, so anything but the key-hash one is a script hash.
    if (HasKeyHashPrefix()) return CKeyID(id);
    return CScriptID(id);
}

bool CFerroxAddress::GetKeyID(CKeyID& keyID) const
{
    if (!IsValid() || !HasKeyHashPrefix()) return false;
    std::copy(vchData.begin(), vchData.end(), keyID.begin());
    return true;
}

bool CFerroxAddress::GetIndexKey(uint160& hashBytes, int& type) const
{
    // On failure hashBytes and type keep their old values.
    if (!IsValid()) return false;
    std::copy(vchData.begin(), vchData.end(), hashBytes.begin());
    type = HasKeyHashPrefix() ? ADDRESS_INDEX_KEY_HASH : ADDRESS_INDEX_SCRIPT_HASH;
    return true;
}

bool CFerroxAddress::IsScript() const
{
    return IsValid() && HasScriptHashPrefix();
}
