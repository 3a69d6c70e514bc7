#include "wallet/wallet_flush_thread.h"

#include "util/arguments.h"
#include "util/log.h"
#include "util/threads.h"
#include "util/time.h"
#include "wallet/db_env.h"
#include "wallet/wallet_settings.h"

#include <boost/thread/thread.hpp>

#include <atomic>

namespace {
std::atomic<bool> fFlushThreadStarted{false};

// Tries to detach strFile without waiting for cs_db; true when the lock was taken and nothing was
// open (whether or not the file was attached).
bool TryDetach(const std::string& strFile)
{
    TRY_LOCK(bitdb.cs_db, lockDb);
    if (!lockDb.OwnsLock()) return false;
    int nRefCount = 0;
    for (const auto& item : bitdb.mapFileUseCount) nRefCount += item.second;
    if (nRefCount != 0) return false;
    boost::this_thread::interruption_point();
    const auto it = bitdb.mapFileUseCount.find(strFile);
    if (it != bitdb.mapFileUseCount.end()) {
        LogPrint("db", "Flushing wallet.dat\n");
        const int64_t nStart = GetTimeMilliseconds();
        // A detach that fails leaves the file needing the log, which the next start recovers it from.
        if (bitdb.DetachFile(strFile)) LogPrint("db", "Flushed wallet.dat %dms\n", GetTimeMilliseconds() - nStart);
    }
    return true;
}
} // namespace

void FlushWalletWhenIdle(const std::string& strFile)
{
    unsigned int nLastSeen = nWalletDbUpdateCount;
    unsigned int nLastFlushed = nWalletDbUpdateCount;
    int64_t nLastWalletUpdate = GetTimeSeconds();
    while (true) {
        SleepMilliseconds(500);
        const unsigned int nNow = nWalletDbUpdateCount;
        if (nLastSeen != nNow) nLastWalletUpdate = GetTimeSeconds();
        if (nNow != nLastFlushed && GetTimeSeconds() - nLastWalletUpdate >= WALLET_FLUSH_IDLE_SECONDS &&
            TryDetach(strFile)) {
            nLastFlushed = nNow;
        }
        nLastSeen = nNow;
    }
}

void ThreadFlushWallet(const std::string& strFile)
{
    RenameCurrentThread("zorvan-wallet");
    if (fFlushThreadStarted.exchange(true)) return;
    if (!GetArgBool("-flushwallet", DEFAULT_FLUSHWALLET)) return;
    FlushWalletWhenIdle(strFile);
}
