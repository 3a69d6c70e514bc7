// The wallet's key store: every change also goes to the wallet file, and keys derived from the HD
// chain are known by their public keys and derived again when a private key is asked for.
#include "script/standard.h"
#include "textforms/base58_address.h"
#include "util/log.h"
#include "wallet/wallet.h"

#include <stdexcept>
#include <string>

namespace {
// The longest redeem script a spend can push.
constexpr size_t MAX_REDEEM_SCRIPT_SIZE = 520;
} // namespace

void CWallet::RemoveWatchOnlyScriptsOf(const CPubKey& pubkey)
{
    // A key the wallet now holds is no longer only watched.
    for (const CScript& script : {GetScriptForDestination(pubkey.GetID()), GetScriptForRawPubKey(pubkey)}) {
        // The key is the wallet's all the same: a watch record left in the file only watches it too.
        if (HaveWatchOnly(script) && !RemoveWatchOnly(script)) {
            LogPrintf("RemoveWatchOnlyScriptsOf: the watch record of a script of key %s stays in the wallet file\n",
                      pubkey.GetID().ToString());
        }
    }
}

bool CWallet::AddKeyPubKey(const CKey& secret, const CPubKey& pubkey)
{
    if (!CCryptoKeyStore::AddKeyPubKey(secret, pubkey)) return false;
    RemoveWatchOnlyScriptsOf(pubkey);
    // An encrypted store has already written the key through AddCryptedKey.
    if (!fHasFile || IsCrypted()) return true;
    return CWalletDB(strFileName).WriteKey(pubkey, secret.GetPrivKey(), mapKeyMeta[pubkey.GetID()]);
}

bool CWallet::AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret)
{
    if (!CCryptoKeyStore::AddCryptedKey(vchPubKey, vchCryptedSecret)) return false;
    if (!fHasFile) return true;
    LOCK(cs_wallet);
    if (pwalletdbEncryption) {
        return pwalletdbEncryption->WriteCryptedKey(vchPubKey, vchCryptedSecret, mapKeyMeta[vchPubKey.GetID()]);
    }
    return CWalletDB(strFileName).WriteCryptedKey(vchPubKey, vchCryptedSecret, mapKeyMeta[vchPubKey.GetID()]);
}

bool CWallet::GetKey(const CKeyID& address, CKey& keyOut) const
{
    LOCK(cs_wallet);
    const auto it = mapDerivedPubKeys.find(address);
    if (it == mapDerivedPubKeys.end()) return CCryptoKeyStore::GetKey(address, keyOut);

    const CHDPubKey& hdPubKey = it->second;
    CHDChain hdChain;
    GetDecryptedChainOrThrow("GetKey", hdChain);
    CExtKey extkey;
    hdChain.DeriveChildExtKey(hdPubKey.nAccountIndex, hdPubKey.nChangeIndex != 0, hdPubKey.extPubKey.nChild, extkey);
    keyOut = extkey.key;
    return true;
}

bool CWallet::GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const
{
    LOCK(cs_wallet);
    const auto it = mapDerivedPubKeys.find(address);
    if (it != mapDerivedPubKeys.end()) {
        vchPubKeyOut = it->second.extPubKey.pubkey;
        return true;
    }
    return CCryptoKeyStore::GetPubKey(address, vchPubKeyOut);
}

bool CWallet::HaveKey(const CKeyID& address) const
{
    LOCK(cs_wallet);
    if (mapDerivedPubKeys.count(address) > 0) return true;
    return CCryptoKeyStore::HaveKey(address);
}

bool CWallet::AddCScript(const CScript& redeemScript)
{
    if (!CCryptoKeyStore::AddCScript(redeemScript)) return false;
    if (!fHasFile) return true;
    return CWalletDB(strFileName).WriteCScript(CScriptID(redeemScript), redeemScript);
}

bool CWallet::AddWatchOnly(const CScript& dest)
{
    if (!CCryptoKeyStore::AddWatchOnly(dest)) return false;
    nFirstKeyTime = 1; // a watched script has no birth time: start from the beginning
    NotifyWatchonlyChanged(true);
    if (!fHasFile) return true;
    return CWalletDB(strFileName).WriteWatchOnly(dest);
}

bool CWallet::RemoveWatchOnly(const CScript& dest)
{
    if (!CCryptoKeyStore::RemoveWatchOnly(dest)) return false;
    if (!HaveWatchOnly()) NotifyWatchonlyChanged(false);
    if (!fHasFile) return true;
    return CWalletDB(strFileName).EraseWatchOnly(dest);
}

bool CWallet::LoadCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret)
{
    return CCryptoKeyStore::AddCryptedKey(vchPubKey, vchCryptedSecret);
}

bool CWallet::LoadWatchOnly(const CScript& dest) { return CCryptoKeyStore::AddWatchOnly(dest); }

bool CWallet::LoadCScript(const CScript& redeemScript)
{
    // A script no spend could push stays out of the store, and loading goes on.
    if (redeemScript.size() > MAX_REDEEM_SCRIPT_SIZE) {
        const std::string strAddr = CFerroxAddress(CScriptID(redeemScript)).ToString();
        LogPrintf("%s: Warning: This wallet contains a redeemScript of size %i which exceeds maximum size %i thus "
                  "can never be redeemed. Do not use address %s.\n",
                  "LoadCScript", redeemScript.size(), MAX_REDEEM_SCRIPT_SIZE, strAddr);
        return true;
    }
    return CCryptoKeyStore::AddCScript(redeemScript);
}

bool CWallet::LoadKeyMetadata(const CPubKey& pubkey, const CKeyMetadata& meta)
{
    if (meta.nCreateTime != 0 && (nFirstKeyTime == 0 || meta.nCreateTime < nFirstKeyTime)) {
        nFirstKeyTime = meta.nCreateTime;
    }
    mapKeyMeta[pubkey.GetID()] = meta;
    return true;
}

bool CWallet::LoadHDPubKey(const CHDPubKey& hdPubKey)
{
    mapDerivedPubKeys[hdPubKey.extPubKey.pubkey.GetID()] = hdPubKey;
    return true;
}
