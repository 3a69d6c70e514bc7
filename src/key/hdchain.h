// The wallet's hierarchical-deterministic key chain: one seed (made from a mnemonic and passphrase,
// or given directly) from which every key is derived along m/44'/coin type'/account'/change/index,
// plus the per-account counters and the per-key derivation record CHDPubKey.
//
// The seed, mnemonic and passphrase live in pinned memory that is wiped on release. cs_accounts
// guards the account map; the secrets have no lock of their own, so the chain's holder serialises
// changes to them. The coin type is that of the selected network's chain parameters.
#ifndef ZORVANE_KEY_HDCHAIN_H
#define ZORVANE_KEY_HDCHAIN_H

#include "key/key.h"
#include "key/mnemonic.h"
#include "key/pubkey.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"
#include "util/sync.h"

#include <cstdint>
#include <map>
#include <string>

// Counters of one account: the next child index to try on each branch.
struct CHDAccount {
    uint32_t nExternalChainCounter = 0; // receiving branch 0
    uint32_t nInternalChainCounter = 0; // change branch 1

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, nExternalChainCounter);
        ::Serialize(s, nInternalChainCounter);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, nExternalChainCounter);
        ::Unserialize(s, nInternalChainCounter);
    }
};

// The key of BIP44 path m/44'/coinType'/account'/change/child of the master key of seed, change 1
// when fInternal. Every intermediate key lives in pinned memory. A derivation step that fails (odds
// about 2^-127) leaves the result invalid.
void DeriveBip44Key(const SecureVector& seed, uint32_t nCoinType, uint32_t nAccountIndex, bool fInternal,
                    uint32_t nChildIndex, CExtKey& extKeyRet);

class CHDChain
{
public:
    static constexpr int CURRENT_VERSION = 1;

    CHDChain() { SetNull(); }
    CHDChain(const CHDChain& other);
    CHDChain& operator=(const CHDChain& other);

    // Back to a null chain: no secrets, zero id, and the one blank account 0.
    void SetNull();
    // Null while the seed is empty or the id is zero.
    bool IsNull() const { return vchSeed.empty() || id.IsNull(); }

    void SetCrypted(bool fCryptedIn) { fCrypted = fCryptedIn; }
    bool IsCrypted() const { return fCrypted; }

    const uint256& GetID() const { return id; }
    // Double SHA-256 of the seed bytes.
    uint256 GetSeedHash() const;

    // Replaces the seed (with fUpdateID the id becomes its hash); returns !IsNull().
    bool SetSeed(const SecureVector& vchSeedIn, bool fUpdateID);
    SecureVector GetSeed() const { return vchSeed; }

    // With fUpdateID: refuses (false, nothing changed) a chain that already has a seed, generates 24
    // words when the mnemonic is empty, throws std::runtime_error "SetMnemonic: invalid mnemonic"
    // (the chain unchanged) for words CMnemonic::Check refuses, and derives the seed and id. Then, or
    // without fUpdateID, stores the mnemonic and passphrase bytes as given. Returns !IsNull().
    bool SetMnemonic(const SecureVector& vchMnemonic, const SecureVector& vchMnemonicPassphrase, bool fUpdateID);
    bool SetMnemonic(const SecureString& ssMnemonic, const SecureString& ssMnemonicPassphrase, bool fUpdateID);
    // False when there is no mnemonic; otherwise copies of it and the passphrase.
    bool GetMnemonic(SecureVector& vchMnemonicRet, SecureVector& vchMnemonicPassphraseRet) const;
    bool GetMnemonic(SecureString& ssMnemonicRet, SecureString& ssMnemonicPassphraseRet) const;

    // The key m/44'/coin type'/account'/(fInternal ? 1 : 0)/nChildIndex, the coin type of the
    // selected network. Requires selected chain parameters.
    void DeriveChildExtKey(uint32_t nAccountIndex, bool fInternal, uint32_t nChildIndex, CExtKey& extKeyRet) const;

    size_t CountAccounts();
    // A blank account at index CountAccounts().
    void AddAccount();
    // False for an index beyond the last account.
    bool GetAccount(uint32_t nAccountIndex, CHDAccount& hdAccount);
    bool SetAccount(uint32_t nAccountIndex, const CHDAccount& hdAccount);

    // nVersion, id, fCrypted, seed, mnemonic, passphrase, then the accounts in index order.
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        LOCK(cs_accounts);
        ::Serialize(s, nVersion);
        s.write(reinterpret_cast<const char*>(id.begin()), id.size());
        ::Serialize(s, fCrypted);
        ::Serialize(s, vchSeed);
        ::Serialize(s, vchMnemonic);
        ::Serialize(s, vchMnemonicPassphrase);
        ::Serialize(s, mapAccounts);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        LOCK(cs_accounts);
        ::Unserialize(s, nVersion);
        s.read(reinterpret_cast<char*>(id.begin()), id.size());
        ::Unserialize(s, fCrypted);
        ::Unserialize(s, vchSeed);
        ::Unserialize(s, vchMnemonic);
        ::Unserialize(s, vchMnemonicPassphrase);
        ::Unserialize(s, mapAccounts);
    }

private:
    int32_t nVersion = CURRENT_VERSION;
    uint256 id;
    bool fCrypted = false;
    SecureVector vchSeed;
    SecureVector vchMnemonic;
    SecureVector vchMnemonicPassphrase;
    std::map<uint32_t, CHDAccount> mapAccounts;
    mutable CCriticalSection cs_accounts; // guards mapAccounts
};

// What the wallet records for each derived key: the chain, account, branch and (in extPubKey) child.
struct CHDPubKey {
    static constexpr int CURRENT_VERSION = 1;

    int32_t nVersion = CURRENT_VERSION;
    CExtPubKey extPubKey;
    uint256 hdchainID;
    uint32_t nAccountIndex = 0;
    uint32_t nChangeIndex = 0; // 0 external, 1 internal

    // "m/44'/<coin type>'/<account>'/<change>/<child>", the coin type of the selected network.
    std::string GetKeyPath() const;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, nVersion);
        ::Serialize(s, extPubKey);
        s.write(reinterpret_cast<const char*>(hdchainID.begin()), hdchainID.size());
        ::Serialize(s, nAccountIndex);
        ::Serialize(s, nChangeIndex);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, nVersion);
        ::Unserialize(s, extPubKey);
        s.read(reinterpret_cast<char*>(hdchainID.begin()), hdchainID.size());
        ::Unserialize(s, nAccountIndex);
        ::Unserialize(s, nChangeIndex);
    }
};

#endif // ZORVANE_KEY_HDCHAIN_H
