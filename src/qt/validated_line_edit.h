// QValidatedLineEdit: a line edit that shows invalid input with a red background. It judges the
// text when it loses focus (its own validator and an optional check validator for the complete
// text) and never while the user types. GUI thread.
#ifndef ZORVANE_QT_VALIDATED_LINE_EDIT_H
#define ZORVANE_QT_VALIDATED_LINE_EDIT_H

#include <QLineEdit>

class QValidatedLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit QValidatedLineEdit(QWidget* parent);
    void clear();
    // Not owned: the validator must outlive the field (give both the same parent).
    void setCheckValidator(const QValidator* v);
    // The check validator's verdict on the current text when there is one that accepts it,
    // else the shown state; so a disabled field still reports invalid text.
    bool isValid();

protected:
    void focusInEvent(QFocusEvent* evt) override;
    void focusOutEvent(QFocusEvent* evt) override;

private:
    bool valid = true;
    const QValidator* checkValidator = nullptr;

    // The check validator (which must be set) on the whole text.
    bool checkValidatorAccepts() const;

public Q_SLOTS:
    void setValid(bool valid);
    void setEnabled(bool enabled);

Q_SIGNALS:
    // After every validity check, whether or not the look changed.
    void validationDidChange(QValidatedLineEdit* validatedLineEdit);

private Q_SLOTS:
    void markValid();
    void checkValidity();
};

#endif // ZORVANE_QT_VALIDATED_LINE_EDIT_H
