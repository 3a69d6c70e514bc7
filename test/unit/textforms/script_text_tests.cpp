/*
 * Checks the script text form in both directions: ParseScript turns words into script bytes, and
 * FormatScript turns bytes back into words. Tables hold fixed pairs of text and hex, and FromHex
 * and HexOf carry scripts to and from hex so that a mismatch prints readably. A last test sends
 * random bytes through the formatter and then the parser, and asks for the same bytes back.
 */
#include "textforms/script_text.h"

#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

CScript FromHex(const std::string& hex)
{
    const std::vector<unsigned char> bytes = ParseHex(hex);
    return CScript(bytes.begin(), bytes.end());
}

// Writes lower-case digits, so expected hex in the tables must be lower case too: the text 0xABcd
// is expected as abcd.
std::string HexOf(const CScript& script) { return HexEncode(script.begin(), script.end()); }

struct ParseCase {
    const char* text;
    const char* hex;
};

TEST(ParseScript, ReadsEveryWordKind)
{
    // Script numbers are little-endian with the sign in the top bit of the last byte. 127 fits one
    // byte as 7f, but 128 would set that bit, so it takes two, 80 00, and -128 is 80 80. The
    // lowest 64-bit value needs nine bytes for the same reason.
    const ParseCase cases[] = {
        // Empty and separator-only texts.
        {"", ""},
        {" \t\n  ", ""},
        // Numbers: opcodes for -1..16, script-number pushes otherwise, clamped to 64 bits.
        {"0", "00"},
        {"-0", "00"},
        {"00", "00"},
        {"-", "00"},
        {"-1", "4f"},
        {"1", "51"},
        {"16", "60"},
        {"17", "0111"},
        {"-2", "0182"},
        {"127", "017f"},
        {"128", "028000"},
        {"-128", "028080"},
        {"9223372036854775807", "08ffffffffffffff7f"},
        {"99999999999999999999", "08ffffffffffffff7f"},
        {"-9223372036854775808", "09000000000000008080"},
        {"-99999999999999999999", "09000000000000008080"},
        // Opcode names, with and without the prefix.
        {"DUP", "76"},
        {"OP_DUP", "76"},
        {"CHECKLOCKTIMEVERIFY", "b1"},
        {"OP_CHECKSEQUENCEVERIFY", "b2"},
        {"RESERVED", "50"},
        {"NOP", "61"},
        {"NOP10", "b9"},
        {"OP_NOP1", "b0"},
        // Raw hex: appended as it is.
        {"0x00", "00"},
        {"0x4c", "4c"},
        {"0xABcd", "abcd"},
        // Quoted strings: one push.
        {"''", "00"},
        {"'a'", "0161"},
        {"'''", "0127"},
        {"'hello'", "0568656c6c6f"},
        // Runs of separators count as one; CR belongs to a word.
        {"\t1  \n\n2\t", "5152"},
        {"DUP HASH160 0x14 0x89abcdefabbaabbaabbaabbaabbaabbaabbaabba EQUALVERIFY CHECKSIG",
         "76a91489abcdefabbaabbaabbaabbaabbaabbaabbaabba88ac"},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(HexOf(ParseScript(c.text)), c.hex) << "text: '" << c.text << "'";
    }
}

TEST(ParseScript, ReadsLongQuotedStringAsPushData)
{
    // 300 is 0x012c, too long for a one-byte length, so the push starts with 4d (PUSHDATA2) and
    // the length in little-endian order, 2c 01: three bytes before the data.
    const std::string value(300, 'z');
    const CScript script = ParseScript("'" + value + "'");
    ASSERT_EQ(script.size(), 3u + value.size());
    EXPECT_EQ(HexOf(CScript(script.begin(), script.begin() + 3)), "4d2c01");
}

TEST(ParseScript, RefusesWordsThatMatchNoRule)
{
    // Separators cut words even inside quotes: 'a b' becomes two words with one quote each, and 0x
    // 00 leaves a bare 0x. One bad word refuses the whole text, as in the last entry.
    const char* bad[] = {
        "dup", "Dup", "NOP2", "OP_NOP2", "OP_1", "OP_0", "TRUE", "FALSE", "OP_PUSHDATA1", "PUSHDATA1",
        "INVALIDOPCODE", "OP_UNKNOWN", "0x", "0x0", "0X00", "0xzz", "0x 00", "'", "'a b'", "1\r", "DUP\r",
        "+1", "1-", "--1", "1.5", "x", "OP_", "DUP DUP bogus",
    };
    for (const char* text : bad) {
        try {
            ParseScript(text);
            ADD_FAILURE() << "accepted: '" << text << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "script parse error") << text;
        }
    }
}

struct FormatCase {
    const char* hex;
    const char* text;
};

TEST(FormatScript, WritesTheParseableLanguage)
{
    // A complete push with data gives two words, its length part and its data: 4c0101 becomes
    // 0x4c01 0x01. When bytes run out, the rest stays raw: in 010203 the 01 pushes 02, then 03
    // asks for three bytes that are not there and is written as 0x03.
    const FormatCase cases[] = {
        {"", ""},
        {"4c", "0x4c"},
        {"50", "0x50"},
        {"4c00", "0x4c00"},
        {"4d0000", "0x4d0000"},
        {"764c0500", "DUP 0x4c0500"},
        {"004f60", "0 -1 16"},
        {"010203", "0x01 0x02 0x03"},
        {"03010203", "0x03 0x010203"},
        {"4c0101", "0x4c01 0x01"},
        {"ba", "0xba"},
        {"ff", "0xff"},
        {"61b1b9", "NOP CHECKLOCKTIMEVERIFY NOP10"},
        {"76a91489abcdefabbaabbaabbaabbaabbaabbaabbaabba88ac",
         "DUP HASH160 0x14 0x89abcdefabbaabbaabbaabbaabbaabbaabbaabba EQUALVERIFY CHECKSIG"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(FormatScript(FromHex(c.hex)), c.text) << "hex: " << c.hex;
    }
}

// The formatter must be the parser's inverse on any bytes at all, truncated pushes and unknown
// opcodes included; skewing the draws towards push opcodes exercises every length form.
TEST(FormatScript, ParsesBackToTheSameBytesForRandomScripts)
{
    // The fixed seed draws the same scripts on each run, so a failure can be repeated.
    std::mt19937 rng(20240611);
    const unsigned char interesting[] = {0x00, 0x01, 0x02, 0x4b, 0x4c, 0x4d, 0x4e, 0x4f, 0x50, 0x51, 0x60, 0x61, 0xb9, 0xba, 0xff};
    for (int round = 0; round < 3000; ++round) {
        const size_t len = rng() % 80;
        std::vector<unsigned char> bytes(len);
        for (unsigned char& b : bytes) {
            b = (rng() % 3 == 0) ? interesting[rng() % sizeof(interesting)] : static_cast<unsigned char>(rng());
        }
        const CScript script(bytes.begin(), bytes.end());
        const std::string text = FormatScript(script);
        ASSERT_EQ(HexOf(ParseScript(text)), HexOf(script)) << "text: " << text;
    }
}

} // namespace
