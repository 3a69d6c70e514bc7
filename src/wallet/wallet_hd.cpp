// The wallet's HD chain: creating it from a seed or a mnemonic, storing it, and deriving child
// keys along m/44'/coin type'/account'/change/child.
#include "util/arguments.h"
#include "util/log.h"
#include "util/strencodings.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include <stdexcept>
#include <string>

namespace {
[[noreturn]] void Fail(const char* pszFunction, const char* pszWhat)
{
    throw std::runtime_error(std::string(pszFunction) + pszWhat);
}
} // namespace

// Fills hdChain with a decrypted copy of the key store's chain, or throws with the caller's name
// in the text. The copy holds the plain seed and must not be stored in its place.
void CWallet::GetDecryptedChainOrThrow(const char* pszFunction, CHDChain& hdChain) const
{
    if (!CCryptoKeyStore::GetHDChain(hdChain)) Fail(pszFunction, ": GetHDChain failed");
    if (!DecryptHDChain(hdChain)) Fail(pszFunction, ": DecryptHDChainSeed failed");
    // Catches a seed that decrypted to something else before any key is derived from it.
    if (hdChain.GetID() != hdChain.GetSeedHash()) Fail(pszFunction, ": Wrong HD chain!");
}

// A hex "-hdseed" takes precedence; otherwise the mnemonic options are used. Each failure throws.
void CWallet::GenerateNewHDChain()
{
    CHDChain newHdChain;
    const std::string strSeed = GetArgString("-hdseed", "not hex");
    if (IsArgSet("-hdseed") && IsHexString(strSeed)) {
        std::vector<unsigned char> vchSeedPlain = ParseHex(strSeed);
        const SecureVector vchSeed(vchSeedPlain.begin(), vchSeedPlain.end());
        CleanseMemory(vchSeedPlain.data(), vchSeedPlain.size());
        if (!newHdChain.SetSeed(vchSeed, true)) Fail("GenerateNewHDChain", ": SetSeed failed");
    } else {
        if (IsArgSet("-hdseed")) LogPrintf("CWallet::GenerateNewHDChain -- Incorrect seed, generating random one instead\n");
        std::string strMnemonic = GetArgString("-mnemonic", "");
        std::string strPassphrase = GetArgString("-mnemonicpassphrase", "");
        const SecureVector vchMnemonic(strMnemonic.begin(), strMnemonic.end());
        const SecureVector vchPassphrase(strPassphrase.begin(), strPassphrase.end());
        CleanseMemory(strMnemonic.data(), strMnemonic.size());
        CleanseMemory(strPassphrase.data(), strPassphrase.size());
        if (!newHdChain.SetMnemonic(vchMnemonic, vchPassphrase, true)) Fail("GenerateNewHDChain", ": SetMnemonic failed");
    }
    // The chain's secrets are never logged: only that a chain was made, by its id.
    LogPrintf("GenerateNewHDChain: new HD chain %s\n", newHdChain.GetID().ToString());

    // Stores the chain in memory and in the file. It comes before the options are wiped, so a
    // failure here leaves them in place.
    if (!SetHDChain(newHdChain, false)) Fail("GenerateNewHDChain", ": SetHDChain failed");

    // The secrets do not stay among the process's option values.
    for (const char* pszName : {"-hdseed", "-mnemonic", "-mnemonicpassphrase"}) WipeArg(pszName);
}

// Returns false only when the key store refuses the chain. A failed write throws instead, with the
// new chain already in memory.
bool CWallet::SetHDChain(const CHDChain& chain, bool memonly)
{
    LOCK(cs_wallet);
    if (!CCryptoKeyStore::SetHDChain(chain)) return false;
    if (!memonly && !CWalletDB(strFileName).WriteHDChain(chain)) Fail("SetHDChain", ": WriteHDChain failed");
    return true;
}

bool CWallet::SetCryptedHDChain(const CHDChain& chain, bool memonly)
{
    LOCK(cs_wallet);
    if (!CCryptoKeyStore::SetCryptedHDChain(chain)) return false;
    if (memonly) return true;
    // The key store has taken the chain by now, so false here does not mean that memory is
    // unchanged.
    if (!fHasFile) return false;
    // While an encryption is under way its own database handle must be used, so that the chain is
    // written together with the handle's other records.
    const bool fWritten = pwalletdbEncryption ? pwalletdbEncryption->WriteCryptedHDChain(chain)
                                              : CWalletDB(strFileName).WriteCryptedHDChain(chain);
    if (!fWritten) Fail("SetCryptedHDChain", ": WriteCryptedHDChain failed");
    return true;
}

// Does the checks of GetDecryptedChainOrThrow but returns false instead of throwing. hdChainRet is
// assigned only after all have passed, so a failure leaves it as it was.
bool CWallet::GetDecryptedHDChain(CHDChain& hdChainRet) const
{
    LOCK(cs_wallet);
    CHDChain hdChainTmp;
    if (!CCryptoKeyStore::GetHDChain(hdChainTmp) || !DecryptHDChain(hdChainTmp)) return false;
    if (hdChainTmp.GetID() != hdChainTmp.GetSeedHash()) return false;
    hdChainRet = hdChainTmp;
    return true;
}

// Derives the next unused key of the account's internal or external chain, then records its
// metadata, the moved counter and the public key, in that order.
void CWallet::DeriveNewChildKey(const CKeyMetadata& metadata, CKey& secretRet, uint32_t nAccountIndex, bool fInternal)
{
    CHDChain hdChainTmp;
    GetDecryptedChainOrThrow("DeriveNewChildKey", hdChainTmp);

    CHDAccount acc;
    if (!hdChainTmp.GetAccount(nAccountIndex, acc)) Fail("DeriveNewChildKey", ": Wrong HD account!");

    // Indexes whose key the wallet already holds (an imported key, say) are skipped.
    uint32_t nChildIndex = fInternal ? acc.nInternalChainCounter : acc.nExternalChainCounter;
    CExtKey childKey;
    do {
        hdChainTmp.DeriveChildExtKey(nAccountIndex, fInternal, nChildIndex, childKey);
        // Leaves the index one past the key that was taken. With the counter at 5 and the keys 5
        // and 6 already held, key 7 is used and 8 is stored.
        ++nChildIndex;
    } while (HaveKey(childKey.key.GetPubKey().GetID()));
    secretRet = childKey.key;

    const CPubKey pubkey = secretRet.GetPubKey();
    if (!secretRet.VerifyPubKey(pubkey)) Fail("DeriveNewChildKey", ": VerifyPubKey failed");

    // Must be set before StoreHDPubKey, which writes this metadata with the public key.
    mapKeyMeta[pubkey.GetID()] = metadata;
    // Zero means that no time is known yet; after that only an earlier time replaces it. The 1
    // that a load sets for keys without metadata therefore stays.
    if (nFirstKeyTime == 0 || metadata.nCreateTime < nFirstKeyTime) nFirstKeyTime = metadata.nCreateTime;

    // The counter moves in the chain as stored, encrypted or not.
    CHDChain hdChainCurrent;
    // Fetched again because hdChainTmp was decrypted: storing that one would put the plain seed
    // into an encrypted wallet.
    CCryptoKeyStore::GetHDChain(hdChainCurrent);
    if (fInternal) {
        acc.nInternalChainCounter = nChildIndex;
    } else {
        acc.nExternalChainCounter = nChildIndex;
    }
    if (!hdChainCurrent.SetAccount(nAccountIndex, acc)) Fail("DeriveNewChildKey", ": SetAccount failed");
    if (IsCrypted()) {
        if (!SetCryptedHDChain(hdChainCurrent, false)) Fail("DeriveNewChildKey", ": SetCryptedHDChain failed");
    } else if (!SetHDChain(hdChainCurrent, false)) {
        Fail("DeriveNewChildKey", ": SetHDChain failed");
    }

    // The counter is already stored, so a failure here skips an index and does not give the same
    // key out twice.
    if (!StoreHDPubKey(childKey.Neuter(), fInternal)) Fail("DeriveNewChildKey", ": AddHDPubKey failed");
}

bool CWallet::StoreHDPubKey(const CExtPubKey& extPubKey, bool fInternal)
{
    LOCK(cs_wallet);
    CHDChain hdChainCurrent;
    CCryptoKeyStore::GetHDChain(hdChainCurrent);

    CHDPubKey hdPubKey;
    hdPubKey.extPubKey = extPubKey;
    hdPubKey.hdchainID = hdChainCurrent.GetID();
    // The change level of the derivation path: 1 for internal keys, 0 for external ones.
    hdPubKey.nChangeIndex = fInternal ? 1 : 0;
    const CKeyID id = extPubKey.pubkey.GetID();
    mapDerivedPubKeys[id] = hdPubKey;
    // The wallet can now derive the secret for this key, so its scripts no longer count as
    // watch-only.
    RemoveWatchOnlyScriptsOf(extPubKey.pubkey);

    if (!fHasFile) return true;
    return CWalletDB(strFileName).WriteHDPubKey(hdPubKey, mapKeyMeta[id]);
}

// With an HD chain the key is derived and the method ends early; otherwise a random key is made
// and stored with its secret.
CPubKey CWallet::GenerateNewKey(uint32_t nAccountIndex, bool fInternal)
{
    const bool fCompressed = nMaxFeatureVersion >= FEATURE_COMPRPUBKEY;
    const CKeyMetadata metadata(GetTime());

    CKey secret;
    if (IsHDEnabled()) {
        // HD keys are stored by their public keys only; GetKey derives the secret again.
        DeriveNewChildKey(metadata, secret, nAccountIndex, fInternal);
        return secret.GetPubKey();
    }

    secret.MakeNewKey(fCompressed);
    // Raises the wallet's minimum version, so that programs without support for compressed keys
    // refuse the file.
    if (fCompressed) SetMinVersion(FEATURE_COMPRPUBKEY);
    const CPubKey pubkey = secret.GetPubKey();
    if (!secret.VerifyPubKey(pubkey)) Fail("GenerateNewKey", ": VerifyPubKey failed");

    mapKeyMeta[pubkey.GetID()] = metadata;
    if (nFirstKeyTime == 0 || metadata.nCreateTime < nFirstKeyTime) nFirstKeyTime = metadata.nCreateTime;
    if (!AddKeyPubKey(secret, pubkey)) Fail("GenerateNewKey", ": AddKey failed");
    return pubkey;
}
