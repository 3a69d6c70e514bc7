// The end of a -zapwallettxes. The zap (CWalletDB::ZapWalletTx) erases the transactions, keeps
// what is to be restored in records of its own and marks itself unfinished; those records stay
// until a rescan has found the transactions again and they carry their metadata once more, so a
// start after a crash, a kill or a full disk finishes the zap instead of showing a wallet without
// its history.
#ifndef ZORVANE_WALLET_WALLET_ZAP_H
#define ZORVANE_WALLET_WALLET_ZAP_H

#include "wallet/wallet_tx.h"

#include <string>
#include <vector>

class CWallet;

// What an unfinished zap left in the wallet file.
struct UnfinishedZap {
    // The zap's mode (ZAP_KEEP_METADATA or ZAP_DROP_METADATA); 0 when no zap waits.
    int nMode = 0;
    // The transactions whose metadata waits to be restored.
    std::vector<CWalletTx> vWtx;
    // The walk over the zap's records reached the end of the file (a record that does not read is
    // left out of vWtx all the same).
    bool fReadAll = true;

    bool IsPending() const { return nMode != 0; }
};

// The zap the file strWalletFile carries, if any.
UnfinishedZap FindUnfinishedZap(const std::string& strWalletFile);

// After a rescan: gives each transaction of zap that the wallet holds again the metadata it had
// (values, order form, times, from-here flag, source account, order position) and writes it; then,
// when fRescanComplete (every block of the active chain was read), erases the zap's records in one
// transaction and makes the file durable. False when the zap stays unfinished (the rescan was not
// complete, the zap's records could not be walked, or a write failed): the next start rescans and restores again.
// Takes cs_wallet.
[[nodiscard]] bool FinishZap(CWallet& wallet, const UnfinishedZap& zap, bool fRescanComplete);

#endif // ZORVANE_WALLET_WALLET_ZAP_H
