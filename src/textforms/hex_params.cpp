/*
 * Turns hex parameters into hashes or bytes, checking the text before any conversion so that a
 * fault surfaces as an exception naming the parameter.
 */
#include "textforms/hex_params.h"

#include "util/strencodings.h"

#include <stdexcept>
#include <univalue.h>

namespace {

void RequireHex(const std::string& strHex, const std::string& strName)
{
    if (!IsHexString(strHex)) {
        throw std::runtime_error(strName + " must be hexadecimal string (not '" + strHex + "')");
    }
}

// A non-string value becomes empty text, which RequireHex rejects with its usual message instead
// of get_str raising a different error.
std::string StringOf(const UniValue& v) { return v.isStr() ? v.get_str() : std::string(); }

} // namespace

uint256 ParseHashStr(const std::string& strHex, const std::string& strName)
{
    RequireHex(strHex, strName);
    uint256 result;
    result.SetHex(strHex);
    return result;
}

uint256 ParseHashUV(const UniValue& v, const std::string& strName) { return ParseHashStr(StringOf(v), strName); }

std::vector<unsigned char> ParseHexUV(const UniValue& v, const std::string& strName)
{
    const std::string strHex = StringOf(v);
    RequireHex(strHex, strName);
    return ParseHex(strHex);
}
