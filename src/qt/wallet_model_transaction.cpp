#include "qt/wallet_model_transaction.h"

#include "serialize/serialize.h"
#include "serialize/version.h"
#include "wallet/reserve_key.h"
#include "wallet/wallet_tx.h"

WalletModelTransaction::WalletModelTransaction(const QList<SendCoinsRecipient>& recipientsIn)
    : recipients(recipientsIn), walletTransaction(std::make_unique<CWalletTx>())
{
}

WalletModelTransaction::~WalletModelTransaction() = default;

void WalletModelTransaction::newPossibleKeyChange(CWallet* wallet) { keyChange = std::make_unique<CReserveKey>(wallet); }

unsigned int WalletModelTransaction::getTransactionSize() const
{
    if (!walletTransaction) return 0;
    // The transaction part alone, in the form peers exchange.
    const CTransaction& tx = *walletTransaction;
    return static_cast<unsigned int>(::GetSerializeSize(tx, SER_NETWORK, PROTOCOL_VERSION));
}

CAmount WalletModelTransaction::getTotalTransactionAmount() const
{
    CAmount total = 0;
    for (const SendCoinsRecipient& rcp : recipients) total += rcp.amount;
    return total;
}

void WalletModelTransaction::reassignAmounts(int nChangePosRet)
{
    // Output i is the i-th payment in recipient order, the change output skipped.
    const std::vector<CTxOut>& vout = walletTransaction->vout;
    size_t i = 0;
    auto nextPayment = [&]() -> CAmount {
        if (static_cast<int>(i) == nChangePosRet) ++i;
        return i < vout.size() ? vout[i++].nValue : 0;
    };
    for (SendCoinsRecipient& rcp : recipients) {
        if (!rcp.paymentRequest.IsInitialized()) {
            rcp.amount = nextPayment();
            continue;
        }
        // One payment per output of a non-zero amount, as the preparation made them.
        const payments::PaymentDetails& details = rcp.paymentRequest.getDetails();
        CAmount nSubtotal = 0;
        for (int j = 0; j < details.outputs_size(); ++j) {
            if (details.outputs(j).amount() != 0) nSubtotal += nextPayment();
        }
        rcp.amount = nSubtotal;
    }
}
