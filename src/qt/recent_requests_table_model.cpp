/*
 * Keeps the receive page's rows in a list that mirrors the values stored in the wallet.
 * Construction loads those values and notes the highest id, from which storeNewRequest counts on.
 * Adding and removing go to the wallet first and touch the list only once it has agreed. Cell
 * texts are made on demand from the entries, but the column titles are kept, so a change of
 * display unit has to replace the amount title. Sorting reorders the list itself, so a row number
 * holds only until the next sort, insertion or removal.
 */
#include "qt/recent_requests_table_model.h"

#include "qt/ferrox_units.h"
#include "qt/options_model.h"
#include "qt/text_format.h"
#include "qt/wallet_model.h"

#include <QtDebug>

#include <algorithm>
#include <vector>

bool CompareRecentRequests::operator()(const RecentRequestEntry& left, const RecentRequestEntry& right) const
{
    const RecentRequestEntry* a = &left;
    const RecentRequestEntry* b = &right;
    // Swapping the operands keeps the comparison strict, as std::sort requires. Two amounts of 5
    // give false in either order, whereas negating the result for descending order would give true
    // both ways round.
    if (order == Qt::DescendingOrder) std::swap(a, b);
    switch (column) {
    case RecentRequestsTableModel::Date:
        // Compares whole seconds, as the stored form keeps them. Requests made within the same
        // second count as equal, and std::sort promises no order between them.
        return static_cast<uint32_t>(a->date.toSecsSinceEpoch()) < static_cast<uint32_t>(b->date.toSecsSinceEpoch());
    case RecentRequestsTableModel::Label:
        return a->recipient.label.compare(b->recipient.label, Qt::CaseSensitive) < 0;
    case RecentRequestsTableModel::Message:
        return a->recipient.message.compare(b->recipient.message, Qt::CaseSensitive) < 0;
    case RecentRequestsTableModel::Amount:
        return a->recipient.amount < b->recipient.amount;
    default:
        return a->id < b->id;
    }
}

RecentRequestsTableModel::RecentRequestsTableModel(CWallet* /*wallet*/, WalletModel* parent)
    : QAbstractTableModel(parent), walletModel(parent), lastRequestId(0)
{
    std::vector<std::string> stored;
    walletModel->loadReceiveRequests(stored);
    // Each value is put in front of the earlier ones, so stored values A, B, C become rows C, B,
    // A.
    for (const std::string& bytes : stored) loadStoredRequest(bytes);

    // The titles must follow the order of ColumnIndex, whose values index this list. They are
    // filled before the connection below because its slot replaces columns[Amount] in place.
    columns << tr("Date") << tr("Label") << tr("Message") << amountColumnTitle();
    if (OptionsModel* options = walletModel->getOptionsModel()) {
        connect(options, &OptionsModel::displayUnitChanged, this, &RecentRequestsTableModel::updateDisplayUnit);
    }
}

QModelIndex RecentRequestsTableModel::index(int row, int column, const QModelIndex& /*parent*/) const
{
    // Any row and column get an index without a check; data answers rows past the end with an
    // empty value.
    return createIndex(row, column);
}

int RecentRequestsTableModel::rowCount(const QModelIndex& /*parent*/) const { return list.size(); }

int RecentRequestsTableModel::columnCount(const QModelIndex& /*parent*/) const { return columns.size(); }

QVariant RecentRequestsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= list.size()) return QVariant();
    const RecentRequestEntry& rec = list[index.row()];
    if (role == Qt::TextAlignmentRole) {
        if (index.column() == Amount) return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return QVariant();
    // Placeholders and thousands separators are for display only; the edit role gets an empty
    // label as empty and an amount without separators.
    const bool display = role == Qt::DisplayRole;
    switch (index.column()) {
    case Date:
        return GUIUtil::dateTimeStr(rec.date.toLocalTime());
    case Label:
        if (display && rec.recipient.label.isEmpty()) return tr("(no label)");
        return rec.recipient.label;
    case Message:
        if (display && rec.recipient.message.isEmpty()) return tr("(no message)");
        return rec.recipient.message;
    case Amount:
        if (display && rec.recipient.amount == 0) return tr("(no amount)");
        return FerroxUnits::format(displayUnit(), rec.recipient.amount, false,
                                   display ? FerroxUnits::separatorStandard : FerroxUnits::separatorNever);
    default:
        return QVariant();
    }
}

bool RecentRequestsTableModel::setData(const QModelIndex& /*index*/, const QVariant& /*value*/, int /*role*/)
{
    return true;
}

QVariant RecentRequestsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size()) {
        return columns[section];
    }
    return QVariant();
}

Qt::ItemFlags RecentRequestsTableModel::flags(const QModelIndex& /*index*/) const
{
    // ItemIsEditable is missing, so views open no editor on a cell.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

bool RecentRequestsTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // The end of the range is exclusive: with 5 rows, row 3 and count 2 pass, while row 4 and
    // count 2 are refused.
    if (count <= 0 || row < 0 || row + count > list.size()) return false;
    for (int i = row; i < row + count; ++i) {
        const RecentRequestEntry& rec = list[i];
        // An empty value erases what is stored under this address and id. All erases come before
        // beginRemoveRows, so a refusal can return without views having been told of a removal.
        if (!walletModel->saveReceiveRequest(rec.recipient.address.toStdString(), rec.id, "")) return false;
    }
    beginRemoveRows(parent, row, row + count - 1);
    list.erase(list.begin() + row, list.begin() + row + count);
    endRemoveRows();
    return true;
}

void RecentRequestsTableModel::storeNewRequest(const SendCoinsRecipient& recipient)
{
    RecentRequestEntry entry;
    // Starts above the highest id loaded: after stored ids 3 and 7 the next request gets 8.
    entry.id = ++lastRequestId;
    entry.date = QDateTime::currentDateTimeUtc();
    entry.recipient = recipient;
    if (!walletModel->saveReceiveRequest(recipient.address.toStdString(), entry.id, SerializeRecentRequest(entry))) {
        return;
    }
    prependEntry(entry);
}

void RecentRequestsTableModel::loadStoredRequest(const std::string& bytes)
{
    RecentRequestEntry entry;
    std::string error;
    if (!ParseRecentRequest(bytes, &entry, &error)) {
        // One damaged value must not hide the others, nor stop the wallet's pages from opening.
        qWarning() << "RecentRequestsTableModel::loadStoredRequest: skipping an unreadable stored request:"
                   << QString::fromStdString(error);
        return;
    }
    // New ids start at 1, because the counter is raised before use, so 0 never belongs to a
    // request stored by this model.
    if (entry.id == 0) return;
    // Stored values need not arrive in id order, hence the maximum and not the last one seen.
    if (entry.id > lastRequestId) lastRequestId = entry.id;
    prependEntry(entry);
}

// The begin and end calls must enclose the change, or attached views lose track of the row count.
// Callers have already settled the id and the storage.
void RecentRequestsTableModel::prependEntry(const RecentRequestEntry& entry)
{
    beginInsertRows(QModelIndex(), 0, 0);
    list.prepend(entry);
    endInsertRows();
}

void RecentRequestsTableModel::sort(int column, Qt::SortOrder order)
{
    // The chosen order is not remembered: a request added later still goes to row 0.
    std::sort(list.begin(), list.end(), CompareRecentRequests(column, order));
    if (list.isEmpty()) return; // no cells to announce
    Q_EMIT dataChanged(index(0, 0), index(list.size() - 1, NUMBER_OF_COLUMNS - 1));
}

void RecentRequestsTableModel::updateDisplayUnit() { refreshAmountColumnTitle(); }

int RecentRequestsTableModel::displayUnit() const
{
    OptionsModel* options = walletModel->getOptionsModel();
    // Without an options model amounts are formatted in QVX, and the amount title then names no
    // unit.
    return options ? options->getDisplayUnit() : FerroxUnits::QVX;
}

QString RecentRequestsTableModel::amountColumnTitle() const
{
    if (!walletModel->getOptionsModel()) return tr("Amount");
    return tr("Amount") + " (" + FerroxUnits::name(displayUnit()) + ")";
}

void RecentRequestsTableModel::refreshAmountColumnTitle()
{
    columns[Amount] = amountColumnTitle();
    Q_EMIT headerDataChanged(Qt::Horizontal, Amount, Amount);
}
