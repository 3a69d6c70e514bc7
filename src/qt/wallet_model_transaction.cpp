#include "qt/wallet_model_transaction.h"

#include "wallet/reserve_key.h"
#include "wallet/wallet_tx.h"

WalletModelTransaction::WalletModelTransaction(const QList<SendCoinsRecipient>& recipientsIn)
    : recipients(recipientsIn), walletTransaction(std::make_unique<CWalletTx>())
{
}

WalletModelTransaction::~WalletModelTransaction() = default;

void WalletModelTransaction::newPossibleKeyChange(CWallet* wallet) { keyChange = std::make_unique<CReserveKey>(wallet); }

unsigned int WalletModelTransaction::getTransactionSize() const { return 0; }

CAmount WalletModelTransaction::getTotalTransactionAmount() const
{
    CAmount total = 0;
    for (const SendCoinsRecipient& rcp : recipients) total += rcp.amount;
    return total;
}

void WalletModelTransaction::reassignAmounts(int) {}
