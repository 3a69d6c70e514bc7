/*
 * Checks how amounts, counted in the smallest unit, become text and are read back. Units 0 to 3
 * show 8, 5, 2 and 0 decimals, and other numbers are invalid and must be answered without harm.
 * Tables drive the formatting and parsing cases, and a round trip then ties the two together. The
 * unit names depend on the selected network and the shortened texts on the "digits" setting, both
 * global, so the tests that change them put them back.
 */
#include "qt_test_registry.h"

#include "chainparams/chainparams.h"
#include "qt/ferrox_units.h"

#include <QSettings>
#include <QTest>

#include <limits>

namespace {
// Digit groups are separated by U+2009.
QString Thin(const char* text)
{
    // The underscore makes the otherwise barely visible separator readable in the tables; no
    // expected text holds a real one.
    return QString::fromUtf8(text).replace(QLatin1Char('_'), QChar(0x2009));
}
} // namespace

class FerroxUnitsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void format_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("expected");
        // Held as plain ints because the style column is an int; format() casts back to the enum.
        const int never = FerroxUnits::separatorNever, standard = FerroxUnits::separatorStandard,
                  always = FerroxUnits::separatorAlways;
        QTest::newRow("one coin") << 0 << qint64(100000000) << false << standard << Thin("1.00000000");
        QTest::newRow("negative") << 0 << qint64(-150000000) << false << standard << Thin("-1.50000000");
        // The standard style starts grouping at five whole digits: 12345 is split and 1234 is not,
        // while "always" splits both. Decimals stay ungrouped.
        QTest::newRow("5 digits grouped") << 0 << qint64(1234500000000) << false << standard << Thin("12_345.00000000");
        QTest::newRow("4 digits standard") << 0 << qint64(123400000000) << false << standard << Thin("1234.00000000");
        QTest::newRow("4 digits always") << 0 << qint64(123400000000) << false << always << Thin("1_234.00000000");
        QTest::newRow("pilts plus always") << 3 << qint64(1234567) << true << always << Thin("+1_234_567");
        QTest::newRow("pilts never") << 3 << qint64(12345) << false << never << Thin("12345");
        QTest::newRow("one pilt in mQVX") << 1 << qint64(1) << false << standard << Thin("0.00001");
        // The plus is asked for but belongs to amounts above zero only; a negative amount likewise
        // keeps its minus.
        QTest::newRow("zero has no plus") << 0 << qint64(0) << true << standard << Thin("0.00000000");
        QTest::newRow("uQVX") << 2 << qint64(-12345) << true << standard << Thin("-123.45");
        QTest::newRow("invalid unit") << 4 << qint64(1) << false << standard << QString();
        // The smallest qint64 has no positive counterpart, so taking its absolute value in the
        // same type would overflow. The digits must come out whole all the same.
        QTest::newRow("smallest amount") << 0 << std::numeric_limits<qint64>::min() << false << never
                                         << Thin("-92233720368.54775808");
        QTest::newRow("smallest grouped") << 0 << std::numeric_limits<qint64>::min() << false << standard
                                          << Thin("-92_233_720_368.54775808");
        QTest::newRow("largest amount") << 3 << std::numeric_limits<qint64>::max() << true << never
                                        << Thin("+9223372036854775807");
    }
    void format()
    {
        QFETCH(int, unit);
        QFETCH(qint64, amount);
        QFETCH(bool, plus);
        QFETCH(int, style);
        QFETCH(QString, expected);
        QCOMPARE(FerroxUnits::format(unit, amount, plus, FerroxUnits::SeparatorStyle(style)), expected);
    }

    void texts_are_exact_bytes()
    {
        QCOMPARE(FerroxUnits::name(2).toUtf8(), QByteArray("\xCE\xBCQVX"));
        // The literal is split after each \x89 because a hex escape takes in every hex digit that
        // follows, and the zeros would become part of it.
        QCOMPARE(FerroxUnits::description(2).toUtf8(), QByteArray("Micro-Zorvane (1 / 1\xE2\x80\x89" "000\xE2\x80\x89" "000)"));
        QCOMPARE(FerroxUnits::description(3).toUtf8(),
                 QByteArray("Ten Nano-Zorvane (1 / 100\xE2\x80\x89" "000\xE2\x80\x89" "000)"));
        QCOMPARE(FerroxUnits::name(4), QStringLiteral("???"));
        QCOMPARE(FerroxUnits::description(-1), QStringLiteral("???"));
        // An invalid unit gets the factor of a whole coin but 0 decimals, so the two do not fit
        // together and valid() has to be asked first.
        QCOMPARE(FerroxUnits::factor(4), qint64(100000000));
        QCOMPARE(FerroxUnits::decimals(4), 0);
        QVERIFY(!FerroxUnits::valid(4) && !FerroxUnits::valid(-1) && FerroxUnits::valid(3));
        // 200000000 coins of 100000000 each.
        QCOMPARE(FerroxUnits::maxMoney(), qint64(20000000000000000));
    }

    void with_unit_and_html()
    {
        QCOMPARE(FerroxUnits::formatWithUnit(0, 150000000), QStringLiteral("1.50000000 QVX"));
        // In HTML the separator between 12 and 345 gets a span of its own with a small font, and
        // the outer span keeps the amount on one line.
        QCOMPARE(FerroxUnits::formatHtmlWithUnit(0, 1234500000000),
                 QStringLiteral("<span style='white-space: nowrap;'>12<span style='white-space: nowrap; "
                                "font-size: 6pt'> </span>345.00000000 QVX</span>"));
        QCOMPARE(FerroxUnits::getAmountColumnTitle(0), QStringLiteral("Amount (QVX)"));
        // Without a valid unit the title drops the brackets too.
        QCOMPARE(FerroxUnits::getAmountColumnTitle(7), QStringLiteral("Amount"));
    }

    void truncated_follows_digits_setting()
    {
        QSettings().setValue(QStringLiteral("digits"), 2);
        // Cut off, not rounded: 1.99999999 with two digits is 1.99, never 2.00.
        QCOMPARE(FerroxUnits::formatWithUnitTruncated(0, 199999999), QStringLiteral("1.99 QVX"));
        QCOMPARE(FerroxUnits::formatWithUnitTruncated(2, 12345), QStringLiteral("123.45 ") + FerroxUnits::name(2));
        // A unit without decimals shows no point, whatever the setting says.
        QCOMPARE(FerroxUnits::formatWithUnitTruncated(3, 5), QStringLiteral("5 pilts"));
        QCOMPARE(FerroxUnits::formatHtmlWithUnitTruncated(0, 199999999),
                 QStringLiteral("<span style='white-space: nowrap;'>1.99 QVX</span>"));
        // Read on every call.
        QSettings().setValue(QStringLiteral("digits"), 8);
        QCOMPARE(FerroxUnits::formatWithUnitTruncated(0, 199999999), QStringLiteral("1.99999999 QVX"));
        // Removed so that later tests do not inherit a digit count.
        QSettings().remove(QStringLiteral("digits"));
    }

    void other_networks_use_test_names()
    {
        SelectParams("test");
        QVERIFY(FerroxUnits::formatWithUnit(0, 100000000).endsWith(QStringLiteral(" tQVX")));
        QCOMPARE(FerroxUnits::name(1), QStringLiteral("mtQVX"));
        QCOMPARE(FerroxUnits::name(3), QStringLiteral("tpilts"));
        QCOMPARE(FerroxUnits::description(1).toUtf8(), QByteArray("Milli-TestZorvane (1 / 1\xE2\x80\x89" "000)"));
        // Regtest shares the names of the test network; only main has its own.
        SelectParams("regtest");
        QCOMPARE(FerroxUnits::name(2).toUtf8(), QByteArray("\xCE\xBCtQVX"));
        // The network is global, and the other tests in this class expect the main names.
        SelectParams("main");
        QCOMPARE(FerroxUnits::name(0), QStringLiteral("QVX"));
    }

    void parse_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        // The start value 77 tells a refusal that leaves the output alone from one that stores 0.
        QTest::addColumn<qint64>("stored"); // the output, which starts at 77
        QTest::newRow("1.5") << 0 << "1.5" << true << qint64(150000000);
        QTest::newRow("ordinary blank") << 0 << "1 000" << true << qint64(100000000000);
        QTest::newRow("thin space") << 0 << Thin("1_000") << true << qint64(100000000000);
        QTest::newRow("negative") << 0 << "-1.5" << true << qint64(-150000000);
        QTest::newRow("leading point") << 0 << ".5" << true << qint64(50000000);
        // Blanks are dropped and the eight decimals filled with zeros, so something is left to
        // convert. The empty text is refused before that step.
        QTest::newRow("blanks only") << 0 << "   " << true << qint64(0);
        QTest::newRow("point only") << 0 << "." << true << qint64(0);
        // Whole digits and filled decimals count together: 10 + 8 = 18 pass. With 11 + 8 = 19 the
        // text is refused by its length, although 1234567890100000000 would still fit a qint64.
        QTest::newRow("18 digits") << 0 << "1234567890" << true << qint64(123456789000000000);
        QTest::newRow("19 digits") << 0 << "12345678901" << false << qint64(77);
        QTest::newRow("9 decimals") << 0 << "0.123456789" << false << qint64(77);
        QTest::newRow("two points") << 0 << "1.2.3" << false << qint64(77);
        QTest::newRow("empty") << 0 << "" << false << qint64(77);
        QTest::newRow("invalid unit") << 9 << "1" << false << qint64(77);
        // Conversion failures store 0.
        QTest::newRow("comma") << 0 << "1,5" << false << qint64(0);
        QTest::newRow("letters") << 0 << "abc" << false << qint64(0);
        QTest::newRow("tab is not removed") << 0 << "\t1" << false << qint64(0);
        QTest::newRow("sign alone") << 3 << "-" << false << qint64(0);
        // Nothing follows the point, which suits a unit with 0 decimals. In "1.0" the one decimal
        // is already too many.
        QTest::newRow("pilts trailing point") << 3 << "1." << true << qint64(1);
        QTest::newRow("pilts fraction") << 3 << "1.0" << false << qint64(77);
        // This unit has no decimals to fill with zeros, so dropping the blank leaves an empty text
        // and the conversion fails, unlike the blanks in unit 0.
        QTest::newRow("pilts blank") << 3 << " " << false << qint64(0);
        QTest::newRow("uQVX") << 2 << "1.25" << true << qint64(125);
    }
    void parse()
    {
        QFETCH(int, unit);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, stored);
        CAmount out = 77;
        QCOMPARE(FerroxUnits::parse(unit, text, &out), ok);
        QCOMPARE(out, stored);
        // A caller may pass null to ask only whether the text is valid, and must get the same
        // answer.
        QCOMPARE(FerroxUnits::parse(unit, text, nullptr), ok);
    }

    void format_then_parse_round_trips()
    {
        for (int unit : FerroxUnits::availableUnits()) {
            // The texts carry a plus sign and thin spaces, so this also proves that parse accepts
            // what format writes at its most decorated. MAX_MONEY has 17 digits and stays within
            // the limit of 18.
            for (CAmount amount : {CAmount{0}, CAmount{1}, CAmount{-99999}, CAmount{123456789012}, MAX_MONEY}) {
                // Starts at a value that is not among the amounts, so an output left untouched
                // can't pass.
                CAmount back = -1;
                QVERIFY(FerroxUnits::parse(unit, FerroxUnits::format(unit, amount, true, FerroxUnits::separatorAlways), &back));
                QCOMPARE(back, amount);
            }
        }
    }

    void list_model_roles()
    {
        FerroxUnits model(nullptr);
        QCOMPARE(model.rowCount(QModelIndex()), 4);
        const QModelIndex row2 = model.index(2, 0);
        QCOMPARE(model.data(row2, Qt::DisplayRole).toString().toUtf8(), QByteArray("\xCE\xBCQVX"));
        QCOMPARE(model.data(row2, Qt::EditRole).toString(), FerroxUnits::name(2));
        QCOMPARE(model.data(row2, Qt::ToolTipRole).toString(), FerroxUnits::description(2));
        QCOMPARE(model.data(row2, FerroxUnits::UnitRole).toInt(), 2);
        // The value of Qt::UserRole, the first role number Qt leaves to applications.
        QCOMPARE(int(FerroxUnits::UnitRole), 256);
        // A role the model does not serve gives an invalid variant, as do rows outside 0 to 3.
        QVERIFY(!model.data(row2, Qt::DecorationRole).isValid());
        QVERIFY(!model.data(model.index(4, 0), Qt::DisplayRole).isValid());
        QVERIFY(!model.data(model.index(-1, 0), Qt::DisplayRole).isValid());
    }
};

ZORVANE_QT_TEST(FerroxUnitsTests);
#include "ferrox_units_test.moc"
