#include "textforms/base58.h"

#include "util/random.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
const std::string ALPHABET = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// Schoolbook base58: repeated division of the whole number by 58. Slow and obviously right.
std::string ReferenceEncode(std::vector<unsigned char> num)
{
    size_t zeroes = 0;
    while (zeroes < num.size() && num[zeroes] == 0) ++zeroes;
    std::string digits;
    for (bool nonzero = zeroes < num.size(); nonzero;) {
        unsigned int rem = 0;
        nonzero = false;
        for (auto& b : num) {
            const unsigned int cur = rem * 256 + b;
            b = static_cast<unsigned char>(cur / 58);
            rem = cur % 58;
            nonzero |= b != 0;
        }
        digits.insert(digits.begin(), ALPHABET[rem]);
    }
    return std::string(zeroes, '1') + digits;
}

struct EncodeCase {
    const char* hex;
    const char* text;
};

// Hand-checked values and longer ones worked out by big-integer arithmetic.
const EncodeCase ENCODE_CASES[] = {
    {"", ""},
    {"00", "1"},
    {"000001", "112"},
    {"3a", "21"},
    {"39", "z"},
    {"61", "2g"},
    {"0000287fb4cd", "11233QC4"},
    {"ffffffffffffffffffff", "FPBt6CHo3fovdL"},
    {"68656c6c6f20776f726c64", "StV1DL6CwTryKyV"},
    {"00eb15231dfceb60925886b67d065299925915aeb172c06647", "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"},
};

TEST(Base58, EncodesAndDecodesKnownValues)
{
    for (const auto& c : ENCODE_CASES) {
        const std::vector<unsigned char> bytes = ParseHex(c.hex);
        EXPECT_EQ(EncodeBase58(bytes), c.text) << c.hex;
        std::vector<unsigned char> decoded{0xaa};
        ASSERT_TRUE(DecodeBase58(c.text, decoded)) << c.text;
        EXPECT_EQ(decoded, bytes) << c.text;
    }
}

TEST(Base58, MatchesReferenceOnRandomInput)
{
    for (int i = 0; i < 500; ++i) {
        std::vector<unsigned char> bytes(GetRandInt(80));
        if (!bytes.empty()) GetRandBytes(bytes.data(), static_cast<int>(bytes.size()));
        // Leading zero bytes and zero runs are where the digit counting can go wrong.
        for (size_t j = 0; j < bytes.size(); ++j)
            if (GetRandInt(4) == 0) bytes[j] = 0;
        const std::string text = EncodeBase58(bytes);
        ASSERT_EQ(text, ReferenceEncode(bytes)) << HexEncode(bytes);
        std::vector<unsigned char> decoded;
        ASSERT_TRUE(DecodeBase58(text, decoded));
        ASSERT_EQ(decoded, bytes) << text;
    }
}

TEST(Base58, DecodeWhitespaceAndRefusals)
{
    struct Case {
        const char* text;
        bool ok;
        const char* hex;
    };
    const Case cases[] = {
        {"", true, ""},
        {" \t\n\v\f\r", true, ""},
        {"1", true, "00"},
        {" 1 ", true, "00"},
        {"11", true, "0000"},
        {"  112\n", true, "000001"},
        {"1 1", false, ""},
        {"21 z", false, ""},
        {"0", false, ""},
        {"O", false, ""},
        {"I", false, ""},
        {"l", false, ""},
        {"2g!", false, ""},
        {"\xc3\xa9", false, ""},
        {"\x80z", false, ""},
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> before{0x12, 0x34};
        std::vector<unsigned char> out = before;
        EXPECT_EQ(DecodeBase58(c.text, out), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(out, c.ok ? ParseHex(c.hex) : before) << '"' << c.text << '"';
    }
}

TEST(Base58, ReadsOnlyUpToTheFirstZeroCharacter)
{
    const std::string text("2g\0zz!", 6);
    std::vector<unsigned char> out;
    ASSERT_TRUE(DecodeBase58(text, out));
    EXPECT_EQ(out, ParseHex("61"));
    EXPECT_FALSE(DecodeBase58Check(std::string("\0junk", 5), out));
}

TEST(Base58Check, RoundTripsAndMatchesKnownText)
{
    // Version 30 and the bytes 00..13, worked out independently.
    std::vector<unsigned char> payload{30};
    for (unsigned char b = 0; b < 20; ++b) payload.push_back(b);
    const std::string text = EncodeBase58Check(payload);
    EXPECT_EQ(text, "D597kHXGdkwkryF9oGhz9Bp1ypTpD1u99Z");
    std::vector<unsigned char> out;
    ASSERT_TRUE(DecodeBase58Check(text, out));
    EXPECT_EQ(out, payload);

    // Empty data still carries its checksum and comes back empty.
    const std::string empty = EncodeBase58Check({});
    EXPECT_FALSE(empty.empty());
    out = {1, 2, 3};
    ASSERT_TRUE(DecodeBase58Check(empty.c_str(), out));
    EXPECT_TRUE(out.empty());
}

TEST(Base58Check, RefusesEverySingleCharacterChange)
{
    const std::string good = "D597kHXGdkwkryF9oGhz9Bp1ypTpD1u99Z";
    for (size_t pos = 0; pos < good.size(); ++pos) {
        for (char c : ALPHABET) {
            if (c == good[pos]) continue;
            std::string bad = good;
            bad[pos] = c;
            std::vector<unsigned char> out{0xff};
            EXPECT_FALSE(DecodeBase58Check(bad, out)) << bad;
            EXPECT_TRUE(out.empty()) << bad;
        }
    }
}

TEST(Base58Check, WipesTheDecodedBytesOfARefusedText)
{
    // A private-key text with its last character mistyped: the checksum fails, but the bytes
    // decoded into the caller's vector are most of the key. clear() keeps the vector's block, so
    // the bytes must be gone from it, not only out of its size.
    std::vector<unsigned char> secret{128};
    for (unsigned char b = 1; b <= 32; ++b) secret.push_back(b);
    std::string text = EncodeBase58Check(secret);
    text.back() = text.back() == 'z' ? 'y' : 'z';

    std::vector<unsigned char> out;
    out.reserve(64); // big enough that decoding writes into this very block
    const unsigned char* block = out.data();
    ASSERT_FALSE(DecodeBase58Check(text, out));
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(out.data(), block);
    const size_t decoded = secret.size() + 4;
    EXPECT_EQ(std::vector<unsigned char>(block, block + decoded), std::vector<unsigned char>(decoded, 0));
}

TEST(Base58Check, RefusesShortAndMalformedTexts)
{
    // Texts of zero to three decoded bytes, all in the alphabet, have no room for a checksum.
    for (const char* text : {"", "1", "111", "2g", "FPBt"}) {
        std::vector<unsigned char> out{0xff};
        EXPECT_FALSE(DecodeBase58Check(text, out)) << text;
        EXPECT_TRUE(out.empty()) << text;
    }
    // Four bytes that are not the checksum of nothing, and a bad character.
    std::vector<unsigned char> out{0xff};
    EXPECT_FALSE(DecodeBase58Check(EncodeBase58(std::vector<unsigned char>{1, 2, 3, 4}), out));
    EXPECT_TRUE(out.empty());
    out = {0xff};
    EXPECT_FALSE(DecodeBase58Check("D597kHXGdkwkryF9oGhz9Bp1ypTpD1u990", out));
    EXPECT_TRUE(out.empty());
}
} // namespace
