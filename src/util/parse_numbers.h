// Decimal number parsing and printing.
//
// Two families that must stay apart:
// - Strict parsers (ParseInt32, ParseInt64, ParseDouble, ParseFixedPoint) accept a text only
//   when all of it is the number, with no white space around it, and report every fault as
//   false; they never throw. Used for RPC amounts, ports, mask lengths and indexes.
// - Lenient conversions (TextToInt64, StringToInt64, StringToInt) skip leading white space, read
//   as many digits as they can and never fail: a text without digits gives 0. Used for options.
// All of them are locale-independent.
#ifndef ZORVANE_UTIL_PARSE_NUMBERS_H
#define ZORVANE_UTIL_PARSE_NUMBERS_H

#include <cstdint>
#include <string>

// Optional sign ('+' or '-') and decimal digits, nothing else ("0012" and "+5" pass; "0x10",
// "1.0", "1e3", " 5" fail), within the type's range. When `out` is given it is written once the
// text has passed the white-space precheck, even if the result is false (an out-of-range value is
// stored clamped to the type's limit).
bool ParseInt32(const std::string& str, int32_t* out = nullptr);
bool ParseInt64(const std::string& str, int64_t* out = nullptr);

// Optional sign, digits with at most one decimal point, optional exponent, read in the classic
// locale. Hexadecimal ("0x..."), white space around the number and values beyond the double range
// fail. As above, `out` may be written even when the result is false.
bool ParseDouble(const std::string& str, double* out = nullptr);

// Parses a decimal number ("-1.5e-1", "1E5", "0.00000001") into an integer scaled by
// 10^decimals, with a magnitude of at most 10^18 - 1. Fails (without touching *amount_out) for a
// leading '+', leading zeros ("01"), a bare '.', an empty fraction or exponent, any trailing
// character, more precision than `decimals` allows, or a value out of bounds.
bool ParseFixedPoint(const std::string& val, int decimals, int64_t* amount_out);

// Lenient: skips leading white space, reads an optional sign and the digits that follow, stops at
// the first other character (or the first zero byte). No digits give 0; values beyond the 64-bit
// range give its largest or smallest value.
int64_t TextToInt64(const char* psz);
int64_t StringToInt64(const std::string& str);
// The same reading rules, saturated to the range of int.
int StringToInt(const std::string& str);

// Decimal text: a '-' for negative values, no grouping, no padding.
std::string Int64ToString(int64_t n);
std::string IntToString(int n);

#endif // ZORVANE_UTIL_PARSE_NUMBERS_H
