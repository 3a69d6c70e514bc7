// TransactionTablePriv: the rows behind the history model, copied from the wallet and sorted by
// transaction hash (the rows of one transaction adjacent, in decomposition order). Each row sits
// in its own heap node, so its address, which the model hands out in its indexes, stays valid
// while rows are inserted and removed around it. GUI thread only.
#ifndef ZORVANE_QT_TRANSACTION_TABLE_PRIV_H
#define ZORVANE_QT_TRANSACTION_TABLE_PRIV_H

#include "qt/transaction_record.h"

#include <QList>
#include <QString>

class CWallet;
class TransactionTableModel;
class uint256;

class TransactionTablePriv
{
public:
    TransactionTablePriv(CWallet* walletIn, TransactionTableModel* parentIn) : wallet(walletIn), parent(parentIn) {}

    // Reloads every shown transaction's rows. Takes cs_main, then cs_wallet.
    void refreshWallet();
    // One change (status a ChangeType): adds the rows of a new transaction (taking cs_main, then
    // cs_wallet), removes those of a deleted or no longer shown one; an update changes nothing
    // here, its new status is picked up lazily. Inconsistent changes are logged and ignored.
    void updateWallet(const uint256& hash, int status, bool showTransaction);

    int size() const { return cachedWallet.size(); }
    // The row, its status refreshed when cs_main and cs_wallet are free and it is stale; null
    // outside the table.
    TransactionRecord* index(int idx);

    // The HTML report and the hex of the row's transaction; empty once it left the wallet. Take
    // cs_main, then cs_wallet.
    QString describe(const TransactionRecord* rec, int unit);
    QString getTxHex(const TransactionRecord* rec);

    CWallet* wallet;
    TransactionTableModel* parent;
    QList<TransactionRecord> cachedWallet;
};

#endif // ZORVANE_QT_TRANSACTION_TABLE_PRIV_H
