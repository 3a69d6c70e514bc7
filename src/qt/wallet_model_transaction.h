// WalletModelTransaction: one send of the GUI from its preparation to its commit: the recipients,
// the wallet transaction built for them, the change key reserved for it and the fee. Owns the
// transaction and the key; destroying it before a commit returns a reserved key to the pool.
// Not copied. GUI thread.
#ifndef ZORVANE_QT_WALLET_MODEL_TRANSACTION_H
#define ZORVANE_QT_WALLET_MODEL_TRANSACTION_H

#include "qt/send_coins_recipient.h"
#include "util/amount.h"

#include <QList>

#include <memory>

class CReserveKey;
class CWallet;
class CWalletTx;

class WalletModelTransaction
{
public:
    explicit WalletModelTransaction(const QList<SendCoinsRecipient>& recipients);
    ~WalletModelTransaction();
    WalletModelTransaction(const WalletModelTransaction&) = delete;
    WalletModelTransaction& operator=(const WalletModelTransaction&) = delete;

    QList<SendCoinsRecipient> getRecipients() const { return recipients; }

    CWalletTx* getTransaction() const { return walletTransaction.get(); }
    // None before the preparation.
    CReserveKey* getPossibleKeyChange() const { return keyChange.get(); }
    // A key holder of the wallet that has not reserved a key yet.
    void newPossibleKeyChange(CWallet* wallet);

    void setTransactionFee(const CAmount& newFee) { fee = newFee; }
    CAmount getTransactionFee() const { return fee; }
    // Bytes of the transaction in network form (10 for the empty one).
    unsigned int getTransactionSize() const;
    CAmount getTotalTransactionAmount() const;

    // Writes the built outputs back into the recipients' amounts after the fee was subtracted
    // from them, skipping the change output at `nChangePosRet` (-1: none).
    void reassignAmounts(int nChangePosRet);

private:
    QList<SendCoinsRecipient> recipients;
    // Members go in reverse order: the key goes back before the transaction is deleted.
    std::unique_ptr<CWalletTx> walletTransaction;
    std::unique_ptr<CReserveKey> keyChange;
    CAmount fee = 0;
};

#endif // ZORVANE_QT_WALLET_MODEL_TRANSACTION_H
