// WalletModel: the one object through which the wallet pages reach the core wallet. It owns the
// pages' table models (address book, history, stored payment requests), keeps the seven balances
// and the count of completed SwiftLock locks, and emits balanceChanged only when one of them
// changed, polled every 250 ms with try-locks so that the GUI thread never waits on a busy core.
// The wallet's core notifications, raised on any thread, become queued calls on the GUI thread.
// It offers the pages' operations: balance and key queries, address validation, sending in two
// steps (prepareTransaction, then sendCoins), encryption and unlocking (requestUnlock returns a
// scope that puts the wallet back as it was found), coin control, abandoning and the receive
// page's stored requests.
//
// GUI thread only. Lock order wherever both are taken: cs_main, then the wallet's cs_wallet. The
// application creates one after the core started and deletes it before the core shuts down.
#ifndef ZORVANE_QT_WALLET_MODEL_H
#define ZORVANE_QT_WALLET_MODEL_H

#include "qt/send_coins_recipient.h"
#include "support/allocators.h"
#include "util/amount.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

class AddressTableModel;
class CCoinControl;
class CKeyID;
class COutPoint;
class COutput;
class CPubKey;
class CWallet;
class OptionsModel;
class PlatformStyle;
class QTimer;
class RecentRequestsTableModel;
class TransactionTableModel;
class WalletModelTransaction;
class uint256;

class WalletModel : public QObject
{
    Q_OBJECT

public:
    WalletModel(const PlatformStyle* platformStyle, CWallet* wallet, OptionsModel* optionsModel,
                QObject* parent = nullptr);
    ~WalletModel() override;

    // Outcome of a preparation or a send; the caller turns it into what the user sees.
    enum StatusCode {
        OK,
        InvalidAmount,
        InvalidAddress,
        AmountExceedsBalance,
        AmountWithFeeExceedsBalance,
        DuplicateAddress,
        TransactionCreationFailed,
        TransactionCommitFailed,
        AbsurdFee,
        PaymentRequestExpired,
        TransactionNotRecorded, // the wallet could not write it to the disk: nothing was sent
        TransactionMayBeSent,   // refused, but not held as abandoned on the disk: a restart may send it
    };

    enum EncryptionStatus {
        Unencrypted,           // not encrypted
        Locked,                // encrypted, master key material not in memory
        UnlockedForMixingOnly, // encrypted, key material in memory for CloakPay mixing only
        Unlocked,              // encrypted, key material in memory for every use
    };

    struct SendCoinsReturn {
        SendCoinsReturn(StatusCode statusIn = OK, bool fReasonShownIn = false)
            : status(statusIn), fReasonShown(fReasonShownIn)
        {
        }
        StatusCode status;
        // The failure's own reason went out through `message` already ("Transaction too large"):
        // a caller shows no general text for the status on top of it.
        bool fReasonShown;
    };

    OptionsModel* getOptionsModel() const { return optionsModel; }
    AddressTableModel* getAddressTableModel() const { return addressTableModel; }
    TransactionTableModel* getTransactionTableModel() const { return transactionTableModel; }
    RecentRequestsTableModel* getRecentRequestsTableModel() const { return recentRequestsTableModel; }
    CWallet* getWallet() const { return wallet; }

    // The wallet's balances. None takes a lock itself: the wallet functions lock what they need,
    // so a getter may wait on a busy lock. With coin control: the spendable confirmed coins it
    // admits.
    CAmount getBalance(const CCoinControl* coinControl = nullptr) const;
    CAmount getUnconfirmedBalance() const;
    CAmount getImmatureBalance() const;
    CAmount getAnonymizedBalance() const;
    bool haveWatchOnly() const { return fHaveWatchOnly; }
    CAmount getWatchOnlyBalance() const;
    CAmount getWatchUnconfBalance() const;
    CAmount getWatchImmatureBalance() const;

    EncryptionStatus getEncryptionStatus() const;

    // A valid address of the selected network.
    bool validateAddress(const QString& address) const;

    // Checks the recipients, builds, funds and signs the transaction without committing it.
    // Holds cs_main and cs_wallet while building; emits `message` only once both are released.
    SendCoinsReturn prepareTransaction(WalletModelTransaction& transaction,
                                       const CCoinControl* coinControl = nullptr);
    // Stores the order-form entries, commits and relays what prepareTransaction built, updates
    // the address book and emits coinsSent per recipient.
    SendCoinsReturn sendCoins(WalletModelTransaction& transaction);

    // Encrypts for the first time (encrypted true); decryption is not offered (false). The files
    // that a salvage kept and that still hold keys in the clear after it go to pFilesInTheClear.
    bool setWalletEncrypted(bool encrypted, const SecureString& passphrase, QStringList* pFilesInTheClear = nullptr);
    // Locks (keeping the key material for mixing with `mixing`) or unlocks with the passphrase.
    bool setWalletLocked(bool locked, const SecureString& passPhrase = SecureString(), bool mixing = false);
    // Locks fully first, then re-keys; the wallet ends fully locked either way.
    bool changePassphrase(const SecureString& oldPass, const SecureString& newPass);
    bool backupWallet(const QString& filename);

    // What made the last of the calls that answer false also for a failed write of the wallet's
    // files (the encryption, the re-keying and the backup above, abandoning and storing a request
    // below) answer false: no failed write (a wrong passphrase, nothing to change), a failed write
    // that left none of its changes, or one after which they may be there after the restart.
    enum WriteFailure { NoWriteFailure, ChangesNotWritten, ChangesMayBeWritten };
    WriteFailure lastWriteFailure() const;
    // What the pages say of a failed write of that kind (not NoWriteFailure).
    static QString writeFailureText(WriteFailure failure);

    // Scope of a use of the keys: when the wallet was locked it asked the user (requireUnlock,
    // which must be connected directly); at its end the wallet returns to the state it was found
    // in. Handing it on (copy, assignment, move) leaves only the receiver to act.
    class UnlockContext
    {
    public:
        UnlockContext(WalletModel* wallet, bool valid, bool relock, bool fForMixingOnly = false);
        ~UnlockContext();
        UnlockContext(const UnlockContext& obj) { CopyFrom(obj); }
        UnlockContext& operator=(const UnlockContext& rhs)
        {
            CopyFrom(rhs);
            return *this;
        }

        bool isValid() const { return valid; }

    private:
        WalletModel* wallet;
        bool valid;
        mutable bool relock;
        mutable bool fForMixingOnly;

        // Takes over all four fields and clears the source's relock and mixing flags.
        void CopyFrom(const UnlockContext& rhs);
    };

    UnlockContext requestUnlock(bool fForMixingOnly = false);

    bool getPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const;
    bool havePrivKey(const CKeyID& address) const;
    bool hdEnabled() const;

    // Coin control, abandoning and stored receive requests; each takes cs_main then cs_wallet
    // blocking (the request calls take cs_wallet alone). Abandoning and storing a request, like
    // the encryption, the re-keying and the backup above, answer false also when a write of the
    // wallet's files failed during them (WrittenToDisk).
    bool isSpent(const COutPoint& outpoint) const;
    bool isLockedCoin(const uint256& hash, unsigned int n) const;
    void lockCoin(COutPoint& output);
    void unlockCoin(COutPoint& output);
    void listLockedCoins(std::vector<COutPoint>& vOutpts);
    void getOutputs(const std::vector<COutPoint>& vOutpoints, std::vector<COutput>& vOutputs);
    // Spendable coins grouped by the address that funded them (change followed back).
    void listCoins(std::map<QString, std::vector<COutput>>& mapCoins) const;
    bool transactionCanBeAbandoned(const uint256& hash) const;
    bool abandonTransaction(const uint256& hash) const;
    // Stores (an empty record erases) request `nId` of the address as destination data "rr<id>".
    bool saveReceiveRequest(const std::string& sAddress, int64_t nId, const std::string& sRequest);
    // Every stored request, by address-book order, then key text order.
    void loadReceiveRequests(std::vector<std::string>& vReceiveRequests);

    // Re-reads the balances and emits balanceChanged when one of them or the lock count changed.
    void checkBalanceChanged();

private:
    CWallet* wallet;
    bool fHaveWatchOnly;
    bool fForceCheckBalanceChanged;

    OptionsModel* optionsModel;

    AddressTableModel* addressTableModel;
    TransactionTableModel* transactionTableModel;
    RecentRequestsTableModel* recentRequestsTableModel;

    CAmount cachedBalance;
    CAmount cachedUnconfirmedBalance;
    CAmount cachedImmatureBalance;
    CAmount cachedAnonymizedBalance;
    CAmount cachedWatchOnlyBalance;
    CAmount cachedWatchUnconfBalance;
    CAmount cachedWatchImmatureBalance;
    EncryptionStatus cachedEncryptionStatus;
    int cachedNumBlocks;
    int cachedTxLocks;
    int cachedCloakPayRounds;

    QTimer* pollTimer;

    void subscribeToCoreSignals();
    void unsubscribeFromCoreSignals();

Q_SIGNALS:
    void balanceChanged(const CAmount& balance, const CAmount& unconfirmedBalance, const CAmount& immatureBalance,
                        const CAmount& anonymizedBalance, const CAmount& watchOnlyBalance,
                        const CAmount& watchUnconfBalance, const CAmount& watchImmatureBalance);
    void encryptionStatusChanged(int status);
    // Asks the view for the passphrase; connected directly, it returns after the dialog.
    void requireUnlock(bool fForMixingOnly = false);
    void message(const QString& title, const QString& message, unsigned int style);
    void coinsSent(CWallet* wallet, SendCoinsRecipient recipient, QByteArray transaction);
    void showProgress(const QString& title, int nProgress);
    void notifyWatchonlyChanged(bool fHaveWatchonly);

public Q_SLOTS:
    void updateStatus();
    void updateTransaction();
    void updateAddressBook(const QString& address, const QString& label, bool isMine, const QString& purpose,
                           int status);
    void updateWatchOnlyFlag(bool fHaveWatchonly);
    void pollBalanceChanged();
};

#endif // ZORVANE_QT_WALLET_MODEL_H
