/*
 * Checks two Qt validators for address text: one cleans and filters text as it is entered, the
 * other accepts just a complete address of this network. Both are driven through validate(), which
 * may rewrite its text argument, so the tests compare the text afterwards as well as the returned
 * state. The addresses are encoded at run time from fixed bytes, so the expected values follow the
 * network's version bytes.
 */
#include "qt_test_registry.h"

#include "primitives/script_ids.h"
#include "qt/address_validators.h"
#include "textforms/base58.h"
#include "textforms/base58_address.h"

#include <QTest>

namespace {

QString KeyHashAddress()
{
    return QString::fromStdString(CFerroxAddress(CKeyID(uint160(std::vector<unsigned char>(20, 0x17)))).ToString());
}

// A well-formed base58check text of 20 bytes under a version byte that no address form of this
// network uses (the usual test-network key-hash version elsewhere).
QString ForeignVersionAddress()
{
    // One version byte and 20 hash bytes, the same hash that KeyHashAddress() uses.
    std::vector<unsigned char> payload(21, 0x17);
    payload[0] = 111;
    return QString::fromStdString(EncodeBase58Check(payload));
}

} // namespace

class AddressValidatorTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entry_validator_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("corrected");
        QTest::addColumn<int>("state");
        const QString a = KeyHashAddress();
        const int ok = QValidator::Acceptable, bad = QValidator::Invalid;
        QTest::newRow("blanks around") << QStringLiteral("  ") + a + QStringLiteral("\n") << a << ok;
        // Blanks alone are cut down to nothing yet count as Acceptable, while text that arrives
        // empty is Intermediate, as the row "empty" expects.
        QTest::newRow("blanks and tabs") << QStringLiteral(" \t \t") << QString() << ok;
        QTest::newRow("zero width space") << a.left(5) + QChar(0x200B) + a.mid(5) << a << ok;
        QTest::newRow("byte-order mark") << QChar(0xFEFF) + a + QChar(0xFEFF) << a << ok;
        QTest::newRow("no-break and ideographic space")
            << a.left(3) + QChar(0x00A0) + a.mid(3, 4) + QChar(0x3000) + a.mid(7) << a << ok;
        QTest::newRow("empty") << QString() << QString() << int(QValidator::Intermediate);
        // The first four are the alphanumerics that base58 leaves out. A refused character stays
        // in the text, so the expected text equals the input.
        for (const char* refused : {"0", "O", "I", "l", "-", "_", ":", "+", "/"}) {
            QTest::newRow(refused) << a + QLatin1String(refused) << a + QLatin1String(refused) << bad;
        }
        QTest::newRow("accented e") << QString::fromUtf8("ab\xC3\xA9") << QString::fromUtf8("ab\xC3\xA9") << bad;
        QTest::newRow("payment uri") << QStringLiteral("zorvane:") + a << QStringLiteral("zorvane:") + a << bad;
    }
    void entry_validator()
    {
        QFETCH(QString, input);
        QFETCH(QString, corrected);
        QFETCH(int, state);
        FerroxAddressEntryValidator validator(nullptr);
        // A position other than 0 shows whether validate() moves the cursor. It must stay 3 even
        // where the text shrinks to nothing.
        int pos = 3;
        QCOMPARE(int(validator.validate(input, pos)), state);
        QCOMPARE(input, corrected);
        QCOMPARE(pos, 3);
    }

    void check_validator()
    {
        FerroxAddressCheckValidator validator(nullptr);
        // Folds two checks into one number: the state if the text was left alone, or -1, which is
        // no QValidator state, if it was changed.
        auto check = [&](QString text) {
            int pos = 0;
            const QString before = text;
            const int state = validator.validate(text, pos);
            return text == before ? state : -1;
        };
        const QString good = KeyHashAddress();
        QCOMPARE(check(good), int(QValidator::Acceptable));
        const QString script = QString::fromStdString(CFerroxAddress(CScriptID(uint160(std::vector<unsigned char>(20, 3)))).ToString());
        QCOMPARE(check(script), int(QValidator::Acceptable));
        // A wrong checksum and another network's version pass the entry validator but not this one.
        QString bad_checksum = good;
        // Swaps the last character for another base58 one, so the characters stay valid. A final z
        // becomes y, since z for z would change nothing.
        bad_checksum[good.size() - 1] = good.endsWith(QLatin1Char('z')) ? QLatin1Char('y') : QLatin1Char('z');
        QCOMPARE(check(bad_checksum), int(QValidator::Invalid));
        const QString testnet = ForeignVersionAddress();
        FerroxAddressEntryValidator entry(nullptr);
        QString copy = testnet;
        int pos = 0;
        QCOMPARE(int(entry.validate(copy, pos)), int(QValidator::Acceptable));
        QCOMPARE(check(testnet), int(QValidator::Invalid));
        // Empty text is Invalid here, not Intermediate as in the entry validator.
        QCOMPARE(check(QString()), int(QValidator::Invalid));
    }
};

ZORVANE_QT_TEST(AddressValidatorTests);
#include "address_validator_test.moc"
