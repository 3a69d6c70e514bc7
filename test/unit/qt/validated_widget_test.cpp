/*
 * Exercises a line edit that shows a failed check as a red background, and a combo box whose value
 * comes from its item data or another role. The line edit tests put in a text, send a focus event
 * by hand and then read the style sheet, isValid() and the number of check signals. No test needs
 * a shown window or the window system's focus, because the focus events go straight to the widget.
 * The last test draws a valid and an invalid field side by side and checks a pixel of the red one.
 */
#include "qt_test_registry.h"
#include "screenshot.h"

#include "qt/validated_line_edit.h"
#include "qt/value_combo_box.h"
#include "qt/widget_helpers.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QSignalSpy>
#include <QTest>

namespace {

// Compared as a whole string with the field's style sheet, so even a changed space or letter case
// fails the tests. The screenshot test expects the same colour as numbers.
const QString RED = QStringLiteral("background:#FF8080");

void LoseFocus(QWidget& w)
{
    // sendEvent delivers before it returns, so the caller can look at the field on the next line.
    // A posted event would need the event loop to run first.
    QFocusEvent event(QEvent::FocusOut);
    QApplication::sendEvent(&w, &event);
}

void GainFocus(QWidget& w)
{
    QFocusEvent event(QEvent::FocusIn);
    QApplication::sendEvent(&w, &event);
}

// Refuses every text: a check validator that the ordinary one cannot overrule.
class RefuseAll : public QValidator
{
public:
    explicit RefuseAll(QObject* parent = nullptr) : QValidator(parent) {}
    State validate(QString&, int&) const override { return Invalid; }
};

} // namespace

class ValidatedWidgetTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void new_field_is_valid_and_typing_never_turns_it_red()
    {
        // The new field holds no text, which counts as valid.
        QValidatedLineEdit field(nullptr);
        QVERIFY(field.isValid());
        QCOMPARE(field.styleSheet(), QString());
        field.setValidator(new QIntValidator(0, 9, &field));
        QTest::keyClicks(&field, "12345");
        // Not a number at all, yet the sheet stays empty: the check waits for the loss of focus.
        field.setText(QStringLiteral("abc"));
        QCOMPARE(field.styleSheet(), QString());
    }

    void focus_loss_checks_and_focus_gain_clears()
    {
        QValidatedLineEdit field(nullptr);
        field.setValidator(new QIntValidator(0, 9, &field));
        // 77 lies outside 0 to 9, so the check at focus loss must fail.
        field.setText(QStringLiteral("77"));
        QSignalSpy checks(&field, &QValidatedLineEdit::validationDidChange);
        LoseFocus(field);
        QCOMPARE(field.styleSheet(), RED);
        QVERIFY(!field.isValid());
        GainFocus(field);
        QCOMPARE(field.styleSheet(), QString());
        // The text is still 77, so this second loss checks again. The count of 2 below is one
        // signal for each loss; gaining focus in between cleared the red without a signal.
        LoseFocus(field);
        QCOMPARE(checks.count(), 2);
        QCOMPARE(checks.at(0).at(0).value<QValidatedLineEdit*>(), &field);
        // The field is red again here, and emptying it must remove the red without another focus
        // event.
        field.clear();
        QCOMPARE(field.styleSheet(), QString());
    }

    void check_validator_decides_on_acceptable_input()
    {
        QValidatedLineEdit field(nullptr);
        RefuseAll refuse;
        // No ordinary validator is set, so the refusal can come from the check validator alone.
        field.setCheckValidator(&refuse);
        field.setText(QStringLiteral("text"));
        LoseFocus(field);
        QCOMPARE(field.styleSheet(), RED);
        QVERIFY(!field.isValid());
        // Empty is valid whatever the validators say.
        field.setText(QString());
        LoseFocus(field);
        QCOMPARE(field.styleSheet(), QString());
        QVERIFY(field.isValid() == true);
    }

    void disabling_shows_valid_enabling_rechecks()
    {
        QValidatedLineEdit field(nullptr);
        RefuseAll refuse;
        field.setCheckValidator(&refuse);
        field.setText(QStringLiteral("text"));
        LoseFocus(field);
        // Created after the first focus loss, so that its signal is not counted and the count
        // starts at 0 with the field already red.
        QSignalSpy checks(&field, &QValidatedLineEdit::validationDidChange);
        // Disabling removes the red without running a check, hence no signal. Enabling runs one
        // check on the unchanged text, which turns the field red again and brings the count to 1.
        field.setEnabled(false);
        QCOMPARE(field.styleSheet(), QString());
        QVERIFY(!field.isEnabled());
        QCOMPARE(checks.count(), 0);
        field.setEnabled(true);
        QCOMPARE(field.styleSheet(), RED);
        QCOMPARE(checks.count(), 1);
    }

    void set_valid_twice_sets_the_sheet_once()
    {
        QValidatedLineEdit field(nullptr);
        int changes = 0;
        // An event filter sees the style change events before the field does, which makes repeated
        // setting of the sheet observable from outside.
        struct Counter : QObject {
            int* count;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::StyleChange) ++*count;
                // False lets the event go on to the field, so counting does not alter its
                // behaviour.
                return false;
            }
        } counter;
        counter.count = &changes;
        field.installEventFilter(&counter);
        field.setValid(false);
        const int after_first = changes;
        field.setValid(false);
        // Proves that the filter sees style changes at all; without it the next comparison would
        // also hold for 0 and 0. The first count is kept rather than assumed to be 1, as one sheet
        // may cause several events.
        QVERIFY(after_first > 0);
        QCOMPARE(changes, after_first);
    }

    void address_field_setup()
    {
        QWidget parent;
        QValidatedLineEdit* field = new QValidatedLineEdit(&parent);
        GUIUtil::setupAddressWidget(field, &parent);
        // Focus given to the parent must land in the address field.
        QCOMPARE(parent.focusProxy(), field);
        QVERIFY(field->placeholderText().startsWith(QStringLiteral("Enter a Zorvane address (e.g. D")));
        field->setText(QStringLiteral("DBZqTCqzF1cBTyuzmdUGVkphUZmvVoFqUW"));
        QVERIFY(field->isValid());
        LoseFocus(*field);
        QCOMPARE(field->styleSheet(), QString());
    }

    void combo_index_minus_one()
    {
        QValueComboBox combo;
        combo.addItem(QStringLiteral("a"), QStringLiteral("Alpha"));
        combo.addItem(QStringLiteral("b"), 2);
        QCOMPARE(combo.value(), QVariant(QStringLiteral("Alpha")));
        QSignalSpy changed(&combo, &QValueComboBox::valueChanged);
        // The search goes through item data, not the shown text: 2 is the data of "b", so the
        // index moves from 0 to 1 and gives the first signal.
        combo.setValue(2);
        QCOMPARE(combo.currentIndex(), 1);
        combo.setValue(QStringLiteral("alpha")); // letter case counts
        QCOMPARE(combo.currentIndex(), -1);
        QVERIFY(!combo.value().isValid());
        QCOMPARE(changed.count(), 2);
        // The index is already -1 from "alpha", so another value that is not found changes nothing
        // and the count stays at 2.
        combo.setValue(QStringLiteral("missing"));
        QCOMPARE(changed.count(), 2);
        // From here values are matched with the shown text, so "b" finds index 1, whose data is
        // still 2.
        combo.setRole(Qt::DisplayRole);
        combo.setValue(QStringLiteral("b"));
        QCOMPARE(combo.currentIndex(), 1);
        // Qt's item delegates and data widget mappers read and write the user property when no
        // other is named.
        QCOMPARE(combo.metaObject()->userProperty().name(), "value");
    }

    void screenshot_valid_and_invalid()
    {
        QWidget view;
        QHBoxLayout* layout = new QHBoxLayout(&view);
        QValidatedLineEdit* valid = new QValidatedLineEdit(&view);
        GUIUtil::setupAddressWidget(valid, &view);
        valid->setText(QStringLiteral("DBZqTCqzF1cBTyuzmdUGVkphUZmvVoFqUW"));
        QValidatedLineEdit* invalid = new QValidatedLineEdit(&view);
        // The view owns this validator, so it lives as long as the field that uses it.
        invalid->setCheckValidator(new RefuseAll(&view));
        invalid->setText(QStringLiteral("DBZqTCqzF1cBTyuzmdUGVkphUZmvVoFqUX"));
        LoseFocus(*invalid);
        // Puts the start of each text in sight, should the field be too narrow for the whole.
        valid->setCursorPosition(0);
        invalid->setCursorPosition(0);
        layout->addWidget(valid);
        layout->addWidget(invalid);
        view.resize(760, 60);
        QVERIFY(SaveScreenshot(view, QStringLiteral("validated-field")));
        const QImage shot = invalid->grab().toImage();
        // Two pixels below the top edge at half width the background is expected, clear of the
        // text in the middle of the field.
        QCOMPARE(QColor(shot.pixel(shot.width() / 2, 2)), QColor(0xFF, 0x80, 0x80));
    }
};

ZORVANE_QT_TEST(ValidatedWidgetTests);
#include "validated_widget_test.moc"
