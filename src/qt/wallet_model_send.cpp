// Sending through the wallet model in two steps: prepareTransaction checks the recipients and
// builds, funds and signs the transaction; sendCoins commits what it built.
#include "qt/wallet_model.h"

#include "chain/chainstate_globals.h"
#include "net/connman.h"
#include "qt/payment_request_checks.h"
#include "qt/wallet_model_transaction.h"
#include "script/standard.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "textforms/base58_address.h"
#include "util/log.h"
#include "util/ui_interface.h"
#include "wallet/db_env.h"
#include "wallet/recipient.h"
#include "wallet/reserve_key.h"
#include "wallet/swiftlock_payment_limits.h"
#include "wallet/wallet.h"
#include "wallet/wallet_settings.h"

#include <QSet>

#include <string>
#include <vector>

namespace {

// A SwiftLock send may not spend more inputs than this without a warning.
constexpr size_t SWIFTLOCK_WARN_INPUTS = 100;

// A text the preparation shows the user, held until the core's locks are released: a modal box
// opened by a receiver must not keep cs_main and cs_wallet from the core threads.
struct PendingMessage {
    QString title;
    QString text;
    unsigned int style;
};

// The recipients as the wallet's payments, checked.
struct CheckedPayments {
    std::vector<CRecipient> vecSend;
    CAmount nTotalOut = 0;
    bool fSubtractFeeFromAmount = false;
};

CScript ScriptForAddress(const QString& address)
{
    return GetScriptForDestination(CFerroxAddress(address.toStdString()).Get());
}

// Appends the request's outputs of a non-zero amount as payments; their total, or 0 when the
// request pays nothing or an amount no transaction can carry (the sum must not overflow).
CAmount AppendRequestPayments(const SendCoinsRecipient& rcp, std::vector<CRecipient>& vecSend)
{
    const payments::PaymentDetails& details = rcp.paymentRequest.getDetails();
    CAmount nSubtotal = 0;
    for (int i = 0; i < details.outputs_size(); ++i) {
        const payments::Output& out = details.outputs(i);
        if (out.amount() == 0) continue;
        if (out.amount() > static_cast<uint64_t>(MAX_MONEY)) return 0;
        const CAmount nAmount = static_cast<CAmount>(out.amount());
        const auto* script = reinterpret_cast<const unsigned char*>(out.script().data());
        vecSend.push_back({CScript(script, script + out.script().size()), nAmount, rcp.fSubtractFeeFromAmount});
        nSubtotal += nAmount;
        if (!AmountInRange(nSubtotal)) return 0;
    }
    return nSubtotal;
}

QString SwiftLockLimitText()
{
    return WalletModel::tr("SwiftLock doesn't support sending values that high yet. Transactions are currently "
                           "limited to %1 MERVO.")
        .arg(SwiftLockMaxValueCoins());
}

// Steps 6 to 14 of a preparation: builds the transaction for the checked payments under cs_main
// and cs_wallet. The texts to show go to `messages`, emitted by the caller after the locks.
WalletModel::SendCoinsReturn BuildTransaction(CWallet* wallet, WalletModelTransaction& transaction,
                                              const SendCoinsRecipient& first, const CheckedPayments& payments,
                                              CAmount nBalance, const CCoinControl* coinControl,
                                              std::vector<PendingMessage>& messages)
{
    LOCK2(cs_main, wallet->cs_wallet);

    // A failure whose own reason is shown: the caller adds no general text.
    const auto failWith = [&messages](const QString& reason) {
        messages.push_back({WalletModel::tr("Send Coins"), reason, CClientUIInterface::MSG_ERROR});
        return WalletModel::SendCoinsReturn(WalletModel::TransactionCreationFailed, true);
    };

    transaction.newPossibleKeyChange(wallet);
    CAmount nFeeRequired = 0;
    int nChangePosRet = -1;
    std::string strFailReason;

    const CAmount nSwiftLockLimit = SwiftLockValueLimit();
    if (first.fUseSwiftLock && payments.nTotalOut > nSwiftLockLimit) return failWith(SwiftLockLimitText());

    CWalletTx* newTx = transaction.getTransaction();
    const bool fCreated = wallet->CreateTransaction(payments.vecSend, *newTx, *transaction.getPossibleKeyChange(),
                                                    nFeeRequired, nChangePosRet, strFailReason, coinControl, true,
                                                    static_cast<AvailableCoinsType>(first.inputType), first.fUseSwiftLock);
    transaction.setTransactionFee(nFeeRequired);
    if (fCreated && payments.fSubtractFeeFromAmount) transaction.reassignAmounts(nChangePosRet);

    if (first.fUseSwiftLock) {
        if (newTx->GetValueOut() > nSwiftLockLimit) return failWith(SwiftLockLimitText());
        if (newTx->vin.size() > SWIFTLOCK_WARN_INPUTS) {
            messages.push_back({WalletModel::tr("Send Coins"),
                                WalletModel::tr("Used way too many inputs (>%1) for this SwiftLock transaction, fees "
                                                "could be huge.")
                                    .arg(SWIFTLOCK_WARN_INPUTS),
                                CClientUIInterface::MSG_WARNING});
        }
    }

    if (!fCreated) {
        if (!payments.fSubtractFeeFromAmount && payments.nTotalOut + nFeeRequired > nBalance) {
            return WalletModel::AmountWithFeeExceedsBalance;
        }
        if (strFailReason.empty()) return WalletModel::TransactionCreationFailed;
        return failWith(QString::fromStdString(strFailReason));
    }

    if (nFeeRequired > maxTxFee) return WalletModel::AbsurdFee;
    return WalletModel::OK;
}

} // namespace

WalletModel::SendCoinsReturn WalletModel::prepareTransaction(WalletModelTransaction& transaction,
                                                             const CCoinControl* coinControl)
{
    const QList<SendCoinsRecipient> recipients = transaction.getRecipients();
    if (recipients.empty()) return OK;

    // Fully locked, or unlocked for mixing only: no key may sign a payment.
    if (wallet->IsLocked()) return TransactionCreationFailed;

    CheckedPayments payments;
    QSet<QString> setAddress;
    int nAddresses = 0;
    for (const SendCoinsRecipient& rcp : recipients) {
        if (rcp.fSubtractFeeFromAmount) payments.fSubtractFeeFromAmount = true;

        if (rcp.paymentRequest.IsInitialized()) {
            // Requests take no part in the duplicate check.
            const CAmount nSubtotal = AppendRequestPayments(rcp, payments.vecSend);
            if (nSubtotal <= 0) return InvalidAmount;
            payments.nTotalOut += nSubtotal;
            continue;
        }
        if (!validateAddress(rcp.address)) return InvalidAddress;
        if (rcp.amount <= 0) return InvalidAmount;
        setAddress.insert(rcp.address);
        ++nAddresses;
        payments.vecSend.push_back({ScriptForAddress(rcp.address), rcp.amount, rcp.fSubtractFeeFromAmount});
        payments.nTotalOut += rcp.amount;
    }
    if (setAddress.size() != nAddresses) return DuplicateAddress;

    const CAmount nBalance = getBalance(coinControl);
    if (payments.nTotalOut > nBalance) return AmountExceedsBalance;

    std::vector<PendingMessage> messages;
    const SendCoinsReturn result =
        BuildTransaction(wallet, transaction, recipients.front(), payments, nBalance, coinControl, messages);
    for (const PendingMessage& m : messages) Q_EMIT message(m.title, m.text, m.style);
    return result;
}

WalletModel::SendCoinsReturn WalletModel::sendCoins(WalletModelTransaction& transaction)
{
    QByteArray transaction_array;
    {
        LOCK2(cs_main, wallet->cs_wallet);
        CWalletTx* newTx = transaction.getTransaction();
        const QList<SendCoinsRecipient> recipients = transaction.getRecipients();

        for (const SendCoinsRecipient& rcp : recipients) {
            if (rcp.paymentRequest.IsInitialized()) {
                // Entries already added for earlier recipients stay; nothing is committed.
                if (PaymentRequestChecks::verifyExpired(rcp.paymentRequest.getDetails())) {
                    return PaymentRequestExpired;
                }
                std::string strRequest;
                rcp.paymentRequest.serializeToString(&strRequest);
                newTx->vOrderFormEntries.emplace_back("PaymentRequest", strRequest);
            } else if (!rcp.message.isEmpty()) {
                newTx->vOrderFormEntries.emplace_back("Message", rcp.message.toStdString());
            }
        }

        const bool fSwiftLock = !recipients.empty() && recipients.front().fUseSwiftLock;
        CReserveKey* keyChange = transaction.getPossibleKeyChange();
        if (!keyChange) return TransactionCommitFailed;
        const CDBWriteFailureWatch watch;
        const CommitResult committed =
            wallet->CommitTransaction(*newTx, *keyChange, g_connman.get(), fSwiftLock ? "sx" : "tx");
        if (committed == CommitResult::NOT_RECORDED) return TransactionNotRecorded;
        // A refused payment whose abandoned record may not be on the disk could go out after a
        // restart: that is what the user must hear.
        if (committed == CommitResult::REFUSED && watch.CommittedChangeMayStay()) return TransactionMayBeSent;
        if (committed == CommitResult::REFUSED && watch.Met()) return TransactionNotRecorded;
        if (committed != CommitResult::COMMITTED) return TransactionCommitFailed;

        CDataStream ssTx(SER_NETWORK, PROTOCOL_VERSION);
        ssTx << static_cast<const CTransaction&>(*newTx);
        transaction_array.append(ssTx.data(), static_cast<int>(ssTx.size()));
    }

    // The address book and the announcements follow with no lock held but cs_wallet per entry.
    for (const SendCoinsRecipient& rcp : transaction.getRecipients()) {
        if (rcp.paymentRequest.IsInitialized()) {
            Q_EMIT coinsSent(wallet, rcp, transaction_array);
            continue;
        }
        const CTxDestination dest = CFerroxAddress(rcp.address.toStdString()).Get();
        const std::string strLabel = rcp.label.toStdString();
        {
            LOCK(wallet->cs_wallet);
            const auto mi = wallet->mapAddressBook.find(dest);
            // The payment is recorded and sent: a label that misses the disk is only logged.
            bool fLabelled = true;
            if (mi == wallet->mapAddressBook.end()) {
                fLabelled = wallet->SetAddressBookEntry(dest, strLabel, "send");
            } else if (mi->second.strLabel != strLabel) {
                // An empty purpose keeps the stored one.
                fLabelled = wallet->SetAddressBookEntry(dest, strLabel, "");
            }
            if (!fLabelled) LogPrintf("sendCoins: the label of a recipient could not be written\n");
        }
        Q_EMIT coinsSent(wallet, rcp, transaction_array);
    }
    checkBalanceChanged();
    return OK;
}
