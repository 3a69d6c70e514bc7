// The wallet model's encryption state, locking, unlocking, re-keying and backup, and the unlock
// context. Passphrases stay in SecureString and are never logged.
#include "qt/wallet_model.h"

#include "wallet/db_env.h"
#include "wallet/wallet.h"
#include "wallet/wallet_backup.h"

WalletModel::EncryptionStatus WalletModel::getEncryptionStatus() const
{
    if (!wallet->IsCrypted()) return Unencrypted;
    // With the mixing flag IsLocked only asks whether the master key is absent.
    if (wallet->IsLocked(true)) return Locked;
    // A second look: a wallet locked in between reads as mixing only.
    if (wallet->IsLocked()) return UnlockedForMixingOnly;
    return Unlocked;
}

bool WalletModel::setWalletEncrypted(bool encrypted, const SecureString& passphrase, QStringList* pFilesInTheClear)
{
    // Decryption is not offered. The wallet takes cs_wallet itself and must be called without it;
    // as for encryptwallet, it replaces the automatic backups that hold the keys in the clear.
    if (!encrypted) return false;
    EncryptionCleanup cleanup;
    const bool fEncrypted = WrittenToDisk([&] { return wallet->EncryptWallet(passphrase, cleanup); });
    if (pFilesInTheClear != nullptr) {
        for (const std::string& strFile : cleanup.salvageLeftovers.vKept) {
            pFilesInTheClear->append(QString::fromStdString(strFile));
        }
    }
    return fEncrypted;
}

bool WalletModel::setWalletLocked(bool locked, const SecureString& passPhrase, bool mixing)
{
    if (locked) return wallet->Lock(mixing);
    return wallet->Unlock(passPhrase, mixing);
}

bool WalletModel::changePassphrase(const SecureString& oldPass, const SecureString& newPass)
{
    // Locked first, so that the wallet ends locked whatever the outcome. The re-keying takes
    // cs_wallet itself and must be called without it.
    wallet->Lock();
    return WrittenToDisk([&] { return wallet->ChangeWalletPassphrase(oldPass, newPass); });
}

bool WalletModel::backupWallet(const QString& filename)
{
    return WrittenToDisk([&] { return BackupWallet(*wallet, filename.toLocal8Bit().toStdString()); });
}

WalletModel::UnlockContext WalletModel::requestUnlock(bool fForMixingOnly)
{
    const EncryptionStatus encStatusOld = getEncryptionStatus();
    const bool fWasLocked = encStatusOld == Locked;
    const bool fWasMixing = encStatusOld == UnlockedForMixingOnly;
    const bool fMixingToFull = !fForMixingOnly && fWasMixing;

    // The receiver runs the passphrase dialog before the emission returns.
    if (fWasLocked || fMixingToFull) Q_EMIT requireUnlock(fForMixingOnly);

    const EncryptionStatus encStatusNew = getEncryptionStatus();
    const bool fMixingUnlockFailed = fForMixingOnly && encStatusNew != UnlockedForMixingOnly;
    const bool fMixingToFullFailed = fMixingToFull && encStatusNew != Unlocked;
    const bool fValid = !(encStatusNew == Locked || fMixingUnlockFailed || fMixingToFullFailed);
    const bool fKeepUnlocked = !fWasLocked || (fForMixingOnly && !fMixingUnlockFailed);

    return UnlockContext(this, fValid, !fKeepUnlocked, fWasMixing);
}

WalletModel::UnlockContext::UnlockContext(WalletModel* walletIn, bool validIn, bool relockIn, bool mixingIn)
    : wallet(walletIn), valid(validIn), relock(relockIn), fForMixingOnly(mixingIn)
{
}

WalletModel::UnlockContext::~UnlockContext()
{
    // Back to the state the wallet was found in: mixing only, or fully locked.
    if (valid && (relock || fForMixingOnly)) wallet->setWalletLocked(true, SecureString(), fForMixingOnly);
}

void WalletModel::UnlockContext::CopyFrom(const UnlockContext& rhs)
{
    // Handing a context to itself must not drop its own duty.
    if (&rhs == this) return;
    wallet = rhs.wallet;
    valid = rhs.valid;
    relock = rhs.relock;
    fForMixingOnly = rhs.fForMixingOnly;
    rhs.relock = false;
    rhs.fForMixingOnly = false;
}
