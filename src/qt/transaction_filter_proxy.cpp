#include "qt/transaction_filter_proxy.h"

#include "qt/transaction_record.h"
#include "qt/transaction_table_model.h"

#include <algorithm>
#include <cstdlib>

const QDateTime TransactionFilterProxy::EARLIEST_DATE = QDateTime::fromSecsSinceEpoch(0);
const QDateTime TransactionFilterProxy::LATEST_DATE = QDateTime::fromSecsSinceEpoch(0xFFFFFFFFLL);

TransactionFilterProxy::TransactionFilterProxy(QObject* parent)
    : QSortFilterProxyModel(parent), dateFrom(EARLIEST_DATE), dateTo(LATEST_DATE), typeFilter(COMMON_TYPES_MASK),
      watchOnlyFilter(WatchOnlyFilter_Any), minAmount(0), limitRows(-1), showInactive(true)
{
}

bool TransactionFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);

    const int type = index.data(TransactionTableModel::TypeRole).toInt();
    const QDateTime datetime = index.data(TransactionTableModel::DateRole).toDateTime();
    const bool involvesWatchAddress = index.data(TransactionTableModel::WatchonlyRole).toBool();
    const QString address = index.data(TransactionTableModel::AddressRole).toString();
    const QString label = index.data(TransactionTableModel::LabelRole).toString();
    const qint64 amount = std::llabs(index.data(TransactionTableModel::AmountRole).toLongLong());
    const int status = index.data(TransactionTableModel::StatusRole).toInt();

    if (!showInactive && status == TransactionStatus::Conflicted) return false;
    if (!(TYPE(type) & typeFilter)) return false;
    if (involvesWatchAddress && watchOnlyFilter == WatchOnlyFilter_Exclude) return false;
    if (!involvesWatchAddress && watchOnlyFilter == WatchOnlyFilter_Only) return false;
    if (datetime < dateFrom || datetime > dateTo) return false;
    if (!address.contains(addressPrefix, Qt::CaseInsensitive) && !label.contains(addressPrefix, Qt::CaseInsensitive)) {
        return false;
    }
    if (amount < minAmount) return false;
    return true;
}

void TransactionFilterProxy::setDateRange(const QDateTime& from, const QDateTime& to)
{
    dateFrom = from;
    dateTo = to;
    invalidateFilter();
}

void TransactionFilterProxy::setAddressPrefix(const QString& addressPrefixIn)
{
    addressPrefix = addressPrefixIn;
    invalidateFilter();
}

void TransactionFilterProxy::setTypeFilter(quint32 modes)
{
    typeFilter = modes;
    invalidateFilter();
}

void TransactionFilterProxy::setMinAmount(const CAmount& minimum)
{
    minAmount = minimum;
    invalidateFilter();
}

void TransactionFilterProxy::setWatchOnlyFilter(int mode)
{
    watchOnlyFilter = mode;
    invalidateFilter();
}

void TransactionFilterProxy::setLimit(int limit) { limitRows = limit; }

void TransactionFilterProxy::setShowInactive(bool showInactiveIn)
{
    showInactive = showInactiveIn;
    invalidateFilter();
}

int TransactionFilterProxy::rowCount(const QModelIndex& parent) const
{
    const int count = QSortFilterProxyModel::rowCount(parent);
    if (limitRows != -1) return std::min(count, limitRows);
    return count;
}
