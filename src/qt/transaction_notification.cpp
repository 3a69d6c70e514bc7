// The history model's handlers of the wallet's signals. They run on the thread that changes the
// wallet, which holds cs_wallet while it notifies; they never touch the model's data and reach it
// only through queued calls, run later on the GUI thread in posting order. While a long operation
// (a rescan) reports progress, changes are held back and replayed at its end; all but the last ten
// of a replay run with the model's processing-queued flag set, so that at most ten are announced.
#include "qt/transaction_table_model.h"

#include "qt/transaction_record.h"
#include "serialize/uint256.h"
#include "wallet/wallet.h"

#include <QDebug>
#include <QMetaObject>

#include <boost/bind/bind.hpp>

#include <vector>

namespace {

// The replayed changes announced one by one.
constexpr size_t ANNOUNCED_REPLAY_TAIL = 10;

struct TransactionNotification {
    uint256 hash;
    int status = CT_NEW;
    // Decided on the notifying thread, so that the GUI thread needs no lock for it.
    bool showTransaction = false;

    void invoke(QObject* ttm) const
    {
        const QString strHash = QString::fromStdString(hash.GetHex());
        qDebug().noquote() << QStringLiteral("NotifyTransactionChanged: %1 status= %2").arg(strHash).arg(status);
        QMetaObject::invokeMethod(ttm, "updateTransaction", Qt::QueuedConnection, Q_ARG(QString, strHash),
                                  Q_ARG(int, status), Q_ARG(bool, showTransaction));
    }
};

// Shared by every model; guarded by the notifier's cs_wallet (both signals are raised under it).
bool fQueueNotifications = false;
std::vector<TransactionNotification> vQueueNotifications;

void NotifyTransactionChanged(TransactionTableModel* ttm, CWallet* wallet, const uint256& hash, ChangeType status)
{
    const auto mi = wallet->mapWallet.find(hash);
    const bool showTransaction = mi != wallet->mapWallet.end() && TransactionRecord::showTransaction(mi->second);
    const TransactionNotification notification{hash, status, showTransaction};
    if (fQueueNotifications) {
        vQueueNotifications.push_back(notification);
        return;
    }
    notification.invoke(ttm);
}

void PostProcessingQueued(TransactionTableModel* ttm, bool value)
{
    QMetaObject::invokeMethod(ttm, "setProcessingQueuedTransactions", Qt::QueuedConnection, Q_ARG(bool, value));
}

void ShowProgress(TransactionTableModel* ttm, const std::string& /*title*/, int nProgress)
{
    if (nProgress == 0) fQueueNotifications = true;
    if (nProgress != 100) return;
    fQueueNotifications = false;
    const size_t n = vQueueNotifications.size();
    if (n > ANNOUNCED_REPLAY_TAIL) PostProcessingQueued(ttm, true);
    for (size_t i = 0; i < n; ++i) {
        if (n - i <= ANNOUNCED_REPLAY_TAIL) PostProcessingQueued(ttm, false);
        vQueueNotifications[i].invoke(ttm);
    }
    std::vector<TransactionNotification>().swap(vQueueNotifications);
}

} // namespace

void TransactionTableModel::subscribeToCoreSignals()
{
    using namespace boost::placeholders;
    coreConnections.push_back(
        wallet->NotifyTransactionChanged.connect(boost::bind(NotifyTransactionChanged, this, _1, _2, _3)));
    coreConnections.push_back(wallet->ShowProgress.connect(boost::bind(ShowProgress, this, _1, _2)));
}

void TransactionTableModel::unsubscribeFromCoreSignals()
{
    for (boost::signals2::connection& connection : coreConnections) connection.disconnect();
    coreConnections.clear();
}
