// TransactionRecord: one row of the wallet's history. A wallet transaction becomes one or more
// rows (received on each own output, sent to each foreign output, a payment to oneself, a mixing
// step, a mixed debit); each row carries its type, counterparty, amounts and a cached
// TransactionStatus with the key the status column sorts by. Rows never change their type,
// address or amounts; only the status is recomputed, lazily, when the chain height or the count
// of completed SwiftLock locks moved.
//
// Locks: decomposeTransaction and updateStatus read the wallet and the chain, so callers hold
// cs_main, then the wallet's cs_wallet; statusUpdateNeeded needs cs_main; showTransaction is
// also called on the notifying thread, with cs_wallet held by the notifier.
#ifndef ZORVANE_QT_TRANSACTION_RECORD_H
#define ZORVANE_QT_TRANSACTION_RECORD_H

#include "serialize/uint256.h"
#include "util/amount.h"

#include <QList>
#include <QString>

#include <string>

class CWallet;
class CWalletTx;

// How far a row's transaction has got, and the key the status column sorts by.
class TransactionStatus
{
public:
    enum Status {
        Confirmed,      // at least RecommendedNumConfirmations, or a mined row that matured
        OpenUntilDate,  // not final until the time in open_for
        OpenUntilBlock, // not final for open_for more blocks
        Offline,        // seen more than two minutes ago and never requested by a peer
        Unconfirmed,    // depth 0
        Confirming,     // depth 1 to 5
        Conflicted,     // conflicts with the active chain
        Abandoned,      // depth 0, abandoned by the user
        Immature,       // mined, on the active chain, not yet mature
        MaturesWarning, // mined, immature, and no peer ever asked for its block
        NotAccepted,    // mined, not on the active chain
    };

    bool countsForBalance = false;
    // Block height, coinbase flag, time received, row number: compared as text.
    std::string sortKey;
    int matures_in = 0;
    Status status = Offline;
    qint64 depth = 0;
    // Blocks left for OpenUntilBlock, the lock time itself for OpenUntilDate.
    qint64 open_for = 0;
    // Chain height and completed-lock count when the status was computed; -1: never.
    int cur_num_blocks = -1;
    int cur_num_locks = -1;
};

class TransactionRecord
{
public:
    enum Type {
        Other,
        Generated,
        SendToAddress,
        SendToOther,
        RecvWithAddress,
        RecvFromOther,
        SendToSelf,
        RecvWithCloakPay,
        CloakPayDenominate,
        CloakPayCollateralPayment,
        CloakPayMakeCollaterals,
        CloakPayCreateDenominations,
        CloakPay,
    };

    // Confirmations after which a transaction counts as settled.
    static const int RecommendedNumConfirmations = 6;

    TransactionRecord(const uint256& hashIn, qint64 timeIn) : hash(hashIn), time(timeIn) {}
    TransactionRecord(const uint256& hashIn, qint64 timeIn, Type typeIn, const std::string& addressIn,
                      const CAmount& debitIn, const CAmount& creditIn)
        : hash(hashIn), time(timeIn), type(typeIn), address(addressIn), debit(debitIn), credit(creditIn)
    {
    }

    // False only for a coinbase that is not on the active chain. Requires cs_main (and cs_wallet
    // for a transaction of a wallet).
    static bool showTransaction(const CWalletTx& wtx);
    // The rows of wtx, possibly none, each with the default status. Requires cs_main, then the
    // wallet's cs_wallet.
    static QList<TransactionRecord> decomposeTransaction(const CWallet* wallet, const CWalletTx& wtx);

    // Recomputes the status from wtx, the transaction the row came from. Requires cs_main, then
    // the wallet's cs_wallet.
    void updateStatus(const CWalletTx& wtx);
    // The chain height or the completed-lock count moved since the last updateStatus. Requires
    // cs_main.
    bool statusUpdateNeeded() const;

    // The hash's hex text, "-" and the row number as at least three digits.
    static QString formatSubTxId(const uint256& hash, int vout);
    QString getTxID() const;

    uint256 hash;
    qint64 time;
    Type type = Other;
    std::string address;
    CAmount debit = 0;  // leaving the wallet: zero or negative
    CAmount credit = 0; // entering the wallet
    // Number of rows made from the same transaction before this one.
    int idx = 0;
    TransactionStatus status;
    bool involvesWatchAddress = false;
};

#endif // ZORVANE_QT_TRANSACTION_RECORD_H
