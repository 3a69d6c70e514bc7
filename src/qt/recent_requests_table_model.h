// RecentRequestsTableModel: the receive page's list of the payment requests made from a wallet,
// newest in front as loaded, each kept in the wallet through the wallet model (see
// recent_request_entry.h for the stored form). Four columns: date, label, message, amount.
// Cells are read-only. GUI thread only; the wallet model takes the wallet lock for each store,
// erase and load, this model holds none.
#ifndef ZORVANE_QT_RECENT_REQUESTS_TABLE_MODEL_H
#define ZORVANE_QT_RECENT_REQUESTS_TABLE_MODEL_H

#include "qt/recent_request_entry.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <string>

class CWallet;
class WalletModel;

// Tells whether entry a goes before b when sorting by column in order. Label and message compare
// by UTF-16 code unit (case-sensitive, a proper prefix first); any unknown column by id.
class CompareRecentRequests
{
public:
    CompareRecentRequests(int columnIn, Qt::SortOrder orderIn) : column(columnIn), order(orderIn) {}
    bool operator()(const RecentRequestEntry& left, const RecentRequestEntry& right) const;

private:
    int column;
    Qt::SortOrder order;
};

class RecentRequestsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Loads every stored request of the wallet model (the wallet itself is not consulted); a
    // stored value that cannot be read to its end is skipped with a warning, id 0 is dropped.
    explicit RecentRequestsTableModel(CWallet* wallet, WalletModel* parent);

    enum ColumnIndex { Date = 0, Label = 1, Message = 2, Amount = 3, NUMBER_OF_COLUMNS };

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Changes nothing and answers true.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Erases the stored values of the rows in order; at the first refused erase answers false
    // and lists every row still (values erased before stay erased).
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // Precondition: 0 <= row < rowCount().
    const RecentRequestEntry& entryAt(int row) const { return list[row]; }
    // Stores the request under the next id and lists it in front; a refused store lists nothing
    // and still uses up the id.
    void storeNewRequest(const SendCoinsRecipient& recipient);

    int64_t getLastRequestId() const { return lastRequestId; }

public Q_SLOTS:
    // In place; signals dataChanged over the whole table, not a layout change.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void updateDisplayUnit();

private:
    WalletModel* walletModel;
    QStringList columns;
    QList<RecentRequestEntry> list;
    int64_t lastRequestId;

    void loadStoredRequest(const std::string& bytes);
    void prependEntry(const RecentRequestEntry& entry);
    int displayUnit() const;
    QString amountColumnTitle() const;
    void refreshAmountColumnTitle();
};

#endif // ZORVANE_QT_RECENT_REQUESTS_TABLE_MODEL_H
