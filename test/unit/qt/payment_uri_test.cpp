/*
 * Checks the pair of functions that write a payment request as a zorvane: URI and read one back.
 * Qt Test calls each slot ending in _data first and then runs its partner once per row of the
 * table. The build rows compare the written text, the accept rows compare the recipient that was
 * read, and the refuse rows require a failure that leaves the output untouched. A last test sends
 * 500 random recipients through both functions and expects them back unchanged.
 */
#include "qt_test_registry.h"

#include "qt/payment_uri.h"

#include <QRandomGenerator>
#include <QTest>

// Lets a recipient travel in a QVariant, as addColumn and QFETCH need for the recipient columns.
// The macro has to stand at global scope.
Q_DECLARE_METATYPE(SendCoinsRecipient)

namespace {

// One address for all rows that carry one, so that their URIs differ just in scheme, slashes and
// query.
const QString X = QStringLiteral("DBZqTCqzF1cBTyuzmdUGVkphUZmvVoFqUW");

SendCoinsRecipient Recipient(const QString& address, CAmount amount, const QString& label, const QString& message,
                             bool swift)
{
    SendCoinsRecipient r;
    r.address = address;
    r.amount = amount;
    r.label = label;
    r.message = message;
    r.fUseSwiftLock = swift;
    return r;
}

// Compares exactly the fields that Recipient() sets. A field added there must be added here and in
// Describe() too, or a wrong value would pass unnoticed.
bool Same(const SendCoinsRecipient& a, const SendCoinsRecipient& b)
{
    return a.address == b.address && a.amount == b.amount && a.label == b.label && a.message == b.message &&
           a.fUseSwiftLock == b.fUseSwiftLock;
}

QString Describe(const SendCoinsRecipient& r)
{
    // Label and message go in through one call, so a "%4" inside the label is not taken for the
    // place of the message.
    return QStringLiteral("[%1|%2|%3|%4|%5]").arg(r.address).arg(r.amount).arg(r.label, r.message).arg(r.fUseSwiftLock);
}

} // namespace

class PaymentUriTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void build_data()
    {
        QTest::addColumn<SendCoinsRecipient>("recipient");
        QTest::addColumn<QString>("uri");
        // A single arg() call fills just the lowest-numbered place marker. That is %1, so the
        // percent escapes such as %20 and %26 stay as written.
        QTest::newRow("Tom & Jerry") << Recipient(X, 150000000, QStringLiteral("Tom & Jerry"), {}, false)
                                     << QStringLiteral("zorvane:%1?amount=1.50000000&label=Tom%20%26%20Jerry").arg(X);
        // Amount 0 and an empty label leave no key behind, so the query starts directly with the
        // message.
        QTest::newRow("message and SL") << Recipient(X, 0, {}, QStringLiteral("Thanks!"), true)
                                        << QStringLiteral("zorvane:%1?message=Thanks%21&SL=1").arg(X);
        QTest::newRow("SL alone") << Recipient(X, 0, {}, {}, true) << QStringLiteral("zorvane:%1?SL=1").arg(X);
        QTest::newRow("address alone") << Recipient(X, 0, {}, {}, false) << QStringLiteral("zorvane:%1").arg(X);
        // The literal is split before "code" because a hex escape takes in every hex digit that
        // follows, and c is one.
        QTest::newRow("Unicode") << Recipient(X, 0, QString::fromUtf8("\xC3\x9Cn\xC3\xAF" "code"), {}, false)
                                 << QStringLiteral("zorvane:%1?label=%C3%9Cn%C3%AFcode").arg(X);
        QTest::newRow("50% off") << Recipient(X, 0, QStringLiteral("50% off"), {}, false)
                                 << QStringLiteral("zorvane:%1?label=50%25%20off").arg(X);
        // The plus sign has to be escaped, while the unreserved characters - . _ ~ stay bare. One
        // unit is written with all eight decimals.
        QTest::newRow("plus and unreserved") << Recipient(X, 1, QStringLiteral("a+b-._~"), {}, false)
                                             << QStringLiteral("zorvane:%1?amount=0.00000001&label=a%2Bb-._~").arg(X);
        // 1234500000000 / 100000000 = 12345, written without a thousands separator.
        QTest::newRow("large amount ungrouped") << Recipient(X, 1234500000000, {}, {}, false)
                                                << QStringLiteral("zorvane:%1?amount=12345.00000000").arg(X);
    }
    void build()
    {
        QFETCH(SendCoinsRecipient, recipient);
        QFETCH(QString, uri);
        QCOMPARE(GUIUtil::formatFerroxURI(recipient), uri);
    }

    void accept_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<SendCoinsRecipient>("expected");
        QTest::newRow("all fields") << QStringLiteral("zorvane:%1?amount=0.001&label=Shop&message=Order%2042").arg(X)
                                    << Recipient(X, 100000, QStringLiteral("Shop"), QStringLiteral("Order 42"), false);
        // The scheme matches in any case, and the two slashes after it are optional.
        QTest::newRow("ZORVANE://") << QStringLiteral("ZORVANE://%1?amount=1").arg(X) << Recipient(X, 100000000, {}, {}, false);
        QTest::newRow("trailing slash") << QStringLiteral("zorvane:%1/").arg(X) << Recipient(X, 0, {}, {}, false);
        QTest::newRow("req-label") << QStringLiteral("zorvane:%1?req-label=Shop").arg(X)
                                   << Recipient(X, 0, QStringLiteral("Shop"), {}, false);
        QTest::newRow("unknown key") << QStringLiteral("zorvane:%1?color=red").arg(X) << Recipient(X, 0, {}, {}, false);
        QTest::newRow("r ignored") << QStringLiteral("zorvane:%1?r=anything").arg(X) << Recipient(X, 0, {}, {}, false);
        QTest::newRow("Label is unknown") << QStringLiteral("zorvane:%1?Label=x").arg(X) << Recipient(X, 0, {}, {}, false);
        // The prefix that makes an unknown key fatal is lower-case "req-". REQ-x is thus merely
        // unknown and skipped, unlike req-color among the refused rows.
        QTest::newRow("REQ-x is unknown") << QStringLiteral("zorvane:%1?REQ-x=1").arg(X) << Recipient(X, 0, {}, {}, false);
        QTest::newRow("empty amount") << QStringLiteral("zorvane:%1?amount=").arg(X) << Recipient(X, 0, {}, {}, false);
        // An empty value is passed over and does not reset the amount, so the 1 read earlier
        // stands. With two filled values, as in the next row, the last one wins.
        QTest::newRow("repeated amount, empty last") << QStringLiteral("zorvane:%1?amount=1&amount=").arg(X)
                                                     << Recipient(X, 100000000, {}, {}, false);
        QTest::newRow("repeated amount") << QStringLiteral("zorvane:%1?amount=1&amount=2").arg(X)
                                         << Recipient(X, 200000000, {}, {}, false);
        QTest::newRow("SL=true") << QStringLiteral("zorvane:%1?SL=true").arg(X) << Recipient(X, 0, {}, {}, false);
        // A later 0 does not take back an earlier 1; and as the row above shows, "true" does not
        // set the flag.
        QTest::newRow("SL=1&SL=0") << QStringLiteral("zorvane:%1?SL=1&SL=0").arg(X) << Recipient(X, 0, {}, {}, true);
        QTest::newRow("50% off decoded") << QStringLiteral("zorvane:%1?label=50%25%20off").arg(X)
                                         << Recipient(X, 0, QStringLiteral("50% off"), {}, false);
        // A literal plus stays a plus and is not read as a blank, as form encoding would have it.
        QTest::newRow("plus is no blank") << QStringLiteral("zorvane:%1?message=a+b%2Bc%3Fd").arg(X)
                                          << Recipient(X, 0, {}, QStringLiteral("a+b+c?d"), false);
        // %20 decodes to a blank, which the amount parser drops: "1 2" reads as 12, which is
        // 1200000000 units. The req- prefix is accepted on a known key.
        QTest::newRow("req-amount") << QStringLiteral("zorvane:%1?req-amount=1%202").arg(X)
                                    << Recipient(X, 1200000000, {}, {}, false);
        // The edges of the money range.
        QTest::newRow("amount 0") << QStringLiteral("zorvane:%1?amount=0").arg(X) << Recipient(X, 0, {}, {}, false);
        QTest::newRow("minus zero is zero") << QStringLiteral("zorvane:%1?amount=-0").arg(X) << Recipient(X, 0, {}, {}, false);
        QTest::newRow("the smallest unit") << QStringLiteral("zorvane:%1?amount=0.00000001").arg(X)
                                           << Recipient(X, 1, {}, {}, false);
        QTest::newRow("the whole money supply") << QStringLiteral("zorvane:%1?amount=200000000").arg(X)
                                                << Recipient(X, MAX_MONEY, {}, {}, false);
        QTest::newRow("the money supply, 8 decimals") << QStringLiteral("zorvane:%1?amount=200000000.00000000").arg(X)
                                                      << Recipient(X, MAX_MONEY, {}, {}, false);
        QTest::newRow("a plus sign") << QStringLiteral("zorvane:%1?amount=%2B1").arg(X)
                                     << Recipient(X, 100000000, {}, {}, false);
    }
    void accept()
    {
        QFETCH(QString, uri);
        QFETCH(SendCoinsRecipient, expected);
        SendCoinsRecipient out;
        QVERIFY(GUIUtil::parseFerroxURI(uri, &out));
        QVERIFY2(Same(out, expected), qPrintable(Describe(out)));
        // A null output is allowed and just asks whether the URI is valid.
        QVERIFY(GUIUtil::parseFerroxURI(uri, nullptr));
    }

    void refuse_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::newRow("req-color") << QStringLiteral("zorvane:%1?req-color=red").arg(X);
        QTest::newRow("9 decimals") << QStringLiteral("zorvane:%1?amount=1.123456789").arg(X);
        QTest::newRow("other scheme") << QStringLiteral("other:%1").arg(X);
        // The label and amount are good and come before the unknown required key, so the row fails
        // if the parser writes fields to the output as it goes.
        QTest::newRow("good keys first") << QStringLiteral("zorvane:%1?label=Shop&amount=2&req-unknown=1").arg(X);
        QTest::newRow("bad amount after label") << QStringLiteral("zorvane:%1?label=Shop&amount=abc").arg(X);
        // The whole part and eight decimals make 11 + 8 = 19 digits. The row of 18 digits below
        // still parses and fails on the range instead.
        QTest::newRow("19 digits") << QStringLiteral("zorvane:%1?amount=12345678901").arg(X);
        QTest::newRow("not a url") << QStringLiteral("::");
        // Amounts that parse as numbers but lie outside the money range.
        QTest::newRow("negative") << QStringLiteral("zorvane:%1?amount=-1").arg(X);
        QTest::newRow("negative, zero-padded") << QStringLiteral("zorvane:%1?amount=-0001").arg(X);
        // The whole part is zero here, so the sign must not get lost with it: the value is -1
        // unit, whereas -0 is accepted as 0.
        QTest::newRow("the smallest unit below zero") << QStringLiteral("zorvane:%1?amount=-0.00000001").arg(X);
        QTest::newRow("negative after a good one") << QStringLiteral("zorvane:%1?amount=1&amount=-1").arg(X);
        QTest::newRow("negative req-amount") << QStringLiteral("zorvane:%1?req-amount=-1").arg(X);
        // %2D decodes to a minus sign, so the range has to be checked on the decoded text.
        QTest::newRow("negative, percent-encoded") << QStringLiteral("zorvane:%1?amount=%2D1").arg(X);
        QTest::newRow("one unit above the money supply") << QStringLiteral("zorvane:%1?amount=200000000.00000001").arg(X);
        QTest::newRow("18 digits") << QStringLiteral("zorvane:%1?amount=9999999999.99999999").arg(X);
        QTest::newRow("negative, the longest that parses") << QStringLiteral("zorvane:%1?amount=-999999999.99999999").arg(X);
    }
    void refuse()
    {
        QFETCH(QString, uri);
        // Every field is filled with a value that the refused URIs do not carry, so that any write
        // to the output shows.
        const SendCoinsRecipient before = Recipient(QStringLiteral("keep"), 5, QStringLiteral("l"), QStringLiteral("m"), true);
        SendCoinsRecipient out = before;
        QVERIFY(!GUIUtil::parseFerroxURI(uri, &out));
        QVERIFY(Same(out, before));
    }

    void random_recipients_round_trip()
    {
        // Mixes URI delimiters, the percent sign and a line break with characters of two, three
        // and four UTF-8 bytes. The last of these takes two QChars.
        const QString alphabet = QString::fromUtf8("aZ09 &=%+#?/:;~-._\xC3\xA9\xC3\x9C\xE4\xB8\xAD\xF0\x9F\x98\x80\n");
        // The fixed seed makes the numbers drawn repeat from run to run.
        QRandomGenerator rng(20261219);
        auto random_text = [&] {
            QString text;
            // Gives 0 to 11, so empty texts occur too. A surrogate pair added at the end can
            // exceed the length by one.
            const int length = rng.bounded(12);
            while (text.size() < length) {
                const int at = rng.bounded(alphabet.size());
                // Keep surrogate pairs whole.
                if (alphabet.at(at).isLowSurrogate()) continue;
                text += alphabet.mid(at, alphabet.at(at).isHighSurrogate() ? 2 : 1);
            }
            return text;
        };
        for (int i = 0; i < 500; ++i) {
            // The remainder runs from 0 to MAX_MONEY inclusive. Which random text becomes the
            // label and which the message is up to the compiler, as the order in which arguments
            // are evaluated is not fixed.
            const SendCoinsRecipient in = Recipient(X, CAmount(rng.generate64() % quint64(MAX_MONEY + 1)), random_text(),
                                                    random_text(), rng.bounded(2) == 1);
            SendCoinsRecipient out;
            const QString uri = GUIUtil::formatFerroxURI(in);
            QVERIFY2(GUIUtil::parseFerroxURI(uri, &out), qPrintable(uri));
            QVERIFY2(Same(in, out), qPrintable(uri + QLatin1Char(' ') + Describe(out)));
        }
    }
};

// Stores a factory under the class name during static initialization, so that main can find it.
// The map keeps one factory per name, so test class names have to be unique.
ZORVANE_QT_TEST(PaymentUriTests);
#include "payment_uri_test.moc"
