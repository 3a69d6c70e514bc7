/*
 * Keeps a valid flag and the red background in step through setValid(), the one place that changes
 * either. Losing focus or being enabled runs checkValidity(); gaining focus, a text change,
 * clearing or disabling resets the field to valid.
 */
#include "qt/validated_line_edit.h"

#include <QValidator>

namespace {
const char* const INVALID_STYLE = "background:#FF8080";
}

QValidatedLineEdit::QValidatedLineEdit(QWidget* parent) : QLineEdit(parent)
{
    // textChanged also fires for text set by code, so that removes the red as well.
    connect(this, &QLineEdit::textChanged, this, &QValidatedLineEdit::markValid);
}

void QValidatedLineEdit::setValid(bool _valid)
{
    if (_valid == valid) return;
    setStyleSheet(_valid ? QString() : QString::fromLatin1(INVALID_STYLE));
    valid = _valid;
}

void QValidatedLineEdit::focusInEvent(QFocusEvent* evt)
{
    // Never red while the user is at it.
    setValid(true);
    QLineEdit::focusInEvent(evt);
}

void QValidatedLineEdit::focusOutEvent(QFocusEvent* evt)
{
    checkValidity();
    QLineEdit::focusOutEvent(evt);
}

void QValidatedLineEdit::markValid()
{
    setValid(true);
}

void QValidatedLineEdit::clear()
{
    // Clearing an already empty field emits no textChanged, so markValid() cannot be relied on
    // here.
    setValid(true);
    QLineEdit::clear();
}

void QValidatedLineEdit::setEnabled(bool enabled)
{
    if (!enabled) {
        setValid(true);
    } else {
        checkValidity();
    }
    QLineEdit::setEnabled(enabled);
}

void QValidatedLineEdit::checkValidity()
{
    // Empty text counts as valid even where a validator would refuse it.
    if (text().isEmpty()) {
        setValid(true);
    } else if (hasAcceptableInput()) {
        setValid(true);
        if (checkValidator && !checkValidatorAccepts()) setValid(false);
    } else {
        setValid(false);
    }
    Q_EMIT validationDidChange(this);
}

void QValidatedLineEdit::setCheckValidator(const QValidator* v)
{
    checkValidator = v;
}

bool QValidatedLineEdit::isValid()
{
    if (checkValidator && checkValidatorAccepts()) return true;
    return valid;
}

bool QValidatedLineEdit::checkValidatorAccepts() const
{
    // validate() takes its arguments by non-const reference and may alter them, so it works on a
    // copy.
    QString address = text();
    int pos = 0;
    return checkValidator->validate(address, pos) == QValidator::Acceptable;
}
