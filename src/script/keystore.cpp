/*
 * Keeps private keys, watched public keys, redeem scripts and watched scripts in memory. Map
 * entries are filed under an id derived from the key or script, so filing the same id again
 * replaces the entry instead of failing. Lookups copy into the caller's object and report a miss
 * as false. Watching a script that ExtractPubKey recognises also files its key, which GetPubKey
 * falls back to when it finds no private key.
 */
#include "script/keystore.h"

#include "util/log.h"

bool CKeyStore::AddKey(const CKey& key)
{
    return AddKeyPubKey(key, key.GetPubKey());
}

bool CBasicKeyStore::AddKeyPubKey(const CKey& key, const CPubKey& pubkey)
{
    LOCK(cs_KeyStore);
    mapKeys[pubkey.GetID()] = key;
    return true;
}

bool CBasicKeyStore::HaveKey(const CKeyID& address) const
{
    LOCK(cs_KeyStore);
    return mapKeys.count(address) > 0;
}

bool CBasicKeyStore::GetKey(const CKeyID& address, CKey& keyOut) const
{
    LOCK(cs_KeyStore);
    const auto it = mapKeys.find(address);
    if (it == mapKeys.end()) return false;
    keyOut = it->second;
    return true;
}

void CBasicKeyStore::GetKeys(std::set<CKeyID>& setAddress) const
{
    setAddress.clear();
    LOCK(cs_KeyStore);
    for (const auto& entry : mapKeys) setAddress.insert(entry.first);
}

bool CBasicKeyStore::GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const
{
    // Through the virtual GetKey, so the keys of a derived store (encrypted, HD) count too.
    CKey key;
    if (GetKey(address, key)) {
        vchPubKeyOut = key.GetPubKey();
        return true;
    }
    // This lookup is a separate step from GetKey, so a caller that needs both to see one state
    // holds cs_KeyStore around the call.
    LOCK(cs_KeyStore);
    const auto it = mapWatchKeys.find(address);
    if (it == mapWatchKeys.end()) return false;
    vchPubKeyOut = it->second;
    return true;
}

bool CBasicKeyStore::AddCScript(const CScript& redeemScript)
{
    // A longer script could never be pushed in a scriptSig to redeem the output.
    if (redeemScript.size() > MAX_SCRIPT_ELEMENT_SIZE)
        return error("CBasicKeyStore::AddCScript(): redeemScripts > %i bytes are invalid", MAX_SCRIPT_ELEMENT_SIZE);

    LOCK(cs_KeyStore);
    mapScripts[CScriptID(redeemScript)] = redeemScript;
    return true;
}

bool CBasicKeyStore::HaveCScript(const CScriptID& hash) const
{
    LOCK(cs_KeyStore);
    return mapScripts.count(hash) > 0;
}

bool CBasicKeyStore::GetCScript(const CScriptID& hash, CScript& redeemScriptOut) const
{
    LOCK(cs_KeyStore);
    const auto it = mapScripts.find(hash);
    if (it == mapScripts.end()) return false;
    redeemScriptOut = it->second;
    return true;
}

bool ExtractPubKey(const CScript& dest, CPubKey& pubKeyOut)
{
    CScript::const_iterator pc = dest.begin();
    opcodetype opcode;
    std::vector<unsigned char> data;
    // A compressed key has 33 bytes and an uncompressed one 65; sizes in between pass here and are
    // left to IsFullyValid. Pay-to-key-hash already stops here, because its first opcode pushes no
    // data and 0 is below 33.
    if (!dest.GetOp(pc, opcode, data) || data.size() < 33 || data.size() > 65) return false;
    CPubKey key;
    key.Set(data.begin(), data.end());
    if (!key.IsFullyValid()) return false;
    if (!dest.GetOp(pc, opcode, data) || opcode != OP_CHECKSIG) return false;
    // A truncated push after OP_CHECKSIG cannot be read and so does not count.
    if (dest.GetOp(pc, opcode, data)) return false;
    // Written only after every check, so a refused script leaves pubKeyOut as it was.
    pubKeyOut = key;
    return true;
}

bool CBasicKeyStore::AddWatchOnly(const CScript& dest)
{
    LOCK(cs_KeyStore);
    setWatchOnly.insert(dest);
    CPubKey pubKey;
    if (ExtractPubKey(dest, pubKey)) mapWatchKeys[pubKey.GetID()] = pubKey;
    return true;
}

bool CBasicKeyStore::RemoveWatchOnly(const CScript& dest)
{
    LOCK(cs_KeyStore);
    setWatchOnly.erase(dest);
    CPubKey pubKey;
    if (ExtractPubKey(dest, pubKey)) mapWatchKeys.erase(pubKey.GetID());
    return true;
}

bool CBasicKeyStore::HaveWatchOnly(const CScript& dest) const
{
    LOCK(cs_KeyStore);
    return setWatchOnly.count(dest) > 0;
}

bool CBasicKeyStore::HaveWatchOnly() const
{
    LOCK(cs_KeyStore);
    return !setWatchOnly.empty();
}

bool CBasicKeyStore::GetHDChain(CHDChain& hdChainRet) const
{
    // The copy comes before the test, so hdChainRet is overwritten even when the result is false,
    // unlike in the lookups above.
    hdChainRet = hdChain;
    return !hdChainRet.IsNull();
}
