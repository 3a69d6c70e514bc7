// What the payment server tests share: a data directory of their own (so that the local server's
// name is theirs), and payment requests parsed from details made in the test.
#ifndef ZORVANE_TEST_QT_PAYMENT_SERVER_GROUND_H
#define ZORVANE_TEST_QT_PAYMENT_SERVER_GROUND_H

#include "test_certificates.h"

#include "qt/payment_request_plus.h"
#include "qt/payment_server.h"
#include "util/arguments.h"
#include "util/datadir.h"

#include <QList>
#include <QTemporaryDir>

// "-datadir" names a fresh directory while it lives.
class PaymentServerDataDir
{
public:
    PaymentServerDataDir()
    {
        ForceSetArg("-datadir", dir.path().toStdString());
        ClearDataDirCache();
    }
    ~PaymentServerDataDir()
    {
        ForceRemoveArg("-datadir");
        ClearDataDirCache();
    }
    PaymentServerDataDir(const PaymentServerDataDir&) = delete;
    PaymentServerDataDir& operator=(const PaymentServerDataDir&) = delete;
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

// The recipients a server emitted with receivedPaymentRequest, in order (the type is no meta type,
// so a signal spy cannot keep them).
class ReceivedRequests
{
public:
    explicit ReceivedRequests(PaymentServer& server)
    {
        QObject::connect(&server, &PaymentServer::receivedPaymentRequest, &context,
                         [this](const SendCoinsRecipient& recipient) { list.append(recipient); });
    }
    int size() const { return list.size(); }
    const SendCoinsRecipient& operator[](int i) const { return list.at(i); }

    QList<SendCoinsRecipient> list;

private:
    QObject context;
};

inline PaymentRequestPlus ParsedRequest(const payments::PaymentRequest& request)
{
    PaymentRequestPlus parsed;
    parsed.parse(TestCertificates::Serialized(request));
    return parsed;
}

inline PaymentRequestPlus ParsedRequest(const payments::PaymentDetails& details)
{
    return ParsedRequest(TestCertificates::MakeRequest(details));
}

#endif // ZORVANE_TEST_QT_PAYMENT_SERVER_GROUND_H
