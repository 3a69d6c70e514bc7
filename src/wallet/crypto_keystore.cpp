/*
 * Holds private keys and an HD chain either plain or encrypted, and answers lookups from the side
 * that fUseCrypto selects. In encrypted mode a private key is decrypted afresh for each request
 * with vMasterKey, which is set only in UnlockLocked. Turning a plain store into an encrypted one
 * takes EncryptKeys first and EncryptHDChain second, because the latter refuses to work in plain
 * mode. The methods take cs_KeyStore themselves and call one another while holding it, so the lock
 * has to stay recursive.
 */
#include "wallet/crypto_keystore.h"

#include "util/log.h"
#include "wallet/crypter.h"
#include "wallet/wallet_fatal.h"

namespace {
const char* const CORRUPT_WALLET_MESSAGE = "The wallet is probably corrupted: Some keys decrypt but not all.";

// The IV of the HD chain's secrets: the chain id (the cipher uses its first 16 bytes).
const uint256& ChainIV(const CHDChain& chain) { return chain.GetID(); }

// Encrypts (fEncrypt) or decrypts a chain secret; an empty one stays empty.
bool CryptChainSecret(bool fEncrypt, const SecureVector& vMasterKey, const SecureVector& vchIn, const uint256& nIV,
                      SecureVector& vchOut)
{
    // vchIn and vchOut must be different objects: clearing the output would otherwise empty the
    // input, and the next test would report success.
    vchOut.clear();
    // Without this exit the padding would turn 0 bytes into a 16-byte block, and an absent
    // mnemonic would look like a stored one.
    if (vchIn.empty()) return true;
    std::vector<unsigned char> vchBytes;
    if (fEncrypt) {
        if (!EncryptSecret(vMasterKey, vchIn, nIV, vchBytes)) return false;
        // The cipher functions handle ciphertext in an ordinary vector while the chain takes a
        // SecureVector, hence the copy. Only ciphertext passes through vchBytes, in both
        // directions.
        vchOut.assign(vchBytes.begin(), vchBytes.end());
        return true;
    }
    vchBytes.assign(vchIn.begin(), vchIn.end());
    return DecryptSecret(vMasterKey, vchBytes, nIV, vchOut);
}
} // namespace

bool CCryptoKeyStore::SetCrypted()
{
    LOCK(cs_KeyStore);
    // This test comes before the look at mapKeys because EncryptKeys reaches here with its plain
    // keys still in place.
    if (fUseCrypto) return true;
    if (!mapKeys.empty()) return false;
    fUseCrypto = true;
    return true;
}

bool CCryptoKeyStore::IsCrypted() const
{
    LOCK(cs_KeyStore);
    return fUseCrypto;
}

bool CCryptoKeyStore::IsLocked(bool fForMixing) const
{
    LOCK(cs_KeyStore);
    if (!fUseCrypto) return false;
    if (vMasterKey.empty()) return true;
    // After Lock(true) on an unlocked store, IsLocked() is true and IsLocked(true) is false.
    return !fForMixing && fMixingOnly;
}

bool CCryptoKeyStore::Lock(bool fAllowMixing)
{
    {
        LOCK(cs_KeyStore);
        if (!fUseCrypto) return false;
        // With fAllowMixing the flag below is set even when no master key is held; IsLocked looks
        // at the key first, so such a store still counts as locked.
        if (!fAllowMixing) vMasterKey.clear();
        fMixingOnly = fAllowMixing;
    }
    // Raised outside the block above: a handler that took cs_wallet under cs_KeyStore would
    // reverse the lock order.
    NotifyStatusChanged(this);
    return true;
}

// Runs with cs_KeyStore held by Unlock, which turns the result into a signal or a fatal error once
// the lock is released.
CCryptoKeyStore::UnlockResult CCryptoKeyStore::UnlockLocked(const SecureVector& vMasterKeyIn, bool fForMixingOnly)
{
    if (!fUseCrypto) return UnlockResult::REFUSED;

    bool fOneDecrypted = false;
    for (const auto& entry : mapCryptedKeys) {
        const CPubKey& vchPubKey = entry.second.first;
        CKey key;
        // A failure on the first key looks the same as a wrong master key, so it is only REFUSED.
        // If the first key decrypts and the second does not, the master key was right and the
        // result is CORRUPT.
        if (!DecryptKey(vMasterKeyIn, entry.second.second, vchPubKey, key)) {
            return fOneDecrypted ? UnlockResult::CORRUPT : UnlockResult::REFUSED;
        }
        fOneDecrypted = true;
        if (fAllKeysChecked) break;
    }
    if (mapCryptedKeys.empty() && cryptedHDChain.IsNull()) return UnlockResult::REFUSED;

    // DecryptHDChain reads vMasterKey, so the candidate has to be in place before the chain can be
    // tested, and is taken out again if the test fails.
    vMasterKey = vMasterKeyIn;
    if (!cryptedHDChain.IsNull()) {
        CHDChain hdChainTmp;
        if (!DecryptHDChain(hdChainTmp) || hdChainTmp.GetSeedHash() != cryptedHDChain.GetID()) {
            vMasterKey.clear();
            return UnlockResult::REFUSED;
        }
    }
    fAllKeysChecked = true;
    fMixingOnly = fForMixingOnly;
    return UnlockResult::UNLOCKED;
}

bool CCryptoKeyStore::Unlock(const SecureVector& vMasterKeyIn, bool fForMixingOnly)
{
    UnlockResult result;
    {
        LOCK(cs_KeyStore);
        result = UnlockLocked(vMasterKeyIn, fForMixingOnly);
    }
    switch (result) {
    case UnlockResult::UNLOCKED:
        NotifyStatusChanged(this);
        return true;
    // UnlockLocked gives this result before it assigns vMasterKey, so an earlier lock state still
    // stands.
    case UnlockResult::CORRUPT:
        LogPrintf("%s\n", CORRUPT_WALLET_MESSAGE);
        return WalletFatalError(CORRUPT_WALLET_MESSAGE);
    case UnlockResult::REFUSED:
        break;
    }
    return false;
}

bool CCryptoKeyStore::EncryptKeys(const SecureVector& vMasterKeyIn)
{
    LOCK(cs_KeyStore);
    if (!mapCryptedKeys.empty() || fUseCrypto) return false;

    // Set before the loop: mapKeys is emptied only at the end, and SetCrypted would refuse the
    // first key while the store still counted as plain.
    fUseCrypto = true;
    for (const auto& entry : mapKeys) {
        const CKey& key = entry.second;
        const CPubKey vchPubKey = key.GetPubKey();
        const SecureVector vchSecret(key.begin(), key.end());
        std::vector<unsigned char> vchCryptedSecret;
        // The IV follows from the public key, so DecryptKey can work it out again and nothing more
        // has to be stored. A 32-byte secret becomes 48 bytes with its padding block.
        if (!EncryptSecret(vMasterKeyIn, vchSecret, CryptedKeyIV(vchPubKey), vchCryptedSecret)) return false;
        if (!AddCryptedKey(vchPubKey, vchCryptedSecret)) return false;
    }
    // The master key passed in is not kept: vMasterKey is still empty, so the store is locked
    // until Unlock succeeds.
    mapKeys.clear();
    return true;
}

bool CCryptoKeyStore::AddKeyPubKey(const CKey& key, const CPubKey& pubkey)
{
    LOCK(cs_KeyStore);
    if (!fUseCrypto) return CBasicKeyStore::AddKeyPubKey(key, pubkey);
    if (vMasterKey.empty()) return false;

    const SecureVector vchSecret(key.begin(), key.end());
    std::vector<unsigned char> vchCryptedSecret;
    if (!EncryptSecret(vMasterKey, vchSecret, CryptedKeyIV(pubkey), vchCryptedSecret)) return false;
    return AddCryptedKey(pubkey, vchCryptedSecret);
}

bool CCryptoKeyStore::AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret)
{
    LOCK(cs_KeyStore);
    if (!SetCrypted()) return false;
    // The secret is filed without a trial decryption, so this works while the store is locked. A
    // bad secret shows only when UnlockLocked or GetKey decrypts it.
    mapCryptedKeys[vchPubKey.GetID()] = std::make_pair(vchPubKey, vchCryptedSecret);
    return true;
}

bool CCryptoKeyStore::HaveKey(const CKeyID& address) const
{
    LOCK(cs_KeyStore);
    if (!fUseCrypto) return CBasicKeyStore::HaveKey(address);
    // Ids are not encrypted, so this can be true while GetKey fails because the store is locked.
    return mapCryptedKeys.count(address) > 0;
}

bool CCryptoKeyStore::GetKey(const CKeyID& address, CKey& keyOut) const
{
    LOCK(cs_KeyStore);
    if (!fUseCrypto) return CBasicKeyStore::GetKey(address, keyOut);
    const auto it = mapCryptedKeys.find(address);
    if (it == mapCryptedKeys.end()) return false;
    // A locked store passes an empty master key, which DecryptKey rejects.
    return DecryptKey(vMasterKey, it->second.second, it->second.first, keyOut);
}

bool CCryptoKeyStore::GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const
{
    LOCK(cs_KeyStore);
    // Unlike HaveKey and GetKey, a miss among the encrypted keys goes on to the base store.
    if (fUseCrypto) {
        const auto it = mapCryptedKeys.find(address);
        if (it != mapCryptedKeys.end()) {
            vchPubKeyOut = it->second.first;
            return true;
        }
    }
    // Plain keys, else the public keys of watched scripts.
    return CBasicKeyStore::GetPubKey(address, vchPubKeyOut);
}

void CCryptoKeyStore::GetKeys(std::set<CKeyID>& setAddress) const
{
    LOCK(cs_KeyStore);
    if (!fUseCrypto) {
        CBasicKeyStore::GetKeys(setAddress);
        return;
    }
    setAddress.clear();
    for (const auto& entry : mapCryptedKeys) setAddress.insert(entry.first);
}

bool CCryptoKeyStore::GetHDChain(CHDChain& hdChainRet) const
{
    LOCK(cs_KeyStore);
    // Between EncryptKeys and EncryptHDChain the plain chain still exists, but this already
    // answers from cryptedHDChain.
    hdChainRet = fUseCrypto ? cryptedHDChain : hdChain;
    return !hdChainRet.IsNull();
}

bool CCryptoKeyStore::SetHDChain(const CHDChain& chain)
{
    LOCK(cs_KeyStore);
    if (fUseCrypto || chain.IsCrypted()) return false;
    hdChain = chain;
    return true;
}

bool CCryptoKeyStore::SetCryptedHDChain(const CHDChain& chain)
{
    LOCK(cs_KeyStore);
    if (!SetCrypted() || !chain.IsCrypted()) return false;
    cryptedHDChain = chain;
    return true;
}

bool CCryptoKeyStore::EncryptHDChain(const SecureVector& vMasterKeyIn)
{
    LOCK(cs_KeyStore);
    if (!fUseCrypto) return false;
    if (!cryptedHDChain.IsNull() || cryptedHDChain.IsCrypted()) return true;
    // Unlocking compares the decrypted seed's hash with the chain id. A chain that fails the
    // comparison here could be encrypted but never unlocked again.
    if (hdChain.GetID() != hdChain.GetSeedHash()) return false;

    const uint256& nIV = ChainIV(hdChain);
    SecureVector vchCryptedSeed;
    // CryptChainSecret reports success for an empty seed, so the empty result is tested as well.
    if (!CryptChainSecret(true, vMasterKeyIn, hdChain.GetSeed(), nIV, vchCryptedSeed) || vchCryptedSeed.empty()) {
        return false;
    }

    CHDChain hdChainCrypted(hdChain);
    hdChainCrypted.SetCrypted(true);
    if (!hdChainCrypted.SetSeed(vchCryptedSeed, false)) return false;

    SecureVector vchMnemonic;
    SecureVector vchMnemonicPassphrase;
    // A chain without a mnemonic skips this block and is encrypted with its seed alone.
    if (hdChain.GetMnemonic(vchMnemonic, vchMnemonicPassphrase)) {
        SecureVector vchCryptedMnemonic;
        SecureVector vchCryptedMnemonicPassphrase;
        if (!CryptChainSecret(true, vMasterKeyIn, vchMnemonic, nIV, vchCryptedMnemonic) ||
            !CryptChainSecret(true, vMasterKeyIn, vchMnemonicPassphrase, nIV, vchCryptedMnemonicPassphrase) ||
            !hdChainCrypted.SetMnemonic(vchCryptedMnemonic, vchCryptedMnemonicPassphrase, false)) {
            return false;
        }
    }

    // Only a complete copy replaces the plain chain, so a failure above leaves the store as it was.
    cryptedHDChain = hdChainCrypted;
    hdChain.SetNull();
    return true;
}

bool CCryptoKeyStore::DecryptHDChain(CHDChain& hdChainRet) const
{
    LOCK(cs_KeyStore);
    if (!fUseCrypto) return true;
    if (cryptedHDChain.IsNull() || !cryptedHDChain.IsCrypted()) return false;

    const uint256& nIV = ChainIV(cryptedHDChain);
    SecureVector vchSeed;
    if (!CryptChainSecret(false, vMasterKey, cryptedHDChain.GetSeed(), nIV, vchSeed)) return false;

    CHDChain hdChainTmp(cryptedHDChain);
    // Under a wrong key the padding can still check out by chance, so the hash of the seed decides
    // whether the decryption is right.
    if (!hdChainTmp.SetSeed(vchSeed, false) || hdChainTmp.GetSeedHash() != cryptedHDChain.GetID()) return false;

    SecureVector vchCryptedMnemonic;
    SecureVector vchCryptedMnemonicPassphrase;
    if (cryptedHDChain.GetMnemonic(vchCryptedMnemonic, vchCryptedMnemonicPassphrase)) {
        SecureVector vchMnemonic;
        SecureVector vchMnemonicPassphrase;
        if (!CryptChainSecret(false, vMasterKey, vchCryptedMnemonic, nIV, vchMnemonic) ||
            !CryptChainSecret(false, vMasterKey, vchCryptedMnemonicPassphrase, nIV, vchMnemonicPassphrase) ||
            !hdChainTmp.SetMnemonic(vchMnemonic, vchMnemonicPassphrase, false)) {
            return false;
        }
    }
    hdChainTmp.SetCrypted(false);
    // Assigned only after every step has succeeded, so a failed call leaves the caller's chain as
    // it was.
    hdChainRet = hdChainTmp;
    return true;
}
