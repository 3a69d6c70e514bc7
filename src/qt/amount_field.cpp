/*
 * Joins an amount box and a unit selector into one widget. The selector leads in matters of the
 * unit: its currentIndexChanged signal runs unitChanged, which passes the unit on to the box, and
 * the box then shows the same amount anew. Amounts are kept, parsed and formatted by the box
 * alone. Both are created as Qt children, so they are destroyed with this widget.
 */
#include "qt/amount_field.h"

#include "qt/amount_spin_box.h"
#include "qt/ferrox_units.h"
#include "qt/value_combo_box.h"

#include <QEvent>
#include <QHBoxLayout>

namespace {
constexpr int AMOUNT_BOX_MAX_WIDTH = 170;
const char* const INVALID_STYLE = "background:#FF8080";
} // namespace

FerroxAmountField::FerroxAmountField(QWidget* parent) : QWidget(parent), amount(nullptr), unit(nullptr)
{
    amount = new AmountSpinBox(this);
    amount->setLocale(QLocale::c());
    amount->installEventFilter(this);
    amount->setMaximumWidth(AMOUNT_BOX_MAX_WIDTH);

    QHBoxLayout* layout = new QHBoxLayout(this);
    layout->addWidget(amount);
    unit = new QValueComboBox(this);
    unit->setModel(new FerroxUnits(this));
    layout->addWidget(unit);
    layout->addStretch(1);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    setFocusPolicy(Qt::TabFocus);
    // Focus given to the whole field lands in the amount box.
    setFocusProxy(amount);

    connect(amount, &AmountSpinBox::valueChanged, this, &FerroxAmountField::valueChanged);
    connect(unit, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &FerroxAmountField::unitChanged);

    // The model was set before the signal was connected, so the first tooltip and unit are applied
    // by hand.
    unitChanged(unit->currentIndex());
}

void FerroxAmountField::clear()
{
    // Emptied before the unit changes; otherwise a valid amount would be rewritten in the first
    // unit and announced by valueChanged.
    amount->clear();
    unit->setCurrentIndex(0);
}

void FerroxAmountField::setEnabled(bool fEnabled)
{
    amount->setEnabled(fEnabled);
    unit->setEnabled(fEnabled);
}

bool FerroxAmountField::validate()
{
    bool valid = false;
    value(&valid);
    setValid(valid);
    return valid;
}

void FerroxAmountField::setValid(bool valid)
{
    amount->setStyleSheet(valid ? QString() : QString::fromLatin1(INVALID_STYLE));
}

bool FerroxAmountField::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) setValid(true);
    return QWidget::eventFilter(object, event);
}

QWidget* FerroxAmountField::setupTabChain(QWidget* prev)
{
    QWidget::setTabOrder(prev, amount);
    QWidget::setTabOrder(amount, unit);
    return unit;
}

CAmount FerroxAmountField::value(bool* valid_out) const { return amount->value(valid_out); }

void FerroxAmountField::setValue(const CAmount& value) { amount->setValue(value); }

void FerroxAmountField::setReadOnly(bool fReadOnly) { amount->setReadOnly(fReadOnly); }

void FerroxAmountField::unitChanged(int idx)
{
    unit->setToolTip(unit->itemData(idx, Qt::ToolTipRole).toString());
    amount->setDisplayUnit(unit->itemData(idx, FerroxUnits::UnitRole).toInt());
}

// Touches the selector alone; the box gets its unit in unitChanged.
void FerroxAmountField::setDisplayUnit(int newUnit) { unit->setValue(newUnit); }

void FerroxAmountField::setSingleStep(const CAmount& step) { amount->setSingleStep(step); }
