/*
 * Runs a payment server against an HTTPS server on the loopback address and checks what crosses
 * the wire in both directions. A test builds a Ground, sets the merchant's reply, starts a fetch
 * or posts a payment, and lets the event loop run inside the QTRY macros until the signals arrive.
 * It then compares the recorded signals with the requests the merchant kept. The root identity
 * becomes a process-wide trusted authority in initTestCase, which Qt runs first; without that,
 * fetches from the issued server certificate would fail.
 */
#include "log_capture.h"
#include "loopback_https_server.h"
#include "options_ground.h"
#include "payment_server_ground.h"
#include "qt_test_registry.h"
#include "test_certificates.h"
#include "wallet_ground.h"

#include "qt/options_model.h"
#include "qt/payment_server.h"
#include "script/standard.h"
#include "textforms/base58_address.h"
#include "util/ui_interface.h"
#include "wallet/wallet.h"

#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>

#include <memory>

using namespace TestCertificates;

namespace {

// A server certificate for 127.0.0.1 under root.
Identity ServerIdentity(const Identity& root)
{
    // The TLS client checks the host as well as the chain, so the certificate has to carry the
    // loopback address for a fetch to succeed.
    CertificateOptions options;
    options.commonName = QStringLiteral("127.0.0.1");
    options.serial = 9;
    return MakeIssued(root, options);
}

// Decodes the address and returns its output script as raw bytes, the form the script field of a
// payment request takes. The decoding is not checked, so pass a valid address.
std::string ScriptOf(const QString& address)
{
    const CScript script = GetScriptForDestination(CFerroxAddress(address.toStdString()).Get());
    return std::string(script.begin(), script.end());
}

} // namespace

// Payment requests fetched from, and Payments posted to, an HTTPS server of the test on the
// loopback address; the wallet is the regression-test wallet of WalletGround.
class PaymentServerNetworkTests : public QObject
{
    Q_OBJECT

    Identity root = MakeSelfSigned([] {
        CertificateOptions options;
        options.commonName = QStringLiteral("Test Root");
        // Without the authority flag, chain verification would reject the certificates issued by
        // this identity.
        options.certificateAuthority = true;
        return options;
    }());
    // Built from root, so it has to stay declared after it: members are initialised in declaration
    // order.
    Identity serverIdentity = ServerIdentity(root);

    // The ground of one test: wallet, options model, a listening payment server after uiReady,
    // and the merchant's server.
    struct Ground {
        // The order of the members matters. dataDir sets "-datadir" before server is built, so the
        // local server's name comes from that directory; received and the two spies attach to a
        // server that exists, and are destroyed before it.
        WalletGround wallet;
        PaymentServerDataDir dataDir;
        OptionsGround options;
        OptionsModel model;
        PaymentServer server{nullptr, true};
        LoopbackHttpsServer merchant;
        ReceivedRequests received{server};
        QSignalSpy messages{&server, &PaymentServer::message};
        QSignalSpy acks{&server, &PaymentServer::receivedPaymentACK};

        explicit Ground(const Identity& identity) : merchant(identity)
        {
            // The model has to be set before a request is processed, since processPaymentRequest
            // refuses everything without one. After uiReady an item is handled at once instead of
            // being saved.
            server.setOptionsModel(&model);
            server.uiReady();
        }
        QStringList texts() const
        {
            // Leaves the style out, so a whole sequence of messages can be compared as one list
            // and a failure prints what was shown.
            QStringList all;
            for (const auto& args : messages) all.append(args[0].toString() + " / " + args[1].toString());
            return all;
        }
        // A regtest request paying one coin to a foreign address, with merchant data and a payment
        // URL on the merchant's server.
        payments::PaymentDetails details(const QString& payTo) const
        {
            // The network has to be the one the wallet runs on, because a request for another
            // network is refused.
            payments::PaymentDetails d = MakeDetails("regtest", PILTS_PER_COIN, ScriptOf(payTo));
            d.set_merchant_data("order 42");
            d.set_payment_url(merchant.url("/pay").toString().toStdString());
            return d;
        }
        void fetch(const QString& path)
        {
            // The inner URL is encoded as a whole, so that its colon and slashes (%3A and %2F)
            // stay part of the r parameter. The reply comes later through the event loop, so
            // callers wait with a QTRY macro.
            server.handleURIOrFile("zorvane:?r=" + QUrl::toPercentEncoding(merchant.url(path).toString()));
        }
    };

    static LoopbackHttpsServer::Reply Body(const QByteArray& body, int status = 200)
    {
        LoopbackHttpsServer::Reply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The list replaces the authorities of the configuration rather than adding to them. New
        // connections start from the default configuration, so it has to be in place before the
        // first fetch.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates({QSslCertificate(root.pem())});
        QSslConfiguration::setDefaultConfiguration(config);
    }

    void aFetchedRequestReachesTheSendPage()
    {
        Ground g(serverIdentity);
        QVERIFY(g.merchant.isListening());
        const QString payTo = WalletGround::NewForeignAddress();
        g.merchant.setReply(Body(Serialized(MakeRequest(g.details(payTo)))));
        g.fetch("/request");
        // Counting messages too ends the wait on a refusal as well; the next check then fails with
        // the message text instead of a bare timeout.
        QTRY_COMPARE(g.received.size() + g.messages.size(), 1);
        QCOMPARE(g.texts(), QStringList());
        const auto recipient = g.received[0];
        QCOMPARE(recipient.address, payTo);
        QCOMPARE(recipient.amount, PILTS_PER_COIN);
        const LoopbackHttpsServer::Request& asked = g.merchant.requests().at(0);
        QCOMPARE(asked.method, QByteArray("GET"));
        QCOMPARE(asked.path, QByteArray("/request"));
        QCOMPARE(asked.headers.value("accept"), QByteArray("application/zorvane-paymentrequest"));
        QVERIFY(!asked.headers.value("user-agent").isEmpty());
    }

    void badRepliesAreRefusedWithTheirMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("announceLength");
        QTest::addColumn<QString>("prefix"); // %URL: the request's URL
        QTest::addColumn<QString>("suffix");
        // Stops before the byte count, because how much of a streamed body has arrived when the
        // fetch is cut is not known beforehand. The announced row puts its exact count into the
        // suffix.
        const QString tooLarge = "Payment request rejected / Payment request %URL is too large (";
        QTest::newRow("50001 bytes") << 200 << QByteArray(50001, 'x') << true << tooLarge
                                     << "50001 bytes, allowed 50000 bytes).";
        // Unannounced and never ending: the fetch is cut once the limit is passed.
        QTest::newRow("streamed, left open") << 200 << QByteArray(200000, 'x') << false << tooLarge
                                             << " bytes, allowed 50000 bytes).";
        // Small and with status 200, so that only the parsing can fail.
        QTest::newRow("junk") << 200 << QByteArray("\xff\xfe junk", 7) << true
                              << "Payment request error / Payment request cannot be parsed!" << "";
        // The empty suffix matches anything, which leaves the error text after the URL unchecked.
        QTest::newRow("404") << 404 << QByteArray("gone") << true
                             << "Payment request error / Error communicating with %URL: " << "";
    }
    void badRepliesAreRefusedWithTheirMessage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, announceLength);
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        Ground g(serverIdentity);
        LoopbackHttpsServer::Reply reply = Body(body, status);
        reply.announceLength = announceLength;
        reply.keepOpen = !announceLength;
        g.merchant.setReply(reply);
        g.fetch("/request");
        QTRY_COMPARE(g.messages.size(), 1);
        QCOMPARE(g.received.size(), 0);
        const QString shown = g.texts().at(0);
        // The merchant's URL is known only once its server runs, so the table holds %URL and the
        // address is put in here.
        QVERIFY2(shown.startsWith(prefix.replace("%URL", g.merchant.url("/request").toString())), qPrintable(shown));
        QVERIFY2(shown.endsWith(suffix), qPrintable(shown));
    }

    void anUntrustedCertificateFailsTheFetch()
    {
        // The host name is right, but the certificate is signed by itself and not by root, so the
        // trust check is what fails.
        CertificateOptions options;
        options.commonName = QStringLiteral("127.0.0.1");
        Ground g(MakeSelfSigned(options));
        g.merchant.setReply(Body(Serialized(MakeRequest(g.details(WalletGround::NewForeignAddress())))));
        g.fetch("/request");
        // Two messages are expected in this order: the TLS error, then the failed fetch that
        // follows from it.
        QTRY_COMPARE(g.messages.size(), 2);
        QCOMPARE(g.received.size(), 0);
        QVERIFY2(g.texts().at(0).startsWith("Network request error / "), qPrintable(g.texts().at(0)));
        QVERIFY2(g.texts().at(1).startsWith("Payment request error / Error communicating with "),
                 qPrintable(g.texts().at(1)));
    }

    void aPaidRequestPostsItsPaymentAndShowsTheAck()
    {
        Ground g(serverIdentity);
        SendCoinsRecipient recipient;
        // Address and amount stay unset: the payment URL and the merchant data are taken from the
        // parsed request.
        recipient.paymentRequest = ParsedRequest(g.details(WalletGround::NewForeignAddress()));
        // The length is given because the bytes contain zeros: 4 raw bytes and 14 characters make
        // 18, while a zero-terminated reading would stop after the first.
        const QByteArray transaction("\x01\x00\x00\x00 a transaction", 18);

        payments::PaymentACK ack;
        // This transaction differs from the posted one, and the acknowledgement is still expected
        // to be accepted.
        ack.mutable_payment()->add_transactions("t");
        ack.set_memo("<i>Thanks&bye</i>");
        g.merchant.setReply(Body(Serialized(ack)));
        g.server.fetchPaymentACK(&g.wallet.Wallet(), recipient, transaction);
        QTRY_COMPARE(g.acks.size(), 1);
        // The merchant's memo is escaped before it is emitted, so its brackets and ampersand show
        // as text. The qt element around it in the message is added afterwards and stays real
        // markup.
        QCOMPARE(g.acks[0][0].toString(), QStringLiteral("&lt;i&gt;Thanks&amp;bye&lt;/i&gt;"));
        QCOMPARE(g.texts(), QStringList{"Payment acknowledged / <qt>&lt;i&gt;Thanks&amp;bye&lt;/i&gt;</qt>"});
        QCOMPARE(g.messages[0][2].toUInt(), uint(CClientUIInterface::STYLE_MODAL));

        const LoopbackHttpsServer::Request& posted = g.merchant.requests().at(0);
        QCOMPARE(posted.method, QByteArray("POST"));
        QCOMPARE(posted.path, QByteArray("/pay"));
        QCOMPARE(posted.headers.value("content-type"), QByteArray("application/zorvane-payment"));
        QCOMPARE(posted.headers.value("accept"), QByteArray("application/zorvane-paymentack"));
        payments::Payment payment;
        QVERIFY(payment.ParseFromArray(posted.body.constData(), posted.body.size()));
        QCOMPARE(payment.merchant_data(), std::string("order 42"));
        QCOMPARE(payment.transactions_size(), 1);
        QCOMPARE(QByteArray::fromStdString(payment.transactions(0)), transaction);
        QCOMPARE(payment.refund_to_size(), 1);
        QVERIFY(!payment.refund_to(0).has_amount());
        QVERIFY(!payment.has_memo());
        // The recipient names no authenticated merchant, so nothing follows the prefix in the
        // account name.
        const std::set<CTxDestination> refunds = g.wallet.Wallet().GetAccountAddresses("Refund from ");
        QCOMPARE(refunds.size(), size_t(1));
        const CScript refund = GetScriptForDestination(*refunds.begin());
        QCOMPARE(payment.refund_to(0).script(), std::string(refund.begin(), refund.end()));
        {
            // The lock covers only this look at the address book; the block releases it before the
            // next call into the server.
            LOCK(g.wallet.Wallet().cs_wallet);
            QCOMPARE(g.wallet.Wallet().mapAddressBook[*refunds.begin()].strPurpose, std::string("refund"));
        }

        // Paying again reuses the refund address; a bad acknowledgement is reported.
        g.merchant.setReply(Body("not an ack"));
        g.server.fetchPaymentACK(&g.wallet.Wallet(), recipient, transaction);
        QTRY_COMPARE(g.messages.size(), 2);
        QCOMPARE(g.texts().at(1), "Payment request error / Bad response from server " + g.merchant.url("/pay").toString());
        payments::Payment second;
        const QByteArray secondBody = g.merchant.requests().at(1).body;
        QVERIFY(second.ParseFromArray(secondBody.constData(), secondBody.size()));
        QCOMPARE(second.refund_to(0).script(), payment.refund_to(0).script());
        QCOMPARE(g.wallet.Wallet().GetAccountAddresses("Refund from ").size(), size_t(1));

        // Without a payment URL nothing is posted.
        payments::PaymentDetails noUrl = g.details(WalletGround::NewForeignAddress());
        noUrl.clear_payment_url();
        recipient.paymentRequest = ParsedRequest(noUrl);
        g.server.fetchPaymentACK(&g.wallet.Wallet(), recipient, transaction);
        // No signal tells that nothing was posted, so the event loop runs for 200 ms to give a
        // wrong post time to arrive. The count then has to stay at the two posts made above.
        QTest::qWait(200);
        QCOMPARE(g.merchant.requests().size(), 2);
    }
};

ZORVANE_QT_TEST(PaymentServerNetworkTests);
#include "payment_server_network_test.moc"
