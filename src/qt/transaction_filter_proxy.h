// TransactionFilterProxy: the sort-and-filter proxy between the history model and its views. It
// hides rows by status (conflicted ones on request), type, watch-only involvement, date, text in
// the address or label, and least amount, and can cap the number of rows views see. Sorting is
// the base class's. GUI thread only.
#ifndef ZORVANE_QT_TRANSACTION_FILTER_PROXY_H
#define ZORVANE_QT_TRANSACTION_FILTER_PROXY_H

#include "util/amount.h"

#include <QDateTime>
#include <QSortFilterProxyModel>

#include <cstdint>

class TransactionFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit TransactionFilterProxy(QObject* parent = nullptr);

    // The widest date range: 0 and 4294967295 seconds after the epoch, local time.
    static const QDateTime EARLIEST_DATE;
    static const QDateTime LATEST_DATE;
    static const quint32 ALL_TYPES_MASK = 0xFFFFFFFF;
    // Every type but the receipt through mixing and the four mixing bookkeeping steps.
    static const quint32 COMMON_TYPES_MASK = 0x107F;

    static quint32 TYPE(int type) { return 1u << type; }

    // Any: every row; Only: rows involving a watch-only address; Exclude: the others.
    enum WatchOnlyFilter { WatchOnlyFilter_Any = 0, WatchOnlyFilter_Only = 1, WatchOnlyFilter_Exclude = 2 };

    // Each setter but setLimit refilters. Both date bounds belong to the range.
    void setDateRange(const QDateTime& from, const QDateTime& to);
    // Rows whose address or label contains the text, in any case.
    void setAddressPrefix(const QString& addressPrefix);
    void setTypeFilter(quint32 modes);
    // Rows whose absolute amount is at least this.
    void setMinAmount(const CAmount& minimum);
    // A WatchOnlyFilter value; any other value accepts every row.
    void setWatchOnlyFilter(int mode);
    // At most this many rows (-1: no cap); takes effect at the next refilter, sort or change.
    void setLimit(int limit);
    // Whether conflicted rows are shown.
    void setShowInactive(bool showInactive);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

private:
    QDateTime dateFrom;
    QDateTime dateTo;
    // The two bounds as instants, compared with each row's.
    qint64 dateFromSecs;
    qint64 dateToSecs;
    QString addressPrefix;
    quint32 typeFilter;
    int watchOnlyFilter;
    CAmount minAmount;
    int limitRows;
    bool showInactive;
};

#endif // ZORVANE_QT_TRANSACTION_FILTER_PROXY_H
