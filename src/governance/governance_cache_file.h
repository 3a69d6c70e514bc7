// The governance store as the cache-file envelope (masternode/flat_file_cache.h) sees it:
// "governance.dat" holds the objects with their votes, the erased hashes, the invalid and orphan
// votes, the watchdogs and the rate records. A load is followed by the store's clean-up; start-up
// then rebuilds the indexes (CGovernanceManager::PrepareIndexesOnLoad).
#ifndef ZORVANE_GOVERNANCE_GOVERNANCE_CACHE_FILE_H
#define ZORVANE_GOVERNANCE_GOVERNANCE_CACHE_FILE_H

#include "governance/governance_manager.h"
#include "masternode/flat_file_cache.h"

#include <string>

struct GovernanceCacheOps {
    static void Clear(CGovernanceManager& manager) { manager.Clear(); }
    static std::string Summary(CGovernanceManager& manager) { return manager.ToString(); }
    static void CleanAfterLoad(CGovernanceManager& manager) { manager.UpdateCachesAndClean(); }
};

using CGovernanceCache = CCacheContentOf<CGovernanceManager, GovernanceCacheOps>;

// "governance.dat" in the selected network's data directory.
CFlatFileCache GovernanceCacheFile();

#endif // ZORVANE_GOVERNANCE_GOVERNANCE_CACHE_FILE_H
