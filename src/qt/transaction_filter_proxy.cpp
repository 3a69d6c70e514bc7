/*
 * Decides which history rows are shown. The setters store the criteria, and those that affect the
 * row tests call invalidateFilter, which makes Qt run filterAcceptsRow over the source rows again;
 * a row must pass every test. The row limit works apart from this, in rowCount, on the rows that
 * passed.
 */
#include "qt/transaction_filter_proxy.h"

#include "qt/transaction_record.h"
#include "qt/transaction_table_model.h"

#include <algorithm>
#include <cstdlib>

namespace {
// The widest range: every row time, an unsigned 32-bit count of seconds, lies within it.
constexpr qint64 EARLIEST_SECS = 0;
constexpr qint64 LATEST_SECS = 0xFFFFFFFFLL;
} // namespace

const QDateTime TransactionFilterProxy::EARLIEST_DATE = QDateTime::fromSecsSinceEpoch(EARLIEST_SECS);
const QDateTime TransactionFilterProxy::LATEST_DATE = QDateTime::fromSecsSinceEpoch(LATEST_SECS);

TransactionFilterProxy::TransactionFilterProxy(QObject* parent)
    : QSortFilterProxyModel(parent), dateFrom(EARLIEST_DATE), dateTo(LATEST_DATE),
      dateFromSecs(EARLIEST_SECS), dateToSecs(LATEST_SECS),
      typeFilter(COMMON_TYPES_MASK),
      watchOnlyFilter(WatchOnlyFilter_Any), minAmount(0), limitRows(-1), showInactive(true)
{
}

bool TransactionFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    using Model = TransactionTableModel;

    // The tests in order, each role read only when its test can fail: a local date costs a time
    // zone look-up and a label an address-book look-up, per row of every refilter.
    const int status = index.data(Model::StatusRole).toInt();
    // Conflicted is the sole status that showInactive hides.
    if (!showInactive && status == TransactionStatus::Conflicted) return false;
    const int type = index.data(Model::TypeRole).toInt();
    // typeFilter is a bit mask; a row passes if TYPE(type) shares a bit with it.
    if (!(TYPE(type) & typeFilter)) return false;
    const bool involvesWatchAddress = index.data(Model::WatchonlyRole).toBool();
    if (involvesWatchAddress && watchOnlyFilter == WatchOnlyFilter_Exclude) return false;
    if (!involvesWatchAddress && watchOnlyFilter == WatchOnlyFilter_Only) return false;
    if (dateFromSecs > EARLIEST_SECS || dateToSecs < LATEST_SECS) {
        const qint64 secs = index.data(Model::DateRole).toDateTime().toSecsSinceEpoch();
        // Both ends are inclusive, at whole seconds.
        if (secs < dateFromSecs || secs > dateToSecs) return false;
    }
    // Despite its name, addressPrefix matches anywhere in the address or the label, without regard
    // to case; an empty one lets every row by.
    if (!addressPrefix.isEmpty() &&
        !index.data(Model::AddressRole).toString().contains(addressPrefix, Qt::CaseInsensitive) &&
        !index.data(Model::LabelRole).toString().contains(addressPrefix, Qt::CaseInsensitive)) {
        return false;
    }
    // Compares the size without the sign: a minimum of 5 keeps a spend of -7 and drops a receipt
    // of 3.
    const qint64 amount = std::llabs(index.data(Model::AmountRole).toLongLong());
    return amount >= minAmount;
}

void TransactionFilterProxy::setDateRange(const QDateTime& from, const QDateTime& to)
{
    dateFrom = from;
    dateTo = to;
    // Kept as seconds beside the dates, so that each row costs only integer comparisons against
    // the bounds.
    dateFromSecs = from.toSecsSinceEpoch();
    dateToSecs = to.toSecsSinceEpoch();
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

// Triggers no refilter and signals no view; the new limit takes effect when rowCount is next
// called.
void TransactionFilterProxy::setLimit(int limit) { limitRows = limit; }

void TransactionFilterProxy::setShowInactive(bool showInactiveIn)
{
    showInactive = showInactiveIn;
    invalidateFilter();
}

int TransactionFilterProxy::rowCount(const QModelIndex& parent) const
{
    const int count = QSortFilterProxyModel::rowCount(parent);
    // -1 means no limit. A limit of 5 turns 12 rows into 5, the first in the proxy's order, and
    // leaves 3 as 3.
    if (limitRows != -1) return std::min(count, limitRows);
    return count;
}
