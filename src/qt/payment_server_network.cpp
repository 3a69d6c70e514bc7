// The payment protocol over HTTP(S): fetching payment requests, posting the Payment of a paid
// request, and the merchants' replies.
#include "qt/payment_server.h"

#include "qt/options_model.h"
#include "qt/payment_request_checks.h"
#include "qt/text_format.h"
#include "script/standard.h"
#include "util/client_version.h"
#include "util/log.h"
#include "util/ui_interface.h"
#include "wallet/wallet.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <set>

namespace {

// Name of the dynamic property through which limitReplySize tells netRequestFinished that it
// aborted a reply itself, with the offending size as the value.
const char* const REPLY_TOO_LARGE = "paymentReplyTooLarge";
// The two kinds travel with each request as its User attribute. Replies of both kinds end in the
// one slot netRequestFinished, which picks the parser by this value.
const QString REQUEST_PAYMENT_REQUEST = QStringLiteral("PaymentRequest");
const QString REQUEST_PAYMENT_ACK = QStringLiteral("PaymentACK");

QNetworkRequest ProtocolRequest(const QUrl& url, const QString& kind, const QByteArray& accept)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::User, kind);
    request.setRawHeader("User-Agent", QByteArray::fromStdString(strClientName));
    request.setRawHeader("Accept", accept);
    return request;
}

} // namespace

// Needs the options model first: without it netManager stays as it was, and while that is null
// fetchRequest and fetchPaymentACK return without sending anything.
void PaymentServer::initNetManager()
{
    if (!optionsModel) return;
    delete netManager;
    netManager = new QNetworkAccessManager(this);

    QNetworkProxy proxy;
    if (optionsModel->getProxySettings(proxy)) {
        netManager->setProxy(proxy);
        qDebug() << "PaymentServer::initNetManager: Using SOCKS5 proxy" << proxy.hostName() << ":" << proxy.port();
    } else {
        qDebug() << "PaymentServer::initNetManager: No active proxy server found.";
    }
    connect(netManager, &QNetworkAccessManager::finished, this, &PaymentServer::netRequestFinished);
    connect(netManager, &QNetworkAccessManager::sslErrors, this, &PaymentServer::reportSslErrors);
}

// Both signals are needed: metaDataChanged catches an announced length before the body comes,
// readyRead catches a body that grows past the limit with no length or a false one.
void PaymentServer::limitReplySize(QNetworkReply* reply)
{
    // The body is not read before the reply ends, so what is buffered is what has arrived.
    const auto guard = [reply]() {
        if (reply->property(REPLY_TOO_LARGE).isValid()) return;
        // A missing header converts to 0, so the buffered byte count then decides alone.
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        const qint64 size = qMax(announced, reply->bytesAvailable());
        if (verifySize(size)) return;
        // Set before abort(), because aborting emits finished() and netRequestFinished reads the
        // property there.
        reply->setProperty(REPLY_TOO_LARGE, size);
        reply->abort();
    };
    // With the reply as context object the connections end with it, so the captured pointer is not
    // used after its deletion.
    connect(reply, &QNetworkReply::metaDataChanged, reply, guard);
    connect(reply, &QNetworkReply::readyRead, reply, guard);
}

void PaymentServer::fetchRequest(const QUrl& url)
{
    if (!netManager) return;
    QNetworkReply* reply =
        netManager->get(ProtocolRequest(url, REQUEST_PAYMENT_REQUEST, "application/zorvane-paymentrequest"));
    limitReplySize(reply);
}

// An address already filed under the label is reused, so a further payment with the same label
// takes no new key from the pool.
CScript PaymentServer::refundScript(CWallet* wallet, const std::string& label)
{
    const std::set<CTxDestination> known = wallet->GetAccountAddresses(label);
    if (!known.empty()) return GetScriptForDestination(*known.begin());
    CPubKey refundKey;
    if (!wallet->GetKeyFromPool(refundKey, false)) return CScript();
    const CKeyID keyId = refundKey.GetID();
    // The key is the wallet's either way; only its label may be missing.
    if (!wallet->SetAddressBookEntry(keyId, label, "refund")) {
        LogPrintf("The refund address's label could not be written\n");
    }
    return GetScriptForDestination(keyId);
}

// The recipient is a copy held for the whole call, so the reference to its details stays valid. A
// missing refund script does not stop the post, while a failed serialization does.
void PaymentServer::fetchPaymentACK(CWallet* wallet, SendCoinsRecipient recipient, QByteArray transaction)
{
    const payments::PaymentDetails& details = recipient.paymentRequest.getDetails();
    if (!details.has_payment_url() || !netManager) return;

    QNetworkRequest request = ProtocolRequest(QUrl(QString::fromStdString(details.payment_url()), QUrl::TolerantMode),
                                              REQUEST_PAYMENT_ACK, "application/zorvane-paymentack");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/zorvane-payment"));

    payments::Payment payment;
    payment.set_merchant_data(details.merchant_data());
    payment.add_transactions(transaction.constData(), size_t(transaction.size()));

    // This text is also the lookup key in refundScript: the same merchant name gives the same
    // label, which can find the earlier refund address.
    const std::string label = tr("Refund from %1").arg(recipient.authenticatedMerchant).toStdString();
    const CScript refund = wallet ? refundScript(wallet, label) : CScript();
    if (!refund.empty()) {
        payments::Output* refundTo = payment.add_refund_to();
        refundTo->set_script(std::string(refund.begin(), refund.end()));
    } else {
        qWarning() << "PaymentServer::fetchPaymentACK: Error getting refund key, refund_to not set";
    }

    // Taken only after the fields are set, since the header and the buffer must both match the
    // final encoding exactly.
    const int length = int(payment.ByteSizeLong());
    request.setHeader(QNetworkRequest::ContentLengthHeader, length);
    QByteArray serialized(length, '\0');
    if (!payment.SerializeToArray(serialized.data(), length)) {
        qWarning() << "PaymentServer::fetchPaymentACK: Error serializing payment message";
        return;
    }
    limitReplySize(netManager->post(request, serialized));
}

// Size is judged before the network error and the content last, so that an oversized reply gets
// its own message and no parser sees more than the limit.
void PaymentServer::netRequestFinished(QNetworkReply* reply)
{
    // Deletion waits for the event loop, so the reply stays usable below and every early return is
    // covered.
    reply->deleteLater();
    const QString url = reply->request().url().toString();
    const auto tooLarge = [this, &url](qint64 size) {
        Q_EMIT message(tr("Payment request rejected"),
                       tr("Payment request %1 is too large (%2 bytes, allowed %3 bytes).")
                           .arg(url)
                           .arg(size)
                           .arg(PaymentRequestChecks::MAX_PAYMENT_REQUEST_SIZE),
                       CClientUIInterface::MSG_ERROR);
    };
    // An abort by limitReplySize also sets an error on the reply; tested after error(), it would
    // be shown as a communication failure.
    const QVariant abortedSize = reply->property(REPLY_TOO_LARGE);
    if (abortedSize.isValid()) return tooLarge(abortedSize.toLongLong());
    if (!verifySize(reply->bytesAvailable())) return tooLarge(reply->bytesAvailable());

    if (reply->error() != QNetworkReply::NoError) {
        const QString msg = tr("Error communicating with %1: %2").arg(url, reply->errorString());
        qWarning() << "PaymentServer::netRequestFinished: " << msg;
        Q_EMIT message(tr("Payment request error"), msg, CClientUIInterface::MSG_ERROR);
        return;
    }

    // Bounded even when the source never ends (a local device named by a file URL).
    const QByteArray data = reply->read(PaymentRequestChecks::MAX_PAYMENT_REQUEST_SIZE + 1);
    // The read asks for one byte beyond the limit, so an oversized body is refused here instead of
    // being cut to a length that passes.
    if (!verifySize(data.size())) return tooLarge(data.size());

    const QString requestType = reply->request().attribute(QNetworkRequest::User).toString();
    if (requestType == REQUEST_PAYMENT_REQUEST) {
        PaymentRequestPlus request;
        if (!request.parse(data)) {
            qWarning() << "PaymentServer::netRequestFinished: Error parsing payment request";
            Q_EMIT message(tr("Payment request error"), tr("Payment request cannot be parsed!"),
                           CClientUIInterface::MSG_ERROR);
            return;
        }
        SendCoinsRecipient recipient;
        if (processPaymentRequest(request, recipient)) Q_EMIT receivedPaymentRequest(recipient);
    } else if (requestType == REQUEST_PAYMENT_ACK) {
        payments::PaymentACK ack;
        if (!ack.ParseFromArray(data.constData(), data.size())) {
            const QString msg = tr("Bad response from server %1").arg(url);
            qWarning() << "PaymentServer::netRequestFinished: " << msg;
            Q_EMIT message(tr("Payment request error"), msg, CClientUIInterface::MSG_ERROR);
            return;
        }
        Q_EMIT receivedPaymentACK(GUIUtil::HtmlEscapeStd(ack.memo()));
    }
}

// Only reports: the errors are not ignored on the reply, so the connection fails and
// netRequestFinished follows with a message of its own.
void PaymentServer::reportSslErrors(QNetworkReply* /*reply*/, const QList<QSslError>& errs)
{
    QString errString;
    for (const QSslError& err : errs) {
        qWarning() << "PaymentServer::reportSslErrors: " << err;
        errString += err.errorString() + QLatin1Char('\n');
    }
    Q_EMIT message(tr("Network request error"), errString, CClientUIInterface::MSG_ERROR);
}
