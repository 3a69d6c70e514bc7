// Hashes and byte strings given as hex parameters, as plain text or as JSON values. Faults are
// std::runtime_error with a message the RPC server and the raw transaction tool show as it is:
//   <name> must be hexadecimal string (not '<text>')
// where text is empty for a JSON value that is not a string.
#ifndef ZORVANE_TEXTFORMS_HEX_PARAMS_H
#define ZORVANE_TEXTFORMS_HEX_PARAMS_H

#include "serialize/uint256.h"

#include <string>
#include <vector>

class UniValue;

// The hash of a hex text of even length (either case), most significant byte first: fewer than
// 64 digits leave the high bytes zero, digits left of the rightmost 64 are ignored.
uint256 ParseHashStr(const std::string& strHex, const std::string& strName);
// ParseHashStr of a JSON string; any other kind of value fails.
uint256 ParseHashUV(const UniValue& v, const std::string& strName);
// The bytes of a JSON string holding an even-length hex text; any other value fails.
std::vector<unsigned char> ParseHexUV(const UniValue& v, const std::string& strName);

#endif // ZORVANE_TEXTFORMS_HEX_PARAMS_H
