/*
 * Reports unfinished while no query is installed, since && stops before calling an empty
 * std::function, which would throw.
 */
#include "net/masternode_sync_state.h"

#include <utility>

namespace {
std::function<bool()> syncFinishedQuery;
} // namespace

void SetMasternodeSyncFinishedQuery(std::function<bool()> query) { syncFinishedQuery = std::move(query); }

bool IsMasternodeSyncFinished() { return syncFinishedQuery && syncFinishedQuery(); }
