// The validators of address fields. The entry validator runs on every edit: it drops white
// space and the invisible U+200B and U+FEFF and refuses anything outside the base58 alphabet.
// The check validator judges the complete text: a valid address of the selected network or
// Invalid. Neither has state; GUI thread.
#ifndef ZORVANE_QT_ADDRESS_VALIDATORS_H
#define ZORVANE_QT_ADDRESS_VALIDATORS_H

#include <QValidator>

class FerroxAddressEntryValidator : public QValidator
{
    Q_OBJECT

public:
    explicit FerroxAddressEntryValidator(QObject* parent);

    // Empty: Intermediate. Otherwise removes the ignored characters from input and answers
    // Acceptable or Invalid; pos is never adjusted.
    State validate(QString& input, int& pos) const override;
};

class FerroxAddressCheckValidator : public QValidator
{
    Q_OBJECT

public:
    explicit FerroxAddressCheckValidator(QObject* parent);

    // Acceptable or Invalid, never Intermediate; changes nothing.
    State validate(QString& input, int& pos) const override;
};

#endif // ZORVANE_QT_ADDRESS_VALIDATORS_H
