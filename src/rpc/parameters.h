// The readers and writers with which command handlers take their parameters and give amounts:
// amounts as JSON numbers of exactly eight decimals, hashes and hex data from JSON strings, and
// checks of JSON kinds. Each failure is a JSON error object (rpc/protocol.h) thrown to the
// dispatcher. Pure functions of their arguments.
#ifndef ZORVANE_RPC_PARAMETERS_H
#define ZORVANE_RPC_PARAMETERS_H

#include "serialize/uint256.h"
#include "util/amount.h"

#include <univalue.h>

#include <list>
#include <map>
#include <string>
#include <vector>

// The amount in pilts of a JSON number or string read as a decimal QVX text with at most eight
// decimals (exponent allowed). Throws -3: "Amount is not a number or string", "Invalid amount"
// for a text that does not parse, "Amount out of range" outside 0..MAX_MONEY.
CAmount AmountFromValue(const UniValue& value);
// A JSON number "[-]<coins>.<8 digits>"; never fails.
UniValue ValueFromAmount(CAmount amount);

// The hash of a hex JSON string, read from the right (fewer than 64 digits leave the high bytes
// zero; of more, the last 64 count). Throws -8 "<name> must be hexadecimal string (not '<text>')"
// unless the value is a non-empty, even-length hex string (any other kind reads as "").
uint256 ParseHashV(const UniValue& v, const std::string& strName);
// ParseHashV of the value under key (a missing key reads as null), the key naming it.
uint256 ParseHashO(const UniValue& o, const std::string& strKey);
// The bytes of a hex JSON string, two digits a byte; fails as ParseHashV.
std::vector<unsigned char> ParseHexV(const UniValue& v, const std::string& strName);
std::vector<unsigned char> ParseHexO(const UniValue& o, const std::string& strKey);

// Checks params[i] against typesExpected[i] for as many as both have (extra parameters are not
// checked, missing ones are no fault); with fAllowNull a null passes too. Throws -3 "Expected type
// <expected>, got <actual>" at the first mismatch.
void RPCTypeCheck(const UniValue& params, const std::list<UniValue::VType>& typesExpected, bool fAllowNull = false);
// Checks the expected keys of o in byte-wise order: a missing or null value throws -3 "Missing
// <key>" unless fAllowNull; a value of another kind throws -3 "Expected type <expected> for <key>,
// got <actual>". Keys not expected are not checked.
void RPCTypeCheckObj(const UniValue& o, const std::map<std::string, UniValue::VType>& typesExpected,
                     bool fAllowNull = false);

#endif // ZORVANE_RPC_PARAMETERS_H
