/*
 * Filters address text in two stages: character by character while it is typed, then as a whole
 * through CFerroxAddress. The first stage edits the caller's string in place, so the text it
 * accepts may be shorter than the text it was given.
 */
#include "qt/address_validators.h"

#include "textforms/base58_address.h"

namespace {

bool IsIgnoredInAddress(QChar ch)
{
    return ch == QChar(0x200B) || ch == QChar(0xFEFF) || ch.isSpace();
}

bool IsBase58Char(QChar ch)
{
    // Plain code ranges, because QChar's own letter test would also let non-ASCII letters through.
    const ushort c = ch.unicode();
    const bool ascii_alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return ascii_alnum && c != '0' && c != 'I' && c != 'O' && c != 'l';
}

} // namespace

FerroxAddressEntryValidator::FerroxAddressEntryValidator(QObject* parent) : QValidator(parent) {}

QValidator::State FerroxAddressEntryValidator::validate(QString& input, int& /*pos*/) const
{
    if (input.isEmpty()) return QValidator::Intermediate;

    for (int idx = 0; idx < input.size();) {
        if (IsIgnoredInAddress(input.at(idx))) {
            // idx stays put, since the next character has moved into this position.
            input.remove(idx, 1);
        } else {
            ++idx;
        }
    }
    for (const QChar ch : qAsConst(input)) {
        if (!IsBase58Char(ch)) return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

FerroxAddressCheckValidator::FerroxAddressCheckValidator(QObject* parent) : QValidator(parent) {}

QValidator::State FerroxAddressCheckValidator::validate(QString& input, int& /*pos*/) const
{
    const CFerroxAddress address(input.toStdString());
    return address.IsValid() ? QValidator::Acceptable : QValidator::Invalid;
}
