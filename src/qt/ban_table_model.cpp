/*
 * Feeds a table view from its own copy of the node's ban map. BanTableCache::reload takes the copy
 * and sorts it, index hands out pointers into the copied rows, and data reads a row back through
 * such a pointer instead of by row number. Both sort and the refresh slot end in the same full
 * reload, so an order chosen once stays in force for later copies.
 */
#include "qt/ban_table_model.h"

#include "net/connman.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

bool SubnetBanLessThan::operator()(const CSubnetBan& left, const CSubnetBan& right) const
{
    // With descending order, left ending at 200 and right at 100, the swap gives a = 100 and b =
    // 200, so left counts as less and the later end comes first.
    const CSubnetBan& a = order == Qt::DescendingOrder ? right : left;
    const CSubnetBan& b = order == Qt::DescendingOrder ? left : right;
    switch (column) {
    // This is text order, not numeric order: a subnet text starting with "10." sorts before one
    // starting with "9.".
    case BanTableModel::Address: return a.subnet.ToString().compare(b.subnet.ToString()) < 0;
    case BanTableModel::Bantime: return a.ban.nBannedUntil < b.ban.nBannedUntil;
    }
    return false;
}

void BanTableCache::reload()
{
    BanMap banMap;
    if (g_connman) g_connman->BanList().CopyBanList(banMap);
    rows.clear();
    rows.reserve(static_cast<int>(banMap.size()));
    for (const auto& entry : banMap) rows.append(CSubnetBan{entry.first, entry.second});
    if (sortColumn >= 0) std::stable_sort(rows.begin(), rows.end(), SubnetBanLessThan(sortColumn, sortOrder));
}

BanTableModel::BanTableModel(QObject* parent) : QAbstractTableModel(parent), cache(std::make_unique<BanTableCache>())
{
    columns << tr("IP/Netmask") << tr("Banned Until");
    refresh();
}

BanTableModel::~BanTableModel() = default;

QModelIndex BanTableModel::index(int row, int column, const QModelIndex&) const
{
    if (row < 0 || row >= cache->rows.size()) return QModelIndex();
    return createIndex(row, column, const_cast<CSubnetBan*>(&cache->rows.at(row)));
}

int BanTableModel::rowCount(const QModelIndex&) const { return cache->rows.size(); }

int BanTableModel::columnCount(const QModelIndex&) const { return columns.size(); }

QVariant BanTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole) return QVariant();
    const auto* row = static_cast<const CSubnetBan*>(index.internalPointer());
    if (!row) return QVariant();
    switch (index.column()) {
    case Address: return QString::fromStdString(row->subnet.ToString());
    case Bantime: {
        QDateTime date = QDateTime::fromMSecsSinceEpoch(0);
        // nBannedUntil counts seconds since 1970: 86400 lands one day after the epoch, and the
        // text shows it in local time.
        date = date.addSecs(row->ban.nBannedUntil);
        return date.toString(QLocale::system().dateTimeFormat(QLocale::LongFormat));
    }
    }
    return QVariant();
}

QVariant BanTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size()) {
        return columns[section];
    }
    return QVariant();
}

Qt::ItemFlags BanTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void BanTableModel::sort(int column, Qt::SortOrder order)
{
    cache->sortColumn = column;
    cache->sortOrder = order;
    refresh();
}

void BanTableModel::refresh()
{
    // The two signals must enclose the reload, which discards the rows that existing indexes point
    // into; a view has to be told before and after.
    Q_EMIT layoutAboutToBeChanged();
    cache->reload();
    Q_EMIT layoutChanged();
}
