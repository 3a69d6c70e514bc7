// BanTableModel: the debug window's banned subnets, two columns (subnet, end of the ban) over a
// copy of the connection manager's ban map taken at each refresh. Rows stay in map order until a
// sort column is set; index internal pointers last until the next refresh. GUI thread only; the
// map is copied under the manager's ban lock.
#ifndef ZORVANE_QT_BAN_TABLE_MODEL_H
#define ZORVANE_QT_BAN_TABLE_MODEL_H

#include "net/ban_entry.h"
#include "net/subnet.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <memory>

struct CSubnetBan {
    CNetSubnet subnet;
    CBanEntry ban;
};

// Column 0 compares the subnet texts bytewise, column 1 the ban ends; other columns never compare
// less. Descending order swaps the operands, so equal keys keep map order both ways.
class SubnetBanLessThan
{
public:
    SubnetBanLessThan(int nColumn, Qt::SortOrder fOrder) : column(nColumn), order(fOrder) {}
    bool operator()(const CSubnetBan& left, const CSubnetBan& right) const;

private:
    int column;
    Qt::SortOrder order;
};

class BanTableCache
{
public:
    // Copies the ban map (empty without g_connman) and sorts when a column is set.
    void reload();

    QList<CSubnetBan> rows;
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
};

class BanTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum ColumnIndex { Address = 0, Bantime = 1 };

    explicit BanTableModel(QObject* parent = nullptr);
    ~BanTableModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override;

    bool hasBans() const { return !cache->rows.isEmpty(); }

public Q_SLOTS:
    void refresh();

private:
    QStringList columns;
    std::unique_ptr<BanTableCache> cache;
};

#endif // ZORVANE_QT_BAN_TABLE_MODEL_H
