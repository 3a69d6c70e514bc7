// The text form of an amount, as logs, error messages, option help and the JSON value fields
// show it, and the parser of amount options.
#ifndef ZORVANE_UTIL_MONEY_TEXT_H
#define ZORVANE_UTIL_MONEY_TEXT_H

#include "util/amount.h"

#include <string>

// Whole coins, a point and at least two of the eight decimals ("1.00", "0.00000001", "-0.50");
// no grouping, no locale. Never fails, for every 64-bit value.
std::string FormatAmount(CAmount n);

// Unsigned decimal QVX text, optionally surrounded by white space: at most 10 whole-coin digits
// and at most 8 decimals ("1.", "." and "" parse as 0 or the whole coins). No range check against
// MAX_MONEY. False on any other text, leaving nRet untouched.
bool ParseAmount(const char* pszIn, CAmount& nRet);
bool ParseAmountString(const std::string& str, CAmount& nRet);

#endif // ZORVANE_UTIL_MONEY_TEXT_H
