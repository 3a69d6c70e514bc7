// The wallet model's handlers of the wallet's signals. They run on whatever thread changed the
// wallet (often with cs_wallet held), touch no field of the model and only post queued calls with
// copies of their arguments, so the model changes on the GUI thread alone.
#include "qt/wallet_model.h"

#include "textforms/base58_address.h"
#include "wallet/wallet.h"

#include <QDebug>
#include <QMetaObject>

#include <boost/bind/bind.hpp>

namespace {

void NotifyKeyStoreStatusChanged(WalletModel* walletModel, CCryptoKeyStore* /*wallet*/)
{
    qDebug() << "NotifyKeyStoreStatusChanged";
    QMetaObject::invokeMethod(walletModel, "updateStatus", Qt::QueuedConnection);
}

void NotifyAddressBookChanged(WalletModel* walletModel, CWallet* /*wallet*/, const CTxDestination& address,
                              const std::string& label, bool isMine, const std::string& purpose, ChangeType status)
{
    const QString strAddress = QString::fromStdString(CFerroxAddress(address).ToString());
    const QString strLabel = QString::fromStdString(label);
    const QString strPurpose = QString::fromStdString(purpose);

    qDebug() << "NotifyAddressBookChanged: " + strAddress + " " + strLabel + " isMine=" + QString::number(isMine) +
                    " purpose=" + strPurpose + " status=" + QString::number(status);
    QMetaObject::invokeMethod(walletModel, "updateAddressBook", Qt::QueuedConnection, Q_ARG(QString, strAddress),
                              Q_ARG(QString, strLabel), Q_ARG(bool, isMine), Q_ARG(QString, strPurpose),
                              Q_ARG(int, status));
}

void NotifyTransactionChanged(WalletModel* walletModel, CWallet* /*wallet*/, const uint256& /*hash*/,
                              ChangeType /*status*/)
{
    QMetaObject::invokeMethod(walletModel, "updateTransaction", Qt::QueuedConnection);
}

void ShowProgress(WalletModel* walletModel, const std::string& title, int nProgress)
{
    // A queued invocation of the signal: it is emitted on the model's thread.
    QMetaObject::invokeMethod(walletModel, "showProgress", Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromStdString(title)), Q_ARG(int, nProgress));
}

void NotifyWatchonlyChanged(WalletModel* walletModel, bool fHaveWatchonly)
{
    QMetaObject::invokeMethod(walletModel, "updateWatchOnlyFlag", Qt::QueuedConnection,
                              Q_ARG(bool, fHaveWatchonly));
}

} // namespace

void WalletModel::subscribeToCoreSignals()
{
    using namespace boost::placeholders;
    wallet->NotifyStatusChanged.connect(boost::bind(&NotifyKeyStoreStatusChanged, this, _1));
    wallet->NotifyAddressBookChanged.connect(boost::bind(NotifyAddressBookChanged, this, _1, _2, _3, _4, _5, _6));
    wallet->NotifyTransactionChanged.connect(boost::bind(NotifyTransactionChanged, this, _1, _2, _3));
    wallet->ShowProgress.connect(boost::bind(ShowProgress, this, _1, _2));
    wallet->NotifyWatchonlyChanged.connect(boost::bind(NotifyWatchonlyChanged, this, _1));
}

void WalletModel::unsubscribeFromCoreSignals()
{
    using namespace boost::placeholders;
    wallet->NotifyStatusChanged.disconnect(boost::bind(&NotifyKeyStoreStatusChanged, this, _1));
    wallet->NotifyAddressBookChanged.disconnect(
        boost::bind(NotifyAddressBookChanged, this, _1, _2, _3, _4, _5, _6));
    wallet->NotifyTransactionChanged.disconnect(boost::bind(NotifyTransactionChanged, this, _1, _2, _3));
    wallet->ShowProgress.disconnect(boost::bind(ShowProgress, this, _1, _2));
    wallet->NotifyWatchonlyChanged.disconnect(boost::bind(NotifyWatchonlyChanged, this, _1));
}
