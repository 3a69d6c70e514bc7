// The wallet's process-wide settings. Start-up takes them from the options before other threads
// run; the RPC command "settxfee" changes payTxFee later. The automatic-backup count is
// nWalletBackups of util/process_settings.h.
#ifndef ZORVANE_WALLET_WALLET_SETTINGS_H
#define ZORVANE_WALLET_WALLET_SETTINGS_H

#include "util/amount.h"

#include <atomic>

// Defaults of the wallet's options, also announced by the option help.
inline constexpr CAmount DEFAULT_TRANSACTION_MINFEE = 1000;  // "-mintxfee", per kB
inline constexpr CAmount DEFAULT_FALLBACK_FEE = 1000;        // "-fallbackfee", per kB
inline constexpr CAmount DEFAULT_TRANSACTION_MAXFEE = 20000000;  // "-maxtxfee", 0.2 QVX
inline constexpr unsigned int DEFAULT_TX_CONFIRM_TARGET = 2;
inline constexpr bool DEFAULT_SPEND_ZEROCONF_CHANGE = true;
inline constexpr bool DEFAULT_SEND_FREE_TRANSACTIONS = false;
inline constexpr bool DEFAULT_DISABLE_WALLET = false;
inline constexpr const char* DEFAULT_WALLET_DAT = "wallet.dat";
inline constexpr unsigned int DEFAULT_KEYPOOL_SIZE = 1000;
// The largest key pool a wallet keeps (each of an HD wallet's two pools), a hundred times the
// default: a top-up to it writes some 60 MB of wallet file and 140 MB of database log, which stays
// until the top-up's checkpoint at its end.
inline constexpr unsigned int MAX_KEYPOOL_SIZE = 100000;
inline constexpr bool DEFAULT_WALLETBROADCAST = true;
inline constexpr bool DEFAULT_USE_HD_WALLET = false;
inline constexpr bool DEFAULT_FLUSHWALLET = true;
inline constexpr unsigned int DEFAULT_WALLET_DBLOGSIZE = 100;
inline constexpr bool DEFAULT_WALLET_PRIVDB = true;
inline constexpr bool DEFAULT_KEEPASS = false;
inline constexpr int DEFAULT_KEEPASS_HTTP_PORT = 19455;
// Automatic backups kept ("-createwalletbackups"); start-up keeps the option within 0 ... the most.
inline constexpr int DEFAULT_WALLET_BACKUPS = 10;
inline constexpr int MAX_WALLET_BACKUPS = 10;
// Above these a fee option is accepted with a warning: a fee rate per kB, and a total fee.
inline constexpr CAmount HIGH_TX_FEE_PER_KB = 1000000;
inline constexpr CAmount HIGH_MAX_TX_FEE = 100 * HIGH_TX_FEE_PER_KB;

// The fee rate of sent transactions ("-paytxfee"); 0 leaves the fee to the estimates.
extern CFeeRate payTxFee;
// Fees below this rate count as zero when the wallet builds a transaction ("-mintxfee").
extern CFeeRate minTxFee;
// The rate used when the fee estimates have too little data ("-fallbackfee").
extern CFeeRate fallbackFee;
// The largest total fee of one wallet transaction ("-maxtxfee").
extern CAmount maxTxFee;
// The confirmation target, in blocks, of estimated fees ("-txconfirmtarget").
extern unsigned int nTxConfirmTarget;
// Whether unconfirmed change may be spent ("-spendzeroconfchange").
extern bool bSpendZeroConfChange;
// Whether transactions go out without a fee when they qualify ("-sendfreetransactions").
extern bool fSendFreeTransactions;
// Counts every record written to or erased from a wallet file; the flush thread watches it.
extern std::atomic<unsigned int> nWalletDbUpdateCount;

#endif // ZORVANE_WALLET_WALLET_SETTINGS_H
