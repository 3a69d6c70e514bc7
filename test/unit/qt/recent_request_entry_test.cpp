/*
 * Checks the byte form in which a recent payment request is stored and how it is read back. Entry
 * supplies a small request whose bytes can be written out by hand; the tests serialize it, then
 * parse it whole, with a broken payment request inside, or cut short. A broken inner payment
 * request still leaves a usable entry, whereas truncated data or an impossible length makes
 * ParseRecentRequest return false with an error text.
 */
#include "qt_test_registry.h"

#include "qt/recent_request_entry.h"

#include <QRegularExpression>
#include <QTest>

#include <string>

namespace {

const QString ADDRESS = QStringLiteral("DBZqTCqzF1cBTyuzmdUGVkphUZmvVoFqUW");

// Message, payment request and merchant stay empty, so the serialized form ends in three zero
// length bytes. Several tests cut or replace bytes counted from that end, and a new value here
// would shift them.
RecentRequestEntry Entry()
{
    RecentRequestEntry entry;
    entry.id = 12;
    entry.date = QDateTime::fromSecsSinceEpoch(1700000000);
    entry.recipient.address = ADDRESS;
    entry.recipient.label = QString::fromUtf8("T\xC3\xA9");
    entry.recipient.amount = 5;
    return entry;
}

// An unsigned payment request whose details carry a memo.
QByteArray SignedRequestBytes()
{
    payments::PaymentDetails details;
    details.set_time(1700000000);
    details.set_memo("invoice 7");
    payments::PaymentRequest request;
    request.set_serialized_payment_details(details.SerializeAsString());
    return QByteArray::fromStdString(request.SerializeAsString());
}

QByteArray Hex(const std::string& bytes) { return QByteArray::fromStdString(bytes).toHex(); }

} // namespace

class RecentRequestEntryTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedFormBytes()
    {
        RecentRequestEntry entry = Entry();
        entry.recipient.fUseSwiftLock = true; // not stored
        // Numbers are little-endian: id 12 takes eight bytes from 0c, and the date 1700000000,
        // which is 0x6553f100, becomes 00f15365. Texts carry their length in front: 22 is 34 for
        // the address, and 03 counts the UTF-8 bytes of the two-character label. The amount 5
        // fills eight bytes.
        const QByteArray expected = QByteArray("01000000") + "0c00000000000000" + "00f15365" + "01000000" + "22" +
                                    ADDRESS.toLatin1().toHex() + "0354c3a9" + "0500000000000000" + "00" + "00" + "00";
        QCOMPARE(Hex(SerializeRecentRequest(entry)), expected);
    }

    void roundTrip()
    {
        RecentRequestEntry entry = Entry();
        entry.date = QDateTime::fromMSecsSinceEpoch(1700000000789); // milliseconds are not kept
        // The character takes three bytes in UTF-8, so 300 of them make 900 bytes, and a compact
        // size holds only lengths up to 252 in a single byte.
        entry.recipient.message = QString(300, QChar(0x263A));      // a length beyond one byte
        entry.recipient.fUseSwiftLock = true;
        entry.recipient.paymentRequest.parse(SignedRequestBytes());
        // Makes sure the input really parsed; otherwise the same check on the entry read back
        // would prove nothing about storage.
        QVERIFY(entry.recipient.paymentRequest.IsInitialized());
        entry.recipient.authenticatedMerchant = QStringLiteral("shop.example");
        RecentRequestEntry back;
        std::string error;
        QVERIFY(ParseRecentRequest(SerializeRecentRequest(entry), &back, &error));
        QCOMPARE(back.id, entry.id);
        QCOMPARE(back.date.toSecsSinceEpoch(), qint64(1700000000));
        QCOMPARE(back.recipient.address, entry.recipient.address);
        QCOMPARE(back.recipient.label, entry.recipient.label);
        QCOMPARE(back.recipient.amount, entry.recipient.amount);
        QCOMPARE(back.recipient.message, entry.recipient.message);
        QCOMPARE(back.recipient.fUseSwiftLock, false);
        QVERIFY(back.recipient.paymentRequest.IsInitialized());
        QCOMPARE(back.recipient.paymentRequest.getDetails().memo(), std::string("invoice 7"));
        QCOMPARE(back.recipient.authenticatedMerchant, entry.recipient.authenticatedMerchant);
        // Compares the stored fields in one go. The copy still has fUseSwiftLock set while back
        // does not, so equal bytes also show that the flag is left out.
        QCOMPARE(SerializeRecentRequest(back), SerializeRecentRequest([&] {
                     RecentRequestEntry same = entry;
                     same.date = back.date;
                     return same;
                 }()));
    }

    void badPaymentRequestKeepsTheEntry()
    {
        std::string bytes = SerializeRecentRequest(Entry());
        bytes.resize(bytes.size() - 2);         // the empty request and merchant
        // A length of 3, three bytes that are no valid payment request, then an empty merchant.
        // The explicit counts matter: a plain "\0" literal would add nothing to the string.
        bytes += std::string("\x03\xff\xff\xff", 4) + std::string(1, '\0');
        RecentRequestEntry back;
        std::string error;
        // Must come before the parse; Qt Test also fails the test if the announced warning never
        // appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
        QVERIFY(ParseRecentRequest(bytes, &back, &error));
        QCOMPARE(back.id, int64_t(12));
        QVERIFY(!back.recipient.paymentRequest.IsInitialized());
    }

    // The oversize row keeps the 20 bytes before the address length, then adds ff, which announces
    // an eight-byte length, and the little-endian value 2^32. Its size of 9 is passed explicitly
    // because the literal contains zero bytes.
    void unreadableValues_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const std::string whole = SerializeRecentRequest(Entry());
        QTest::newRow("empty") << QByteArray() << "CDataStream::read(): end of data";
        QTest::newRow("last field missing")
            << QByteArray::fromStdString(whole.substr(0, whole.size() - 1)) << "CDataStream::read(): end of data";
        // The kept part is 20 bytes of fixed fields, 35 for the address with its length byte, and
        // 2 for the label: its length of 3 and only the first of those three bytes.
        QTest::newRow("label cut short") << QByteArray::fromStdString(whole.substr(0, 4 + 8 + 4 + 4 + 35 + 2))
                                         << "CDataStream::read(): end of data";
        // The address's length claims 2^32 bytes.
        QTest::newRow("oversize length") << QByteArray::fromStdString(whole.substr(0, 20)) + QByteArray("\xff\x00\x00\x00\x00\x01\x00\x00\x00", 9)
                                         << "ReadCompactSize(): size too large";
    }
    void unreadableValues()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        RecentRequestEntry entry;
        std::string what;
        QVERIFY(!ParseRecentRequest(bytes.toStdString(), &entry, &what));
        // Searches for the text instead of comparing it whole, so the reader may wrap more words
        // around it; on failure the full message is printed.
        QVERIFY2(QString::fromStdString(what).contains(error), what.c_str());
    }
};

ZORVANE_QT_TEST(RecentRequestEntryTests);
#include "recent_request_entry_test.moc"
