#include "qt/wallet_model.h"

#include "qt/wallet_model_transaction.h"
#include "wallet/coin_output.h"
#include "wallet/wallet.h"

#include <QTimer>

// Interface first: the bodies follow with the model's behaviour.

WalletModel::WalletModel(const PlatformStyle* /*platformStyle*/, CWallet* walletIn, OptionsModel* optionsModelIn,
                         QObject* parent)
    : QObject(parent), wallet(walletIn), fHaveWatchOnly(false), fForceCheckBalanceChanged(false),
      optionsModel(optionsModelIn), addressTableModel(nullptr), transactionTableModel(nullptr),
      recentRequestsTableModel(nullptr), cachedBalance(0), cachedUnconfirmedBalance(0), cachedImmatureBalance(0),
      cachedAnonymizedBalance(0), cachedWatchOnlyBalance(0), cachedWatchUnconfBalance(0),
      cachedWatchImmatureBalance(0), cachedEncryptionStatus(Unencrypted), cachedNumBlocks(0), cachedTxLocks(0),
      cachedCloakPayRounds(0), pollTimer(new QTimer(this))
{
}

WalletModel::~WalletModel() = default;

CAmount WalletModel::getBalance(const CCoinControl*) const { return 0; }
CAmount WalletModel::getUnconfirmedBalance() const { return 0; }
CAmount WalletModel::getImmatureBalance() const { return 0; }
CAmount WalletModel::getAnonymizedBalance() const { return 0; }
CAmount WalletModel::getWatchOnlyBalance() const { return 0; }
CAmount WalletModel::getWatchUnconfBalance() const { return 0; }
CAmount WalletModel::getWatchImmatureBalance() const { return 0; }
WalletModel::EncryptionStatus WalletModel::getEncryptionStatus() const { return Unencrypted; }
bool WalletModel::validateAddress(const QString&) const { return false; }
WalletModel::SendCoinsReturn WalletModel::prepareTransaction(WalletModelTransaction&, const CCoinControl*)
{
    return TransactionCreationFailed;
}
WalletModel::SendCoinsReturn WalletModel::sendCoins(WalletModelTransaction&) { return TransactionCommitFailed; }
bool WalletModel::setWalletEncrypted(bool, const SecureString&) { return false; }
bool WalletModel::setWalletLocked(bool, const SecureString&, bool) { return false; }
bool WalletModel::changePassphrase(const SecureString&, const SecureString&) { return false; }
bool WalletModel::backupWallet(const QString&) { return false; }
WalletModel::UnlockContext::UnlockContext(WalletModel* walletIn, bool validIn, bool relockIn, bool mixingIn)
    : wallet(walletIn), valid(validIn), relock(relockIn), fForMixingOnly(mixingIn)
{
}
WalletModel::UnlockContext::~UnlockContext() = default;
void WalletModel::UnlockContext::CopyFrom(const UnlockContext& rhs)
{
    wallet = rhs.wallet;
    valid = rhs.valid;
    relock = rhs.relock;
    fForMixingOnly = rhs.fForMixingOnly;
    rhs.relock = false;
    rhs.fForMixingOnly = false;
}
WalletModel::UnlockContext WalletModel::requestUnlock(bool) { return UnlockContext(this, false, false); }
bool WalletModel::getPubKey(const CKeyID&, CPubKey&) const { return false; }
bool WalletModel::havePrivKey(const CKeyID&) const { return false; }
bool WalletModel::hdEnabled() const { return false; }
bool WalletModel::isSpent(const COutPoint&) const { return false; }
bool WalletModel::isLockedCoin(const uint256&, unsigned int) const { return false; }
void WalletModel::lockCoin(COutPoint&) {}
void WalletModel::unlockCoin(COutPoint&) {}
void WalletModel::listLockedCoins(std::vector<COutPoint>&) {}
void WalletModel::getOutputs(const std::vector<COutPoint>&, std::vector<COutput>&) {}
void WalletModel::listCoins(std::map<QString, std::vector<COutput>>&) const {}
bool WalletModel::transactionCanBeAbandoned(const uint256&) const { return false; }
bool WalletModel::abandonTransaction(const uint256&) const { return false; }
bool WalletModel::saveReceiveRequest(const std::string&, int64_t, const std::string&) { return false; }
void WalletModel::loadReceiveRequests(std::vector<std::string>&) {}
void WalletModel::checkBalanceChanged() {}
void WalletModel::subscribeToCoreSignals() {}
void WalletModel::unsubscribeFromCoreSignals() {}
void WalletModel::updateStatus() {}
void WalletModel::updateTransaction() {}
void WalletModel::updateAddressBook(const QString&, const QString&, bool, const QString&, int) {}
void WalletModel::updateWatchOnlyFlag(bool) {}
void WalletModel::pollBalanceChanged() {}
