/*
 * Checks which root certificates the process trusts after each way of loading them: a store handed
 * over, an empty option, a root file, a missing file and the default. One payment request is
 * signed once under a test root and then kept, and each test changes only the current store.
 * Asking for the request's merchant then tells whether that root is trusted: the name comes back
 * if it is, an empty text if not. The store and the option are process-wide, so each test loads
 * its own store and the option is removed after each test.
 */
#include "log_capture.h"
#include "qt_test_registry.h"
#include "test_certificates.h"

#include "qt/certificate_store.h"
#include "qt/payment_request_plus.h"
#include "util/arguments.h"

#include <QFile>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using namespace TestCertificates;

class CertificateStoreTests : public QObject
{
    Q_OBJECT

    MerchantPki pki;
    PaymentRequestPlus request; // signed under pki

    // The merchant that the current store authenticates for request (empty when none).
    QString Merchant()
    {
        // Starts empty, and the result of getMerchant is not looked at, so a failed authentication
        // shows as an empty text. The local LogCapture keeps the lines of this check apart, so
        // tests compare their own log before calling Merchant.
        QString merchant;
        LogCapture quiet;
        request.getMerchant(CertificateStore::getCertStore(), merchant);
        return merchant;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once before all tests. The request is signed with the leaf key, carries the chain,
        // and is parsed back from its serialized bytes, as a received one would be.
        pki = MakeMerchantPki(QStringLiteral("shop.example"));
        payments::PaymentRequest signedRequest = MakeRequest(MakeDetails());
        QVERIFY(SignRequest(signedRequest, "x509+sha256", pki.chain(), pki.leaf.key.get(), EVP_sha256()));
        QVERIFY(request.parse(Serialized(signedRequest)));
    }

    void cleanup() { ForceRemoveArg("-rootcertificates"); }

    void aGivenStoreBecomesTheTrustedRoots()
    {
        StorePtr store = MakeStore({&pki.root});
        // LoadRootCAs takes ownership, so the smart pointer must let go first or the store would
        // be freed twice. The raw pointer is kept only to compare identity.
        X509_STORE* given = store.release();
        CertificateStore::LoadRootCAs(given);
        QCOMPARE(CertificateStore::getCertStore(), given);
        QCOMPARE(Merchant(), QStringLiteral("shop.example"));
        // The next store replaces (and frees) this one.
        StorePtr empty = MakeStore({});
        CertificateStore::LoadRootCAs(empty.release());
        QCOMPARE(Merchant(), QString());
    }

    void anEmptyOptionDisablesAuthentication()
    {
        // Trusting the test root first makes the last check meaningful: the empty merchant can
        // only come from the second load replacing this store.
        CertificateStore::LoadRootCAs(MakeStore({&pki.root}).release());
        ForceSetArg("-rootcertificates", "");
        LogCapture log;
        CertificateStore::LoadRootCAs();
        QCOMPARE(log.debugLines(), QStringList{"PaymentServer::LoadRootCAs: Payment request authentication via X.509 "
                                               "certificates disabled."});
        QVERIFY(CertificateStore::getCertStore());
        QCOMPARE(Merchant(), QString());
    }

    void aRootFileLoadsItsValidCertificates()
    {
        // The times are offsets in seconds from now: valid from two days ago until one day ago, so
        // this root has already expired.
        CertificateOptions expired;
        expired.certificateAuthority = true;
        expired.commonName = QStringLiteral("Zorvane Expired Root");
        expired.notBefore = -2 * 86400;
        expired.notAfter = -86400;
        const Identity expiredRoot = MakeSelfSigned(expired);
        QTemporaryDir dir;
        // Taken literally, never as a pattern.
        const QString path = dir.filePath(QStringLiteral("roots[1]*.pem"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Of the three parts only the last counts as loaded: the expired root gets a debug line,
        // and the stray text between them must neither stop the reading nor be reported.
        file.write(expiredRoot.pem() + "not a certificate\n" + pki.root.pem());
        file.close();

        // Read as a wildcard, roots[1]*.pem would match names such as roots1.pem but not this
        // file.
        ForceSetArg("-rootcertificates", path.toStdString());
        LogCapture log;
        CertificateStore::LoadRootCAs();
        QCOMPARE(log.warnings(), QStringList{"PaymentServer::LoadRootCAs: Loaded 1 root certificates"});
        const QStringList debug = log.debugLines();
        QCOMPARE(debug.size(), 2);
        QCOMPARE(debug[0],
                 QStringLiteral("PaymentServer::LoadRootCAs: Using \"%1\" as trusted root certificate.").arg(path));
        QVERIFY2(QRegularExpression("^ReportInvalidCertificate: Payment server found an invalid certificate: \\S+ "
                                    "\\(Zorvane Expired Root\\) \\(\\) \\(\\)$")
                     .match(debug[1])
                     .hasMatch(),
                 qPrintable(debug[1]));
        QCOMPARE(Merchant(), QStringLiteral("shop.example"));
        // HTTPS fetches trust the same list.
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates().size(), 2);
    }

    void aMissingFileLoadsNothing()
    {
        ForceSetArg("-rootcertificates", "/nonexistent/zorvane-roots.pem");
        LogCapture log;
        CertificateStore::LoadRootCAs();
        QCOMPARE(log.warnings(), QStringList{"PaymentServer::LoadRootCAs: Loaded 0 root certificates"});
        QCOMPARE(Merchant(), QString());
    }

    void theDefaultIsTheSystemsCertificates()
    {
        LogCapture log;
        // No option is set here, and the number of system roots differs between machines, so only
        // the start of the warning is compared.
        CertificateStore::LoadRootCAs();
        QVERIFY(CertificateStore::getCertStore());
        QCOMPARE(log.warnings().size(), 1);
        QVERIFY(log.warnings()[0].startsWith("PaymentServer::LoadRootCAs: Loaded "));
        // Our own test root is no system root.
        QCOMPARE(Merchant(), QString());
    }
};

ZORVANE_QT_TEST(CertificateStoreTests);
#include "certificate_store_test.moc"
