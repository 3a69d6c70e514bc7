#include "qt/masternode_setup_tool.h"

#include "qt/coin_control_dialog.h"
#include "qt/ferrox_units.h"
#include "qt/masternode_list.h"
#include "qt/options_model.h"
#include "qt/send_coins_recipient.h"
#include "qt/wallet_model_transaction.h"

#include "masternode/masternode_constants.h"
#include "masternode/masternode_setup_files.h"
#include "wallet/rpc_account_address.h"
#include "wallet/wallet.h"
#include "wallet/wallet_settings.h"

#include <univalue.h>

#include <QEventLoop>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>
#include <QtGlobal>


namespace {

// Answers an HTTPS GET with "format=json" by {"ip": "<the caller's IPv4 address>"}.
const char* const ADDRESS_SERVICE_URL = "https://api.ipify.org/";
// A page that shows its visitor's address, named to the user when the service fails.
const char* const ADDRESS_WEB_SITE = "whatismyipaddress.com";
// The longest the set-up waits for the service before it asks the user instead.
constexpr int ADDRESS_TIMEOUT_MS = 1000;

struct AddressService {
    QUrl url{QString::fromLatin1(ADDRESS_SERVICE_URL)};
    QList<QSslCertificate> trusted;
};

// One instance for the whole process, built on first use. It is returned by reference, so what
// setAddressServiceForTesting stores applies to later requests.
AddressService& Service()
{
    static AddressService service;
    return service;
}

QNetworkRequest AddressRequest()
{
    QUrl url = Service().url;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    url.setQuery(query);
    QNetworkRequest request(url);
    if (!Service().trusted.isEmpty()) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // Extra certificates are added to the default authorities and do not replace them. With an
        // empty list the request keeps Qt's default configuration.
        config.setCaCertificates(config.caCertificates() + Service().trusted);
        request.setSslConfiguration(config);
    }
    return request;
}

} // namespace

void MasternodeSetupTool::setAddressServiceForTesting(const QUrl& url, const QList<QSslCertificate>& trusted)
{
    // An empty URL restores the built-in service. The certificates are replaced on each call, so
    // an empty URL with an empty list undoes an earlier call completely.
    Service().url = url.isEmpty() ? QUrl(QString::fromLatin1(ADDRESS_SERVICE_URL)) : url;
    Service().trusted = trusted;
}

// Makes the asynchronous request look synchronous by running a local event loop until the reply
// finishes or the time is up. The result is empty if the user cancels the input box, and typed
// text is returned as entered, so the caller has to check it.
QString MasternodeSetupTool::checkExternalIp()
{
    QString strAddress;
    QEventLoop loop;
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(AddressRequest());
    // The handler captures local variables by reference, so it must not run after this function
    // has moved on; it is disconnected below for that reason.
    connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
        if (reply->error() != QNetworkReply::NoError) {
            // The address is still empty here, so "%1" simply disappears from the message.
            parentList->notifyUser(QStringLiteral("Error : can't get your external IP address.\nYou have to correct "
                                                  "it manually in zorvane.conf and masternode.conf...%1"),
                                   strAddress);
            qDebug("error: %s", QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()));
        } else {
            // An answer that is not JSON, or has no "ip" text, gives an empty string instead of an
            // error and so leads to the input box.
            strAddress = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("ip")).toString();
        }
        loop.quit();
    });
    // The loop is the timer's context object: if the reply comes first and the function returns,
    // the timer is dropped with the loop.
    QTimer::singleShot(ADDRESS_TIMEOUT_MS, &loop, &QEventLoop::quit);
    loop.exec();
    // A reply still running is abandoned: its answer is never read.
    disconnect(reply, nullptr, &loop, nullptr);
    // Aborting a running reply emits finished. Were the handler still connected, a mere timeout
    // would also show the error box.
    reply->abort();
    reply->deleteLater();

    // Empty after a timeout, a network error or an unusable answer; only the network error has
    // shown a box by now.
    if (strAddress.isEmpty()) {
        strAddress = QInputDialog::getText(
            parentList, QObject::tr("What is your public IP address?"),
            QObject::tr("We need your external IP address (format : x.x.x.x),\nYou can go on %1 to get it ;)")
                .arg(QString::fromLatin1(ADDRESS_WEB_SITE)),
            QLineEdit::Normal, QString());
    }
    return strAddress;
}

// False means that no address could be obtained. A transaction that cannot be prepared is reported
// to the user and still gives true, so true does not prove that the collateral was sent.
bool MasternodeSetupTool::payCollateral(WalletModel* model)
{
    QString strAddress;
    try {
        strAddress = QString::fromStdString(
            GetOrCreateAccountAddress(*model->getWallet(), SETUP_COLLATERAL_ACCOUNT, false).ToString());
    } catch (const UniValue& error) {
        // The address function reports failure by throwing an RPC error object, whose "message"
        // text is shown to the user.
        parentList->notifyUser(QStringLiteral("%1"), QString::fromStdString(error["message"].get_str()));
        return false;
    }
    SendCoinsRecipient recipient;
    recipient.address = strAddress;
    recipient.label = QString::fromLatin1(SETUP_COLLATERAL_ACCOUNT);
    recipient.inputType = 0;
    recipient.fUseSwiftLock = false;
    recipient.amount = MASTERNODE_COLLATERAL;
    recipient.message = QStringLiteral("Masternode collateral transaction.");
    // The fee comes on top of the amount. Taken out of it, the output would fall short of
    // MASTERNODE_COLLATERAL.
    recipient.fSubtractFeeFromAmount = false;
    recipient.nVersion = 1;

    WalletModelTransaction transaction(QList<SendCoinsRecipient>{recipient});
    OptionsModel* options = model->getOptionsModel();
    // The send page's selection, when the user works with coin control.
    const CCoinControl* coinControl =
        options && options->getCoinControlFeatures() ? CoinControlDialog::coinControl : nullptr;
    // With coin control switched off the pointer is null, so a selection left over from earlier
    // use is not applied.
    const WalletModel::SendCoinsReturn prepared = model->prepareTransaction(transaction, coinControl);
    const int nUnit = options ? options->getDisplayUnit() : FerroxUnits::QVX;
    // Must follow prepareTransaction, as the fee is read from the prepared transaction. On success
    // this call shows nothing.
    reportSendStatus(model, prepared, FerroxUnits::formatWithUnit(nUnit, transaction.getTransactionFee()));
    if (prepared.status != WalletModel::OK) return true;
    model->sendCoins(transaction);
    return true;
}

void MasternodeSetupTool::reportSendStatus(WalletModel* model, const WalletModel::SendCoinsReturn& sendCoinsReturn,
                                           const QString& msgArg)
{
    // The wallet model showed the failure's own reason: one box is enough.
    if (sendCoinsReturn.fReasonShown) return;
    QString strText;
    switch (sendCoinsReturn.status) {
    case WalletModel::InvalidAmount: strText = QObject::tr("The amount to pay must be larger than 0."); break;
    case WalletModel::InvalidAddress:
        strText = QObject::tr("The recipient address is not valid. Please recheck.");
        break;
    case WalletModel::AmountExceedsBalance: strText = QObject::tr("The amount exceeds your balance."); break;
    case WalletModel::AmountWithFeeExceedsBalance:
        strText = QObject::tr("The total exceeds your balance when the %1 transaction fee is included.").arg(msgArg);
        break;
    case WalletModel::DuplicateAddress:
        strText = QObject::tr("Duplicate address found: addresses should only be used once each.");
        break;
    case WalletModel::TransactionCreationFailed: strText = QObject::tr("Transaction creation failed!"); break;
    case WalletModel::TransactionCommitFailed:
        strText =
            QObject::tr("The transaction was rejected! This might happen if some of the coins in your wallet were "
                        "already spent, such as if you used a copy of wallet.dat and coins were spent in the copy but "
                        "not marked as spent here.");
        break;
    case WalletModel::TransactionNotRecorded:
        strText = QObject::tr("The wallet's changes could not be written to the disk: the transaction was not sent.");
        break;
    case WalletModel::TransactionMayBeSent:
        strText = QObject::tr("The transaction was rejected, and the wallet's changes may not have reached the disk: "
                              "check them after the restart, which may send the transaction.");
        break;
    case WalletModel::AbsurdFee: {
        OptionsModel* options = model->getOptionsModel();
        const int nUnit = options ? options->getDisplayUnit() : FerroxUnits::QVX;
        strText = QObject::tr("A fee higher than %1 is considered an absurdly high fee.")
                      .arg(FerroxUnits::formatWithUnit(nUnit, maxTxFee));
        break;
    }
    case WalletModel::PaymentRequestExpired: strText = QObject::tr("Payment request expired."); break;
    default: return;
    }
    parentList->notifyUser(QStringLiteral("Error with transaction : %1"), strText);
}
