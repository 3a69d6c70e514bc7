/*
 * Polls the use counts that CDB's constructor and Close keep in bitdb, until none is left or time
 * is up.
 */
#include "wallet/db_handle_wait.h"

#include "util/log.h"
#include "util/time.h"
#include "wallet/db_env.h"

#include <chrono>

namespace {
// A file of the ones waited for with a handle open, or null. Requires cs_db.
const std::string* FileInUse(const std::string& strFile)
{
    if (!strFile.empty()) {
        const auto it = bitdb.mapFileUseCount.find(strFile);
        // Close lowers a count without erasing its entry, so a file found here may have no handle
        // open.
        return it != bitdb.mapFileUseCount.end() && it->second != 0 ? &it->first : nullptr;
    }
    for (const auto& item : bitdb.mapFileUseCount) {
        if (item.second != 0) return &item.first;
    }
    return nullptr;
}
} // namespace

bool WaitForClosedHandles(std::unique_lock<CCriticalSection>& lock, const std::string& strFile, int64_t nWaitMillis,
                          const char* pszWho, const char* pszGivenUp)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nWaitMillis);
    while (const std::string* pstrInUse = FileInUse(strFile)) {
        // Tested after the count, so a wait of 0 ms still looks once; one of 250 ms gives up at
        // about 300.
        if (std::chrono::steady_clock::now() >= deadline) {
            LogPrintf("%s: a handle of %s is still open after %d ms; %s\n", pszWho, *pstrInUse, nWaitMillis,
                      pszGivenUp);
            return false;
        }
        // Close needs cs_db to lower the count.
        lock.unlock();
        SleepMilliseconds(100);
        lock.lock();
    }
    return true;
}
