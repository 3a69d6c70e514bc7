// FerroxAmountField: an amount entry, an AmountSpinBox with a selector of the display units
// beside it. Its value property (the user property) is the amount in pilts, so item views and
// widget mappers read and write it. An invalid amount is never an error: value() reports it and
// validate() marks the field red until it is valid again or gets the focus. GUI thread.
#ifndef ZORVANE_QT_AMOUNT_FIELD_H
#define ZORVANE_QT_AMOUNT_FIELD_H

#include "util/amount.h"

#include <QWidget>

class AmountSpinBox;
class QValueComboBox;

class FerroxAmountField : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qint64 value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit FerroxAmountField(QWidget* parent = nullptr);

    // 0 and not valid for text that does not parse or lies outside 0 .. maxMoney.
    CAmount value(bool* valid_out = nullptr) const;
    void setValue(const CAmount& value);
    void setSingleStep(const CAmount& step);
    // Typing and stepping are blocked; the unit can still be changed.
    void setReadOnly(bool fReadOnly);
    // Red (invalid) or plain.
    void setValid(bool valid);
    // Marks the field and returns whether the amount is valid.
    bool validate();
    void setDisplayUnit(int unit);
    // Empty text and the first unit.
    void clear();
    void setEnabled(bool fEnabled);
    // Tab order prev -> amount -> unit; returns the unit selector, for the caller's next link.
    QWidget* setupTabChain(QWidget* prev);

Q_SIGNALS:
    void valueChanged();

protected:
    // A focus-in of the amount box clears the red mark; nothing is consumed.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    AmountSpinBox* amount;
    QValueComboBox* unit;

private Q_SLOTS:
    void unitChanged(int idx);
};

#endif // ZORVANE_QT_AMOUNT_FIELD_H
