/*
 * Turns the UTF-16 text of a QString into UTF-8 one code point at a time, writing straight into
 * the caller's SecureString so that no intermediate byte array arises, and blanks a QString's own
 * buffer before emptying it.
 */
#include "qt/secure_text.h"

namespace {

// Writes one code point as one to four bytes. U+20AC, for example, takes the three-byte branch and
// becomes E2 82 AC.
void AppendUtf8(char32_t code, SecureString& out)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

} // namespace

void AssignSecureUtf8(const QString& text, SecureString& out)
{
    out.clear();
    const QChar* chars = text.constData();
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const char16_t unit = chars[i].unicode();
        if (unit == 0) break;
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(chars[i + 1].unicode())) {
            AppendUtf8(QChar::surrogateToUcs4(unit, chars[i + 1].unicode()), out);
            // The low half went out together with its partner; without this step it would be
            // written again as a lone surrogate.
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            out.push_back('?');
        } else {
            AppendUtf8(unit, out);
        }
    }
}

void WipeText(QString& text)
{
    // A shared buffer would be copied by the write; only the sole owner's bytes can be reached.
    if (text.isDetached()) text.fill(QLatin1Char(' '));
    text.clear();
}
