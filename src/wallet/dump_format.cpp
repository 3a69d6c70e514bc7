#include "wallet/dump_format.h"

#include "util/time.h"

#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

namespace {

constexpr const char* DUMP_TIME_PATTERN = "%Y-%m-%dT%H:%M:%SZ";

// The value of a digit of an escape, as the dump readers have always computed it: right for
// "0"-"9", "a"-"f" and "A"-"F", something for any other character (no error is raised).
int EscapeDigitValue(char c)
{
    const signed char s = static_cast<signed char>(c);
    return (s >> 6) * 9 + (s & 15);
}

} // namespace

std::string FormatDumpTime(int64_t t) { return FormatDateTime(DUMP_TIME_PATTERN, t); }

int64_t ParseDumpTime(const std::string& str)
{
    std::istringstream stream(str);
    stream.imbue(std::locale::classic());
    std::tm tm{};
    stream >> std::get_time(&tm, DUMP_TIME_PATTERN);
    if (stream.fail()) return 0;
    // The stream accepts a text cut short after any field: only the whole form counts.
    const int64_t t = static_cast<int64_t>(timegm(&tm));
    return FormatDumpTime(t) == str ? t : 0;
}

std::string EscapeDumpLabel(const std::string& str)
{
    static const char HEX[] = "0123456789abcdef";
    std::string ret;
    ret.reserve(str.size());
    for (const char ch : str) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x80 || c == '%') {
            ret += '%';
            ret += HEX[c >> 4];
            ret += HEX[c & 15];
        } else {
            ret += ch;
        }
    }
    return ret;
}

std::string UnescapeDumpLabel(const std::string& str)
{
    std::string ret;
    ret.reserve(str.size());
    for (size_t pos = 0; pos < str.size(); ++pos) {
        if (str[pos] == '%' && pos + 2 < str.size()) {
            // Unsigned: a byte at or above 0x80 gives a negative digit value, which must not be shifted.
            const unsigned int nHigh = static_cast<unsigned int>(EscapeDigitValue(str[pos + 1]));
            const unsigned int nLow = static_cast<unsigned int>(EscapeDigitValue(str[pos + 2]));
            ret += static_cast<char>((nHigh << 4) | nLow);
            pos += 2;
        } else {
            ret += str[pos];
        }
    }
    return ret;
}
