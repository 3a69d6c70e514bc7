// The thread that detaches the wallet file from the database log soon after writing stops, so
// that the file on the disk is whole on its own.
#ifndef ZORVANE_WALLET_WALLET_FLUSH_THREAD_H
#define ZORVANE_WALLET_WALLET_FLUSH_THREAD_H

#include <string>

// Seconds without a new write after which the file is detached.
inline constexpr int WALLET_FLUSH_IDLE_SECONDS = 2;

// The thread body: names the thread "zorvan-wallet"; only the first call of the process goes on,
// and only with "-flushwallet" (default on); then runs FlushWalletWhenIdle. Ends at the thread's
// interruption.
void ThreadFlushWallet(const std::string& strFile);
// Every 500 ms (an interruption point): once nWalletDbUpdateCount has stopped changing for
// WALLET_FLUSH_IDLE_SECONDS and no handle of any file is open, detaches strFile (when attached).
// Never waits for cs_db. Runs until interrupted.
void FlushWalletWhenIdle(const std::string& strFile);

#endif // ZORVANE_WALLET_WALLET_FLUSH_THREAD_H
