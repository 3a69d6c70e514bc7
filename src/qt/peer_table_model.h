// PeerTableModel: the debug window's peer list over a private snapshot of the connected peers,
// refreshed as one layout change by a 250 ms timer while the list is shown, by sort and by
// explicit calls. Peer texts come from the network: they are display data, never markup. Row
// pointers (getNodeStats, index internal pointers) last until the next refresh. GUI thread only.
#ifndef ZORVANE_QT_PEER_TABLE_MODEL_H
#define ZORVANE_QT_PEER_TABLE_MODEL_H

#include "qt/peer_table_cache.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>

class QTimer;

class PeerTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum ColumnIndex { NetNodeId = 0, Address = 1, Subversion = 2, Ping = 3 };

    // Reads the peers at once; the timer stays stopped until startAutoRefresh.
    explicit PeerTableModel(QObject* parent = nullptr);
    ~PeerTableModel() override;

    const CPeerRowStats* getNodeStats(int idx) const;
    // -1 when the id is not in the current snapshot.
    int getRowByNodeId(NodeId nodeid) const;
    void startAutoRefresh();
    void stopAutoRefresh();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override;

public Q_SLOTS:
    void refresh();

private:
    QStringList columns;
    std::unique_ptr<PeerTableCache> cache;
    QTimer* timer;
};

#endif // ZORVANE_QT_PEER_TABLE_MODEL_H
