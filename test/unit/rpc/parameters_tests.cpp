/*
 * Checks the helpers that read amounts, hashes and hexadecimal data from JSON-RPC parameters,
 * check parameter types, and write the example lines of help texts. Refusals are thrown as JSON
 * error objects; Failure runs a lambda and turns such an object into a pair of code and message
 * that can be compared, with code 0 for no throw. The larger tests walk a table pairing an input
 * with its expected value or message. The tests share no state and can run in any order.
 */
#include "rpc/help_examples.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"

#include <univalue.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// The code and message an error object carries; code 0 when nothing was thrown.
template <typename Call>
std::pair<int, std::string> Failure(Call call)
{
    // Only JSON error objects are caught. An exception of another type passes through and fails
    // the test, so it cannot be taken for an expected refusal.
    try {
        call();
    } catch (const UniValue& error) {
        return {find_value(error, "code").get_int(), find_value(error, "message").get_str()};
    }
    return {0, ""};
}

// Keeps the number as the given text instead of going through a double, so forms such as "1E-8" or
// a long run of digits reach the parser exactly as written.
UniValue Number(const std::string& text)
{
    return UniValue(UniValue::VNUM, text);
}

// Numbers and strings follow the same decimal rules. Text that cannot be read exactly is "Invalid
// amount", while a readable value below 0 or above MAX_MONEY is "Amount out of range".
TEST(RpcParametersTest, AmountsFromNumbersAndStrings)
{
    struct Case {
        UniValue value;
        CAmount amount; // when message is empty
        std::string message;
    };
    // Values are scaled by 10^8: "0.100000000" gives 10000000, and 20000000000000000e-8 is
    // 200000000 coins, the maximum. A ninth decimal is accepted only when zero, so "0.000000001"
    // is refused and not rounded. "200000000.00000001" is one unit over the maximum and fails on
    // range, whereas 1000000000000 would need 10^20 units and already fails as unreadable.
    const std::vector<Case> cases{
        {Number("0.00000001"), 1, ""},
        {UniValue("1e-8"), 1, ""},
        {Number("1E-8"), 1, ""},
        {UniValue("0.100000000"), 10000000, ""}, // a ninth decimal that is zero
        {Number("0"), 0, ""},
        {UniValue("200000000"), MAX_MONEY, ""},
        {Number("20000000000000000e-8"), MAX_MONEY, ""},
        {UniValue("0.000000001"), 0, "Invalid amount"},
        {UniValue("01"), 0, "Invalid amount"},
        {UniValue(".5"), 0, "Invalid amount"},
        {UniValue("1."), 0, "Invalid amount"},
        {UniValue(" 1"), 0, "Invalid amount"},
        {UniValue(""), 0, "Invalid amount"},
        {UniValue("1000000000000"), 0, "Invalid amount"}, // beyond 10^18 - 1 pilts
        {UniValue("-0.01"), 0, "Amount out of range"},
        {UniValue("200000000.00000001"), 0, "Amount out of range"},
        {UniValue(true), 0, "Amount is not a number or string"},
        {NullUniValue, 0, "Amount is not a number or string"},
        {UniValue(UniValue::VARR), 0, "Amount is not a number or string"},
    };
    for (const Case& c : cases) {
        // No row expects -1, so an amount that was never assigned cannot pass for a result.
        CAmount amount = -1;
        const auto failure = Failure([&] { amount = AmountFromValue(c.value); });
        if (c.message.empty()) {
            EXPECT_EQ(failure.first, 0) << c.value.write() << ": " << failure.second;
            EXPECT_EQ(amount, c.amount) << c.value.write();
        } else {
            // The range error carries RPC_TYPE_ERROR too, so only the message tells the kinds of
            // refusal apart.
            EXPECT_EQ(failure, std::make_pair(static_cast<int>(RPC_TYPE_ERROR), c.message)) << c.value.write();
        }
    }
}

// Covers the whole 64-bit range, not just valid money. The smallest value is the delicate one: its
// magnitude, 9223372036854775808, does not fit in a signed 64-bit integer. For -150000000 the sign
// stands once in front of 1 and the remainder 50000000.
TEST(RpcParametersTest, AmountsAsNumbersOfEightDecimals)
{
    const std::vector<std::pair<CAmount, std::string>> cases{
        {0, "0.00000000"},
        {1, "0.00000001"},
        {-150000000, "-1.50000000"},
        {MAX_MONEY, "200000000.00000000"},
        {std::numeric_limits<int64_t>::max(), "92233720368.54775807"},
        {std::numeric_limits<int64_t>::min(), "-92233720368.54775808"},
    };
    for (const auto& c : cases) {
        const UniValue value = ValueFromAmount(c.first);
        // The value is a JSON number, written without quotes, even though its text always has
        // eight decimals.
        EXPECT_TRUE(value.isNum());
        EXPECT_EQ(value.write(), c.second);
    }
    // The written text reads back to the same amount.
    EXPECT_EQ(AmountFromValue(ValueFromAmount(123456789)), 123456789);
}

TEST(RpcParametersTest, HashesAndHexFromStrings)
{
    const std::string full = "00000000000000000000000000000000000000000000000000000000000000ab";
    // Short input is filled with zeros on the left: "ab" ends up as the last two of the 64 digits,
    // and upper case reads the same.
    EXPECT_EQ(ParseHashV(UniValue("ab"), "txid").GetHex(), full);
    EXPECT_EQ(ParseHashV(UniValue("AB"), "txid").GetHex(), full);
    EXPECT_EQ(ParseHashV(UniValue("ff" + full), "txid").GetHex(), full); // the last 64 digits count
    // Plain hexadecimal data is neither padded nor cut: bytes keep their written order, and the
    // leading 00 stays as a byte.
    EXPECT_EQ(ParseHexV(UniValue("00aBff"), "data"), (std::vector<unsigned char>{0x00, 0xab, 0xff}));

    struct Case {
        UniValue value;
        std::string message;
    };
    // An empty text is refused although its length is even. "0x12" fails on the x, as no prefix is
    // skipped, and a blank between digits is refused as well.
    const std::vector<Case> refused{
        {UniValue(""), "txid must be hexadecimal string (not '')"},
        {UniValue("a" + full), "txid must be hexadecimal string (not 'a" + full + "')"}, // odd length
        {UniValue("0x12"), "txid must be hexadecimal string (not '0x12')"},
        {UniValue("12 34"), "txid must be hexadecimal string (not '12 34')"},
        {Number("12"), "txid must be hexadecimal string (not '')"}, // not a string: empty text
        {NullUniValue, "txid must be hexadecimal string (not '')"},
    };
    for (const Case& c : refused) {
        // Both functions get the same name, "txid", so one expected pair serves for hash and data
        // alike.
        const auto expected = std::make_pair(static_cast<int>(RPC_INVALID_PARAMETER), c.message);
        EXPECT_EQ(Failure([&] { ParseHashV(c.value, "txid"); }), expected) << c.value.write();
        EXPECT_EQ(Failure([&] { ParseHexV(c.value, "txid"); }), expected) << c.value.write();
    }

    UniValue object(UniValue::VOBJ);
    // The key does two jobs: it selects the member and names it in the error. An absent member
    // behaves like null, which is why the quoted text in the messages below is empty.
    object.pushKV("blockhash", "ab");
    EXPECT_EQ(ParseHashO(object, "blockhash").GetHex(), full);
    EXPECT_EQ(ParseHexO(object, "blockhash"), std::vector<unsigned char>{0xab});
    EXPECT_EQ(Failure([&] { ParseHashO(object, "txid"); }).second, "txid must be hexadecimal string (not '')");
    EXPECT_EQ(Failure([&] { ParseHexO(object, "txid"); }).second, "txid must be hexadecimal string (not '')");
}

// Parameters are checked by position and object members by key. In both forms a final true lets
// null through, and for objects a missing key as well.
TEST(RpcParametersTest, TypeChecksOfParametersAndObjects)
{
    UniValue oneString(UniValue::VARR);
    oneString.push_back("a");
    UniValue twoNumbers(UniValue::VARR);
    twoNumbers.push_back(1);
    twoNumbers.push_back(2);
    UniValue stringThenNull(UniValue::VARR);
    stringThenNull.push_back("a");
    stringThenNull.push_back(NullUniValue);
    stringThenNull.push_back(true); // beyond the list: not checked

    // The shorter of the two lists sets how far the check goes: one string against two kinds
    // passes, and a third parameter is not looked at.
    const std::list<UniValue::VType> kinds{UniValue::VSTR, UniValue::VNUM};
    EXPECT_EQ(Failure([&] { RPCTypeCheck(oneString, kinds); }).first, 0); // a missing parameter is no fault
    EXPECT_EQ(Failure([&] { RPCTypeCheck(twoNumbers, kinds); }),
              std::make_pair(static_cast<int>(RPC_TYPE_ERROR), std::string("Expected type string, got number")));
    // The first element matches, so the error is about the second. The same array passes on the
    // next line, where null is allowed.
    EXPECT_EQ(Failure([&] { RPCTypeCheck(stringThenNull, kinds); }).second, "Expected type number, got null");
    EXPECT_EQ(Failure([&] { RPCTypeCheck(stringThenNull, kinds, true); }).first, 0);

    const std::map<std::string, UniValue::VType> keys{{"txid", UniValue::VSTR}, {"vout", UniValue::VNUM}};
    UniValue object(UniValue::VOBJ);
    EXPECT_EQ(Failure([&] { RPCTypeCheckObj(object, keys, true); }).first, 0);
    EXPECT_EQ(Failure([&] { RPCTypeCheckObj(object, keys); }),
              std::make_pair(static_cast<int>(RPC_TYPE_ERROR), std::string("Missing txid")));
    // Inserted with "vout" first, so a check that followed the object's own order would complain
    // about "vout" and not "txid".
    object.pushKV("vout", "0");
    object.pushKV("txid", NullUniValue);
    object.pushKV("extra", true);
    // Keys in byte-wise order: "txid" is looked at before "vout".
    EXPECT_EQ(Failure([&] { RPCTypeCheckObj(object, keys); }).second, "Missing txid");
    // With null allowed, "txid" passes and the check moves on to "vout", where the text "0" is not
    // taken for a number.
    EXPECT_EQ(Failure([&] { RPCTypeCheckObj(object, keys, true); }).second, "Expected type number for vout, got string");
}

// Arguments are inserted as given, without quoting. Empty arguments leave the blank before the
// line feed, and the RPC form places them inside the params brackets, so they must already be
// valid JSON there.
TEST(RpcParametersTest, HelpExampleLines)
{
    EXPECT_EQ(HelpExampleCli("getblockhash", "1000"), "> zorvane-cli getblockhash 1000\n");
    EXPECT_EQ(HelpExampleCli("getinfo", ""), "> zorvane-cli getinfo \n");
    EXPECT_EQ(HelpExampleRpc("getblockhash", "1000"),
              "> curl --user myusername --data-binary '{\"jsonrpc\": \"1.0\", \"id\":\"curltest\", \"method\": "
              "\"getblockhash\", \"params\": [1000] }' -H 'content-type: text/plain;' http://127.0.0.1:9998/\n");
}

} // namespace
