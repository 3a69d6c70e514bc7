/*
 * Keeps the history model's row cache in step with the wallet. One pass loads the rows of the
 * transactions worth showing, and later change notices splice rows in or out at the place a binary
 * search on the hash finds. Load and splices must both keep the hash order, or that search misses
 * rows. Status, report and hex are not taken from the cache alone: they go back to the wallet map
 * by hash, with cs_main locked before cs_wallet.
 */
#include "qt/transaction_table_priv.h"

#include "chain/chainstate_globals.h"
#include "qt/transaction_desc.h"
#include "qt/transaction_table_model.h"
#include "textforms/tx_hex.h"
#include "wallet/wallet.h"

#include <QDebug>

#include <algorithm>

namespace {

// std::lower_bound calls its comparator with (element, value) and std::upper_bound with (value,
// element), so the one hash order is written once for each argument order.
bool HashLess(const TransactionRecord& a, const uint256& b) { return a.hash < b; }
bool LessHash(const uint256& a, const TransactionRecord& b) { return a < b.hash; }

} // namespace

void TransactionTablePriv::refreshWallet()
{
    qDebug().noquote() << "TransactionTablePriv::refreshWallet";
    cachedWallet.clear();
    LOCK2(cs_main, wallet->cs_wallet);
    // Rows are appended without a sort afterwards, so the searches in updateWallet depend on this
    // walk visiting the hashes in ascending order.
    for (const auto& entry : wallet->mapWallet) {
        if (TransactionRecord::showTransaction(entry.second)) {
            cachedWallet.append(TransactionRecord::decomposeTransaction(wallet, entry.second));
        }
    }
}

void TransactionTablePriv::updateWallet(const uint256& hash, int status, bool showTransaction)
{
    qDebug().noquote() << QStringLiteral("TransactionTablePriv::updateWallet: %1 %2")
                              .arg(QString::fromStdString(hash.ToString()))
                              .arg(status);

    // The half-open range from lower to upper holds the rows of this hash; without any, both meet
    // at the place to insert. Rows with hashes 2, 5, 5, 9 give 1-3 for hash 5 and 3-3 for hash 7.
    const auto lower = std::lower_bound(cachedWallet.begin(), cachedWallet.end(), hash, HashLess);
    const auto upper = std::upper_bound(cachedWallet.begin(), cachedWallet.end(), hash, LessHash);
    const int lowerIndex = std::distance(cachedWallet.begin(), lower);
    const int upperIndex = std::distance(cachedWallet.begin(), upper);
    const bool inModel = lower != upper;

    // An update can also flip visibility. It then becomes an insertion or a removal, so the checks
    // and the row signals below serve both kinds of change.
    if (status == CT_UPDATED) {
        if (showTransaction && !inModel) status = CT_NEW;
        if (!showTransaction && inModel) status = CT_DELETED;
    }
    qDebug().noquote() << QStringLiteral("    inModel=%1 Index=%2-%3 showTransaction=%4 derivedStatus=%5")
                              .arg(int(inModel))
                              .arg(lowerIndex)
                              .arg(upperIndex)
                              .arg(int(showTransaction))
                              .arg(status);

    switch (status) {
    case CT_NEW: {
        if (inModel) {
            qWarning() << "TransactionTablePriv::updateWallet: Warning: Got CT_NEW, but transaction is already in model";
            break;
        }
        if (!showTransaction) break;
        LOCK2(cs_main, wallet->cs_wallet);
        const auto mi = wallet->mapWallet.find(hash);
        if (mi == wallet->mapWallet.end()) {
            qWarning() << "TransactionTablePriv::updateWallet: Warning: Got CT_NEW, but transaction is not in wallet";
            break;
        }
        const QList<TransactionRecord> toInsert = TransactionRecord::decomposeTransaction(wallet, mi->second);
        if (toInsert.isEmpty()) break;
        // Qt wants the last row inclusive: three records at index 4 announce rows 4 to 6. The
        // cache may change only between the begin and end calls, or attached views and proxies
        // lose track of their rows.
        parent->beginInsertRows(QModelIndex(), lowerIndex, lowerIndex + toInsert.size() - 1);
        int insertAt = lowerIndex;
        for (const TransactionRecord& rec : toInsert) cachedWallet.insert(insertAt++, rec);
        parent->endInsertRows();
        break;
    }
    case CT_DELETED:
        if (!inModel) {
            qWarning() << "TransactionTablePriv::updateWallet: Warning: Got CT_DELETED, but transaction is not in model";
            break;
        }
        // upperIndex is one past the last row, hence the minus one.
        parent->beginRemoveRows(QModelIndex(), lowerIndex, upperIndex - 1);
        cachedWallet.erase(lower, upper);
        parent->endRemoveRows();
        break;
    case CT_UPDATED:
        // The status is refreshed when the row is next shown.
        break;
    }
}

TransactionRecord* TransactionTablePriv::index(int idx)
{
    if (idx < 0 || idx >= cachedWallet.size()) return nullptr;
    TransactionRecord* rec = &cachedWallet[idx];
    // A busy core keeps the cached status: painting must never wait for cs_main or cs_wallet.
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain.OwnsLock()) return rec;
    TRY_LOCK(wallet->cs_wallet, lockWallet);
    // Staleness is judged and repaired with both locks held. A row whose transaction has left the
    // wallet keeps its last cached status.
    if (lockWallet.OwnsLock() && rec->statusUpdateNeeded()) {
        const auto mi = wallet->mapWallet.find(rec->hash);
        if (mi != wallet->mapWallet.end()) rec->updateStatus(mi->second);
    }
    return rec;
}

QString TransactionTablePriv::describe(const TransactionRecord* rec, int unit)
{
    LOCK2(cs_main, wallet->cs_wallet);
    const auto mi = wallet->mapWallet.find(rec->hash);
    if (mi == wallet->mapWallet.end()) return QString();
    return TransactionDesc::toHtml(wallet, mi->second, rec, unit);
}

QString TransactionTablePriv::getTxHex(const TransactionRecord* rec)
{
    LOCK2(cs_main, wallet->cs_wallet);
    const auto mi = wallet->mapWallet.find(rec->hash);
    if (mi == wallet->mapWallet.end()) return QString();
    // The cast passes on just the CTransaction part of the wallet entry.
    return QString::fromStdString(EncodeHexTx(static_cast<const CTransaction&>(mi->second)));
}
