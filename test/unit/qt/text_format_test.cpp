/*
 * Checks the GUIUtil helpers that turn raw numbers and strings into the text a user reads, mostly
 * at the values where the wording changes. Slots ending in _data fill a table; QtTest then calls
 * the slot of the same name without that suffix once per row, and it fetches the columns by name
 * and type. The dust check works through a global, the relay fee rate, which it sets for each row
 * and then puts back.
 */
#include "qt_test_registry.h"

#include "chain/chain_settings.h"
#include "primitives/script_ids.h"
#include "qt/text_format.h"
#include "textforms/base58_address.h"

#include <QTest>

#include <limits>

class TextFormatTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void html_escape()
    {
        QCOMPARE(GUIUtil::HtmlEscape(QStringLiteral("a <b> & c")), QStringLiteral("a&nbsp;&lt;b&gt;&nbsp;&amp;&nbsp;c"));
        // With true a line break gains an HTML break in front and keeps its newline; with false it
        // stays a bare newline.
        QCOMPARE(GUIUtil::HtmlEscape(QStringLiteral("\"x\"\ny"), true), QStringLiteral("&quot;x&quot;<br>\ny"));
        QCOMPARE(GUIUtil::HtmlEscape(QStringLiteral("x\ny"), false), QStringLiteral("x\ny"));
        QCOMPARE(GUIUtil::HtmlEscapeStd("\xC3\xA9 <", false), QString::fromUtf8("\xC3\xA9&nbsp;&lt;"));
    }

    void date_time_uses_low_32_bits()
    {
        const qint64 when = 1700000000;
        const QString text = GUIUtil::dateTimeStrFromTime(when);
        QCOMPARE(text, GUIUtil::dateTimeStrFromTime(when + (qint64(1) << 32)));
        // fromSecsSinceEpoch gives local time, so the expected hour follows the machine's time
        // zone.
        QVERIFY(text.endsWith(QDateTime::fromSecsSinceEpoch(when).toString(QStringLiteral(" hh:mm"))));
    }

    void duration_data()
    {
        QTest::addColumn<int>("secs");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "0 s";
        QTest::newRow("59") << 59 << "59 s";
        QTest::newRow("60") << 60 << "1 m";
        QTest::newRow("3600") << 3600 << "1 h";
        QTest::newRow("3599") << 3599 << "59 m 59 s";
        // 90061 is 86400 + 3600 + 60 + 1, one of each unit. Units that come to zero are left out.
        QTest::newRow("90061") << 90061 << "1 d 1 h 1 m 1 s";
        QTest::newRow("86400") << 86400 << "1 d";
    }
    void duration()
    {
        QFETCH(int, secs);
        QFETCH(QString, text);
        QCOMPARE(GUIUtil::formatDuration(secs), text);
    }

    void behind_data()
    {
        QTest::addColumn<qint64>("secs");
        QTest::addColumn<QString>("text");
        QTest::newRow("59") << qint64(59) << "59 second(s)";
        QTest::newRow("60") << qint64(60) << "1 minute(s)";
        // Minutes, hours and days each run until two of the next unit are full, rounded down: 7199
        // / 60 gives 119.
        QTest::newRow("7199") << qint64(7199) << "119 minute(s)";
        QTest::newRow("7200") << qint64(7200) << "2 hour(s)";
        QTest::newRow("172800") << qint64(172800) << "2 day(s)";
        QTest::newRow("1209599") << qint64(1209599) << "13 day(s)";
        QTest::newRow("1209600") << qint64(1209600) << "2 week(s)";
        // Weeks give way after one year of 31556952 seconds; one second less is still 52 whole
        // weeks.
        QTest::newRow("31556951") << qint64(31556951) << "52 week(s)";
        QTest::newRow("63113904") << qint64(63113904) << "2 year(s) and 0 week(s)";
        QTest::newRow("year and weeks") << qint64(31556952 + 3 * 604800 + 5) << "1 year(s) and 3 week(s)";
    }
    void behind()
    {
        QFETCH(qint64, secs);
        QFETCH(QString, text);
        QCOMPARE(GUIUtil::formatTimeBehind(secs), text);
    }

    void ping_and_offset()
    {
        QCOMPARE(GUIUtil::formatPing(0), QStringLiteral("N/A"));
        QCOMPARE(GUIUtil::formatPing(double(std::numeric_limits<int64_t>::max()) / 1000000), QStringLiteral("N/A"));
        // Milliseconds are cut toward zero: 45.6 becomes 45 and -1.9 becomes -1.
        QCOMPARE(GUIUtil::formatPing(0.0456), QStringLiteral("45 ms"));
        QCOMPARE(GUIUtil::formatPing(-0.0019), QStringLiteral("-1 ms"));
        QCOMPARE(GUIUtil::formatClockOffset(-5), QStringLiteral("-5 s"));
        QCOMPARE(GUIUtil::formatClockOffset((int64_t(1) << 32) + 7), QStringLiteral("7 s"));
    }

    void service_flags_data()
    {
        QTest::addColumn<quint64>("mask");
        QTest::addColumn<QString>("text");
        QTest::newRow("5") << quint64(5) << "NETWORK & BLOOM";
        QTest::newRow("65") << quint64(65) << "NETWORK & UNKNOWN[64]";
        QTest::newRow("2") << quint64(2) << "GETUTXO";
        // 0x188 is 256 + 128 + 8; bit 256 is ignored, so alone it reads None.
        QTest::newRow("high bits") << quint64(0x188) << "UNKNOWN[8] & UNKNOWN[128]";
        QTest::newRow("0") << quint64(0) << "None";
        QTest::newRow("256") << quint64(256) << "None";
    }
    void service_flags()
    {
        QFETCH(quint64, mask);
        QFETCH(QString, text);
        QCOMPARE(GUIUtil::formatServiceFlags(mask), text);
    }

    void dust_thresholds_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<qint64>("threshold");
        const uint160 id = uint160(std::vector<unsigned char>(20, 0x42));
        // The thresholds fit three times the output size plus 148 bytes: 3 * (34 + 148) = 546, 3 *
        // (32 + 148) = 540, and 3 * (9 + 148) = 471 for an empty script.
        QTest::newRow("key hash") << QString::fromStdString(CFerroxAddress(CKeyID(id)).ToString()) << qint64(546);
        QTest::newRow("script hash") << QString::fromStdString(CFerroxAddress(CScriptID(id)).ToString()) << qint64(540);
        QTest::newRow("no address") << QStringLiteral("not an address") << qint64(471);
    }
    void dust_thresholds()
    {
        QFETCH(QString, address);
        QFETCH(qint64, threshold);
        const CFeeRate saved = minRelayTxFee;
        // The expected thresholds hold at this rate only. The threshold itself is the first amount
        // that is not dust.
        minRelayTxFee = CFeeRate(1000);
        QVERIFY(GUIUtil::isDust(address, threshold - 1));
        QVERIFY(!GUIUtil::isDust(address, threshold));
        minRelayTxFee = saved;
    }
};

ZORVANE_QT_TEST(TextFormatTests);
#include "text_format_test.moc"
