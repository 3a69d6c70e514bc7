/*
 * Checks how hexadecimal parameters, given as plain strings or JSON values, become hashes or byte
 * vectors. Bad input must raise a runtime_error whose text names the parameter and quotes the
 * value, so the tests compare whole messages.
 */
#include "textforms/hex_params.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <univalue.h>

namespace {

// Takes a plain function pointer, which lambdas without captures convert to. If nothing is thrown
// the fixed text comes back and fails the comparison, showing that bad input was accepted.
std::string ErrorOf(void (*fn)())
{
    try {
        fn();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(ParseHashStr, ReadsDigitsFromTheRight)
{
    EXPECT_TRUE(ParseHashStr("00", "txid").IsNull());
    const std::string digits = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    EXPECT_EQ(ParseHashStr(digits, "txid").GetHex(), digits);
    // Four digits fill the right end, the other 60 become zeros, and GetHex writes lower case.
    EXPECT_EQ(ParseHashStr("ABCD", "txid").GetHex(), std::string(60, '0') + "abcd");
    // 66 digits: the leftmost two are ignored.
    EXPECT_EQ(ParseHashStr("ff" + digits, "txid").GetHex(), digits);
}

TEST(ParseHashStr, RefusesNonHexWithTheTextShown)
{
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"xyz", "txid must be hexadecimal string (not 'xyz')"},
        {"", "txid must be hexadecimal string (not '')"},
        {"0x00", "txid must be hexadecimal string (not '0x00')"},
        {"abc", "txid must be hexadecimal string (not 'abc')"},
        {" 00", "txid must be hexadecimal string (not ' 00')"},
    };
    // Covers a non-hex letter, no digits, a 0x prefix, an odd digit count and a leading space. The
    // explicit failure after the call is needed because a parse that does not throw would
    // otherwise pass unnoticed.
    for (const Case& c : cases) {
        try {
            ParseHashStr(c.text, "txid");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(ParseHexUV, TakesOnlyJsonStringsOfHex)
{
    EXPECT_EQ(ParseHashUV(UniValue("0a"), "hash").GetHex(), std::string(62, '0') + "0a");
    // Here the bytes keep the order in which they are written, and either letter case is read.
    EXPECT_EQ(ParseHexUV(UniValue("00FF10"), "data"), (std::vector<unsigned char>{0x00, 0xff, 0x10}));

    // The number 12 would be valid hex if it were text, but only JSON strings are read. Other
    // types are treated like an empty string, which is why the quotes in the message are empty.
    EXPECT_EQ(ErrorOf([] { ParseHashUV(UniValue(int64_t{12}), "hash"); }), "hash must be hexadecimal string (not '')");
    EXPECT_EQ(ErrorOf([] { ParseHashUV(UniValue(), "hash"); }), "hash must be hexadecimal string (not '')");
    EXPECT_EQ(ErrorOf([] { ParseHexUV(UniValue(), "data"); }), "data must be hexadecimal string (not '')");
    EXPECT_EQ(ErrorOf([] { ParseHexUV(UniValue(int64_t{12}), "data"); }), "data must be hexadecimal string (not '')");
    EXPECT_EQ(ErrorOf([] { ParseHexUV(UniValue("abc"), "data"); }), "data must be hexadecimal string (not 'abc')");
    // An empty string is an error and does not give an empty vector.
    EXPECT_EQ(ErrorOf([] { ParseHexUV(UniValue(""), "data"); }), "data must be hexadecimal string (not '')");
    EXPECT_EQ(ErrorOf([] { ParseHexUV(UniValue(UniValue::VARR), "data"); }), "data must be hexadecimal string (not '')");
}

} // namespace
