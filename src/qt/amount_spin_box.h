// AmountSpinBox: the text box of an amount field. It holds an amount as text in one display unit
// (the value is always read back from the text), refuses keystrokes that make the text
// unparsable, reformats the text when editing ends, steps by a fixed amount within 0 ..
// FerroxUnits::maxMoney(), reads a typed comma as a decimal point, and is wide enough for the
// largest amount written in whole coins. GUI thread.
#ifndef ZORVANE_QT_AMOUNT_SPIN_BOX_H
#define ZORVANE_QT_AMOUNT_SPIN_BOX_H

#include "util/amount.h"

#include <QAbstractSpinBox>

class AmountSpinBox : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit AmountSpinBox(QWidget* parent);

    // The text parsed in the current unit; valid when it parses and lies in 0 .. maxMoney, else
    // 0. valid_out, when given, receives the verdict.
    CAmount parse(const QString& text, bool* valid_out = nullptr) const;
    CAmount value(bool* valid_out = nullptr) const;
    // Shows the amount (not range-checked) and emits valueChanged.
    void setValue(const CAmount& value);
    // A valid amount is shown again in the new unit (valueChanged); invalid text is cleared.
    void setDisplayUnit(int unit);
    void setSingleStep(const CAmount& step);

    bool event(QEvent* event) override;
    // Computed once, for the largest amount in whole coins.
    QSize minimumSizeHint() const override;
    // Empty or parsable text is Intermediate (never Acceptable, so fixup runs when editing ends);
    // anything else is Invalid.
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;

Q_SIGNALS:
    // Every edit of the text and every setValue.
    void valueChanged();

protected:
    StepEnabled stepEnabled() const override;

private:
    int currentUnit;
    CAmount singleStep;
    mutable QSize cachedMinimumSizeHint;
};

#endif // ZORVANE_QT_AMOUNT_SPIN_BOX_H
