// A new environment for bitdb, with an empty database log and an empty page cache, so that
// nothing read or written before lies in a log file or in a cached page buffer. After a wallet's
// encryption the log holds the plain keys it erased, and cached pages of the file hold them in
// their freed space: the database reuses a page buffer for a new page without clearing it.
#ifndef ZORVANE_WALLET_DB_ENV_RENEWAL_H
#define ZORVANE_WALLET_DB_ENV_RENEWAL_H

#include "wallet/db_handle_wait.h"

#include <cstdint>

// Once no handle of any file is open, detaches every file, closes the environment (dropping its
// cache), deletes its log directory and opens the environment again on the same directory. False,
// logged, with nothing changed, when a handle is still open after nWaitMillis: its holder may be
// waiting for a lock of the caller's. False, logged, when a file cannot be detached (after a
// failed write the log is kept, for the recovery at the next start), when the directory cannot be
// deleted, its removal not synced (a power cut may bring the old log back) or the environment not
// opened again. An environment in memory is kept as it is (true).
// Requires an open environment, and cs_wallet of the wallets using it: sync batches end under it
// and use the environment without cs_db. Takes cs_db.
[[nodiscard]] bool RenewDatabaseEnvironment(int64_t nWaitMillis = DEFAULT_HANDLE_WAIT_MILLIS);

#endif // ZORVANE_WALLET_DB_ENV_RENEWAL_H
