// The peer table's private snapshot: one row per connected peer, the order the view asked for, and
// the row of each peer id. Reloaded on the GUI thread only; it never waits for cs_main.
#ifndef ZORVANE_QT_PEER_TABLE_CACHE_H
#define ZORVANE_QT_PEER_TABLE_CACHE_H

#include "net/node_stats.h"
#include "p2p/node_state.h"

#include <Qt>
#include <QList>

#include <map>

struct CPeerRowStats {
    CNodeStats stats;
    CNodeStateStats stateStats;
    bool fStateStatsKnown = false; // false: stateStats holds only its defaults
};

// Orders rows by a column (0 id, 1 address, 2 user agent, 3 minimum ping); other columns never
// compare less. Descending order swaps the operands, so equal keys keep their order both ways.
class PeerRowLessThan
{
public:
    PeerRowLessThan(int nColumn, Qt::SortOrder fOrder) : column(nColumn), order(fOrder) {}
    bool operator()(const CPeerRowStats& left, const CPeerRowStats& right) const;

private:
    int column;
    Qt::SortOrder order;
};

class PeerTableCache
{
public:
    // Takes the manager's rows (its peer-list lock inside CollectNodeStats), then tries cs_main
    // once for the state statistics (busy: every row keeps its defaults this time), sorts when a
    // column is set and rebuilds the id map from the sorted rows. Without g_connman: empty.
    void reload();

    QList<CPeerRowStats> rows;
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    std::map<NodeId, int> rowByNodeId;
};

#endif // ZORVANE_QT_PEER_TABLE_CACHE_H
