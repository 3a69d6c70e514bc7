// TransactionTableModel: the table of one wallet's history, a Qt child of its wallet model. It
// caches every history row (TransactionRecord), sorted by transaction hash, formats them for the
// views and serves them under the roles below; a row's status is recomputed only when a view asks
// for the row and the chain or the lock count moved, with try-locks, so painting never waits on
// the core. Wallet changes arrive as queued calls of updateTransaction, posted by the handlers of
// the wallet's signals (held back during a rescan and replayed at its end).
//
// GUI thread only. Lock order: cs_main, then the wallet's cs_wallet; taken blocking to load the
// rows, to add a new transaction's rows and to describe a row, as try-locks to refresh one.
#ifndef ZORVANE_QT_TRANSACTION_TABLE_MODEL_H
#define ZORVANE_QT_TRANSACTION_TABLE_MODEL_H

#include "qt/ferrox_units.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>

#include <boost/signals2/connection.hpp>

#include <vector>

class CWallet;
class PlatformStyle;
class TransactionRecord;
class TransactionTablePriv;
class WalletModel;

class TransactionTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The platform style is accepted for the callers' sake and not used. Loads every row and
    // subscribes to the wallet's transaction and progress signals.
    TransactionTableModel(const PlatformStyle* platformStyle, CWallet* wallet, WalletModel* parent);
    ~TransactionTableModel() override;

    enum ColumnIndex { Status = 0, Watchonly = 1, Date = 2, Type = 3, ToAddress = 4, Amount = 5 };

    // The same value in every column, except RawDecorationRole.
    enum RoleIndex {
        TypeRole = Qt::UserRole,  // int: TransactionRecord::Type
        DateRole,                 // QDateTime
        WatchonlyRole,            // bool
        WatchonlyDecorationRole,  // the watch-only icon, or nothing
        LongDescriptionRole,      // QString: the HTML report
        AddressRole,              // QString
        LabelRole,                // QString: the address book label of the address, empty if none
        AmountRole,               // qint64: credit + debit
        TxIDRole,                 // QString: hash "-" row number
        TxHashRole,               // QString
        TxHexRole,                // QString: the serialized transaction
        TxPlainTextRole,          // QString: a one-line description
        ConfirmedRole,            // bool: counts for the balance
        FormattedAmountRole,      // QString: the amount without brackets or separators
        StatusRole,               // int: TransactionStatus::Status
        RawDecorationRole,        // the column's icon or colour (status, watch-only, address type)
    };

    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // May refresh the row's status (when the locks are free).
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;

    bool processingQueuedTransactions() const { return fProcessingQueuedTransactions; }

public Q_SLOTS:
    // A wallet change: status is a ChangeType; showTransaction was decided on the notifying thread.
    void updateTransaction(const QString& hash, int status, bool showTransaction);
    // Asks the views to repaint the status and address columns (refreshing what they show).
    void updateConfirmations();
    void updateDisplayUnit();
    void updateAmountColumnTitle();
    // Set while a replay of held-back notifications is not to be announced.
    void setProcessingQueuedTransactions(bool value) { fProcessingQueuedTransactions = value; }

private:
    CWallet* wallet;
    WalletModel* walletModel;
    QStringList columns;
    TransactionTablePriv* priv;
    bool fProcessingQueuedTransactions;
    std::vector<boost::signals2::connection> coreConnections;

    void subscribeToCoreSignals();
    void unsubscribeFromCoreSignals();

    int displayUnit() const;
    // The label of the address in the wallet's book; a null text when it has none.
    QString labelForAddress(const std::string& address) const;
    QString lookupAddress(const std::string& address, bool tooltip) const;
    QVariant addressColor(const TransactionRecord* wtx) const;
    QString formatTxStatus(const TransactionRecord* wtx) const;
    QString formatTxDate(const TransactionRecord* wtx) const;
    QString formatTxType(const TransactionRecord* wtx) const;
    QString formatTxToAddress(const TransactionRecord* wtx, bool tooltip) const;
    QString formatTxAmount(const TransactionRecord* wtx, bool showUnconfirmed = true,
                           FerroxUnits::SeparatorStyle separators = FerroxUnits::separatorStandard) const;
    QString formatTooltip(const TransactionRecord* rec) const;
    QString formatPlainText(const TransactionRecord* rec) const;
    QVariant txStatusDecoration(const TransactionRecord* wtx) const;
    QVariant txWatchonlyDecoration(const TransactionRecord* wtx) const;
    QVariant txAddressDecoration(const TransactionRecord* wtx) const;
    QVariant rawDecoration(const TransactionRecord* rec, int column) const;
    QVariant foreground(const TransactionRecord* rec, int column) const;
    // The value of one of the model's own roles (TypeRole ... StatusRole).
    QVariant rowRoleData(const TransactionRecord* rec, int role) const;

    friend class TransactionTablePriv;
};

#endif // ZORVANE_QT_TRANSACTION_TABLE_MODEL_H
