/*
 * Turns decimal text into numbers by three routes. The strict integer parsers share one template
 * around std::from_chars, and ParseDouble reads through a string stream; both store what they read
 * before judging whether the whole text was used. ParseFixedPoint gathers all digits into one
 * integer mantissa, then multiplies it by a power of ten, so no floating-point rounding enters.
 * The lenient conversions all end in TextToInt64, which saturates instead of failing.
 */
#include "util/parse_numbers.h"

#include "util/char_classes.h"

#include <charconv>
#include <limits>
#include <locale>
#include <sstream>
#include <system_error>

namespace {

// The common precheck of the strict parsers: something to read, no white space at either end
// and no zero byte a C-level reader would stop at.
bool IsCleanNumberText(const std::string& str)
{
    return !str.empty() && !IsSpaceChar(str.front()) && !IsSpaceChar(str.back()) &&
           str.find('\0') == std::string::npos;
}

template <typename T>
bool ParseIntegral(const std::string& str, T* out)
{
    if (!IsCleanNumberText(str)) return false;
    const char* first = str.data();
    const char* const last = str.data() + str.size();
    // from_chars takes '-' but not '+'; a '+' must not be followed by another sign.
    if (*first == '+' && first + 1 < last && first[1] != '-') ++first;
    T value = 0;
    // value stays 0 when no digit is found. For "12a" it becomes 12 and ptr stops at the 'a', so
    // the result is false although *out receives 12.
    const auto [ptr, ec] = std::from_chars(first, last, value, 10);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves value alone on overflow, so the limit is chosen by the sign:
        // "2147483648" read as int32_t stores 2147483647 and returns false.
        value = *first == '-' ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    }
    if (out) *out = value;
    return ec == std::errc() && ptr == last;
}

} // namespace

bool ParseInt32(const std::string& str, int32_t* out)
{
    return ParseIntegral(str, out);
}

bool ParseInt64(const std::string& str, int64_t* out)
{
    return ParseIntegral(str, out);
}

bool ParseDouble(const std::string& str, double* out)
{
    if (!IsCleanNumberText(str)) return false;
    if (str.size() >= 2 && str[0] == '0' && str[1] == 'x') return false;
    std::istringstream text(str);
    text.imbue(std::locale::classic());
    double result = 0;
    text >> result;
    if (out) *out = result;
    // The end of the text is reached only if the number used all of it: "1.5z" stops at the 'z',
    // leaves eof clear and fails.
    return text.eof() && !text.fail();
}

namespace {

constexpr int64_t UPPER_BOUND = 1000000000000000000LL - 1LL;  // 10^18 - 1
// A mantissa up to this bound can take one more digit: (10^17 - 1) * 10 + 9 is exactly
// UPPER_BOUND.
constexpr int64_t STEP_BOUND = UPPER_BOUND / 10;              // 10^17 - 1

// Folds one mantissa digit in. Zeros are only counted, so trailing zeros that a negative
// exponent or the scale absorbs never overflow the mantissa.
bool ProcessMantissaDigit(char ch, int64_t& mantissa, int64_t& pending_zeros)
{
    if (ch == '0') {
        ++pending_zeros;
        return true;
    }
    // One multiplication for this digit and one for each zero held back: in "1005" the mantissa 1
    // with two pending zeros becomes 1000, then 1005.
    for (int64_t i = 0; i <= pending_zeros; ++i) {
        if (mantissa > STEP_BOUND) return false;
        mantissa *= 10;
    }
    mantissa += ch - '0';
    pending_zeros = 0;
    return true;
}

} // namespace

// The value is mantissa * 10^scale. "-1.5e-1" with 8 decimals gives mantissa 15, one fraction
// digit and exponent -1, so scale is -1 + 8 + 0 - 1 = 6 and the result -15000000.
bool ParseFixedPoint(const std::string& val, int decimals, int64_t* amount_out)
{
    int64_t mantissa = 0;
    int64_t exponent = 0;
    int64_t pending_zeros = 0;
    int64_t fraction_digits = 0;
    bool negative = false;
    bool exponent_negative = false;
    const size_t end = val.size();
    size_t ptr = 0;

    if (ptr < end && val[ptr] == '-') {
        negative = true;
        ++ptr;
    }
    // Integer part: a single '0', or a non-zero digit and any digits after it.
    if (ptr < end && val[ptr] == '0') {
        if (!ProcessMantissaDigit(val[ptr], mantissa, pending_zeros)) return false;
        // Takes a single zero only; the '1' of "01" is left over and refused by the check for the
        // end of the text.
        ++ptr;
    } else if (ptr < end && val[ptr] >= '1' && val[ptr] <= '9') {
        while (ptr < end && IsDigitChar(val[ptr])) {
            if (!ProcessMantissaDigit(val[ptr], mantissa, pending_zeros)) return false;
            ++ptr;
        }
    } else {
        return false;
    }
    if (ptr < end && val[ptr] == '.') {
        ++ptr;
        if (ptr >= end || !IsDigitChar(val[ptr])) return false;
        while (ptr < end && IsDigitChar(val[ptr])) {
            if (!ProcessMantissaDigit(val[ptr], mantissa, pending_zeros)) return false;
            ++fraction_digits;
            ++ptr;
        }
    }
    if (ptr < end && (val[ptr] == 'e' || val[ptr] == 'E')) {
        ++ptr;
        if (ptr < end && val[ptr] == '+') {
            ++ptr;
        } else if (ptr < end && val[ptr] == '-') {
            exponent_negative = true;
            ++ptr;
        }
        if (ptr >= end || !IsDigitChar(val[ptr])) return false;
        while (ptr < end && IsDigitChar(val[ptr])) {
            // Tested before the multiplication, so exponent cannot overflow however many digits
            // follow.
            if (exponent > STEP_BOUND) return false;
            exponent = exponent * 10 + (val[ptr] - '0');
            ++ptr;
        }
    }
    if (ptr != end) return false;

    if (exponent_negative) exponent = -exponent;
    // All terms are far below 2^62 in magnitude: the exponent is bounded above, the counts by the
    // text length.
    const int64_t scale = exponent + decimals + pending_zeros - fraction_digits;
    // A negative scale means a non-zero digit beyond the allowed decimals: with 2 decimals "1.501"
    // gives -1 and fails, while "1.500" has two pending zeros, gives 1 and yields 150. From 18 up,
    // even a mantissa of 1 would pass UPPER_BOUND.
    if (scale < 0 || scale >= 18) return false;

    if (negative) mantissa = -mantissa;
    for (int64_t i = 0; i < scale; ++i) {
        if (mantissa > STEP_BOUND || mantissa < -STEP_BOUND) return false;
        mantissa *= 10;
    }
    if (mantissa > UPPER_BOUND || mantissa < -UPPER_BOUND) return false;
    if (amount_out) *amount_out = mantissa;
    return true;
}

int64_t TextToInt64(const char* psz)
{
    while (IsSpaceChar(*psz)) ++psz;
    bool negative = false;
    if (*psz == '+' || *psz == '-') {
        negative = *psz == '-';
        ++psz;
    }
    // Accumulate towards the sign so the smallest value is reachable without overflow.
    constexpr int64_t MIN = std::numeric_limits<int64_t>::min();
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; IsDigitChar(*psz); ++psz) {
        const int digit = *psz - '0';
        if (negative) {
            // The division truncates towards zero, which makes the bound exact: at
            // -922337203685477580 an 8 is accepted and gives MIN itself, while a 9 moves the bound
            // to -922337203685477579 and returns MIN at once, ignoring later digits.
            if (value < (MIN + digit) / 10) return MIN;
            value = value * 10 - digit;
        } else {
            if (value > (MAX - digit) / 10) return MAX;
            value = value * 10 + digit;
        }
    }
    return value;
}

int64_t StringToInt64(const std::string& str)
{
    return TextToInt64(str.c_str());
}

int StringToInt(const std::string& str)
{
    const int64_t n = StringToInt64(str);
    // Clamped while still 64 bits wide, since the cast alone could change the value: with a 32-bit
    // int, "3000000000" gives 2147483647.
    if (n < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (n > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(n);
}

std::string Int64ToString(int64_t n)
{
    return std::to_string(n);
}

std::string IntToString(int n)
{
    return std::to_string(n);
}
