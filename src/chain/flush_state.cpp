#include "chain/flush_state.h"

#include "chain/abort_node.h"
#include "chain/block_files.h"
#include "chain/block_tree_db.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/disk_space.h"
#include "chain/mempool_usage.h"
#include "chain/prune.h"
#include "chain/validation_interface.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "util/arguments.h"
#include "util/time.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

std::mutex mutexFlushClock;
std::function<int64_t()> flushClock;

int64_t FlushNow()
{
    std::function<int64_t()> clock;
    {
        std::lock_guard<std::mutex> guard(mutexFlushClock);
        clock = flushClock;
    }
    return clock ? clock() : GetTimeMicroseconds();
}

// When the state was last written, flushed and announced (microseconds); 0 until the first
// call. Guarded by cs_main.
struct FlushSchedule {
    int64_t nLastWrite = 0;
    int64_t nLastFlush = 0;
    int64_t nLastSetChain = 0;
};
FlushSchedule schedule;

// Files chosen for pruning whose index records have not been written yet: they are deleted only
// after a successful index write, however many flushes that takes. Guarded by cs_main.
std::set<int> setPendingPrune;

constexpr int64_t MICROS = 1000000;

// The block files synced, then the dirty statistics and index entries written and synced (the
// sync also covers what the unsynced writes of stored blocks put down before). Requires cs_main
// and cs_LastBlockFile.
bool WriteIndexNow(CValidationState& state)
{
    if (!CheckDiskSpace(0)) return state.Error("out of disk space");
    if (!FlushBlockFile(state)) return false;
    if (!WriteDirtyIndex(true)) return AbortNode(state, "Files to write to block index database");
    return true;
}

// The coins cache written to the coins database. Requires cs_main.
bool WriteCoinsNow(CValidationState& state)
{
    if (!CheckDiskSpace(COINS_FLUSH_DISK_PER_COIN * pcoinsTip->GetCacheSize())) return state.Error("out of disk space");
    if (!pcoinsTip->Flush()) return AbortNode(state, "Failed to write to coin database");
    return true;
}

} // namespace

bool WriteDirtyIndex(bool fSync)
{
    LOCK(cs_LastBlockFile);
    std::vector<std::pair<int, const CBlockFileInfo*>> vFiles;
    vFiles.reserve(setDirtyFileInfo.size());
    for (const int nFile : setDirtyFileInfo) vFiles.emplace_back(nFile, &vinfoBlockFile[nFile]);
    std::vector<const CBlockIndex*> vBlocks(setDirtyBlockIndex.begin(), setDirtyBlockIndex.end());
    if (!pblocktree->WriteIndexBatch(vFiles, nLastBlockFile, vBlocks, fSync)) return false;
    setDirtyFileInfo.clear();
    setDirtyBlockIndex.clear();
    return true;
}

void SetFlushClock(std::function<int64_t()> clock)
{
    std::lock_guard<std::mutex> guard(mutexFlushClock);
    flushClock = std::move(clock);
}

void ResetFlushState()
{
    LOCK(cs_main);
    schedule = FlushSchedule();
    setPendingPrune.clear();
}

bool FlushStateToDisk(CValidationState& state, FlushStateMode mode)
{
    const int64_t nMempoolUsage = static_cast<int64_t>(GetMempoolUsage());
    LOCK2(cs_main, cs_LastBlockFile);
    try {
        if (fPruneMode && fCheckForPruning && !fReindex) {
            FindFilesToPrune(setPendingPrune, Params().PruneAfterHeight());
            fCheckForPruning = false;
        }
        const bool fFlushForPrune = !setPendingPrune.empty();
        // Recorded before any file goes, and again after a failed attempt.
        if (fFlushForPrune && !fHavePruned) {
            if (!pblocktree->WriteFlag("prunedblockfiles", true)) {
                return AbortNode(state, "Failed to write to block index database");
            }
            fHavePruned = true;
        }

        const int64_t nNow = FlushNow();
        if (schedule.nLastWrite == 0) schedule.nLastWrite = nNow;
        if (schedule.nLastFlush == 0) schedule.nLastFlush = nNow;
        if (schedule.nLastSetChain == 0) schedule.nLastSetChain = nNow;

        const int64_t nMempoolSizeMax = GetArgInt64("-maxmempool", DEFAULT_MAX_MEMPOOL_SIZE) * 1000000;
        const int64_t cacheSize = static_cast<int64_t>(pcoinsTip->DynamicMemoryUsage() * DB_PEAK_USAGE_FACTOR);
        const int64_t nTotalSpace =
            static_cast<int64_t>(nCoinCacheUsage) + std::max<int64_t>(nMempoolSizeMax - nMempoolUsage, 0);
        const bool fCacheLarge = mode == FLUSH_STATE_PERIODIC &&
                                 cacheSize > std::max((9 * nTotalSpace) / 10, nTotalSpace - MAX_BLOCK_COINSDB_USAGE);
        const bool fCacheCritical = mode == FLUSH_STATE_IF_NEEDED && cacheSize > static_cast<int64_t>(nCoinCacheUsage);
        const bool fPeriodicWrite =
            mode == FLUSH_STATE_PERIODIC && nNow > schedule.nLastWrite + DATABASE_WRITE_INTERVAL * MICROS;
        const bool fPeriodicFlush =
            mode == FLUSH_STATE_PERIODIC && nNow > schedule.nLastFlush + DATABASE_FLUSH_INTERVAL * MICROS;
        const bool fDoFullFlush =
            mode == FLUSH_STATE_ALWAYS || fCacheLarge || fCacheCritical || fPeriodicFlush || fFlushForPrune;

        if (fDoFullFlush || fPeriodicWrite) {
            if (!WriteIndexNow(state)) return false;
            if (fFlushForPrune) {
                UnlinkPrunedFiles(setPendingPrune);
                setPendingPrune.clear();
            }
            schedule.nLastWrite = nNow;
        }
        // Reached only after the index write above succeeded.
        if (fDoFullFlush) {
            if (!WriteCoinsNow(state)) return false;
            schedule.nLastFlush = nNow;
        }
        if (fDoFullFlush || ((mode == FLUSH_STATE_ALWAYS || mode == FLUSH_STATE_PERIODIC) &&
                             nNow > schedule.nLastSetChain + BEST_CHAIN_NOTIFY_INTERVAL * MICROS)) {
            GetMainSignals().SetBestChain(chainActive.GetLocator());
            schedule.nLastSetChain = nNow;
        }
    } catch (const std::runtime_error& e) {
        return AbortNode(state, std::string("System error while flushing: ") + e.what());
    }
    return true;
}

bool FlushCoinsThenIndex(CValidationState& state)
{
    LOCK2(cs_main, cs_LastBlockFile);
    try {
        // The undo data of blocks connected since the last flush is on disk before coins rely on it.
        if (!CheckDiskSpace(0)) return state.Error("out of disk space");
        if (!FlushBlockFile(state)) return false;
        if (!WriteCoinsNow(state) || !WriteIndexNow(state)) return false;
    } catch (const std::runtime_error& e) {
        return AbortNode(state, std::string("System error while flushing: ") + e.what());
    }
    const int64_t nNow = FlushNow();
    schedule.nLastWrite = nNow;
    schedule.nLastFlush = nNow;
    return true;
}

bool SyncBlocksAndIndex(CValidationState& state)
{
    LOCK2(cs_main, cs_LastBlockFile);
    try {
        if (!WriteIndexNow(state)) return false;
    } catch (const std::runtime_error& e) {
        return AbortNode(state, std::string("System error while flushing: ") + e.what());
    }
    schedule.nLastWrite = FlushNow();
    return true;
}

void FlushStateToDisk()
{
    CValidationState state;
    // Every failure has stopped the node through AbortNode, which told the user.
    (void)FlushStateToDisk(state, FLUSH_STATE_ALWAYS);
}

void PruneAndFlush()
{
    CValidationState state;
    {
        LOCK(cs_main);
        fCheckForPruning = true;
    }
    // Every failure has stopped the node through AbortNode, which told the user.
    (void)FlushStateToDisk(state, FLUSH_STATE_NONE);
}
