// PaymentServer: the graphical program's entry for everything that asks the user to pay. It keeps
// the program a single instance per data directory and network (a later start hands its "zorvane:"
// URIs and request files over a local socket), turns every URI or request file into a
// SendCoinsRecipient (receivedPaymentRequest), fetches and checks payment requests over HTTP(S),
// and posts the Payment of a paid request. Every problem reaches the user through message(); all
// input here comes from outside and is refused with a message, never trusted.
// GUI thread only (the static command-line calls run in the entry before the event loop).
#ifndef ZORVANE_QT_PAYMENT_SERVER_H
#define ZORVANE_QT_PAYMENT_SERVER_H

#include "qt/payment_request_plus.h"
#include "qt/paymentrequest.pb.h"
#include "qt/send_coins_recipient.h"
#include "util/amount.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QStringList>

#include <openssl/types.h>

class CWallet;
class OptionsModel;
class QLocalServer;
class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

class PaymentServer : public QObject
{
    Q_OBJECT

public:
    // Before the event loop: saves the payment URIs and request files of the command line and lets
    // them select the network (a URI only when its address fits exactly one network).
    static void ipcParseCommandLine(int argc, char* argv[]);
    // Hands every saved item to a running instance, one connection per item carrying the item as a
    // Qt_4_0 data-stream string (a 32-bit big-endian byte count, then UTF-16BE code units); each
    // connect and write waits at most 1000 ms. True when all were delivered (the caller then exits
    // with 0); false when there was nothing to send or a connection failed.
    static bool ipcSendCommandLine();
    // "ZorvaneQt" and the hash of the selected network's data directory.
    static QString serverName();

    // The trust roots (forwarded to CertificateStore).
    static void LoadRootCAs(X509_STORE* store = nullptr);
    static X509_STORE* getCertStore();

    // False (with a warning) when the file cannot be opened, is larger than the limit (not read),
    // or does not parse.
    static bool readPaymentRequestFromFile(const QString& filename, PaymentRequestPlus& request);
    static bool verifyNetwork(const payments::PaymentDetails& requestDetails);
    static bool verifyExpired(const payments::PaymentDetails& requestDetails);
    static bool verifySize(qint64 requestSize);
    static bool verifyAmount(const CAmount& requestAmount);

    // startLocalServer: listen for later instances (only the user's own processes may connect). A
    // failure to listen shows a box and the program goes on without single-instance handling.
    // When a live instance already listens on the name, it is left alone and nothing listens here.
    explicit PaymentServer(QObject* parent, bool startLocalServer = true);
    // Leaves the protobuf library up: other servers (tests) may still parse; the program's owner
    // shuts it down with its one server.
    ~PaymentServer() override;

    // Without an options model nothing is fetched or checked. Not owned.
    void setOptionsModel(OptionsModel* optionsModel);
    // A new network access manager (the previous one deleted) with the options model's proxy.
    void initNetManager();
    // Checks the request and fills recipient; false after emitting the refusal's message.
    bool processPaymentRequest(const PaymentRequestPlus& request, SendCoinsRecipient& recipient);
    // The total time an accepted local connection may take to deliver its item (default 30000 ms).
    void setConnectionWaitLimit(int milliseconds) { connectionWaitLimit = milliseconds; }
    bool isListening() const;

protected:
    // Consumes file-open events and handles what they name.
    bool eventFilter(QObject* object, QEvent* event) override;

Q_SIGNALS:
    void receivedPaymentRequest(SendCoinsRecipient recipient);
    // The HTML-escaped memo of a merchant's acknowledgement.
    void receivedPaymentACK(QString paymentACKMsg);
    void message(const QString& title, const QString& message, unsigned int style);

public Q_SLOTS:
    // Ends saving mode and handles the saved items in order.
    void uiReady();
    // Posts the Payment of a paid request to its payment_url (nothing without one).
    void fetchPaymentACK(CWallet* wallet, SendCoinsRecipient recipient, QByteArray transaction);
    // The one dispatcher of URIs and request files; saves them until uiReady.
    void handleURIOrFile(QString s);

private Q_SLOTS:
    void handleURIConnection();
    void netRequestFinished(QNetworkReply* reply);
    void reportSslErrors(QNetworkReply* reply, const QList<QSslError>& errs);
    void handlePaymentACK(QString paymentACKMsg);

private:
    // The URIs and file names waiting for uiReady, in order.
    static QStringList& savedItems();
    void fetchRequest(const QUrl& url);
    void handlePaymentRequestURI(const QString& s);
    // Aborts a reply as soon as more than the request size limit has arrived or is announced.
    void limitReplySize(QNetworkReply* reply);
    // The script that refunds to this wallet under label; empty when no key can be had.
    static CScript refundScript(CWallet* wallet, const std::string& label);

    bool fSaveItems = true;
    QLocalServer* uriServer = nullptr;
    QNetworkAccessManager* netManager = nullptr;
    OptionsModel* optionsModel = nullptr;
    int connectionWaitLimit = 30000;
};

#endif // ZORVANE_QT_PAYMENT_SERVER_H
