// CCryptoKeyStore: the key store under the wallet that switches once from plain to encrypted mode.
// In encrypted mode it holds every private key and the HD chain's secrets encrypted under one
// random 32-byte master key, which it keeps (in pinned, wiped memory) only while it is unlocked.
//
// Lock states in encrypted mode: locked (no master key), unlocked for mixing only (master key
// present, fMixingOnly set), unlocked. A store enters encrypted mode through EncryptKeys,
// AddCryptedKey or SetCryptedHDChain, and only while it holds no plain key; it never goes back.
// Lock and Unlock work only in encrypted mode: on a plain store they return false and change
// nothing (a plain HD wallet has no plain keys, and switching it would hide its chain).
//
// Locking: cs_KeyStore (recursive) guards the key maps, the master key and the flags, and is held
// inside every operation here. The HD chain members are also guarded by the wallet's cs_wallet,
// which the callers of the chain operations hold; cs_wallet comes before cs_KeyStore.
// NotifyStatusChanged is raised after cs_KeyStore is released.
#ifndef ZORVANE_WALLET_CRYPTO_KEYSTORE_H
#define ZORVANE_WALLET_CRYPTO_KEYSTORE_H

#include "key/hdchain.h"
#include "key/key.h"
#include "key/mnemonic.h"
#include "key/pubkey.h"
#include "script/keystore.h"

#include <boost/signals2/signal.hpp>

#include <map>
#include <set>
#include <utility>
#include <vector>

// Encrypted private keys by key id, each with its public key.
typedef std::map<CKeyID, std::pair<CPubKey, std::vector<unsigned char>>> CryptedKeyMap;

class CCryptoKeyStore : public CBasicKeyStore
{
public:
    CCryptoKeyStore() = default;
    ~CCryptoKeyStore() override = default;

    // Raised with this store by Lock and by a successful Unlock (and by the wallet when it
    // encrypts itself).
    boost::signals2::signal<void(CCryptoKeyStore* wallet)> NotifyStatusChanged;

    bool IsCrypted() const;
    // Plain: false. Encrypted: true without a master key; with one, true only when fForMixing is
    // false and the store is unlocked for mixing only.
    bool IsLocked(bool fForMixing = false) const;
    // Encrypted mode only (else false, nothing changed): drops the master key, or with
    // fAllowMixing keeps it and leaves the store unlocked for mixing only (a locked store stays
    // locked). Raises NotifyStatusChanged; true.
    bool Lock(bool fAllowMixing = false);

    // Plain: the base store. Encrypted: encrypts the secret under the master key and passes it to
    // the virtual AddCryptedKey; false while there is no master key (mixing-only unlocking has one).
    bool AddKeyPubKey(const CKey& key, const CPubKey& pubkey) override;
    // Enters encrypted mode (false when plain keys are held) and files the encrypted secret under
    // the public key's id, replacing an earlier one. The wallet overrides it to store the record.
    virtual bool AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret);
    bool HaveKey(const CKeyID& address) const override;
    // Encrypted: decrypts under the master key; false when locked. No lock test of its own: a
    // mixing-only unlock decrypts too, callers that need full access ask IsLocked first.
    bool GetKey(const CKeyID& address, CKey& keyOut) const override;
    bool GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const override;
    void GetKeys(std::set<CKeyID>& setAddress) const override;

    // A copy of the encrypted chain in encrypted mode, else of the plain chain; true when the copy
    // is not null. Callers hold cs_wallet.
    bool GetHDChain(CHDChain& hdChainRet) const override;

protected:
    // Enters encrypted mode unless plain keys are held; true when the store is (now) encrypted.
    bool SetCrypted();

    // Encrypted mode only (else false, nothing changed). Tries vMasterKeyIn against the encrypted
    // keys in id order: the first unlock of the process checks every key, later ones only the
    // first. A key that fails after another one decrypted means a damaged wallet: it logs "The
    // wallet is probably corrupted: Some keys decrypt but not all.", stops the node through the
    // fatal-error path and returns false, the store left as it was. With an encrypted HD chain the
    // key must also decrypt it to a seed whose hash is the chain's id, else the store ends locked.
    // False when there are neither keys nor a chain to test the key against. On success the store
    // is unlocked (for mixing only with fForMixingOnly) and NotifyStatusChanged is raised.
    bool Unlock(const SecureVector& vMasterKeyIn, bool fForMixingOnly = false);

    // Once, when the wallet is encrypted: enters encrypted mode and moves every plain key through
    // the virtual AddCryptedKey, in id order, then empties the plain map. False when the store is
    // already encrypted or holds encrypted keys; false on the first failure, which leaves the
    // store half converted (encrypted mode on, keys in both maps): the caller must stop the node.
    bool EncryptKeys(const SecureVector& vMasterKeyIn);

    // After EncryptKeys: replaces the plain chain by its encrypted copy (seed, mnemonic and
    // mnemonic passphrase encrypted with the first 16 bytes of the chain id as IV; empty ones stay
    // empty). True and nothing done when an encrypted chain exists; false in plain mode, when the
    // plain chain's id is not its seed's hash, or when a cipher step fails.
    bool EncryptHDChain(const SecureVector& vMasterKeyIn);
    // The decrypted copy of the encrypted chain. Plain mode: true, hdChainRet untouched. False
    // without an encrypted chain, while locked, or when the seed does not hash to the chain id.
    bool DecryptHDChain(CHDChain& hdChainRet) const;
    // Plain mode only, and only a chain without the crypted flag: replaces the plain chain.
    bool SetHDChain(const CHDChain& chain);
    // Enters encrypted mode (false when plain keys are held); only a chain with the crypted flag:
    // replaces the encrypted chain.
    bool SetCryptedHDChain(const CHDChain& chain);

private:
    // The Unlock work under cs_KeyStore.
    enum class UnlockResult { UNLOCKED, REFUSED, CORRUPT };
    UnlockResult UnlockLocked(const SecureVector& vMasterKeyIn, bool fForMixingOnly);

    CryptedKeyMap mapCryptedKeys;
    CHDChain cryptedHDChain;
    SecureVector vMasterKey; // empty while locked
    bool fUseCrypto = false;
    bool fAllKeysChecked = false;
    bool fMixingOnly = false;
};

#endif // ZORVANE_WALLET_CRYPTO_KEYSTORE_H
