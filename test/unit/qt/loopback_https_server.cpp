/*
 * Serves HTTPS on loopback with a given identity, for one request at a time on a connection. A new
 * connection gets a TLS socket and a buffer of its own; arriving bytes gather there until
 * ParseRequest finds a whole request. That request is added to the received list, and nextReply,
 * read at that moment, decides the answer. A test therefore sets nextReply before the client
 * sends.
 */
#include "loopback_https_server.h"

#include <QSslSocket>

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <memory>

namespace {

// The bytes belong to the memory BIO, so they are copied into the result before it is freed.
// Failure gives an empty array.
QByteArray PrivateKeyPem(EVP_PKEY* key)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<int>(length));
}

// The request once its head and announced body are complete.
bool ParseRequest(const QByteArray& buffer, LoopbackHttpsServer::Request& request)
{
    const int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return false;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0);
    request.path = start.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    const int length = request.headers.value("content-length", "0").toInt();
    // With the head ending at offset 40 and a length of 5, the request is complete at 40 + 4 + 5 =
    // 49 bytes.
    if (buffer.size() - headEnd - 4 < length) return false;
    request.body = buffer.mid(headEnd + 4, length);
    return true;
}

} // namespace

LoopbackHttpsServer::LoopbackHttpsServer(const TestCertificates::Identity& identity)
    : certificate(identity.pem()), key(PrivateKeyPem(identity.key.get()), QSsl::Ec)
{
    // Port 0 lets the system choose; url() reads the result.
    listen(QHostAddress::LocalHost, 0);
}

QUrl LoopbackHttpsServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

void LoopbackHttpsServer::incomingConnection(qintptr handle)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(certificate);
    socket->setPrivateKey(key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // Shared with the lambda so that partial requests survive from one read to the next.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer]() {
        buffer->append(socket->readAll());
        Request request;
        if (!ParseRequest(*buffer, request)) return;
        buffer->clear();
        received.append(request);
        // The request is recorded, but the client is left waiting on an open connection.
        if (nextReply.silent) return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(nextReply.status) +
                          (nextReply.status == 200 ? " OK" : " Not Found") + "\r\n";
        if (nextReply.announceLength) head += "Content-Length: " + QByteArray::number(nextReply.body.size()) + "\r\n";
        head += "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
        socket->write(head + nextReply.body);
        // Pending data is still written before the socket closes.
        if (!nextReply.keepOpen) socket->disconnectFromHost();
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}
