/*
 * Tests how a received payment request is parsed, stored again, turned into outputs and traced to
 * a merchant. Certificates, keys and the store of trusted roots are made once before the first
 * test and then only read; each test signs or damages its own copy of a request. Bytes always go
 * through parse first, and getMerchant then works on the parsed object. Log captures are placed
 * around the call under test, because the warnings are part of the expected result. The option for
 * self-signed roots is global state, removed after each test.
 */
#include "log_capture.h"
#include "qt_test_registry.h"
#include "test_certificates.h"

#include "qt/payment_request_plus.h"
#include "util/arguments.h"

#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <limits>

using namespace TestCertificates;

namespace {

// The prefixes under which the two methods log; expected messages are built by appending to them.
const QString PARSE = QStringLiteral("PaymentRequestPlus::parse: ");
const QString MERCHANT = QStringLiteral("PaymentRequestPlus::getMerchant: ");

// -allowselfsignedrootcertificates off, on, or on and needed by the chain.
enum SelfSigned { Off, On, Used };

QRegularExpression Exactly(const QString& text)
{
    // Escaping keeps the dots, brackets and quotes of a message literal; the anchors make the
    // pattern cover the whole line.
    return QRegularExpression("^" + QRegularExpression::escape(text) + "$");
}
QRegularExpression StartsWith(const QString& text)
{
    // Left open at the end for messages that finish with a printed certificate, whose text is not
    // fixed.
    return QRegularExpression("^" + QRegularExpression::escape(text));
}

// The size is passed along because serialized data may hold zero bytes, where a plain C string
// would stop.
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<int>(s.size())); }

// The parse result, IsInitialized afterwards and the warnings it wrote.
struct ParseOutcome {
    bool parsed;
    bool initialised;
    QStringList warnings;
};

ParseOutcome Parse(PaymentRequestPlus& plus, const QByteArray& bytes)
{
    LogCapture log;
    const bool parsed = plus.parse(bytes);
    // Members of a braced list are evaluated in order, and parse has already run, so both the
    // state and the warnings are those after parsing.
    return {parsed, plus.IsInitialized(), log.warnings()};
}

payments::PaymentRequest WithVersion(uint32_t version)
{
    payments::PaymentRequest request = MakeRequest(MakeDetails());
    // Setting the field writes it even when the value is 0, which makes version 0 a different case
    // from an absent version.
    request.set_payment_details_version(version);
    return request;
}

} // namespace

// Qt Test keeps one object for all slots, so the fixtures below are shared. Tests take requests by
// value from Signed and must leave the identities unchanged.
class PaymentRequestTests : public QObject
{
    Q_OBJECT

    MerchantPki sha256Pki;
    // Signed with SHA-1 throughout, for the older pki type.
    MerchantPki sha1Pki;
    MerchantPki rsaPki;
    MerchantPki foreignPki; // its root is not trusted
    Identity selfSigned;
    // Has a proper issuer and key; its dates alone make it unacceptable. The same goes for the
    // future one.
    Identity expiredLeaf;
    Identity futureLeaf;
    Identity nameless;
    Identity forged; // issued by a merchant's own (non-CA) certificate
    // Trusts the roots of the three merchant chains, but neither foreignPki's root nor the
    // self-signed certificate.
    StorePtr store;

    // A request over the usual details, signed by key for chain.
    payments::PaymentRequest Signed(const std::vector<const Identity*>& chain, EVP_PKEY* key,
                                    const std::string& pkiType = "x509+sha256")
    {
        payments::PaymentRequest request = MakeRequest(MakeDetails());
        // Every type but x509+sha1 is signed with SHA-256. Tests that need a wrong or missing type
        // change the field after signing.
        const EVP_MD* digest = pkiType == "x509+sha1" ? EVP_sha1() : EVP_sha256();
        // QVERIFY returns without a value and so cannot be used in a function that returns a
        // request; qFatal ends the run instead.
        if (!SignRequest(request, pkiType, chain, key, digest)) qFatal("signing the test request failed");
        return request;
    }

private Q_SLOTS:
    void initTestCase()
    {
        sha256Pki = MakeMerchantPki(QStringLiteral("shop.example"));
        sha1Pki = MakeMerchantPki(QStringLiteral("old-shop.example"), EVP_sha1());
        rsaPki = MakeMerchantPki(QStringLiteral("rsa-shop.example"), EVP_sha256(), KeyType::Rsa2048);
        foreignPki = MakeMerchantPki(QStringLiteral("stranger.example"));
        // One options object is reused, so the order matters: the self-signed certificate is made
        // before the dates are moved.
        CertificateOptions options;
        options.commonName = QStringLiteral("self.example");
        selfSigned = MakeSelfSigned(options);
        options.commonName = QStringLiteral("expired.example");
        // The dates are offsets in seconds, 86400 to a day: valid from two days ago until
        // yesterday. The future leaf runs from tomorrow to the day after.
        options.notBefore = -2 * 86400;
        options.notAfter = -86400;
        expiredLeaf = MakeIssued(sha256Pki.intermediate, options);
        options.commonName = QStringLiteral("future.example");
        options.notBefore = 86400;
        options.notAfter = 2 * 86400;
        futureLeaf = MakeIssued(sha256Pki.intermediate, options);
        // Resets the dates, or the next two certificates would also be not yet valid and fail for
        // the wrong reason.
        options = CertificateOptions();
        options.commonName.clear();
        nameless = MakeIssued(sha256Pki.intermediate, options);
        options.commonName = QStringLiteral("bank.example");
        // The issuer is a leaf, which has no right to issue; the chain is otherwise complete up to
        // a trusted root.
        forged = MakeIssued(sha256Pki.leaf, options);
        store = MakeStore({&sha256Pki.root, &sha1Pki.root, &rsaPki.root});
        // A failure in initTestCase makes Qt Test skip the test functions, so none of them runs
        // with a missing certificate.
        QVERIFY(store && selfSigned.cert && expiredLeaf.cert && futureLeaf.cert && nameless.cert && forged.cert &&
                rsaPki.leaf.cert);
    }

    // Runs after each test, even a failed one, so an option set halfway through the merchant cases
    // cannot leak into the next test.
    void cleanup() { ForceRemoveArg("-allowselfsignedrootcertificates"); }

    void parseAcceptsDetailsVersionsUpToOne()
    {
        payments::PaymentRequest absent = MakeRequest(MakeDetails());
        for (const payments::PaymentRequest& request : {absent, WithVersion(0), WithVersion(1)}) {
            PaymentRequestPlus plus;
            const ParseOutcome outcome = Parse(plus, Serialized(request));
            QVERIFY(outcome.parsed && outcome.initialised);
            QVERIFY2(outcome.warnings.isEmpty(), qPrintable(outcome.warnings.join('\n')));
            QCOMPARE(plus.getDetails().network(), std::string("main"));
        }

        PaymentRequestPlus plus;
        const ParseOutcome outcome = Parse(plus, Serialized(WithVersion(2)));
        QVERIFY(!outcome.parsed);
        QCOMPARE(outcome.warnings, QStringList{PARSE + "Received up-version payment details, version=2"});
        // A refused version must leave no usable details behind.
        QVERIFY(!plus.getDetails().IsInitialized());
    }

    void parseRefusesMalformedBytes()
    {
        payments::PaymentDetails timeless = MakeDetails();
        timeless.clear_time();
        payments::PaymentDetails scriptless = MakeDetails();
        scriptless.mutable_outputs(0)->clear_script();
        payments::PaymentRequest garbageDetails;
        // The outer request is well formed here and only the bytes inside it are bad, so parsing
        // gets past the first stage and fails at the second.
        garbageDetails.set_serialized_payment_details("\xff\xff\xff", 3);
        payments::PaymentRequest noDetails = MakeRequest(MakeDetails());
        noDetails.clear_serialized_payment_details();
        const QByteArray good = Serialized(MakeRequest(MakeDetails()));

        const QString request = PARSE + "Error parsing payment request";
        const QString details = PARSE + "Error parsing payment details";
        // The expected warning tells the stage that failed. A request lacking its details fails as
        // a request, since that field is required there; details lacking a time or a script fail
        // as details.
        const struct {
            const char* name;
            QByteArray bytes;
            QString warning;
        } cases[] = {
            {"empty", QByteArray(), request},
            {"garbage", QByteArray("\x0a\xff\xff\xff\xff", 5), request},
            {"truncated", good.left(good.size() - 3), request},
            {"valid field then garbage", good + QByteArray("\xff", 1), request},
            {"details missing", Serialized(noDetails), request},
            {"details without time", Serialized(MakeRequest(timeless)), details},
            {"output without script", Serialized(MakeRequest(scriptless)), details},
            {"details garbage", Serialized(garbageDetails), details},
        };
        for (const auto& c : cases) {
            // A reused object must not keep the earlier request.
            PaymentRequestPlus plus;
            QVERIFY(plus.parse(good));
            const ParseOutcome outcome = Parse(plus, c.bytes);
            QVERIFY2(!outcome.parsed && !outcome.initialised, c.name);
            QVERIFY2(outcome.warnings == QStringList{c.warning}, c.name);
            QVERIFY2(plus.getDetails().outputs_size() == 0, c.name);
        }
    }

    void serializedFormParsesBackTheSameRequest()
    {
        payments::PaymentDetails details = MakeDetails("test", 5);
        details.set_memo("Order 42");
        details.set_payment_url("https://shop.example/pay");
        details.set_expires(1900000000);
        payments::PaymentRequest request = Signed(sha256Pki.chain(), sha256Pki.leaf.key.get());
        // Replacing the details after signing breaks the signature. Parsing and serializing do not
        // check it, so this test still passes; only getMerchant would object.
        request.set_serialized_payment_details(details.SerializeAsString());

        PaymentRequestPlus plus;
        QVERIFY(plus.parse(Serialized(request)));
        std::string stored;
        QVERIFY(plus.serializeToString(&stored));
        // The stored form must equal the received one byte for byte, signature and certificates
        // included.
        QCOMPARE(stored, request.SerializeAsString());
        PaymentRequestPlus reread;
        QVERIFY(reread.parse(Bytes(stored)));
        QCOMPARE(reread.getDetails().SerializeAsString(), details.SerializeAsString());
        QCOMPARE(reread.getDetails().memo(), std::string("Order 42"));

        PaymentRequestPlus empty;
        QVERIFY(!empty.IsInitialized());
        std::string nothing;
        // With nothing parsed there is nothing to store, and the call says so by returning false.
        QVERIFY(!empty.serializeToString(&nothing));
    }

    void payToListsTheOutputsInOrder()
    {
        payments::PaymentDetails details = MakeDetails("main", 7, std::string("\x51", 1));
        payments::Output* second = details.add_outputs();
        // No amount is set for this output, so it must come out as 0 and keep its place in the
        // list.
        second->set_script(std::string("\x6a\x00", 2));
        payments::Output* huge = details.add_outputs();
        huge->set_script(std::string("\x52", 1));
        // This is 2^63, one more than a signed amount can hold. getPayTo passes it on as a
        // negative number instead of dropping it, and verifyAmount refuses negative amounts.
        huge->set_amount(uint64_t(std::numeric_limits<int64_t>::max()) + 1);
        PaymentRequestPlus plus;
        QVERIFY(plus.parse(Serialized(MakeRequest(details))));
        const auto payTo = plus.getPayTo();
        QCOMPARE(payTo.size(), 3);
        QVERIFY(payTo[0].first == CScript() << OP_TRUE);
        QCOMPARE(payTo[0].second, CAmount(7));
        QCOMPARE(payTo[1].first.size(), size_t(2));
        QCOMPARE(payTo[1].second, CAmount(0));
        QVERIFY(payTo[2].second < 0);

        payments::PaymentDetails none = MakeDetails();
        // A request without outputs still parses; it is the list that comes out empty.
        none.clear_outputs();
        PaymentRequestPlus empty;
        QVERIFY(empty.parse(Serialized(MakeRequest(none))));
        QVERIFY(empty.getPayTo().isEmpty());
    }

    void merchantComesOnlyFromAVerifiedChain()
    {
        const QString sslError = MERCHANT + "SSL error: ";
        const QRegularExpression badSignature = Exactly(sslError + "Bad signature, invalid payment request.");
        const QRegularExpression noIssuer = Exactly(sslError + "unable to get local issuer certificate");
        // Each variant starts as a correctly signed request and has one thing spoilt, so the
        // warning it draws can be put down to that change.
        payments::PaymentRequest tampered = Signed(sha256Pki.chain(), sha256Pki.leaf.key.get());
        // Only the details are exchanged, for an amount of 999; the signature still belongs to the
        // old ones.
        tampered.set_serialized_payment_details(MakeDetails("main", 999).SerializeAsString());
        payments::PaymentRequest unsignedRequest = Signed(sha256Pki.chain(), sha256Pki.leaf.key.get());
        unsignedRequest.clear_signature();
        payments::PaymentRequest emptySignature = Signed(sha256Pki.chain(), sha256Pki.leaf.key.get());
        // A signature present but empty is a separate case from one left out, and both must end as
        // a bad signature.
        emptySignature.set_signature(std::string());
        payments::PaymentRequest capitals = Signed(sha256Pki.chain(), sha256Pki.leaf.key.get());
        capitals.set_pki_type("X509+SHA256");
        payments::PaymentRequest none = Signed(sha256Pki.chain(), sha256Pki.leaf.key.get());
        none.set_pki_type("none");
        payments::PaymentRequest absent = Signed(sha256Pki.chain(), sha256Pki.leaf.key.get());
        absent.clear_pki_type();
        payments::PaymentRequest badPkiData = Signed(sha256Pki.chain(), sha256Pki.leaf.key.get());
        badPkiData.set_pki_data("\x0a\x05\x01", 3);
        // The digest named by pki_type differs from the one the merchant signed with.
        payments::PaymentRequest digestMismatch = Signed(sha256Pki.chain(), sha256Pki.leaf.key.get());
        digestMismatch.set_pki_type("x509+sha1");

        const struct {
            const char* name;
            payments::PaymentRequest request;
            SelfSigned selfSigned;
            // Empty when verification must fail; the loop derives the expected verdict from this.
            QString merchant;
            // Where OpenSSL supplies the wording, the self-signed case uses a dot that matches
            // either a space or a hyphen, as its versions spell the message differently.
            QRegularExpression warning; // the one warning expected; empty pattern: none
        } cases[] = {
            {"sha256 chain", Signed(sha256Pki.chain(), sha256Pki.leaf.key.get()), Off, "shop.example", {}},
            {"sha1 chain", Signed(sha1Pki.chain(), sha1Pki.leaf.key.get(), "x509+sha1"), Off, "old-shop.example", {}},
            {"rsa chain", Signed(rsaPki.chain(), rsaPki.leaf.key.get()), Off, "rsa-shop.example", {}},
            {"chain with its root",
             Signed({&sha256Pki.leaf, &sha256Pki.intermediate, &sha256Pki.root}, sha256Pki.leaf.key.get()), Off,
             "shop.example", {}},
            {"pki none", none, Off, {}, Exactly(MERCHANT + "Payment request: pki_type == none")},
            {"pki absent", absent, Off, {}, Exactly(MERCHANT + "Payment request: pki_type == none")},
            {"pki in capitals", capitals, Off, {},
             Exactly(MERCHANT + "Payment request: unknown pki_type \"X509+SHA256\"")},
            {"pki_data garbage", badPkiData, Off, {}, Exactly(MERCHANT + "Payment request: error parsing pki_data")},
            {"empty chain", Signed({}, sha256Pki.leaf.key.get()), Off, {},
             Exactly(MERCHANT + "Payment request: empty certificate chain")},
            {"expired leaf", Signed({&expiredLeaf, &sha256Pki.intermediate}, expiredLeaf.key.get()), Off, {},
             StartsWith(MERCHANT + "Payment request: certificate expired or not yet active: QSslCertificate(")},
            {"leaf not yet valid", Signed({&futureLeaf, &sha256Pki.intermediate}, futureLeaf.key.get()), Off, {},
             StartsWith(MERCHANT + "Payment request: certificate expired or not yet active: ")},
            {"untrusted root", Signed(foreignPki.chain(), foreignPki.leaf.key.get()), Off, {}, noIssuer},
            {"intermediate missing", Signed({&sha256Pki.leaf}, sha256Pki.leaf.key.get()), Off, {}, noIssuer},
            {"self-signed", Signed({&selfSigned}, selfSigned.key.get()), Off, {},
             QRegularExpression("^" + sslError + "self.signed certificate$")},
            {"self-signed allowed", Signed({&selfSigned}, selfSigned.key.get()), Used, "self.example", {}},
            {"self-signed allowed, wrong key", Signed({&selfSigned}, sha256Pki.leaf.key.get()), Used, {}, badSignature},
            {"allowing self-signed leaves chains alone", Signed(foreignPki.chain(), foreignPki.leaf.key.get()), On, {},
             noIssuer},
            {"merchant certificate as issuer",
             Signed({&forged, &sha256Pki.leaf, &sha256Pki.intermediate}, forged.key.get()), Off, {},
             Exactly(sslError + "invalid CA certificate")},
            {"wrong key", Signed(sha256Pki.chain(), foreignPki.leaf.key.get()), Off, {}, badSignature},
            {"tampered details", tampered, Off, {}, badSignature},
            {"no signature", unsignedRequest, Off, {}, badSignature},
            {"empty signature", emptySignature, Off, {}, badSignature},
            {"digest mismatch", digestMismatch, Off, {}, badSignature},
            {"no common name", Signed({&nameless, &sha256Pki.intermediate}, nameless.key.get()), Off, {},
             Exactly(sslError + "Bad certificate, missing common name.")},
        };
        const QString allowing = MERCHANT + "Allowing self signed root certificate, because "
                                            "-allowselfsignedrootcertificates is true.";
        for (const auto& c : cases) {
            // Set afresh for each case, since the value is global and would otherwise carry over
            // from the case before.
            ForceSetArg("-allowselfsignedrootcertificates", c.selfSigned == Off ? "0" : "1");
            PaymentRequestPlus plus;
            QVERIFY2(plus.parse(Serialized(c.request)), c.name);
            // A value that must be gone afterwards: getMerchant has to overwrite it with the name
            // or, on failure, clear it.
            QString merchant = QStringLiteral("left over");
            // Created after parse, so that only messages from getMerchant are counted.
            LogCapture log;
            const bool verified = plus.getMerchant(store.get(), merchant);
            QVERIFY2(verified == !c.merchant.isEmpty(), c.name);
            QVERIFY2(merchant == c.merchant, qPrintable(QString("%1: %2").arg(c.name, merchant)));
            const QStringList expected = c.warning.pattern().isEmpty() ? QStringList() : QStringList{"one match"};
            QStringList seen;
            // A matching line becomes "one match" and any other is kept as it is. The lists are
            // therefore equal only with exactly one matching warning, or with none where the
            // pattern is empty: a stray line there matches the empty pattern, giving one entry
            // against zero.
            for (const QString& line : log.warnings()) seen << (c.warning.match(line).hasMatch() ? "one match" : line);
            QVERIFY2(seen == expected, qPrintable(QString("%1: %2").arg(c.name, log.warnings().join('\n'))));
            // The notice must appear exactly when the option was needed. An ordinary chain with
            // the option on must not log it, even though it fails.
            QVERIFY2(log.debugLines().contains(allowing) == (c.selfSigned == Used), c.name);
        }
    }

    void merchantNeedsAnInitialisedRequestAndAStore()
    {
        PaymentRequestPlus empty;
        QString merchant = QStringLiteral("left over");
        {
            // The inner scope ends this capture before the next one begins. An object that never
            // parsed anything fails without a warning.
            LogCapture log;
            QVERIFY(!empty.getMerchant(store.get(), merchant));
            QVERIFY(log.warnings().isEmpty());
        }
        QVERIFY(merchant.isEmpty());

        PaymentRequestPlus plus;
        QVERIFY(plus.parse(Serialized(Signed(sha256Pki.chain(), sha256Pki.leaf.key.get()))));
        merchant = QStringLiteral("left over");
        LogCapture log;
        QVERIFY(!plus.getMerchant(nullptr, merchant));
        QVERIFY(merchant.isEmpty());
        // A store without roots is a valid pointer but trusts nobody, so the chain fails there as
        // it does without a store.
        StorePtr noRoots = MakeStore({});
        QVERIFY(!plus.getMerchant(noRoots.get(), merchant));
        QVERIFY(merchant.isEmpty());
        // One warning for the null store and one for the empty store.
        QCOMPARE(log.warnings().size(), 2);
        // The same object succeeds with the proper store, so the failed attempts have not changed
        // the request.
        QVERIFY(plus.getMerchant(store.get(), merchant));
        QCOMPARE(merchant, QStringLiteral("shop.example"));
    }
};

ZORVANE_QT_TEST(PaymentRequestTests);
#include "payment_request_test.moc"
