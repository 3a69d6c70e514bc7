// The history model's wallet notifications: posted as queued calls, held back while a rescan
// reports progress and replayed at its end with at most the last ten announced.
#include "qt_test_registry.h"

#include "options_ground.h"
#include "wallet_history_ground.h"

#include "qt/options_model.h"
#include "qt/transaction_table_model.h"
#include "qt/wallet_model.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>

#include <memory>

// Records the calls that reach the model by name, in order, with the flag seen by each update.
class RecordingTableModel : public TransactionTableModel
{
    Q_OBJECT

public:
    using TransactionTableModel::TransactionTableModel;
    QStringList calls;

public Q_SLOTS:
    void updateTransaction(const QString& hash, int status, bool showTransaction)
    {
        calls << QStringLiteral("update %1 %2 %3%4")
                     .arg(hash.left(8))
                     .arg(status)
                     .arg(showTransaction ? QStringLiteral("true") : QStringLiteral("false"))
                     .arg(processingQueuedTransactions() ? QStringLiteral(" quiet") : QString());
        TransactionTableModel::updateTransaction(hash, status, showTransaction);
    }
    void setProcessingQueuedTransactions(bool value)
    {
        calls << (value ? QStringLiteral("true") : QStringLiteral("false"));
        TransactionTableModel::setProcessingQueuedTransactions(value);
    }
};

namespace {

// The wallet model sits over a wallet of its own, so that no second history model (its child)
// shares the wallet's notifications with the one under test.
struct RecordingGround {
    RecordingGround() : walletModel(nullptr, &unrelated, &options), model(nullptr, &ground.wallet, &walletModel) {}
    OptionsGround settings;
    WalletHistoryGround ground;
    CWallet unrelated;
    OptionsModel options;
    WalletModel walletModel;
    RecordingTableModel model;

    // n receipts of the wallet, each announced as updated; their calls, in order.
    QStringList Notify(int n, uint32_t first)
    {
        QStringList expected;
        const CKey key = ground.OwnKey();
        for (int i = 0; i < n; ++i) {
            const CTransaction tx = SpendTx({ForeignOutPoint(first + i)}, {CTxOut(1000, ground.Script(key))});
            ground.Add(tx);
            LOCK(ground.wallet.cs_wallet);
            ground.wallet.NotifyTransactionChanged(&ground.wallet, tx.GetHash(), CT_UPDATED);
            expected << QStringLiteral("update %1 1 true").arg(QString::fromStdString(tx.GetHash().GetHex()).left(8));
        }
        return expected;
    }
    void Progress(int percent)
    {
        LOCK(ground.wallet.cs_wallet);
        ground.wallet.ShowProgress("Rescanning...", percent);
    }
};

// What the model sees after a replay of these updates.
QStringList Replayed(const QStringList& updates)
{
    QStringList calls;
    const int n = updates.size();
    if (n > 10) calls << QStringLiteral("true");
    for (int i = 0; i < n; ++i) {
        if (n - i <= 10) {
            calls << QStringLiteral("false") << updates[i];
        } else {
            calls << updates[i] + QStringLiteral(" quiet");
        }
    }
    return calls;
}

} // namespace

class TransactionNotificationTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aChangeArrivesOnceAsAQueuedCall()
    {
        RecordingGround r;
        const QStringList expected = r.Notify(1, 1);
        QVERIFY(r.model.calls.isEmpty()); // queued, also on the GUI thread itself
        QCoreApplication::processEvents();
        QCOMPARE(r.model.calls, expected);
        QCOMPARE(r.model.rowCount(QModelIndex()), 1);
    }

    void aRescanReplaysItsChangesAnnouncingTheLastTen()
    {
        for (int n : {25, 3, 10, 11}) {
            RecordingGround r;
            r.Progress(0);
            const QStringList updates = r.Notify(n, 100);
            r.Progress(50); // neither starts nor ends holding back
            QCoreApplication::processEvents();
            QVERIFY(r.model.calls.isEmpty());
            r.Progress(100);
            QCoreApplication::processEvents();
            QCOMPARE(r.model.calls, Replayed(updates));
            QCOMPARE(r.model.rowCount(QModelIndex()), n);
            QVERIFY(!r.model.processingQueuedTransactions());

            // The queue is empty again and no longer holds anything back.
            r.model.calls.clear();
            r.Progress(100);
            const QStringList after = r.Notify(1, 200);
            QCoreApplication::processEvents();
            QCOMPARE(r.model.calls, after);
        }
        {
            RecordingGround r;
            const QStringList direct = r.Notify(2, 300);
            r.Progress(50);
            r.Progress(100);
            QCoreApplication::processEvents();
            QCOMPARE(r.model.calls, direct);
        }
        // Twenty-five announced (true, 15 updates, ten pairs of false and an update) in numbers.
        const QStringList calls = Replayed(QStringList(QVector<QString>(25, QStringLiteral("u")).toList()));
        QCOMPARE(calls.count(QStringLiteral("true")), 1);
        QCOMPARE(calls.count(QStringLiteral("u quiet")), 15);
        QCOMPARE(calls.count(QStringLiteral("false")), 10);
    }

    void theShownFlagIsDecidedWhenTheWalletNotifies()
    {
        RecordingGround r;
        const CKey key = r.ground.OwnKey();
        const CTransaction tx = SpendTx({ForeignOutPoint(1)}, {CTxOut(1000, r.ground.Script(key))});
        r.ground.Add(tx);
        QCOMPARE(r.model.rowCount(QModelIndex()), 0);
        r.model.updateTransaction(QString::fromStdString(tx.GetHash().GetHex()), CT_NEW, true);
        QCOMPARE(r.model.rowCount(QModelIndex()), 1);
        r.model.calls.clear();
        const QString prefix = QString::fromStdString(tx.GetHash().GetHex()).left(8);

        // The transaction left the wallet: its update carries false and takes its rows away.
        {
            LOCK2(cs_main, r.ground.wallet.cs_wallet);
            r.ground.wallet.mapWallet.erase(tx.GetHash());
            r.ground.wallet.NotifyTransactionChanged(&r.ground.wallet, tx.GetHash(), CT_UPDATED);
        }
        QCoreApplication::processEvents();
        QCOMPARE(r.model.calls, QStringList{QStringLiteral("update %1 1 false").arg(prefix)});
        QCOMPARE(r.model.rowCount(QModelIndex()), 0);

        // A mined transaction whose block is not on the active chain.
        r.model.calls.clear();
        const CTransaction mined = CoinbaseTx({CTxOut(5000, r.ground.Script(key))});
        r.ground.Add(mined);
        {
            LOCK(r.ground.wallet.cs_wallet);
            r.ground.wallet.NotifyTransactionChanged(&r.ground.wallet, mined.GetHash(), CT_NEW);
        }
        QCoreApplication::processEvents();
        QCOMPARE(r.model.calls,
                 QStringList{QStringLiteral("update %1 0 false").arg(QString::fromStdString(mined.GetHash().GetHex()).left(8))});
    }

    void aDeletedModelHearsNothing()
    {
        OptionsGround settings;
        WalletHistoryGround g;
        OptionsModel options;
        WalletModel walletModel(nullptr, &g.wallet, &options);
        const size_t changes = g.wallet.NotifyTransactionChanged.num_slots();
        const size_t progress = g.wallet.ShowProgress.num_slots();
        auto model = std::make_unique<TransactionTableModel>(nullptr, &g.wallet, &walletModel);
        QCOMPARE(g.wallet.NotifyTransactionChanged.num_slots(), changes + 1);
        QCOMPARE(g.wallet.ShowProgress.num_slots(), progress + 1);
        model.reset();
        QCOMPARE(g.wallet.NotifyTransactionChanged.num_slots(), changes);
        QCOMPARE(g.wallet.ShowProgress.num_slots(), progress);
    }
};

ZORVANE_QT_TEST(TransactionNotificationTests);

#include "transaction_notification_test.moc"
