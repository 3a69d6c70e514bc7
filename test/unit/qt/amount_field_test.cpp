// The amount field and its spin box, offscreen, on the main network's units.
#include "qt_test_registry.h"

#include "qt/amount_field.h"
#include "qt/amount_spin_box.h"
#include "qt/ferrox_units.h"
#include "qt/value_combo_box.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// Separates groups of three digits in formatted amounts. It is named because it cannot be told
// from a plain space in a literal.
const QChar THIN_SPACE(0x2009);
const QString RED = QStringLiteral("background:#FF8080");
const CAmount LARGEST = FerroxUnits::maxMoney();

// Reaches the parts of an amount field by type through Qt's object tree, so the tests need no
// access to its private members. The lookups rely on the field holding one box and one unit list.
struct Field {
    FerroxAmountField field;
    AmountSpinBox* box() { return field.findChild<AmountSpinBox*>(); }
    QLineEdit* edit() { return box()->findChild<QLineEdit*>(); }
    QValueComboBox* unit() { return field.findChild<QValueComboBox*>(); }
    // Text put into the box as if pasted past the key checks.
    void force(const QString& text) { edit()->setText(text); }
};

// Exposes the step directions, which the spin box keeps protected.
class StepProbe : public AmountSpinBox
{
public:
    using AmountSpinBox::AmountSpinBox;
    using AmountSpinBox::stepEnabled;
    using AmountSpinBox::lineEdit;
};

} // namespace

class AmountFieldTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void new_field_is_empty_in_whole_coins()
    {
        Field f;
        QCOMPARE(f.edit()->text(), QString());
        QCOMPARE(f.unit()->currentText(), QStringLiteral("QVX"));
        QCOMPARE(f.unit()->toolTip(), FerroxUnits::description(FerroxUnits::QVX));
        QCOMPARE(f.unit()->count(), 4);
        // Starts as true so that the check below proves value() wrote false. The returned 0 alone
        // cannot tell an empty field from an amount of zero.
        bool valid = true;
        QCOMPARE(f.field.value(&valid), CAmount(0));
        QVERIFY(!valid);
        QCOMPARE(f.field.focusProxy(), static_cast<QWidget*>(f.box()));
        // The user property is the one that Qt's item delegates and data mappers read and write by
        // default.
        QCOMPARE(f.field.metaObject()->userProperty().name(), "value");
        // The C locale keeps the decimal sign a point whatever the system's language is.
        QCOMPARE(f.box()->locale(), QLocale::c());
    }

    void unit_switch_shows_the_amount_again()
    {
        Field f;
        QSignalSpy changed(&f.field, &FerroxAmountField::valueChanged);
        // An amount counts the smallest units, 100000000 to a coin, so this is 1.5 coins.
        f.field.setValue(150000000);
        QCOMPARE(f.edit()->text(), QStringLiteral("1.50000000"));
        f.field.setDisplayUnit(FerroxUnits::mQVX);
        // One coin is 1000 mQVX, so 1.5 coins read 1 500 with five decimals left. The amount
        // itself stays 150000000, as the property check below shows.
        QCOMPARE(f.edit()->text(), QStringLiteral("1") + THIN_SPACE + QStringLiteral("500.00000"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(f.unit()->toolTip(), FerroxUnits::description(FerroxUnits::mQVX));
        QCOMPARE(f.field.property("value").toLongLong(), qint64(150000000));
        // Writes one coin through the property while mQVX is shown, then goes through whole coins
        // to the smallest unit, where it reads 100 000 000 without decimals.
        f.field.setProperty("value", qint64(100000000));
        f.field.setDisplayUnit(FerroxUnits::QVX);
        f.field.setDisplayUnit(FerroxUnits::pilts);
        QCOMPARE(f.edit()->text(), QStringLiteral("100") + THIN_SPACE + QStringLiteral("000") + THIN_SPACE +
                                       QStringLiteral("000"));
        f.field.clear();
        // clear() also puts the unit list back to its first entry, not just the text.
        QCOMPARE(f.unit()->currentIndex(), 0);
        QCOMPARE(f.edit()->text(), QString());
    }

    void invalid_text_is_cleared_on_a_unit_switch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not a number") << "1.2.3";
        // One coin more than the largest amount, 200000000 coins.
        QTest::newRow("above the maximum") << "200000001";
        QTest::newRow("negative") << "-1";
    }
    void invalid_text_is_cleared_on_a_unit_switch()
    {
        QFETCH(QString, text);
        Field f;
        f.force(text);
        bool valid = true;
        QCOMPARE(f.field.value(&valid), CAmount(0));
        QVERIFY(!valid);
        // Text that gives no amount cannot be converted to the new unit, so the switch empties the
        // box instead of keeping digits that would then mean something else.
        f.field.setDisplayUnit(FerroxUnits::uQVX);
        QCOMPARE(f.edit()->text(), QString());
    }

    void validate_marks_red_until_focus_in()
    {
        Field f;
        f.force(QStringLiteral("abc"));
        QVERIFY(!f.field.validate());
        QCOMPARE(f.box()->styleSheet(), RED);
        // Sending the event straight to the box does not depend on the window system making the
        // window active.
        QFocusEvent focus(QEvent::FocusIn);
        QApplication::sendEvent(f.box(), &focus);
        QCOMPARE(f.box()->styleSheet(), QString());
        f.field.setValue(5);
        QVERIFY(f.field.validate());
    }

    void typing_keeps_only_parsable_text()
    {
        Field f;
        f.field.show();
        f.box()->setFocus();
        // Traced key by key: 1 stays, x is refused, 2 stays, the comma becomes a point, 5 stays,
        // the second point is refused, 7 stays.
        QTest::keyClicks(f.box(), QStringLiteral("1x2,5.7"));
        // The comma arrives as a point; the letter and the second point are refused.
        QCOMPARE(f.edit()->text(), QStringLiteral("12.57"));
        // Two decimals are there already and eight are allowed, so 1 to 6 fit and 7, 8 and 9 are
        // refused.
        QTest::keyClicks(f.box(), QStringLiteral("123456789"));
        QCOMPARE(f.edit()->text(), QStringLiteral("12.57123456"));
        // Created after the typing, so it counts just the signal of the Backspace.
        QSignalSpy changed(&f.field, &FerroxAmountField::valueChanged);
        QTest::keyClick(f.box(), Qt::Key_Backspace);
        QCOMPARE(changed.count(), 1);
    }

    void editing_end_reformats()
    {
        Field f;
        f.field.show();
        f.box()->setFocus();
        QTest::keyClicks(f.box(), QStringLiteral("1.5"));
        // Editing ends when the box loses the focus.
        QFocusEvent focusOut(QEvent::FocusOut);
        QApplication::sendEvent(f.box(), &focusOut);
        QCOMPARE(f.edit()->text(), QStringLiteral("1.50000000"));
        QString text = QStringLiteral("2000");
        // The same reformatting called directly: 2000 gains a group separator and its eight
        // decimals.
        f.box()->fixup(text);
        QCOMPARE(text, QStringLiteral("2") + THIN_SPACE + QStringLiteral("000.00000000"));
    }

    // Good numbers are expected as Intermediate, not Acceptable. Qt calls fixup() on text that is
    // not Acceptable when editing ends, and that is what lets the box reformat a number.
    void validation_verdicts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        QTest::newRow("empty") << "" << int(QValidator::Intermediate);
        QTest::newRow("number") << "1.5" << int(QValidator::Intermediate);
        QTest::newRow("grouped") << QStringLiteral("1") + THIN_SPACE + "000" << int(QValidator::Intermediate);
        QTest::newRow("letter") << "1a" << int(QValidator::Invalid);
        // One decimal more than the eight a whole coin has.
        QTest::newRow("nine decimals") << "0.123456789" << int(QValidator::Invalid);
        QTest::newRow("negative") << "-1" << int(QValidator::Invalid);
        QTest::newRow("maximum") << "200000000" << int(QValidator::Intermediate);
        // Exceeds the maximum by a single smallest unit, so the limit is checked on the full
        // amount and not on the whole coins.
        QTest::newRow("above the maximum") << "200000000.00000001" << int(QValidator::Invalid);
    }
    void validation_verdicts()
    {
        QFETCH(QString, text);
        QFETCH(int, state);
        AmountSpinBox box(nullptr);
        int pos = 0;
        QCOMPARE(int(box.validate(text, pos)), state);
    }

    void steps_stay_within_the_range()
    {
        StepProbe box(nullptr);
        // An empty box steps as if it held 0: up is possible, down is not.
        QCOMPARE(box.stepEnabled(), QAbstractSpinBox::StepEnabled(QAbstractSpinBox::StepUpEnabled));
        box.stepBy(1);
        // The default step is 100000 smallest units, or 0.001 coin.
        QCOMPARE(box.value(), CAmount(100000));
        QCOMPARE(box.text(), QStringLiteral("0.00100000"));
        box.setValue(50000);
        // 50000 less 100000 would be -50000, so the step stops at 0.
        box.stepBy(-1);
        QCOMPARE(box.value(), CAmount(0));
        QCOMPARE(box.stepEnabled(), QAbstractSpinBox::StepEnabled(QAbstractSpinBox::StepUpEnabled));
        box.setValue(LARGEST - 1);
        QCOMPARE(box.stepEnabled(), QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled);
        // Three steps add 300000 to a value one below the top, so the result stops at the maximum.
        box.stepBy(3);
        QCOMPARE(box.value(), LARGEST);
        QCOMPARE(box.stepEnabled(), QAbstractSpinBox::StepEnabled(QAbstractSpinBox::StepDownEnabled));
        // The maximum is 2e16 smallest units. Times the smallest or largest int, about 2.1e9, that
        // is about 4e25, far beyond the 9.2e18 a 64-bit integer holds, and the result must still
        // stop at the right end of the range.
        box.setSingleStep(LARGEST);
        box.stepBy(std::numeric_limits<int>::min());
        QCOMPARE(box.value(), CAmount(0));
        box.stepBy(std::numeric_limits<int>::max());
        QCOMPARE(box.value(), LARGEST);
        // Text that is no number leaves nothing to step from, so both directions are off.
        box.lineEdit()->setText(QStringLiteral("x"));
        QCOMPARE(box.stepEnabled(), QAbstractSpinBox::StepEnabled(QAbstractSpinBox::StepNone));
        box.setValue(5);
        box.setReadOnly(true);
        QCOMPARE(box.stepEnabled(), QAbstractSpinBox::StepEnabled(QAbstractSpinBox::StepNone));
    }

    void read_only_still_lets_the_unit_change()
    {
        Field f;
        f.field.setValue(100000000);
        f.field.setReadOnly(true);
        f.field.show();
        f.box()->setFocus();
        QTest::keyClicks(f.box(), QStringLiteral("9"));
        // The Up key would step the value, so read-only has to stop stepping as well as typing.
        QTest::keyClick(f.box(), Qt::Key_Up);
        QCOMPARE(f.field.value(), CAmount(100000000));
        // The unit's enum value serves as its row in the list.
        f.unit()->setCurrentIndex(FerroxUnits::mQVX);
        QCOMPARE(f.edit()->text(), QStringLiteral("1") + THIN_SPACE + QStringLiteral("000.00000"));
    }

    void tab_chain_runs_through_box_and_unit()
    {
        QWidget window;
        QLineEdit* before = new QLineEdit(&window);
        FerroxAmountField* field = new FerroxAmountField(&window);
        QLineEdit* after = new QLineEdit(&window);
        // setupTabChain() returns the field's last widget, the unit list, so that the caller can
        // hang the next widget behind it.
        QWidget* last = field->setupTabChain(before);
        QWidget::setTabOrder(last, after);
        AmountSpinBox* box = field->findChild<AmountSpinBox*>();
        QCOMPARE(before->nextInFocusChain(), static_cast<QWidget*>(box));
        QCOMPARE(last, static_cast<QWidget*>(field->findChild<QValueComboBox*>()));
        QCOMPARE(field->focusPolicy(), Qt::TabFocus);
        // Past the box's own line edit, the chain goes on to the unit list and then to after.
        QWidget* next = box->nextInFocusChain();
        while (box->isAncestorOf(next)) next = next->nextInFocusChain();
        QCOMPARE(next, last);
        QCOMPARE(last->nextInFocusChain(), static_cast<QWidget*>(after));
    }

    // The size hint is worked out for the largest amount in whole coins and then kept. A later
    // unit or font change must not alter it, and the tripled font would show a fresh calculation.
    void minimum_width_fits_the_largest_amount_once()
    {
        AmountSpinBox box(nullptr);
        const QSize hint = box.minimumSizeHint();
        const QString largest = FerroxUnits::format(FerroxUnits::QVX, LARGEST, false, FerroxUnits::separatorAlways);
        QVERIFY(hint.width() > box.fontMetrics().horizontalAdvance(largest));
        box.setDisplayUnit(FerroxUnits::pilts);
        QFont big = box.font();
        big.setPointSize(big.pointSize() * 3);
        box.setFont(big);
        QCOMPARE(box.minimumSizeHint(), hint);
    }
};

ZORVANE_QT_TEST(AmountFieldTests);
#include "amount_field_test.moc"
