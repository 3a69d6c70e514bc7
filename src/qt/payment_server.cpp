/*
 * Turns payment URIs and payment request files into receivedPaymentRequest signals carrying a
 * filled recipient, or into message signals that tell the user what went wrong. Items such as
 * those from file-open events go through handleURIOrFile, which queues them while fSaveItems is
 * set and otherwise sends them down the URI or the file path. A request file is read, parsed and
 * then judged by processPaymentRequest. Set the options model before calling uiReady, which
 * replays the queue: without a model, requests are refused with no message.
 */
#include "qt/payment_server.h"

#include "chain/chain_settings.h"
#include "chainparams/chainparams.h"
#include "primitives/transaction.h"
#include "qt/certificate_store.h"
#include "qt/ferrox_units.h"
#include "qt/options_model.h"
#include "qt/payment_request_checks.h"
#include "qt/payment_uri.h"
#include "qt/text_format.h"
#include "script/standard.h"
#include "textforms/base58_address.h"
#include "util/ui_interface.h"

#include <QDebug>
#include <QFile>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <google/protobuf/stubs/common.h>

namespace {

// The warning icon without the modal flag.
constexpr unsigned int STYLE_WARNING_NOTICE = CClientUIInterface::STYLE_ICON_WARNING;

// Whether a running instance accepts connections on name (the probe carries no item).
bool InstanceAnswers(const QString& name)
{
    QLocalSocket probe;
    probe.connectToServer(name, QIODevice::WriteOnly);
    // Blocks for up to one second; a name left by a crashed process has nobody accepting, so the
    // probe fails.
    if (!probe.waitForConnected(1000)) return false;
    probe.abort();
    return true;
}

} // namespace

PaymentServer::PaymentServer(QObject* parent, bool startLocalServer) : QObject(parent)
{
    // Aborts the program when the protobuf headers it was built with don't fit the linked library.
    GOOGLE_PROTOBUF_VERIFY_VERSION;
    // File-open events are delivered to the parent, so eventFilter sees them only through this
    // hook.
    if (parent) parent->installEventFilter(this);

    const QString name = serverName();
    // A live instance keeps its channel: removing its name would cut it off from later starts
    // (this start fails on the locked data directory soon anyway).
    if (InstanceAnswers(name)) {
        qWarning() << "PaymentServer: another instance listens on" << name;
        return;
    }
    // A server left behind by a crashed instance would make listening fail.
    QLocalServer::removeServer(name);
    // Tested after removeServer, so a stale name is cleared even by a start that won't listen
    // itself.
    if (!startLocalServer) return;

    uriServer = new QLocalServer(this);
    // Only this user's processes may hand items to the running wallet.
    uriServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!uriServer->listen(name)) {
        QMessageBox::critical(nullptr, tr("Payment request error"), tr("Cannot start zorvane: click-to-pay handler"));
        return;
    }
    connect(uriServer, &QLocalServer::newConnection, this, &PaymentServer::handleURIConnection);
    connect(this, &PaymentServer::receivedPaymentACK, this, &PaymentServer::handlePaymentACK);
}

PaymentServer::~PaymentServer() = default;

bool PaymentServer::isListening() const
{
    // Both tests count: there may be no server object at all, and after a failed listen() the
    // object exists but isn't listening.
    return uriServer && uriServer->isListening();
}

// Plain forwards: the rules themselves live in CertificateStore and PaymentRequestChecks, so
// change them there.
void PaymentServer::LoadRootCAs(X509_STORE* store) { CertificateStore::LoadRootCAs(store); }
X509_STORE* PaymentServer::getCertStore() { return CertificateStore::getCertStore(); }
bool PaymentServer::verifyNetwork(const payments::PaymentDetails& d) { return PaymentRequestChecks::verifyNetwork(d); }
bool PaymentServer::verifyExpired(const payments::PaymentDetails& d) { return PaymentRequestChecks::verifyExpired(d); }
bool PaymentServer::verifySize(qint64 size) { return PaymentRequestChecks::verifySize(size); }
bool PaymentServer::verifyAmount(const CAmount& amount) { return PaymentRequestChecks::verifyAmount(amount); }

void PaymentServer::setOptionsModel(OptionsModel* model)
{
    // processPaymentRequest refuses every request while this is null, and takes the display unit
    // for its dust message from it.
    optionsModel = model;
}

bool PaymentServer::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() != QEvent::FileOpen) return QObject::eventFilter(object, event);
    auto* fileEvent = static_cast<QFileOpenEvent*>(event);
    // A link with the wallet's own scheme has no local file name, so it comes through url()
    // instead. The event is consumed even when both are empty.
    if (!fileEvent->file().isEmpty()) {
        handleURIOrFile(fileEvent->file());
    } else if (!fileEvent->url().isEmpty()) {
        handleURIOrFile(fileEvent->url().toString());
    }
    return true;
}

void PaymentServer::handleURIOrFile(QString s)
{
    if (fSaveItems) {
        savedItems().append(s);
        return;
    }
    if (s.startsWith(QLatin1String("zorvane:"), Qt::CaseInsensitive)) {
        handlePaymentRequestURI(s);
        return;
    }
    // Text that is neither a zorvane: URI nor an existing path is dropped here without a message.
    if (!QFile::exists(s)) return;
    PaymentRequestPlus request;
    if (!readPaymentRequestFromFile(s, request)) {
        Q_EMIT message(tr("Payment request file handling"),
                       tr("Payment request file cannot be read! This can be caused by an invalid payment request "
                          "file."),
                       STYLE_WARNING_NOTICE);
        return;
    }
    SendCoinsRecipient recipient;
    // No message is needed on false: apart from a null options model, each refusal has already
    // sent its own.
    if (processPaymentRequest(request, recipient)) Q_EMIT receivedPaymentRequest(recipient);
}

void PaymentServer::handlePaymentRequestURI(const QString& s)
{
    const QUrl uri(s, QUrl::TolerantMode);
    const QUrlQuery query(uri);
    // An r item takes over the whole URI: an address or amount beside it isn't read, and a bad
    // fetch URL ends in a warning rather than falling back to them.
    if (query.hasQueryItem(QStringLiteral("r"))) {
        // The item is itself a percent-encoded URL, so it is fully decoded first (%3A becomes a
        // colon) and then parsed strictly. An empty r item gives an invalid URL and the warning
        // below.
        const QUrl fetchUrl(query.queryItemValue(QStringLiteral("r"), QUrl::FullyDecoded), QUrl::StrictMode);
        if (fetchUrl.isValid()) {
            qDebug() << "PaymentServer::handleURIOrFile: fetchRequest(" << fetchUrl << ")";
            fetchRequest(fetchUrl);
        } else {
            qWarning() << "PaymentServer::handleURIOrFile: Invalid URL: " << fetchUrl;
            Q_EMIT message(tr("URI handling"), tr("Payment request fetch URL is invalid: %1").arg(fetchUrl.toString()),
                           STYLE_WARNING_NOTICE);
        }
        return;
    }
    SendCoinsRecipient recipient;
    if (!GUIUtil::parseFerroxURI(s, &recipient)) {
        Q_EMIT message(tr("URI handling"),
                       tr("URI cannot be parsed! This can be caused by an invalid Zorvane address or malformed URI "
                          "parameters."),
                       STYLE_WARNING_NOTICE);
        return;
    }
    // Checked apart from the parsing, so a readable URI with a bad address gets an error naming
    // that address.
    if (!CFerroxAddress(recipient.address.toStdString()).IsValid()) {
        Q_EMIT message(tr("URI handling"), tr("Invalid payment address %1").arg(recipient.address),
                       CClientUIInterface::MSG_ERROR);
        return;
    }
    qDebug() << "PaymentServer::handleURIOrFile: Payment URI to" << recipient.address;
    Q_EMIT receivedPaymentRequest(recipient);
}

bool PaymentServer::readPaymentRequestFromFile(const QString& filename, PaymentRequestPlus& request)
{
    QFile f(filename);
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning() << QStringLiteral("PaymentServer::%1: Failed to open %2")
                          .arg(QStringLiteral("readPaymentRequestFromFile"), filename);
        return false;
    }
    // Comes before readAll(), so a file of 50,001 bytes is refused without being loaded, while one
    // of exactly 50,000 goes on to the parser.
    if (!verifySize(f.size())) return false;
    return request.parse(f.readAll());
}

// Fills recipient as it goes, so after a false result it may be half filled and must not be used.
// Amounts are added to what recipient.amount already holds, so pass a fresh one.
bool PaymentServer::processPaymentRequest(const PaymentRequestPlus& request, SendCoinsRecipient& recipient)
{
    if (!optionsModel) return false;
    // Returns false so that each check below can report and leave in one statement.
    const auto reject = [this](const QString& title, const QString& text) {
        Q_EMIT message(title, text, CClientUIInterface::MSG_ERROR);
        return false;
    };
    if (!request.IsInitialized()) {
        return reject(tr("Payment request error"), tr("Payment request is not initialized."));
    }
    const payments::PaymentDetails& details = request.getDetails();
    if (!verifyNetwork(details)) {
        return reject(tr("Payment request rejected"), tr("Payment request network doesn't match client network."));
    }
    if (verifyExpired(details)) return reject(tr("Payment request rejected"), tr("Payment request expired."));

    recipient.paymentRequest = request;
    recipient.message = GUIUtil::HtmlEscapeStd(details.memo());
    // The merchant comes only from a chain that verifies up to a trusted root.
    request.getMerchant(getCertStore(), recipient.authenticatedMerchant);
    const bool authenticated = !recipient.authenticatedMerchant.isEmpty();

    QStringList addresses;
    for (const auto& [script, amount] : request.getPayTo()) {
        CTxDestination dest;
        // A script with no address form passes only for an authenticated merchant, and then adds
        // nothing to the address list.
        if (ExtractDestination(script, dest)) {
            addresses.append(QString::fromStdString(CFerroxAddress(dest).ToString()));
        } else if (!authenticated) {
            return reject(tr("Payment request rejected"),
                          tr("Unverified payment requests to custom payment scripts are unsupported."));
        }
        // Each amount is checked before it is added and the total after, so neither a negative nor
        // a huge output reaches the sum. Two outputs of MAX_MONEY each pass here, but their total
        // is refused below.
        if (!verifyAmount(amount)) return reject(tr("Payment request rejected"), tr("Invalid payment request."));
        const CTxOut txOut(amount, script);
        // The output is built only for this test, against the minimum relay fee; one dust output
        // refuses the whole request.
        if (txOut.IsDust(minRelayTxFee)) {
            return reject(tr("Payment request error"),
                          tr("Requested payment amount of %1 is too small (considered dust).")
                              .arg(FerroxUnits::formatWithUnit(optionsModel->getDisplayUnit(), amount)));
        }
        recipient.amount += amount;
        if (!verifyAmount(recipient.amount)) {
            return reject(tr("Payment request rejected"), tr("Invalid payment request."));
        }
    }
    // Joined with an HTML line break, so this field is for display and isn't a single address when
    // there are several outputs.
    recipient.address = addresses.join(QStringLiteral("<br />"));
    if (authenticated) {
        qDebug() << "PaymentServer::processPaymentRequest: Secure payment request from "
                 << recipient.authenticatedMerchant;
    } else {
        qDebug() << "PaymentServer::processPaymentRequest: Insecure payment request to "
                 << addresses.join(QStringLiteral(", "));
    }
    return true;
}

void PaymentServer::uiReady()
{
    // Done before the replay, since a saved URI with an r item goes straight to fetchRequest.
    initNetManager();
    // Must be cleared before the loop, or handleURIOrFile would put each item back in the queue.
    fSaveItems = false;
    // The loop walks its own copy and the queue is emptied first, so a second call doesn't handle
    // the same items again.
    const QStringList items = savedItems();
    savedItems().clear();
    for (const QString& item : items) handleURIOrFile(item);
}

// Adds no escaping of its own, so whatever emits receivedPaymentACK has to pass text that is ready
// for HTML.
void PaymentServer::handlePaymentACK(QString paymentACKMsg)
{
    // The memo is escaped for HTML; the box reads it as rich text only when marked so.
    Q_EMIT message(tr("Payment acknowledged"), QStringLiteral("<qt>") + paymentACKMsg + QStringLiteral("</qt>"),
                   CClientUIInterface::STYLE_MODAL);
}
