/*
 * Edits an amount whose only store is the text itself: each read parses it in currentUnit, and
 * setValue writes it out again through FormatAmount. valueChanged comes from two places, the line
 * edit's textEdited signal and setValue. Qt's spin box base calls validate, fixup, stepEnabled and
 * stepBy while the user types or steps, and all four go through the same parse and range check.
 */
#include "qt/amount_spin_box.h"

#include "qt/ferrox_units.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

namespace {

// Default step: a thousandth of a coin.
constexpr CAmount DEFAULT_AMOUNT_STEP = 100000;

QString FormatAmount(int unit, CAmount amount)
{
    return FerroxUnits::format(unit, amount, false, FerroxUnits::separatorAlways);
}

} // namespace

AmountSpinBox::AmountSpinBox(QWidget* parent)
    : QAbstractSpinBox(parent), currentUnit(FerroxUnits::QVX), singleStep(DEFAULT_AMOUNT_STEP)
{
    setAlignment(Qt::AlignRight);
    // textEdited fires for the user's edits only, not for setText, which is why setValue emits
    // valueChanged itself and fixup emits nothing.
    connect(lineEdit(), &QLineEdit::textEdited, this, &AmountSpinBox::valueChanged);
}

CAmount AmountSpinBox::parse(const QString& text, bool* valid_out) const
{
    CAmount val = 0;
    bool valid = FerroxUnits::parse(currentUnit, text, &val);
    if (valid && (val < 0 || val > FerroxUnits::maxMoney())) valid = false;
    if (valid_out) *valid_out = valid;
    return valid ? val : 0;
}

CAmount AmountSpinBox::value(bool* valid_out) const { return parse(text(), valid_out); }

void AmountSpinBox::setValue(const CAmount& value)
{
    lineEdit()->setText(FormatAmount(currentUnit, value));
    Q_EMIT valueChanged();
}

void AmountSpinBox::setDisplayUnit(int unit)
{
    bool valid = false;
    // Read before currentUnit changes, because parse uses it: "1.5" in QVX is 150000000 pilts, but
    // under another unit the same text would mean a different amount.
    const CAmount val = value(&valid);
    currentUnit = unit;
    if (valid) {
        setValue(val);
    } else {
        clear();
    }
}

void AmountSpinBox::setSingleStep(const CAmount& step) { singleStep = step; }

QValidator::State AmountSpinBox::validate(QString& text, int& /*pos*/) const
{
    if (text.isEmpty()) return QValidator::Intermediate;
    bool valid = false;
    parse(text, &valid);
    // Never Acceptable, so that fixup runs when editing ends.
    return valid ? QValidator::Intermediate : QValidator::Invalid;
}

void AmountSpinBox::fixup(QString& input) const
{
    bool valid = false;
    const CAmount val = parse(input, &valid);
    // Text that does not parse is left as typed.
    if (!valid) return;
    input = FormatAmount(currentUnit, val);
    lineEdit()->setText(input);
}

void AmountSpinBox::stepBy(int steps)
{
    bool valid = false;
    // Text that does not parse counts as 0, so one default step up gives 100000. From 50000 a
    // default step down aims at -50000 and is clamped to 0.
    const CAmount current = value(&valid);
    // Saturating, so that no step count can wrap the amount around.
    const __int128 wanted = static_cast<__int128>(current) + static_cast<__int128>(steps) * singleStep;
    const CAmount clamped = static_cast<CAmount>(
        std::max<__int128>(0, std::min<__int128>(wanted, FerroxUnits::maxMoney())));
    setValue(clamped);
}

QAbstractSpinBox::StepEnabled AmountSpinBox::stepEnabled() const
{
    // stepBy does not look at the read-only state, so stepping is blocked here.
    if (isReadOnly()) return StepNone;
    if (text().isEmpty()) return StepUpEnabled;
    bool valid = false;
    const CAmount val = value(&valid);
    if (!valid) return StepNone;
    StepEnabled rv = StepNone;
    if (val > 0) rv |= StepDownEnabled;
    if (val < FerroxUnits::maxMoney()) rv |= StepUpEnabled;
    return rv;
}

bool AmountSpinBox::event(QEvent* event)
{
    // Press and release are both replaced, so the base class sees a matching pair.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const QKeyEvent* keyEvent = static_cast<QKeyEvent*>(event);
        if (keyEvent->key() == Qt::Key_Comma) {
            // Amounts are written with a decimal point whatever the keyboard's locale.
            QKeyEvent periodKeyEvent(event->type(), Qt::Key_Period, keyEvent->modifiers(), QStringLiteral("."),
                                     keyEvent->isAutoRepeat(), keyEvent->count());
            return QAbstractSpinBox::event(&periodKeyEvent);
        }
    }
    return QAbstractSpinBox::event(event);
}

QSize AmountSpinBox::minimumSizeHint() const
{
    // A default QSize is -1 by -1, so the first call falls through and computes.
    if (cachedMinimumSizeHint.width() > 0 && cachedMinimumSizeHint.height() > 0) return cachedMinimumSizeHint;
    ensurePolished();

    const int h = lineEdit()->minimumSizeHint().height();
    // Room for the largest amount in whole coins, and 2 pixels for the cursor.
    const int w = fontMetrics().horizontalAdvance(FormatAmount(FerroxUnits::QVX, FerroxUnits::maxMoney())) + 2;

    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    QSize hint(w, h);
    QSize extra(35, 6);
    // Twice: the style's frame and buttons around the edit field, measured at the size asked for.
    for (int pass = 0; pass < 2; ++pass) {
        // If frame and buttons take 20 pixels of width, a hint of 100 is tried at 135 and leaves
        // 115 for the text; extra goes from 35 to 20, and the second pass, at 120, confirms it.
        opt.rect.setSize(hint + extra);
        extra += hint - style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, this).size();
    }
    hint += extra;
    hint.setHeight(h);

    opt.rect = rect();
    cachedMinimumSizeHint =
        style()->sizeFromContents(QStyle::CT_SpinBox, &opt, hint, this).expandedTo(QApplication::globalStrut());
    return cachedMinimumSizeHint;
}
