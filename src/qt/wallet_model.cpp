// The wallet model's life, balances, queries and the balance poll. The core-signal handlers live
// in wallet_model_notices.cpp, encryption in wallet_model_encryption.cpp, sending in
// wallet_model_send.cpp, coin control and stored requests in wallet_model_coins.cpp.
#include "qt/wallet_model.h"

#include "chain/chainstate_globals.h"
#include "p2p/swiftlock_hooks.h"
#include "qt/address_table_model.h"
#include "qt/recent_requests_table_model.h"
#include "qt/transaction_table_model.h"
#include "textforms/base58_address.h"
#include "wallet/coin_output.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/wallet.h"

#include <QTimer>

namespace {

// An idle tick costs two lock attempts and a few comparisons, so four ticks a second are cheap.
constexpr int BALANCE_POLL_MILLIS = 250;

// The poll's gate and checkBalanceChanged both count through here, so they compare like with like.
int CompletedLocks() { return GetSwiftLockHooks()->CountCompletedLocks(); }

} // namespace

WalletModel::WalletModel(const PlatformStyle* platformStyle, CWallet* walletIn, OptionsModel* optionsModelIn,
                         QObject* parent)
    : QObject(parent), wallet(walletIn), fHaveWatchOnly(false), fForceCheckBalanceChanged(false),
      optionsModel(optionsModelIn), addressTableModel(nullptr), transactionTableModel(nullptr),
      recentRequestsTableModel(nullptr), cachedBalance(0), cachedUnconfirmedBalance(0), cachedImmatureBalance(0),
      cachedAnonymizedBalance(0), cachedWatchOnlyBalance(0), cachedWatchUnconfBalance(0),
      cachedWatchImmatureBalance(0), cachedEncryptionStatus(Unencrypted), cachedNumBlocks(0), cachedTxLocks(0),
      cachedCloakPayRounds(0), pollTimer(nullptr)
{
    // Read once here; later changes arrive through updateWatchOnlyFlag.
    fHaveWatchOnly = wallet->HaveWatchOnly();

    // The three table models are children of this object, so Qt deletes them with it.
    addressTableModel = new AddressTableModel(wallet, this);
    transactionTableModel = new TransactionTableModel(platformStyle, wallet, this);
    recentRequestsTableModel = new RecentRequestsTableModel(wallet, this);

    // Ticks come from the event loop, so none can run before the constructor has returned.
    pollTimer = new QTimer(this);
    connect(pollTimer, &QTimer::timeout, this, &WalletModel::pollBalanceChanged);
    pollTimer->start(BALANCE_POLL_MILLIS);

    subscribeToCoreSignals();
}

// No handler may run for a deleted model: unsubscribe before Qt deletes the children.
WalletModel::~WalletModel() { unsubscribeFromCoreSignals(); }

// With coin control the sum is built coin by coin, and coins that are listed but not spendable are
// skipped: spendable coins of 5 and 3 beside an unspendable 2 give 8.
CAmount WalletModel::getBalance(const CCoinControl* coinControl) const
{
    if (!coinControl) return wallet->GetBalance();
    std::vector<COutput> vCoins;
    wallet->AvailableCoins(vCoins, true, coinControl);
    CAmount nBalance = 0;
    for (const COutput& out : vCoins) {
        if (out.fSpendable) nBalance += out.tx->vout[out.i].nValue;
    }
    return nBalance;
}

CAmount WalletModel::getUnconfirmedBalance() const { return wallet->GetUnconfirmedBalance(); }
CAmount WalletModel::getImmatureBalance() const { return wallet->GetImmatureBalance(); }
CAmount WalletModel::getAnonymizedBalance() const { return wallet->GetAnonymizedBalance(); }
CAmount WalletModel::getWatchOnlyBalance() const { return wallet->GetWatchOnlyBalance(); }
CAmount WalletModel::getWatchUnconfBalance() const { return wallet->GetUnconfirmedWatchOnlyBalance(); }
CAmount WalletModel::getWatchImmatureBalance() const { return wallet->GetImmatureWatchOnlyBalance(); }

bool WalletModel::validateAddress(const QString& address) const
{
    return CFerroxAddress(address.toStdString()).IsValid();
}

bool WalletModel::getPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const
{
    return wallet->GetPubKey(address, vchPubKeyOut);
}

bool WalletModel::havePrivKey(const CKeyID& address) const { return wallet->HaveKey(address); }

bool WalletModel::hdEnabled() const { return wallet->IsHDEnabled(); }

// Balances are read again only when a transaction notice, the height, the mixing rounds or the
// lock count gives cause. Both locks stay held to the end, so one update sees a single state of
// chain and wallet.
void WalletModel::pollBalanceChanged()
{
    // Never wait for a core thread: a busy lock only puts the update off to a later tick.
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain.OwnsLock()) return;
    TRY_LOCK(wallet->cs_wallet, lockWallet);
    if (!lockWallet.OwnsLock()) return;

    const int nHeight = chainActive.Height();
    const int nRounds = mixingClientSettings.nRounds;
    // A changed lock count is not stored here: checkBalanceChanged compares it with the same
    // cached value and stores it.
    if (!fForceCheckBalanceChanged && nHeight == cachedNumBlocks && nRounds == cachedCloakPayRounds &&
        CompletedLocks() == cachedTxLocks) {
        return;
    }
    // Cleared only once both locks are held: a tick that gave up earlier leaves the request
    // standing for the next one.
    fForceCheckBalanceChanged = false;
    cachedNumBlocks = nHeight;
    cachedCloakPayRounds = nRounds;
    checkBalanceChanged();
    // Runs even when no balance moved, since a new block alone changes the confirmation counts.
    if (transactionTableModel) transactionTableModel->updateConfirmations();
}

// Makes no lock attempt of its own, so a call from outside the poll may wait on a busy core.
void WalletModel::checkBalanceChanged()
{
    const CAmount newBalance = getBalance();
    const CAmount newUnconfirmedBalance = getUnconfirmedBalance();
    const CAmount newImmatureBalance = getImmatureBalance();
    const CAmount newAnonymizedBalance = getAnonymizedBalance();
    // Without watch-only addresses these stay zero, which still differs from any nonzero amount
    // cached before.
    CAmount newWatchOnlyBalance = 0;
    CAmount newWatchUnconfBalance = 0;
    CAmount newWatchImmatureBalance = 0;
    if (haveWatchOnly()) {
        newWatchOnlyBalance = getWatchOnlyBalance();
        newWatchUnconfBalance = getWatchUnconfBalance();
        newWatchImmatureBalance = getWatchImmatureBalance();
    }
    // The lock count takes part like a balance: going from 4 to 5 emits the signal even if all
    // seven amounts are the same.
    const int nLocks = CompletedLocks();

    if (cachedBalance == newBalance && cachedUnconfirmedBalance == newUnconfirmedBalance &&
        cachedImmatureBalance == newImmatureBalance && cachedAnonymizedBalance == newAnonymizedBalance &&
        cachedTxLocks == nLocks && cachedWatchOnlyBalance == newWatchOnlyBalance &&
        cachedWatchUnconfBalance == newWatchUnconfBalance && cachedWatchImmatureBalance == newWatchImmatureBalance) {
        return;
    }
    // Stored before the signal goes out, so a slot that calls back into this method finds nothing
    // changed and does not emit again.
    cachedBalance = newBalance;
    cachedUnconfirmedBalance = newUnconfirmedBalance;
    cachedImmatureBalance = newImmatureBalance;
    cachedAnonymizedBalance = newAnonymizedBalance;
    cachedTxLocks = nLocks;
    cachedWatchOnlyBalance = newWatchOnlyBalance;
    cachedWatchUnconfBalance = newWatchUnconfBalance;
    cachedWatchImmatureBalance = newWatchImmatureBalance;
    Q_EMIT balanceChanged(newBalance, newUnconfirmedBalance, newImmatureBalance, newAnonymizedBalance,
                          newWatchOnlyBalance, newWatchUnconfBalance, newWatchImmatureBalance);
}

// The queued notice carries no status, so the wallet's state is read when the call runs, not when
// it was posted.
void WalletModel::updateStatus()
{
    const EncryptionStatus newEncryptionStatus = getEncryptionStatus();
    // The cache stays Unencrypted: an encrypted wallet passes every status notice on.
    if (cachedEncryptionStatus != newEncryptionStatus) Q_EMIT encryptionStatusChanged(newEncryptionStatus);
}

// Only leaves a mark: a hundred notices between two ticks cost one reading of the balances, at the
// next tick that gets both locks.
void WalletModel::updateTransaction() { fForceCheckBalanceChanged = true; }

void WalletModel::updateAddressBook(const QString& address, const QString& label, bool isMine,
                                    const QString& purpose, int status)
{
    if (addressTableModel) addressTableModel->updateEntry(address, label, isMine, purpose, status);
}

void WalletModel::updateWatchOnlyFlag(bool fHaveWatchonly)
{
    // Set before the signal, so that a slot asking haveWatchOnly() gets the new answer.
    fHaveWatchOnly = fHaveWatchonly;
    Q_EMIT notifyWatchonlyChanged(fHaveWatchonly);
}
