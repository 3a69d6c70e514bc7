/*
 * Derives wallet keys from a seed along a five-level path and keeps the seed, its mnemonic and the
 * account table together. The seed comes in directly through SetSeed or is computed from words in
 * SetMnemonic; DeriveChildExtKey then feeds it to DeriveBip44Key. The account table has its own
 * lock, cs_accounts, and is numbered from 0.
 */
#include "key/hdchain.h"

#include "chainparams/chainparams.h"
#include "crypto/hash.h"
#include "util/format.h"

#include <stdexcept>

namespace {
constexpr uint32_t kHardened = 0x80000000;
constexpr uint32_t kBip44Purpose = 44;
} // namespace

// Walks purpose, coin type, account, change and child. The first three are hardened by setting the
// top bit, so account 5 is derived as 0x80000005. No status is returned: the caller has to test
// extKeyRet.key for validity.
void DeriveBip44Key(const SecureVector& seed, uint32_t nCoinType, uint32_t nAccountIndex, bool fInternal,
                    uint32_t nChildIndex, CExtKey& extKeyRet)
{
    // CExtKey holds its secret in pinned memory; the chain codes travel beside it.
    CExtKey masterKey, purposeKey, cointypeKey, accountKey, changeKey;
    masterKey.SetMaster(seed.data(), static_cast<unsigned int>(seed.size()));
    // A failed step leaves every later key invalid; deriving from an invalid key would stop the
    // process on an assertion, so the chain stops at the first failure instead.
    if (!masterKey.key.IsValid()) {
        extKeyRet = CExtKey();
        return;
    }
    if (!masterKey.Derive(purposeKey, kBip44Purpose | kHardened) ||
        !purposeKey.Derive(cointypeKey, nCoinType | kHardened) ||
        !cointypeKey.Derive(accountKey, nAccountIndex | kHardened) ||
        !accountKey.Derive(changeKey, fInternal ? 1 : 0) || !changeKey.Derive(extKeyRet, nChildIndex)) {
        // The last step may have written to extKeyRet before failing, and an earlier failure
        // leaves the caller's old value there; clearing the key marks both cases as failed.
        extKeyRet.key = CKey();
    }
}

CHDChain::CHDChain(const CHDChain& other)
    : nVersion(other.nVersion), id(other.id), fCrypted(other.fCrypted), vchSeed(other.vchSeed),
      vchMnemonic(other.vchMnemonic), vchMnemonicPassphrase(other.vchMnemonicPassphrase)
{
    LOCK(other.cs_accounts);
    mapAccounts = other.mapAccounts;
}

CHDChain& CHDChain::operator=(const CHDChain& other)
{
    if (this == &other) return *this;
    // The accounts are copied under the other chain's lock, which is released before this chain's
    // own is taken. Holding both could deadlock two threads that assign the same two chains in
    // opposite directions.
    std::map<uint32_t, CHDAccount> accounts;
    {
        LOCK(other.cs_accounts);
        accounts = other.mapAccounts;
    }
    nVersion = other.nVersion;
    id = other.id;
    fCrypted = other.fCrypted;
    vchSeed = other.vchSeed;
    vchMnemonic = other.vchMnemonic;
    vchMnemonicPassphrase = other.vchMnemonicPassphrase;
    LOCK(cs_accounts);
    mapAccounts.swap(accounts);
    return *this;
}

void CHDChain::SetNull()
{
    LOCK(cs_accounts);
    nVersion = CURRENT_VERSION;
    id.SetNull();
    fCrypted = false;
    vchSeed.clear();
    vchMnemonic.clear();
    vchMnemonicPassphrase.clear();
    mapAccounts.clear();
    // Account 0 has to exist afterwards, because GetAccount and SetAccount compute size() - 1,
    // which would wrap on an empty map.
    mapAccounts[0] = CHDAccount();
}

uint256 CHDChain::GetSeedHash() const
{
    return Hash(vchSeed.data(), vchSeed.data() + vchSeed.size());
}

bool CHDChain::SetSeed(const SecureVector& vchSeedIn, bool fUpdateID)
{
    vchSeed = vchSeedIn;
    // Without fUpdateID the id stays as it was and need not match the hash of the new bytes.
    if (fUpdateID) id = GetSeedHash();
    return !IsNull();
}

bool CHDChain::SetMnemonic(const SecureVector& vchMnemonicIn, const SecureVector& vchMnemonicPassphraseIn,
                           bool fUpdateID)
{
    return SetMnemonic(SecureString(vchMnemonicIn.begin(), vchMnemonicIn.end()),
                       SecureString(vchMnemonicPassphraseIn.begin(), vchMnemonicPassphraseIn.end()), fUpdateID);
}

// With fUpdateID the words also produce the seed and the id, and an empty mnemonic asks for a
// generated one. Without it only the two texts are stored, unchecked, and seed and id stay
// untouched.
bool CHDChain::SetMnemonic(const SecureString& ssMnemonic, const SecureString& ssMnemonicPassphrase,
                           bool fUpdateID)
{
    SecureString ssMnemonicTmp = ssMnemonic;

    if (fUpdateID) {
        // A chain never takes a second seed.
        if (!IsNull()) return false;
        if (ssMnemonic.empty()) ssMnemonicTmp = CMnemonic::Generate(256);
        // The words stay out of the message: it may reach logs and RPC replies.
        if (!CMnemonic::Check(ssMnemonicTmp)) throw std::runtime_error(std::string(__func__) + ": invalid mnemonic");
        SecureVector seed;
        CMnemonic::ToSeed(ssMnemonicTmp, ssMnemonicPassphrase, seed);
        vchSeed = seed;
        id = GetSeedHash();
    }

    // Stores the working copy, not the argument, so that generated words are kept and GetMnemonic
    // can return them.
    vchMnemonic = SecureVector(ssMnemonicTmp.begin(), ssMnemonicTmp.end());
    vchMnemonicPassphrase = SecureVector(ssMnemonicPassphrase.begin(), ssMnemonicPassphrase.end());
    return !IsNull();
}

bool CHDChain::GetMnemonic(SecureVector& vchMnemonicRet, SecureVector& vchMnemonicPassphraseRet) const
{
    if (vchMnemonic.empty()) return false;
    vchMnemonicRet = vchMnemonic;
    vchMnemonicPassphraseRet = vchMnemonicPassphrase;
    return true;
}

bool CHDChain::GetMnemonic(SecureString& ssMnemonicRet, SecureString& ssMnemonicPassphraseRet) const
{
    if (vchMnemonic.empty()) return false;
    ssMnemonicRet.assign(vchMnemonic.begin(), vchMnemonic.end());
    ssMnemonicPassphraseRet.assign(vchMnemonicPassphrase.begin(), vchMnemonicPassphrase.end());
    return true;
}

void CHDChain::DeriveChildExtKey(uint32_t nAccountIndex, bool fInternal, uint32_t nChildIndex,
                                 CExtKey& extKeyRet) const
{
    // The coin type comes from the active chain parameters, so one seed gives different keys on
    // networks whose types differ. The account need not exist in mapAccounts.
    DeriveBip44Key(vchSeed, static_cast<uint32_t>(Params().ExtCoinType()), nAccountIndex, fInternal, nChildIndex,
                   extKeyRet);
}

size_t CHDChain::CountAccounts()
{
    LOCK(cs_accounts);
    return mapAccounts.size();
}

void CHDChain::AddAccount()
{
    LOCK(cs_accounts);
    // The current size is the next free number: with only account 0 present, the new one becomes
    // 1.
    mapAccounts.insert(std::make_pair(static_cast<uint32_t>(mapAccounts.size()), CHDAccount()));
}

bool CHDChain::GetAccount(uint32_t nAccountIndex, CHDAccount& hdAccount)
{
    LOCK(cs_accounts);
    if (nAccountIndex > mapAccounts.size() - 1) return false;
    hdAccount = mapAccounts[nAccountIndex];
    return true;
}

bool CHDChain::SetAccount(uint32_t nAccountIndex, const CHDAccount& hdAccount)
{
    LOCK(cs_accounts);
    if (nAccountIndex > mapAccounts.size() - 1) return false;
    mapAccounts[nAccountIndex] = hdAccount;
    return true;
}

std::string CHDPubKey::GetKeyPath() const
{
    // Mirrors the levels of DeriveBip44Key, with ' marking the hardened ones. Coin type 5, account
    // 0, change 1 and child 7 give m/44'/5'/0'/1/7.
    return FormatToString("m/44'/%d'/%d'/%d/%d", Params().ExtCoinType(), nAccountIndex, nChangeIndex,
                          extPubKey.nChild);
}
