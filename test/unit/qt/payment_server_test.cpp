/*
 * Exercises the payment server without a network: items from the command line, the local socket
 * between two instances, file open events, and the checks made on payment requests. Parsed
 * command-line items collect in a list shared by the whole process, and the next uiReady hands
 * them out, so cleanup drains it after each test. The selected network, the mock clock and the
 * certificate store are process-wide as well and are put back after use. Tests that use the local
 * socket make a PaymentServerDataDir first, because the server's name depends on the data
 * directory.
 */
#include "log_capture.h"
#include "options_ground.h"
#include "payment_server_ground.h"
#include "qt_test_registry.h"
#include "test_certificates.h"

#include "chainparams/chainparams.h"
#include "qt/certificate_store.h"
#include "qt/options_model.h"
#include "qt/payment_server.h"
#include "script/standard.h"
#include "textforms/base58_address.h"
#include "util/time.h"
#include "util/ui_interface.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace TestCertificates;

namespace {

// Styles are compared for equality, so a further flag such as STYLE_MODAL would fail the rows that
// expect this one.
constexpr unsigned int WARNING_NOTICE = CClientUIInterface::STYLE_ICON_WARNING;

// The address of a key hash made of 20 bytes that all equal fill. ScriptTo pays the same
// destination for the same fill, so a request paying ScriptTo(2) has to show AddressText(2).
QString AddressText(unsigned char fill)
{
    return QString::fromStdString(CFerroxAddress(CKeyID(std::vector<unsigned char>(20, fill))).ToString());
}

// The output script as raw bytes, ready for the script field of a payment request.
std::string ScriptTo(unsigned char fill)
{
    const CScript script = GetScriptForDestination(CKeyID(std::vector<unsigned char>(20, fill)));
    return std::string(script.begin(), script.end());
}

// Details on the main network paying amount to the key-hash address of fill.
payments::PaymentDetails Paying(uint64_t amount, unsigned char fill = 1)
{
    return MakeDetails("main", amount, ScriptTo(fill));
}

// The message of handleURIOrFile or processPaymentRequest: title, text, style.
struct Message {
    QString title, text;
    unsigned int style;
};

// Expects exactly one message. Another count gives a title such as "2 messages" with an empty
// text, so the caller's comparison fails instead of reading an entry that is not there.
Message Only(const QSignalSpy& messages)
{
    if (messages.size() != 1) return {QStringLiteral("%1 messages").arg(messages.size()), QString(), 0};
    return {messages[0][0].toString(), messages[0][1].toString(), messages[0][2].toUInt()};
}

// Returns the path, or a null string if the file cannot be opened or the write falls short. QFile
// flushes and closes at the end of the scope, so the content is complete before the caller passes
// the path on.
QString WriteFile(const QString& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
    return path;
}

// A valid request whose serialised form is exactly size bytes (the memo fills it up).
QByteArray RequestOfSize(int size)
{
    payments::PaymentDetails details = Paying(PILTS_PER_COIN);
    int memo = size;
    // The first memo is as long as the whole target, so the result is too long by the other
    // fields, and the memo shrinks by that excess. If 50000 gave 50120 bytes, the next memo would
    // have 49880. A further round is needed when a shorter memo also shortens the length prefixes
    // around it.
    for (int attempt = 0; attempt < 10 && memo > 0; ++attempt) {
        details.set_memo(std::string(size_t(memo), 'm'));
        const QByteArray bytes = Serialized(MakeRequest(details));
        if (bytes.size() == size) return bytes;
        memo -= bytes.size() - size;
    }
    // No memo length gave the exact size; callers have to check for the empty result.
    return {};
}

// Writes one item to the local server the way a second instance does, from another thread (the
// server's waits block this one): the bytes in two parts with a pause between them.
std::thread SendRawFromAnotherThread(const QString& serverName, const QByteArray& first, const QByteArray& second,
                                     int pauseMs)
{
    // Captures by value, since the thread runs on after this function has returned. The socket is
    // made inside the thread because a QObject belongs to the thread that creates it, and the
    // waitFor calls do its work without an event loop there.
    return std::thread([=]() {
        QLocalSocket socket;
        socket.connectToServer(serverName, QIODevice::WriteOnly);
        if (!socket.waitForConnected(1000)) return;
        socket.write(first);
        socket.waitForBytesWritten(1000);
        // The pause applies without a second part too: with 1500 ms and nothing more to write, the
        // peer stays connected and silent.
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        if (!second.isEmpty()) {
            socket.write(second);
            socket.waitForBytesWritten(1000);
        }
        // Keeps the connection open a little longer, so that the last bytes can be read before the
        // disconnect.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        socket.disconnectFromServer();
    });
}

// A string as a Qt_4_0 data stream writes it: a big-endian byte count, then UTF-16BE units.
QByteArray Qt40Bytes(const QString& text)
{
    QByteArray bytes;
    // The count is in bytes, two for a UTF-16 unit: "ab" gives 00 00 00 04 00 61 00 62. A null
    // string is not covered, as a data stream marks it with a count of all ones.
    const quint32 count = quint32(text.size() * 2);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.append(char((count >> shift) & 0xff));
    for (const QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xff));
    }
    return bytes;
}

} // namespace

// The test program runs on the main network.
class PaymentServerTests : public QObject
{
    Q_OBJECT

    // Hands every item saved so far to a fresh server's uiReady and returns it (the items are gone).
    static QList<SendCoinsRecipient> DrainSaved(OptionsModel* model = nullptr)
    {
        // This server does not listen, so it can be made beside one that does. The recorder is
        // connected before uiReady, because the saved items are emitted during that call. Without
        // a model only URIs come back, since request files are refused.
        PaymentServer server(nullptr, false);
        server.setOptionsModel(model);
        ReceivedRequests received(server);
        server.uiReady();
        return received.list;
    }

private Q_SLOTS:
    void cleanup()
    {
        // Qt runs this after each test function and each data row, failed ones included, so a
        // changed network, clock or saved list does not reach the next.
        SelectParams("main");
        SetMockTime(0);
        DrainSaved();
    }

    void commandLineSelectsTheNetworkOnlyWhenAnItemTellsIt_data()
    {
        QTest::addColumn<QString>("started");
        QTest::addColumn<QString>("requestNetwork");
        QTest::addColumn<QString>("selected");
        // The networks share their address prefixes: a URI's address names none of them.
        QTest::newRow("regtest keeps a URI") << "regtest" << QString() << "regtest";
        QTest::newRow("test keeps a URI") << "test" << QString() << "test";
        QTest::newRow("main keeps a URI") << "main" << QString() << "main";
        // A request file does name its network, and that replaces the one the program was started
        // on.
        QTest::newRow("file of test on main") << "main" << "test" << "test";
        QTest::newRow("file of main on test") << "test" << "main" << "main";
        // Regtest is not selected from a file: the program stays on the network it was started on.
        QTest::newRow("file of regtest stays") << "main" << "regtest" << "main";
    }
    void commandLineSelectsTheNetworkOnlyWhenAnItemTellsIt()
    {
        QFETCH(QString, started);
        QFETCH(QString, requestNetwork);
        QFETCH(QString, selected);
        PaymentServerDataDir dataDir;
        SelectParams(started.toStdString());
        // The scheme is in capitals to show that its case does not matter.
        const QByteArray uri = "ZORVANE:" + AddressText(3).toLatin1() + "?amount=0.5";
        QByteArray item = uri;
        if (!requestNetwork.isEmpty()) {
            item = WriteFile(dataDir.path(), "request.bin",
                             Serialized(MakeRequest(MakeDetails(requestNetwork.toStdString(), 1000,
                                                                ScriptTo(3)))))
                       .toLocal8Bit();
        }
        // Passed in every row, so that exactly one warning is expected whatever the other item is.
        QByteArray missing = (dataDir.path() + "/missing.bin").toLocal8Bit();
        // The parser takes writable char pointers, so the texts live in local arrays and byte
        // arrays that outlast the call. The option must not change the network: the row with a URI
        // on main stays there in spite of it.
        char program[] = "zorvane-qt", option[] = "-testnet";
        char* argv[] = {program, option, item.data(), missing.data()};
        LogCapture log;
        PaymentServer::ipcParseCommandLine(4, argv);
        QCOMPARE(QString::fromStdString(Params().NetworkIDString()), selected);
        QCOMPARE(log.warnings().size(), 1);
        QVERIFY(log.warnings()[0].contains("Payment request file does not exist: "));

        // The option and the missing file were not saved; a URI waits for uiReady.
        const QList<SendCoinsRecipient> handled = DrainSaved();
        if (requestNetwork.isEmpty()) {
            QCOMPARE(handled.size(), 1);
            QCOMPARE(handled[0].address, AddressText(3));
            QCOMPARE(handled[0].amount, PILTS_PER_COIN / 2);
        } else {
            QCOMPARE(handled.size(), 0); // a file needs the options model
        }
    }

    void itemsWaitForUiReadyInOrder()
    {
        PaymentServer server(nullptr, false);
        ReceivedRequests received(server);
        server.handleURIOrFile("zorvane:" + AddressText(1));
        server.handleURIOrFile("zorvane:" + AddressText(2));
        // Nothing may be emitted yet. The two different fills then show that the items come out in
        // the order they went in.
        QCOMPARE(received.size(), 0);
        server.uiReady();
        QCOMPARE(received.size(), 2);
        QCOMPARE(received[0].address, AddressText(1));
        QCOMPARE(received[1].address, AddressText(2));
    }

    void urisAndFilesAreAcceptedOrRefusedWithTheirMessage_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("style");
        const QString unparsable = "URI cannot be parsed! This can be caused by an invalid Zorvane address or "
                                   "malformed URI parameters.";
        const QString unreadable =
            "Payment request file cannot be read! This can be caused by an invalid payment request file.";
        const QString address = AddressText(5);
        QTest::newRow("capital scheme") << "ZORVANE:" + address + "?amount=0.5" << true << "" << "" << 0u;
        QTest::newRow("bad address") << "zorvane:notanaddress?amount=1" << false << "URI handling"
                                     << "Invalid payment address notanaddress"
                                     << uint(CClientUIInterface::MSG_ERROR);
        QTest::newRow("amount=abc") << "zorvane:" + address + "?amount=abc" << false << "URI handling" << unparsable
                                    << WARNING_NOTICE;
        // By the rules for payment URIs, a parameter starting with "req-" has to be understood by
        // the reader, so an unknown one refuses the whole URI instead of being ignored.
        QTest::newRow("req-x=1") << "zorvane:" + address + "?req-x=1" << false << "URI handling" << unparsable
                                 << WARNING_NOTICE;
        QTest::newRow("amount=-1") << "zorvane:" + address + "?amount=-1" << false << "URI handling" << unparsable
                                   << WARNING_NOTICE;
        QTest::newRow("amount beyond the money supply") << "zorvane:" + address + "?amount=200000001" << false
                                                        << "URI handling" << unparsable << WARNING_NOTICE;
        // The decoded value opens a bracketed IPv6 host without closing it, which QUrl finds
        // invalid.
        QTest::newRow("bad r") << "zorvane:?r=http%3A%2F%2F%5B%3A%3A1" << false << "URI handling"
                               << "Payment request fetch URL is invalid: " << WARNING_NOTICE;
        // An item starting with @ stands for a file the test writes: a number asks for a valid
        // request of that many bytes, "junk" for bytes that do not parse. This row and the next
        // lie on both sides of the size limit, so 50000 is still accepted and 50001 is not.
        QTest::newRow("file of 50000 bytes") << "@50000" << true << "" << "" << 0u;
        QTest::newRow("file of 50001 bytes") << "@50001" << false << "Payment request file handling" << unreadable
                                             << WARNING_NOTICE;
        QTest::newRow("junk file") << "@junk" << false << "Payment request file handling" << unreadable
                                   << WARNING_NOTICE;
        // Neither a URI nor a file: the item is refused without a message, which the empty title
        // stands for.
        QTest::newRow("neither") << "no such thing" << false << "" << "" << 0u;
    }
    void urisAndFilesAreAcceptedOrRefusedWithTheirMessage()
    {
        QFETCH(QString, item);
        QFETCH(bool, accepted);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(uint, style);
        OptionsGround ground;
        OptionsModel model;
        QTemporaryDir dir;
        if (item.startsWith('@')) {
            const QString kind = item.mid(1);
            const QByteArray bytes = kind == "junk" ? QByteArray("\xff\x01junk", 6) : RequestOfSize(kind.toInt());
            // Empty bytes would mean that RequestOfSize found no fitting memo, and the row would
            // then test an empty file.
            QVERIFY(!bytes.isEmpty());
            item = WriteFile(dir.path(), "request.bin", bytes);
        }
        PaymentServer server(nullptr, false);
        server.setOptionsModel(&model);
        server.uiReady();
        ReceivedRequests received(server);
        QSignalSpy messages(&server, &PaymentServer::message);
        server.handleURIOrFile(item);
        // No waiting is needed: these items are settled within the handleURIOrFile call.
        QCOMPARE(received.size(), accepted ? 1 : 0);
        // An empty title asks for silence, so the absence of a message is checked as well.
        if (title.isEmpty()) {
            QCOMPARE(messages.size(), 0);
            return;
        }
        const Message shown = Only(messages);
        QCOMPARE(shown.title, title);
        // Only the start is compared, because a message may go on after the expected text, as the
        // fetch URL one does after its colon.
        QVERIFY2(shown.text.startsWith(text), qPrintable(shown.text));
        QCOMPARE(shown.style, style);
    }

    void requestChecksRefuseWithTheirMessage_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("clockOffset"); // now minus expiry, when the request expires
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString rejected = "Payment request rejected";
        const auto bytes = [](const payments::PaymentDetails& d) { return Serialized(MakeRequest(d)); };
        QTest::newRow("unsigned") << bytes(Paying(PILTS_PER_COIN)) << -1 << "" << "";
        // Empty bytes are not parsed at all, so the server gets a request that was only
        // default-constructed.
        QTest::newRow("not initialised") << QByteArray() << -1 << "Payment request error"
                                         << "Payment request is not initialized.";
        QTest::newRow("test on main") << bytes(MakeDetails("test", PILTS_PER_COIN, ScriptTo(1))) << -1 << rejected
                                      << "Payment request network doesn't match client network.";
        // Offsets 0 and 1 mark the border: a request is still valid in the second of its expiry
        // and refused one second later.
        QTest::newRow("expires now") << bytes(Paying(PILTS_PER_COIN)) << 0 << "" << "";
        QTest::newRow("expired a second ago") << bytes(Paying(PILTS_PER_COIN)) << 1 << rejected
                                              << "Payment request expired.";
        // Without a script argument MakeDetails pays a script that has no address. An unsigned
        // request has no merchant name to show in its place.
        QTest::newRow("custom script unsigned") << bytes(MakeDetails("main", PILTS_PER_COIN)) << -1 << rejected
                                                << "Unverified payment requests to custom payment scripts are "
                                                   "unsupported.";
        // Zero lies below any dust limit. The text stops where the message goes on with the
        // amount.
        QTest::newRow("dust") << bytes(Paying(0)) << -1 << "Payment request error"
                              << "Requested payment amount of ";
        QTest::newRow("one above MAX_MONEY") << bytes(Paying(uint64_t(MAX_MONEY) + 1)) << -1 << rejected
                                             << "Invalid payment request.";
        // Either output alone is within the allowed range; the total of twice MAX_MONEY is not, so
        // the refusal has to come from the sum.
        payments::PaymentDetails twice = Paying(uint64_t(MAX_MONEY));
        *twice.add_outputs() = twice.outputs(0);
        QTest::newRow("sum above MAX_MONEY") << bytes(twice) << -1 << rejected << "Invalid payment request.";
    }
    void requestChecksRefuseWithTheirMessage()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, clockOffset);
        QFETCH(QString, title);
        QFETCH(QString, text);
        OptionsGround ground;
        OptionsModel model;
        PaymentRequestPlus parsed;
        // The expiry is set here and not in the table, so that it lies next to the clock the check
        // will read. The details are unpacked, given the present time as expiry, and wrapped in a
        // new unsigned request; with offset 1 the clock then stands one second past the expiry.
        if (!request.isEmpty() && clockOffset >= 0) {
            payments::PaymentRequest message;
            QVERIFY(message.ParseFromArray(request.constData(), request.size()));
            payments::PaymentDetails details;
            QVERIFY(details.ParseFromString(message.serialized_payment_details()));
            details.set_expires(uint64_t(GetTime()));
            SetMockTime(GetTime() + clockOffset);
            parsed = ParsedRequest(details);
        } else if (!request.isEmpty()) {
            QVERIFY(parsed.parse(request));
        }
        PaymentServer server(nullptr, false);
        QSignalSpy messages(&server, &PaymentServer::message);
        SendCoinsRecipient recipient;
        // Without an options model nothing is checked and nothing is said.
        QVERIFY(!server.processPaymentRequest(parsed, recipient));
        QCOMPARE(messages.size(), 0);

        server.setOptionsModel(&model);
        // The first call left the spy empty, so a message counted below comes from this call.
        QCOMPARE(server.processPaymentRequest(parsed, recipient), title.isEmpty());
        if (title.isEmpty()) {
            QCOMPARE(messages.size(), 0);
            // The accepted rows use the default fill of Paying, which is 1, and pay one coin.
            QCOMPARE(recipient.address, AddressText(1));
            QCOMPARE(recipient.amount, PILTS_PER_COIN);
            QVERIFY(recipient.paymentRequest.IsInitialized());
            return;
        }
        const Message shown = Only(messages);
        QCOMPARE(shown.title, title);
        QVERIFY2(shown.text.startsWith(text), qPrintable(shown.text));
        QCOMPARE(shown.style, uint(CClientUIInterface::MSG_ERROR));
    }

    void aSignedRequestNamesItsMerchantAndMayPayScripts()
    {
        OptionsGround ground;
        OptionsModel model;
        const MerchantPki pki = MakeMerchantPki(QStringLiteral("shop.example"));
        payments::PaymentDetails details = MakeDetails("main", PILTS_PER_COIN); // a script without address
        // Only this output has an address, so the address shown to the user can come from nowhere
        // else.
        payments::Output* second = details.add_outputs();
        second->set_amount(PILTS_PER_COIN);
        second->set_script(ScriptTo(2));
        details.set_memo("<b>Tom & Jerry</b>");
        payments::PaymentRequest request = MakeRequest(details);
        // Signing comes last, because the signature covers the serialised details and a later
        // change to them would break it.
        QVERIFY(SignRequest(request, "x509+sha256", pki.chain(), pki.leaf.key.get(), EVP_sha256()));

        PaymentServer server(nullptr, false);
        server.setOptionsModel(&model);
        // The same signed request is checked twice, and only the set of trusted roots differs.
        for (const bool trusted : {true, false}) {
            // release gives up the unique pointer's ownership, since the store has to outlive this
            // statement.
            CertificateStore::LoadRootCAs(MakeStore(trusted ? std::vector<const Identity*>{&pki.root}
                                                            : std::vector<const Identity*>{})
                                              .release());
            QSignalSpy messages(&server, &PaymentServer::message);
            SendCoinsRecipient recipient;
            const bool accepted = server.processPaymentRequest(ParsedRequest(request), recipient);
            if (trusted) {
                QVERIFY(accepted);
                QCOMPARE(recipient.authenticatedMerchant, QStringLiteral("shop.example"));
                QCOMPARE(recipient.address, AddressText(2));
                // Both outputs count towards the amount, the one without an address included: 1 +
                // 1 coins.
                QCOMPARE(recipient.amount, 2 * PILTS_PER_COIN);
                // The memo is text from the merchant: its markup is escaped and its spaces become
                // non-breaking ones.
                QCOMPARE(recipient.message, QStringLiteral("&lt;b&gt;Tom&nbsp;&amp;&nbsp;Jerry&lt;/b&gt;"));
            } else {
                // An untrusted chain names no merchant: the custom script is then refused.
                QVERIFY(!accepted);
                QCOMPARE(Only(messages).text,
                         QStringLiteral("Unverified payment requests to custom payment scripts are unsupported."));
            }
        }
        // Replaces the store with an empty one, so that the test's root is not trusted afterwards.
        CertificateStore::LoadRootCAs(MakeStore({}).release());
    }

    void secondInstanceHandsItsItemsOver()
    {
        // Made before the first send, because both the sender and the server take the socket's
        // name from the data directory.
        PaymentServerDataDir dataDir;
        // Nothing to send, or nobody listening: the caller goes on itself.
        QVERIFY(!PaymentServer::ipcSendCommandLine());
        const QByteArray uri = "zorvane:" + AddressText(7).toLatin1() + "?amount=0.5";
        QByteArray arg = uri;
        char program[] = "zorvane-qt";
        char* argv[] = {program, arg.data()};
        PaymentServer::ipcParseCommandLine(2, argv);
        // An item is saved now, but no server listens under this name, so the send fails and the
        // item stays in the list for the uiReady below.
        QVERIFY(!PaymentServer::ipcSendCommandLine());

        // Both instances live in this process, so they share the saved list: the first handles
        // the item it has itself first, then the one that comes over the socket.
        PaymentServer first(nullptr, true);
        QVERIFY(first.isListening());
        ReceivedRequests received(first);
        first.uiReady();
        QCOMPARE(received.size(), 1);
        // Parsing only saves the item, and uiReady of the first server has already run. It
        // therefore arrives by the send that follows, through the event loop, which is why the
        // count is awaited.
        PaymentServer::ipcParseCommandLine(2, argv);
        QVERIFY(PaymentServer::ipcSendCommandLine());
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received[1].address, AddressText(7));
        QCOMPARE(received[1].amount, PILTS_PER_COIN / 2);

        // A later start without items leaves the running instance its channel.
        {
            LogCapture log;
            PaymentServer later(nullptr, true);
            QVERIFY(!later.isListening());
            QVERIFY(log.warnings().value(0).startsWith("PaymentServer: another instance listens on"));
        }
        // Sending does not empty the list. Without this step the next parse would add to what is
        // there, and two items would be sent where one is expected.
        DrainSaved(); // the sender's own list; received is not connected to that server
        PaymentServer::ipcParseCommandLine(2, argv);
        // Success here shows that the failed start of the later server did not take the socket
        // away from the first.
        QVERIFY(PaymentServer::ipcSendCommandLine());
        QTRY_COMPARE(received.size(), 3);
    }

    void theSenderWritesOneQt40StringPerConnection()
    {
        PaymentServerDataDir dataDir;
        QLocalServer listener;
        // A bare listener under the payment server's name lets the test read the raw bytes that a
        // running instance would receive.
        QVERIFY(listener.listen(PaymentServer::serverName()));
        // The accented letters tell the encodings apart: each takes two bytes in UTF-8 but is the
        // single unit 00 e9 in the stream.
        const QString uri = "zorvane:" + AddressText(9) + "?label=\u00e9t\u00e9";
        QByteArray arg = uri.toLocal8Bit();
        char program[] = "zorvane-qt";
        // The same item twice shows that duplicates are not merged and that each one gets a
        // connection of its own.
        char* argv[] = {program, arg.data(), arg.data()};
        PaymentServer::ipcParseCommandLine(3, argv);
        QVERIFY(PaymentServer::ipcSendCommandLine());
        for (int connection = 0; connection < 2; ++connection) {
            QTRY_VERIFY(listener.hasPendingConnections());
            // The socket is a child of the listener; deleting it here, before the listener goes,
            // takes it out of its parent's list.
            std::unique_ptr<QLocalSocket> peer(listener.nextPendingConnection());
            // The bytes may come in pieces, so the full count is awaited before readAll, which
            // returns only what has arrived.
            QTRY_COMPARE(peer->bytesAvailable(), qint64(Qt40Bytes(uri).size()));
            QCOMPARE(peer->readAll(), Qt40Bytes(uri));
        }
    }

    void fileOpenEventsAreHandledAndConsumed()
    {
        // Stands in for the application object. It is declared before the server, which is its
        // child, so the server is destroyed first and the parent does not delete it a second time.
        QObject application;
        PaymentServer server(&application, false);
        server.uiReady();
        ReceivedRequests received(server);
        QFileOpenEvent event(QUrl("zorvane:" + AddressText(4)));
        // The event goes to the parent and not to the server. A plain QObject does not handle it,
        // so a result of true shows that the server took it.
        QVERIFY(QCoreApplication::sendEvent(&application, &event));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].address, AddressText(4));
    }

    void theLocalSocketCarriesQt40StringsAndDropsSilentPeers()
    {
        PaymentServerDataDir dataDir;
        PaymentServer server(nullptr, true);
        QVERIFY(server.isListening());
        server.uiReady();
        // Shortens the wait for a silent peer to 300 ms, so that it runs out well within the time
        // checked below.
        server.setConnectionWaitLimit(300);
        ReceivedRequests received(server);

        // The item in two parts: the server waits for the rest.
        const QByteArray bytes = Qt40Bytes("zorvane:" + AddressText(8));
        // The cut after 3 bytes falls inside the 4-byte count, so the server does not even know
        // the length when it starts to wait. The pause of 100 ms stays below its limit of 300 ms.
        std::thread halves = SendRawFromAnotherThread(PaymentServer::serverName(), bytes.left(3), bytes.mid(3), 100);
        QTRY_COMPARE(received.size(), 1);
        // Joined only after the item has come in, because the event loop of this thread has to run
        // for the server to take the connection.
        halves.join();
        QCOMPARE(received[0].address, AddressText(8));

        // A peer that sends half a count and then nothing is dropped once the wait is over.
        LogCapture log;
        QElapsedTimer elapsed;
        elapsed.start();
        std::thread silent = SendRawFromAnotherThread(PaymentServer::serverName(), bytes.left(2), QByteArray(), 1500);
        QTRY_VERIFY(log.warnings().contains(
            "PaymentServer::handleURIConnection: Connection dropped without a complete item"));
        // The peer stays connected for at least 1500 ms, so a drop before 1200 ms comes from the
        // server's own limit and not from the peer's disconnect.
        QVERIFY(elapsed.elapsed() < 1200);
        QCOMPARE(received.size(), 1);
        silent.join();

        // The server takes the next item as before.
        std::thread whole = SendRawFromAnotherThread(PaymentServer::serverName(), bytes, QByteArray(), 0);
        QTRY_COMPARE(received.size(), 2);
        whole.join();
    }
};

ZORVANE_QT_TEST(PaymentServerTests);
#include "payment_server_test.moc"
