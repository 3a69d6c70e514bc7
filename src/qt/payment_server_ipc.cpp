// The single-instance channel: the command line's payment items, their hand-over to a running
// instance over the local socket, and the running instance's side of it.
#include "qt/payment_server.h"

#include "chainparams/chainparams.h"
#include "qt/payment_uri.h"
#include "textforms/base58_address.h"
#include "util/datadir.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <string>

namespace {

constexpr int HANDOVER_TIMEOUT_MS = 1000;
const char* const NETWORKS[] = {"main", "test", "regtest"};

// The one network whose parameters accept the address; empty when none or several do (the
// networks share their prefixes, so an address alone then says nothing about the network).
std::string SoleNetworkOf(const QString& address)
{
    const CFerroxAddress parsed(address.toStdString());
    std::string found;
    for (const char* network : NETWORKS) {
        if (!parsed.IsValidFor(Params(network))) continue;
        if (!found.empty()) return std::string();
        found = network;
    }
    return found;
}

void SelectNetwork(const std::string& network)
{
    if (Params().NetworkIDString() == network) return;
    SelectParams(network);
    // The network data directory follows the selection.
    ClearDataDirCache();
}

} // namespace

QStringList& PaymentServer::savedItems()
{
    static QStringList items;
    return items;
}

QString PaymentServer::serverName()
{
    const QString dataDir = QString::fromStdString(GetDataDirectory(true).string());
    return QStringLiteral("ZorvaneQt") + QString::number(qHash(dataDir, 0));
}

void PaymentServer::ipcParseCommandLine(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1Char('-'))) continue;
        if (arg.startsWith(QLatin1String("zorvane:"), Qt::CaseInsensitive)) {
            savedItems().append(arg);
            SendCoinsRecipient recipient;
            if (GUIUtil::parseFerroxURI(arg, &recipient) && !recipient.address.isEmpty()) {
                const std::string network = SoleNetworkOf(recipient.address);
                if (!network.empty()) SelectNetwork(network);
            }
        } else if (QFile::exists(arg)) {
            savedItems().append(arg);
            PaymentRequestPlus request;
            if (readPaymentRequestFromFile(arg, request)) {
                const std::string& network = request.getDetails().network();
                if (network == "main" || network == "test") SelectNetwork(network);
            }
        } else {
            qWarning() << "PaymentServer::ipcParseCommandLine: Payment request file does not exist: " << arg;
        }
    }
}

bool PaymentServer::ipcSendCommandLine()
{
    if (savedItems().isEmpty()) return false;
    const QString name = serverName();
    for (const QString& item : savedItems()) {
        QLocalSocket socket;
        socket.connectToServer(name, QIODevice::WriteOnly);
        if (!socket.waitForConnected(HANDOVER_TIMEOUT_MS)) return false;

        QByteArray block;
        QDataStream out(&block, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_0);
        out << item;
        socket.write(block);
        socket.flush();
        // An item that did not leave is not delivered: this instance then handles the items itself.
        if (!socket.waitForBytesWritten(HANDOVER_TIMEOUT_MS) && socket.bytesToWrite() > 0) return false;
        socket.disconnectFromServer();
    }
    return true;
}

void PaymentServer::handleURIConnection()
{
    QLocalSocket* client = uriServer->nextPendingConnection();
    if (!client) return;
    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);

    // One item per connection; a peer that stays silent or sends too slowly is dropped once the
    // whole wait is used up, so that it cannot hold the GUI thread longer.
    const QDeadlineTimer deadline(connectionWaitLimit);
    QDataStream in(client);
    in.setVersion(QDataStream::Qt_4_0);
    QString item;
    for (;;) {
        in.startTransaction();
        in >> item;
        if (in.commitTransaction()) break;
        const bool incomplete = in.status() == QDataStream::ReadPastEnd;
        if (!incomplete || deadline.hasExpired() || !client->waitForReadyRead(int(deadline.remainingTime()))) {
            // A probe of a later start closes at once without a byte: nothing worth a warning.
            if (client->bytesAvailable() > 0 || deadline.hasExpired()) {
                qWarning() << "PaymentServer::handleURIConnection: Connection dropped without a complete item";
            }
            client->abort();
            client->deleteLater();
            return;
        }
    }
    handleURIOrFile(item);
}
