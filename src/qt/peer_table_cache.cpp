/*
 * Rebuilds a snapshot of the connected peers and the lookup from peer id to row. The rows are
 * filled first, given their chain state if the lock is free, sorted if a column is set, and
 * indexed last, so that the row numbers in the map match the final order.
 */
#include "qt/peer_table_cache.h"

#include "chain/chainstate_globals.h"
#include "net/connman.h"
#include "util/sync.h"

#include <algorithm>
#include <vector>

bool PeerRowLessThan::operator()(const CPeerRowStats& left, const CPeerRowStats& right) const
{
    // Swapping the operands, unlike negating the result, keeps the order strict: two equal pings
    // compare false in both directions, as the sort requires.
    const CNodeStats& a = (order == Qt::DescendingOrder ? right : left).stats;
    const CNodeStats& b = (order == Qt::DescendingOrder ? left : right).stats;
    switch (column) {
    case 0: return a.nId < b.nId;
    case 1: return a.strName.compare(b.strName) < 0;
    case 2: return a.strSubVersion.compare(b.strSubVersion) < 0;
    case 3: return a.dMinPing < b.dMinPing;
    }
    return false;
}

void PeerTableCache::reload()
{
    rows.clear();
    std::vector<CNodeStats> vstats;
    if (g_connman) g_connman->CollectNodeStats(vstats);
    rows.reserve(static_cast<int>(vstats.size()));
    for (const CNodeStats& stats : vstats) {
        CPeerRowStats row;
        row.stats = stats;
        rows.append(row);
    }

    {
        TRY_LOCK(cs_main, lockMain);
        if (lockMain.OwnsLock()) {
            for (CPeerRowStats& row : rows) row.fStateStatsKnown = GetNodeStateStats(row.stats.nId, row.stateStats);
        }
    }

    if (sortColumn >= 0) std::stable_sort(rows.begin(), rows.end(), PeerRowLessThan(sortColumn, sortOrder));

    rowByNodeId.clear();
    int row = 0;
    for (const CPeerRowStats& stats : rows) rowByNodeId.emplace(stats.stats.nId, row++);
}
