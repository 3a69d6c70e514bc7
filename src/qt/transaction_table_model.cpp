/*
 * Serves the cached history rows to Qt's views. A view first calls index(), which gets the record
 * from priv and stores its pointer in the model index; data() then reads that pointer back and
 * picks a formatter by column and role. Changes flow the other way: updateTransaction hands wallet
 * changes to priv, while updateConfirmations and updateDisplayUnit only emit signals that make the
 * views ask again. Amounts are formatted on request, but the amount column's title is kept in
 * columns and must be renewed when the unit changes.
 */
#include "qt/transaction_table_model.h"

#include "qt/options_model.h"
#include "qt/transaction_record.h"
#include "qt/transaction_table_priv.h"
#include "qt/wallet_model.h"
#include "serialize/uint256.h"

#include <QDateTime>
#include <QIcon>

namespace {

// Alignment of each column's header and cells.
const int column_alignments[] = {
    Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter,
    Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,
};

} // namespace

TransactionTableModel::TransactionTableModel(const PlatformStyle* /*platformStyle*/, CWallet* walletIn,
                                             WalletModel* parent)
    : QAbstractTableModel(parent), wallet(walletIn), walletModel(parent), priv(new TransactionTablePriv(walletIn, this)),
      fProcessingQueuedTransactions(false)
{
    // The order must match ColumnIndex, whose values index this list. displayUnit() already works
    // here because walletModel is set in the initializer list.
    columns << QString() << QString() << tr("Date") << tr("Type") << tr("Address / Label")
            << FerroxUnits::getAmountColumnTitle(displayUnit());
    priv->refreshWallet();
    if (walletModel->getOptionsModel() != nullptr) {
        connect(walletModel->getOptionsModel(), &OptionsModel::displayUnitChanged, this,
                &TransactionTableModel::updateDisplayUnit);
    }
    subscribeToCoreSignals();
}

TransactionTableModel::~TransactionTableModel()
{
    // Disconnecting first keeps later wallet signals from starting handlers with this model's
    // pointer. Calls already queued for it are dropped by Qt when the QObject is destroyed.
    unsubscribeFromCoreSignals();
    delete priv;
}

int TransactionTableModel::displayUnit() const
{
    const OptionsModel* options = walletModel->getOptionsModel();
    return options != nullptr ? options->getDisplayUnit() : FerroxUnits::QVX;
}

void TransactionTableModel::updateAmountColumnTitle()
{
    // Renews the heading only; updateDisplayUnit also has the amount cells repainted.
    columns[Amount] = FerroxUnits::getAmountColumnTitle(displayUnit());
    Q_EMIT headerDataChanged(Qt::Horizontal, Amount, Amount);
}

void TransactionTableModel::updateTransaction(const QString& hash, int status, bool showTransaction)
{
    uint256 updated;
    updated.SetHex(hash.toStdString());
    priv->updateWallet(updated, status, showTransaction);
}

void TransactionTableModel::updateConfirmations()
{
    // The views ask again for the visible cells, which refreshes exactly those rows.
    Q_EMIT dataChanged(index(0, Status), index(priv->size() - 1, Status));
    // A second range, because dataChanged covers a rectangle: one range from Status to ToAddress
    // would repaint the three columns between them as well.
    Q_EMIT dataChanged(index(0, ToAddress), index(priv->size() - 1, ToAddress));
}

void TransactionTableModel::updateDisplayUnit()
{
    updateAmountColumnTitle();
    // The records hold plain amounts, so a new unit needs a repaint and no reload.
    Q_EMIT dataChanged(index(0, Amount), index(priv->size() - 1, Amount));
}

int TransactionTableModel::rowCount(const QModelIndex&) const { return priv->size(); }

int TransactionTableModel::columnCount(const QModelIndex&) const { return columns.length(); }

QModelIndex TransactionTableModel::index(int row, int column, const QModelIndex&) const
{
    if (column < 0 || column >= columns.size()) return QModelIndex();
    // This lookup is where a stale status can be refreshed; data() only reads what is cached. The
    // pointer goes into the index, so an index is usable only while its record stays in the cache.
    TransactionRecord* rec = priv->index(row);
    if (rec == nullptr) return QModelIndex();
    return createIndex(row, column, rec);
}

QVariant TransactionTableModel::data(const QModelIndex& index, int role) const
{
    // The internal pointer is a TransactionRecord only in indexes made by this model, so a proxy's
    // index has to be mapped to the source first.
    if (!index.isValid() || index.model() != this) return QVariant();
    const TransactionRecord* rec = static_cast<const TransactionRecord*>(index.internalPointer());
    const int column = index.column();

    switch (role) {
    case RawDecorationRole:
        return rawDecoration(rec, column);
    case Qt::DecorationRole:
        // A colour or nothing gives an empty icon: open and offline rows show none.
        return qvariant_cast<QIcon>(index.data(RawDecorationRole));
    case Qt::DisplayRole:
        switch (column) {
        case Date:
            return formatTxDate(rec);
        case Type:
            return formatTxType(rec);
        case ToAddress:
            return formatTxToAddress(rec, false);
        case Amount:
            return formatTxAmount(rec, true, FerroxUnits::separatorAlways);
        }
        return QVariant();
    // Date and amount are returned as numbers here, since as text 10 would sort before 9. Debits
    // are zero or negative, so the sum is the net: -70 and 69 give -1.
    case Qt::EditRole:
        // Sort values.
        switch (column) {
        case Status:
            return QString::fromStdString(rec->status.sortKey);
        case Watchonly:
            return rec->involvesWatchAddress ? 1 : 0;
        case Date:
            return rec->time;
        case Type:
            return formatTxType(rec);
        case ToAddress:
            return formatTxToAddress(rec, true);
        case Amount:
            return qint64(rec->credit + rec->debit);
        }
        return QVariant();
    case Qt::ToolTipRole:
        return formatTooltip(rec);
    case Qt::TextAlignmentRole:
        // Not range-checked here: index() lets only existing columns through, and the array has
        // one entry for each of the six.
        return column_alignments[column];
    case Qt::ForegroundRole:
        return foreground(rec, column);
    }
    // Relies on the enum's order: a new role reaches rowRoleData only if it is placed between
    // TypeRole and RawDecorationRole.
    if (role >= TypeRole && role < RawDecorationRole) return rowRoleData(rec, role);
    return QVariant();
}

QVariant TransactionTableModel::rowRoleData(const TransactionRecord* rec, int role) const
{
    switch (role) {
    case TypeRole:
        return int(rec->type);
    case DateRole:
        // The cast keeps the time within 0 to 4294967295 seconds, the same span as the filter
        // proxy's widest date range.
        return QDateTime::fromSecsSinceEpoch(static_cast<uint32_t>(rec->time));
    case WatchonlyRole:
        return rec->involvesWatchAddress;
    case WatchonlyDecorationRole:
        return txWatchonlyDecoration(rec);
    case LongDescriptionRole:
        return priv->describe(rec, displayUnit());
    case AddressRole:
        return QString::fromStdString(rec->address);
    case LabelRole:
        return labelForAddress(rec->address);
    case AmountRole:
        return qint64(rec->credit + rec->debit);
    case TxIDRole:
        return rec->getTxID();
    case TxHashRole:
        return QString::fromStdString(rec->hash.ToString());
    case TxHexRole:
        return priv->getTxHex(rec);
    case TxPlainTextRole:
        return formatPlainText(rec);
    case ConfirmedRole:
        // Like StatusRole, this returns the cached status as updateStatus last left it.
        return rec->status.countsForBalance;
    case FormattedAmountRole:
        return formatTxAmount(rec, false, FerroxUnits::separatorNever);
    case StatusRole:
        return int(rec->status.status);
    }
    return QVariant();
}

QVariant TransactionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The bounds check protects both columns and column_alignments below; vertical headers get no
    // value for any role.
    if (orientation != Qt::Horizontal || section < 0 || section >= columns.size()) return QVariant();
    if (role == Qt::DisplayRole) return columns[section];
    if (role == Qt::TextAlignmentRole) return column_alignments[section];
    if (role != Qt::ToolTipRole) return QVariant();
    switch (section) {
    case Status:
        return tr("Transaction status. Hover over this field to show number of confirmations.");
    case Watchonly:
        return tr("Whether or not a watch-only address is involved in this transaction.");
    case Date:
        return tr("Date and time that the transaction was received.");
    case Type:
        return tr("Type of transaction.");
    case ToAddress:
        return tr("User-defined intent/purpose of the transaction.");
    case Amount:
        return tr("Amount removed from or added to balance.");
    }
    return QVariant();
}
