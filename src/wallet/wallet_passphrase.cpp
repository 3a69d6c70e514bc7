// The operations on the wallet's passphrase: encrypting a plain wallet, changing the passphrase,
// unlocking, and renewing the key pool.
#include "wallet/wallet.h"

#include "util/arguments.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/random.h"
#include "util/time.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "wallet/crypter.h"
#include "wallet/db_env.h"
#include "wallet/keepass.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/passphrase_calibration.h"
#include "wallet/wallet_fatal.h"
#include "wallet/wallet_settings.h"

#include <boost/signals2/last_value.hpp>

#include <exception>
#include <optional>
#include <string>

namespace {

bool KeePassEnabled()
{
    return GetArgBool("-keepass", DEFAULT_KEEPASS);
}

// The passphrase to use for the text the user gave: with "-keepass" on, the text "keepass" stands
// for the passphrase stored in the password manager. Empty optional (and the log line) when that
// cannot be fetched.
std::optional<SecureString> ResolvePassphrase(const SecureString& strGiven, const char* pszLogPrefix, bool& fKeePass)
{
    fKeePass = strGiven == "keepass" && KeePassEnabled();
    if (!fKeePass) return strGiven;
    try {
        return keePassInt.retrievePassphrase();
    } catch (const std::exception& e) {
        LogPrintf("%s could not retrieve passphrase from KeePass: Error: %s\n", pszLogPrefix, e.what());
        return std::nullopt;
    }
}

// The master key encrypted under the passphrase with the record's salt, rounds and method.
bool EncryptMasterKey(const SecureString& strPassphrase, const SecureVector& vMasterKey, CMasterKey& kMasterKey)
{
    CCrypter crypter;
    if (!crypter.SetKeyFromPassphrase(strPassphrase, kMasterKey.vchSalt, kMasterKey.nDeriveIterations,
                                      kMasterKey.nDerivationMethod)) {
        return false;
    }
    return crypter.Encrypt(vMasterKey, kMasterKey.vchCryptedKey);
}

// The key pool renewed after the encryption's commit (topped up on an HD wallet, whose pool keys
// are derived): the empty text, or what made it fail.
std::string RenewKeyPoolAfterEncryption(CWallet& wallet)
{
    try {
        if (wallet.IsHDEnabled() ? wallet.TopUpKeyPool() : wallet.NewKeyPool()) return std::string();
        return "the key pool could not be filled";
    } catch (const std::exception& e) {
        LogPrintf("CWallet::EncryptWallet -- renewing the key pool failed: %s\n", e.what());
        return e.what();
    }
}

} // namespace

bool CWallet::EncryptWallet(const SecureString& strWalletPassphrase)
{
    EncryptionCleanup cleanup;
    return EncryptWallet(strWalletPassphrase, cleanup);
}

bool CWallet::EncryptWallet(const SecureString& strWalletPassphrase, EncryptionCleanup& cleanup)
{
    if (IsCrypted()) return false;

    SecureVector vMasterKey(WALLET_CRYPTO_KEY_SIZE);
    RandAddSeedPerfmon();
    GetRandBytes(vMasterKey.data(), WALLET_CRYPTO_KEY_SIZE);

    CMasterKey kMasterKey;
    RandAddSeedPerfmon();
    kMasterKey.vchSalt.resize(WALLET_CRYPTO_SALT_SIZE);
    GetRandBytes(kMasterKey.vchSalt.data(), WALLET_CRYPTO_SALT_SIZE);

    kMasterKey.nDeriveIterations = CalibrateDeriveIterations(
        strWalletPassphrase, kMasterKey.vchSalt, kMasterKey.nDerivationMethod, MIN_DERIVE_ITERATIONS);
    LogPrintf("Encrypting Wallet with an nDeriveIterations of %i\n", kMasterKey.nDeriveIterations);

    if (!EncryptMasterKey(strWalletPassphrase, vMasterKey, kMasterKey)) return false;

    // A fatal stop is raised after cs_wallet is released: a front end's message handler may need it.
    std::string strFatal;
    const CDBWriteFailureWatch watch;
    {
        LOCK(cs_wallet);
        const unsigned int nMasterKeyId = ++nLastMasterKeyId;
        mapMasterKeyRecords[nMasterKeyId] = kMasterKey;
        if (fHasFile) {
            if (pwalletdbEncryption) {
                strFatal = "EncryptWallet: !pwalletdbEncryption";
            } else {
                pwalletdbEncryption = std::make_unique<CWalletDB>(strFileName);
                if (!pwalletdbEncryption->TxnBegin()) {
                    pwalletdbEncryption.reset();
                    return false;
                }
                // The record of the unfinished encryption commits with it: from the commit on,
                // until the keys left in the clear are gone, the file says so. Without its master
                // key on disk the encrypted keys would be lost for good. Either missing: stop
                // here, with nothing committed.
                if (!pwalletdbEncryption->WriteEncryptionPending(GetTimeSeconds()) ||
                    !pwalletdbEncryption->WriteMasterKey(nMasterKeyId, kMasterKey)) {
                    pwalletdbEncryption->TxnAbort();
                    pwalletdbEncryption.reset();
                    LogPrintf("CWallet::EncryptWallet -- writing the master key or the encryption's record failed; "
                              "the wallet stays plain\n");
                    return false;
                }
            }
        }

        CHDChain hdChainCurrent;
        if (strFatal.empty()) {
            CCryptoKeyStore::GetHDChain(hdChainCurrent);
            if (!EncryptKeys(vMasterKey)) {
                if (fHasFile) {
                    pwalletdbEncryption->TxnAbort();
                    pwalletdbEncryption.reset();
                }
                strFatal = "EncryptWallet: EncryptKeys failed";
            }
        }

        if (strFatal.empty() && !hdChainCurrent.IsNull()) {
            CHDChain hdChainCrypted;
            if (!EncryptHDChain(vMasterKey)) {
                strFatal = "EncryptHDChain(vMasterKey)";
            } else if (!CCryptoKeyStore::GetHDChain(hdChainCrypted)) {
                strFatal = "GetHDChain(hdChainCrypted)";
            } else if (!(hdChainCurrent.GetID() == hdChainCrypted.GetID())) {
                strFatal = "hdChainCurrent.GetID() == hdChainCrypted.GetID()";
            } else if (!(hdChainCurrent.GetSeedHash() != hdChainCrypted.GetSeedHash())) {
                strFatal = "hdChainCurrent.GetSeedHash() != hdChainCrypted.GetSeedHash()";
            } else if (!SetCryptedHDChain(hdChainCrypted, !fHasFile)) {
                strFatal = "SetCryptedHDChain(hdChainCrypted, false)";
            }
            if (!strFatal.empty() && fHasFile) {
                pwalletdbEncryption->TxnAbort();
                pwalletdbEncryption.reset();
            }
        }

        if (strFatal.empty()) {
            SetMinVersion(FEATURE_WALLETCRYPT, pwalletdbEncryption.get(), true);
            if (fHasFile) {
                const bool fCommitted = pwalletdbEncryption->TxnCommit();
                pwalletdbEncryption.reset();
                if (!fCommitted) strFatal = "EncryptWallet: TxnCommit failed";
            }
        }

        if (strFatal.empty()) {
            // Committed: the wallet is encrypted whatever fails from here on. What does is part of
            // the reply (EncryptionCleanup), not a failure of the call.
            const CDBAfterCommitScope afterCommit;
            Lock();
            Unlock(strWalletPassphrase);
            cleanup.strKeyPoolError = RenewKeyPoolAfterEncryption(*this);
            Lock();
            FinishEncryption(cleanup);

            if (KeePassEnabled()) {
                LogPrintf("CWallet::EncryptWallet -- Updating KeePass with new passphrase");
                try {
                    keePassInt.updatePassphrase(strWalletPassphrase);
                } catch (const std::exception& e) {
                    LogPrintf("CWallet::EncryptWallet -- could not update passphrase in KeePass: Error: %s\n",
                              e.what());
                }
            }
        }
    }
    if (!strFatal.empty()) {
        // A write the storage failed stops the node by itself, naming the file and the system's
        // error: the step it broke has nothing to add.
        if (watch.Met() && bitdb.WriteFailed()) {
            LogPrintf("CWallet::EncryptWallet -- %s after a failed write of the wallet\n", strFatal);
            return false;
        }
        WalletFatalError("Internal error: " + strFatal);
        return false;
    }
    NotifyStatusChanged(this);
    return true;
}

bool CWallet::ChangeWalletPassphrase(const SecureString& strOldWalletPassphraseIn,
                                     const SecureString& strNewWalletPassphrase)
{
    const bool fWasLocked = IsCrypted() && IsLocked(true);

    bool fUseKeePass = false;
    const std::optional<SecureString> strOldWalletPassphrase =
        ResolvePassphrase(strOldWalletPassphraseIn, "CWallet::ChangeWalletPassphrase --", fUseKeePass);
    if (!strOldWalletPassphrase) return false;

    std::string strWarning;
    bool fChanged = false;
    {
        LOCK(cs_wallet);
        Lock();

        for (auto& [nId, kMasterKey] : mapMasterKeyRecords) {
            CCrypter crypter;
            SecureVector vMasterKey;
            if (!crypter.SetKeyFromPassphrase(*strOldWalletPassphrase, kMasterKey.vchSalt,
                                              kMasterKey.nDeriveIterations, kMasterKey.nDerivationMethod)) {
                return false;
            }
            if (!crypter.Decrypt(kMasterKey.vchCryptedKey, vMasterKey)) return false;
            if (!CCryptoKeyStore::Unlock(vMasterKey)) continue;

            const CMasterKey kOldMasterKey = kMasterKey;
            kMasterKey.nDeriveIterations = CalibrateDeriveIterations(
                strNewWalletPassphrase, kMasterKey.vchSalt, kMasterKey.nDerivationMethod, kMasterKey.nDeriveIterations);
            LogPrintf("Wallet passphrase changed to an nDeriveIterations of %i\n", kMasterKey.nDeriveIterations);
            if (!EncryptMasterKey(strNewWalletPassphrase, vMasterKey, kMasterKey)) {
                kMasterKey = kOldMasterKey;
                Lock();
                return false;
            }

            // A record that did not reach the file leaves the old passphrase in force there: keep
            // it in force here too.
            if (fHasFile && !CWalletDB(strFileName).WriteMasterKey(nId, kMasterKey)) {
                LogPrintf("CWallet::ChangeWalletPassphrase -- writing the master key failed; passphrase unchanged\n");
                kMasterKey = kOldMasterKey;
                if (fWasLocked) Lock();
                return false;
            }
            if (fWasLocked) Lock();

            if (fUseKeePass) {
                LogPrintf("CWallet::ChangeWalletPassphrase -- Updating KeePass with new passphrase");
                try {
                    keePassInt.updatePassphrase(strNewWalletPassphrase);
                } catch (const std::exception& e) {
                    // The new passphrase is in force already: say so, and tell the user KeePass
                    // still holds the old one.
                    LogPrintf("CWallet::ChangeWalletPassphrase -- could not update passphrase in KeePass: Error: %s\n",
                              e.what());
                    strWarning = TranslateText("The wallet passphrase was changed, but KeePass could not be "
                                               "updated and still holds the old passphrase.");
                }
            }
            fChanged = true;
            break;
        }
    }
    if (!strWarning.empty()) {
        LogPrintf("%s\n", strWarning);
        try {
            uiInterface.ShowMessageBox(strWarning, "", CClientUIInterface::MSG_WARNING);
        } catch (const boost::signals2::no_slots_error&) {
            // No front end to show it: the log line stands.
        }
    }
    return fChanged;
}

bool CWallet::Unlock(const SecureString& strWalletPassphraseIn, bool fForMixingOnly)
{
    if (!IsCrypted() || !IsLocked()) return true;

    bool fUseKeePass = false;
    const std::optional<SecureString> strWalletPassphrase =
        ResolvePassphrase(strWalletPassphraseIn, "CWallet::Unlock", fUseKeePass);
    if (!strWalletPassphrase) return false;

    LOCK(cs_wallet);
    for (const auto& [nId, kMasterKey] : mapMasterKeyRecords) {
        (void)nId;
        CCrypter crypter;
        SecureVector vMasterKey;
        if (!crypter.SetKeyFromPassphrase(*strWalletPassphrase, kMasterKey.vchSalt, kMasterKey.nDeriveIterations,
                                          kMasterKey.nDerivationMethod)) {
            return false;
        }
        if (!crypter.Decrypt(kMasterKey.vchCryptedKey, vMasterKey)) continue;
        if (!CCryptoKeyStore::Unlock(vMasterKey, fForMixingOnly)) continue;

        if (nWalletBackups == -2) {
            TopUpKeyPool();
            LogPrintf("Keypool replenished, re-initializing automatic backups.\n");
            nWalletBackups = static_cast<int>(GetArgInt64("-createwalletbackups", DEFAULT_WALLET_BACKUPS));
        }
        return true;
    }
    return false;
}

bool CWallet::NewKeyPool()
{
    LOCK(cs_wallet);
    bool fErased = true;
    {
        CWalletDB walletdb(strFileName);
        for (const int64_t nIndex : setInternalKeyPool) fErased = walletdb.ErasePool(nIndex) && fErased;
        setInternalKeyPool.clear();
        for (const int64_t nIndex : setExternalKeyPool) fErased = walletdb.ErasePool(nIndex) && fErased;
        setExternalKeyPool.clear();
        fErased = walletdb.Close() && fErased;
    }
    nKeysLeftSinceAutoBackup = 0;
    mixingClientSettings.fEnableAutoMixing = false;

    if (!fErased || !TopUpKeyPool()) return false;
    LogPrintf("CWallet::NewKeyPool rewrote keypool\n");
    return true;
}
