/*
 * Reads amounts, hashes and bytes out of JSON values, writes amounts back, and checks JSON kinds
 * before a handler relies on them. The hash and byte readers share one text check, HexText, and
 * differ only in what they make of the text; their object forms look a key up and pass the value
 * on, with the key as its name in errors. A failure is thrown, so no caller sees a half-read
 * value.
 */
#include "rpc/parameters.h"

#include "rpc/protocol.h"
#include "util/format.h"
#include "util/parse_numbers.h"
#include "util/strencodings.h"

#include <cstdint>

CAmount AmountFromValue(const UniValue& value)
{
    if (!value.isNum() && !value.isStr()) throw JSONRPCError(RPC_TYPE_ERROR, "Amount is not a number or string");
    // A JSON number keeps the text it was written in: no binary floating point on the way.
    CAmount amount;
    // "0.01" becomes 1000000 here. The parse has to succeed before the range test, which would
    // otherwise read an unset amount.
    if (!ParseFixedPoint(value.getValStr(), 8, &amount)) throw JSONRPCError(RPC_TYPE_ERROR, "Invalid amount");
    if (!AmountInRange(amount)) throw JSONRPCError(RPC_TYPE_ERROR, "Amount out of range");
    return amount;
}

UniValue ValueFromAmount(CAmount amount)
{
    // The magnitude in unsigned arithmetic: the most negative amount has no signed opposite.
    const uint64_t magnitude = amount < 0 ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
    const uint64_t coins = magnitude / static_cast<uint64_t>(PILTS_PER_COIN);
    const uint64_t remainder = magnitude % static_cast<uint64_t>(PILTS_PER_COIN);
    // For -50000000 the parts are 0 and 50000000 and the text is "-0.50000000". The sign is
    // written apart because a coin part of 0 cannot carry it.
    return UniValue(UniValue::VNUM, FormatToString("%s%d.%08d", amount < 0 ? "-" : "", coins, remainder));
}

namespace {

// The text of a hex JSON string, or the -8 refusal.
std::string HexText(const UniValue& v, const std::string& strName)
{
    const std::string strHex = v.isStr() ? v.get_str() : std::string();
    if (!IsHexString(strHex)) {
        throw JSONRPCError(RPC_INVALID_PARAMETER, strName + " must be hexadecimal string (not '" + strHex + "')");
    }
    return strHex;
}

} // namespace

uint256 ParseHashV(const UniValue& v, const std::string& strName)
{
    uint256 result;
    result.SetHex(HexText(v, strName));
    return result;
}

uint256 ParseHashO(const UniValue& o, const std::string& strKey)
{
    return ParseHashV(find_value(o, strKey), strKey);
}

std::vector<unsigned char> ParseHexV(const UniValue& v, const std::string& strName)
{
    return ParseHex(HexText(v, strName));
}

std::vector<unsigned char> ParseHexO(const UniValue& o, const std::string& strKey)
{
    return ParseHexV(find_value(o, strKey), strKey);
}

void RPCTypeCheck(const UniValue& params, const std::list<UniValue::VType>& typesExpected, bool fAllowNull)
{
    size_t i = 0;
    for (const UniValue::VType t : typesExpected) {
        // A call that leaves out trailing optional parameters ends the check here, before
        // params[i] is read past the end.
        if (params.size() <= i) break;
        const UniValue& v = params[i];
        if (!(v.type() == t || (fAllowNull && v.isNull()))) {
            throw JSONRPCError(RPC_TYPE_ERROR, FormatToString("Expected type %s, got %s", uvTypeName(t),
                                                              uvTypeName(v.type())));
        }
        ++i;
    }
}

void RPCTypeCheckObj(const UniValue& o, const std::map<std::string, UniValue::VType>& typesExpected, bool fAllowNull)
{
    for (const auto& t : typesExpected) {
        const UniValue& v = find_value(o, t.first);
        // Null is settled before the kinds are compared; otherwise a null let through by
        // fAllowNull would be reported as a wrong kind.
        if (v.isNull()) {
            if (fAllowNull) continue;
            throw JSONRPCError(RPC_TYPE_ERROR, FormatToString("Missing %s", t.first));
        }
        if (v.type() != t.second) {
            throw JSONRPCError(RPC_TYPE_ERROR, FormatToString("Expected type %s for %s, got %s", uvTypeName(t.second),
                                                              t.first, uvTypeName(v.type())));
        }
    }
}
