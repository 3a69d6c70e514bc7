// An HTTPS server of the test itself on 127.0.0.1 (a free port): each connection becomes a
// server-side TLS socket with the given certificate and key, reads one HTTP request and answers
// it with the reply set by the test, then closes. Requests are kept for the test to inspect.
// GUI thread; runs in the test's event loop.
#ifndef ZORVANE_TEST_QT_LOOPBACK_HTTPS_SERVER_H
#define ZORVANE_TEST_QT_LOOPBACK_HTTPS_SERVER_H

#include "test_certificates.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>

class LoopbackHttpsServer : public QTcpServer
{
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray path;
        // Header names in lower case.
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        // Without it the body ends when the connection closes.
        bool announceLength = true;
        // The connection stays open after the body.
        bool keepOpen = false;
        // No answer at all (the request is kept, the connection stays open).
        bool silent = false;
    };

    // Listens at once; identity is the server's certificate with its key.
    explicit LoopbackHttpsServer(const TestCertificates::Identity& identity);

    QUrl url(const QString& path) const;
    void setReply(const Reply& reply) { nextReply = reply; }
    const QList<Request>& requests() const { return received; }

protected:
    void incomingConnection(qintptr handle) override;

private:
    QSslCertificate certificate;
    QSslKey key;
    Reply nextReply;
    QList<Request> received;
};

#endif // ZORVANE_TEST_QT_LOOPBACK_HTTPS_SERVER_H
