// Waiting until the handles of wallet files are closed, before a file is detached and copied or
// the environment renewed. Whoever waits may hold cs_main or cs_wallet, and the holder of a
// handle may be waiting for one of them: such a wait gives up after a bound instead of waiting
// for good, and its caller reports that it did nothing.
#ifndef ZORVANE_WALLET_DB_HANDLE_WAIT_H
#define ZORVANE_WALLET_DB_HANDLE_WAIT_H

#include "util/sync.h"

#include <cstdint>
#include <mutex>
#include <string>

// How long a wait for handles to close lasts at most.
inline constexpr int64_t DEFAULT_HANDLE_WAIT_MILLIS = 30 * 1000;

// With lock holding bitdb.cs_db: waits until no handle of strFile (of any file when strFile is
// empty) is open, polling every 100 ms and releasing the lock between polls. True, the lock held,
// once none is; false, the lock held, when one is still open after nWaitMillis, logged as
// "<pszWho>: a handle of <file> is still open after <n> ms; <pszGivenUp>".
[[nodiscard]] bool WaitForClosedHandles(std::unique_lock<CCriticalSection>& lock, const std::string& strFile,
                                        int64_t nWaitMillis, const char* pszWho, const char* pszGivenUp);

#endif // ZORVANE_WALLET_DB_HANDLE_WAIT_H
