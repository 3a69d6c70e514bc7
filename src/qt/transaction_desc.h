// TransactionDesc: the HTML report on one wallet transaction, seen through one history row, that
// the details dialog shows: its status line, date, origin and destination, amounts, messages,
// identity and size, and (with -debug) its raw form and the coins it spends. Texts that come from
// outside (labels, recorded "from"/"to", messages, merchants) are HTML-escaped. No state; GUI
// thread.
#ifndef ZORVANE_QT_TRANSACTION_DESC_H
#define ZORVANE_QT_TRANSACTION_DESC_H

#include <QObject>
#include <QString>

class CWallet;
class CWalletTx;
class TransactionRecord;

class TransactionDesc : public QObject
{
    Q_OBJECT

public:
    // The whole report in the display unit. Takes cs_main, then the wallet's cs_wallet, for the
    // whole build (the caller may hold both already).
    static QString toHtml(CWallet* wallet, const CWalletTx& wtx, const TransactionRecord* rec, int unit);
    // The status line: open, conflicted, offline or the depth, with the SwiftLock state when a
    // lock request is known. Requires cs_main.
    static QString statusText(const CWalletTx& wtx);

private:
    TransactionDesc() = default;
};

#endif // ZORVANE_QT_TRANSACTION_DESC_H
