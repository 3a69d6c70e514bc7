/*
 * Tests the hex, Base64 and Base32 conversions with fixed vectors, malformed texts and round
 * trips. The malformed cases fix two separate results: the bytes decoded before the stop and
 * whether the ending counts as invalid. Round trips draw on one shared byte sample and cover each
 * tail length a group can have.
 */
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Copies by length, so zero bytes inside the string are kept.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Every byte value once, then a stretch that is not periodic in 3 or 5.
Bytes SampleBytes()
{
    Bytes out;
    for (int i = 0; i < 256; ++i) out.push_back(static_cast<unsigned char>(i));
    // The cast keeps the low 8 bits. With these 61 the sample has 317 bytes, 2 more than a
    // multiple of both 3 and 5, so encoding all of it ends in a padded group in Base64 and in
    // Base32.
    for (int i = 0; i < 61; ++i) out.push_back(static_cast<unsigned char>(i * 37 + 11));
    return out;
}

// One malformed or well-formed text, the bytes the decoder must still deliver, and the flag it
// must set. Both are checked because a text flagged invalid can yield bytes too.
struct DecodeCase {
    std::string text;
    std::string bytes;
    bool invalid;
};

} // namespace

TEST(Hex, DigitValuesCoverExactlyTheHexDigits)
{
    for (int c = 0; c < 256; ++c) {
        // Bytes from 128 up turn negative where char is signed, and must still give -1.
        const char ch = static_cast<char>(c);
        int want = -1;
        if (c >= '0' && c <= '9') want = c - '0';
        if (c >= 'a' && c <= 'f') want = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') want = c - 'A' + 10;
        EXPECT_EQ(HexDigitValue(ch), want) << "byte " << c;
    }
}

TEST(Hex, IsHexStringNeedsEvenNonEmptyDigitsOnly)
{
    // The case with the zero byte has an even length of four, so it is the zero that must make it
    // fail and not the count.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false}, {"0", false}, {"0g", false}, {"0a", true}, {"0A", true}, {"00ff0aFF", true},
        {"abc", false}, {" 0a", false}, {"0a ", false}, {"0x0a", false}, {std::string("0a\0b", 4), false},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(IsHexString(text), want) << '"' << text << '"';
}

TEST(Hex, ParseReadsPairsAndStopsSilently)
{
    // Parsing gives no sign of an error: bad input just yields the pairs read so far. IsHexString
    // is the strict test, but it also refuses the blanks that parsing skips between pairs.
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"00 01 0203", {0x00, 0x01, 0x02, 0x03}},
        {" 0a", {0x0a}},
        {"0 a", {}},  // a blank inside a pair ends parsing
        {"abc", {0xab}},  // the lone last digit is dropped
        {"12xz34", {0x12}},
        {"\t\n0a\r\v\f0B  ", {0x0a, 0x0b}},
        {"DeadBEEF", {0xde, 0xad, 0xbe, 0xef}},
        {"", {}},
        {"zz", {}},
        {std::string("0a\0ff", 5), {0x0a}},  // stops at the zero byte
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(ParseHex(text), want) << '"' << text << '"';
    EXPECT_EQ(ParseHexBytes("ff00"), (Bytes{0xff, 0x00}));
}

TEST(Hex, EncodeIsLowerCaseWithOptionalBlanks)
{
    const Bytes bytes = {0x00, 0x0a, 0xff};
    EXPECT_EQ(HexEncode(bytes), "000aff");
    EXPECT_EQ(HexEncode(bytes, true), "00 0a ff");
    EXPECT_EQ(HexEncode(Bytes{}), "");
    EXPECT_EQ(HexEncode(Bytes{}, true), "");
    // Blanks stand between bytes, so a single byte gets none.
    EXPECT_EQ(HexEncode(Bytes{0xab}, true), "ab");
    // Every kind of byte range gives the same text: iterators, raw pointers, signed chars.
    EXPECT_EQ(HexEncode(bytes.begin() + 1, bytes.end()), "0aff");
    EXPECT_EQ(HexEncode(bytes.data(), bytes.data() + bytes.size(), true), "00 0a ff");
    EXPECT_EQ(HexEncode(std::string("\x00\x0a\xff", 3)), "000aff");
    // The first value is negative where char is signed; it must come out as the two digits 80,
    // with no sign extension.
    const std::array<char, 2> chars = {'\x80', '\x7f'};
    EXPECT_EQ(HexEncode(chars), "807f");
}

TEST(Hex, RoundTripsEveryByte)
{
    const Bytes bytes = SampleBytes();
    const std::string hex = HexEncode(bytes);
    ASSERT_EQ(hex.size(), bytes.size() * 2);
    EXPECT_TRUE(IsHexString(hex));
    EXPECT_EQ(ParseHex(hex), bytes);
    EXPECT_EQ(ParseHex(HexEncode(bytes, true)), bytes);
    std::string upper = hex;
    // Going through unsigned char is required, since std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ParseHex(upper), bytes);
}

TEST(Base64, EncodesTheRfc4648Vectors)
{
    // Traced for "f", 0x66 or 01100110: the first six bits are 25, "Z"; the other two, filled up
    // with zeros, are 32, "g"; two "=" complete the group of four.
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(EncodeBase64(plain), encoded);
        bool invalid = true;
        EXPECT_EQ(DecodeBase64Bytes(encoded.c_str(), &invalid), B(plain)) << encoded;
        EXPECT_FALSE(invalid) << encoded;
        EXPECT_EQ(DecodeBase64(encoded), plain);
    }
    // The vectors above do not reach the last two letters of the alphabet. Here the bits split
    // into 62, 63 and 60, which gives "+", "/" and "8".
    EXPECT_EQ(EncodeBase64(std::string("\xfb\xff", 2)), "+/8=");
}

TEST(Base64, DecoderStopsAtTheFirstForeignCharacterAndFlagsBadEndings)
{
    // Unused bits are those the last character carries beyond a whole byte. In "Zh==" the "h" is
    // 33, binary 100001; its top two bits finish the "f" and the remaining 0001 should have been
    // zero.
    const std::vector<DecodeCase> cases = {
        {"Zg==", "f", false},
        {"Zg=", "f", true},       // short padding
        {"Zh==", "f", true},      // unused bits not zero
        {"Z", "", true},          // 4n+1 characters
        {"Zm9v!", "foo", false},  // a stop at a group boundary ignores what follows
        {"Zm9v Zm9v", "foo", false},
        {"Zg==Zg==", "f", true},  // an alphabet character right after the padding
        {"Zg===", "f", false},    // a third '=' is outside the alphabet, so it only ends the text
        {"Zm 9v", "f", true},     // a blank inside a group ends decoding there
        {"Zm8", "fo", true},
        {"Zm9=", "fo", true},
        {"Zm8=!", "fo", false},
        {"", "", false},
        {"=", "", false},
        {"Zm9vYmFy\n", "foobar", false},
    };
    for (const DecodeCase& c : cases) {
        // Starts as the opposite of the expected result, so a decoder that leaves the flag alone
        // fails.
        bool invalid = !c.invalid;
        EXPECT_EQ(DecodeBase64Bytes(c.text.c_str(), &invalid), B(c.bytes)) << c.text;
        EXPECT_EQ(invalid, c.invalid) << c.text;
        EXPECT_EQ(DecodeBase64Bytes(c.text.c_str()), B(c.bytes)) << c.text;  // no flag given
    }
    // The length of the std::string does not carry decoding past a zero byte: the second group is
    // ignored.
    EXPECT_EQ(DecodeBase64(std::string("Zm9v\0Zm9v", 9)), "foo");
}

TEST(Base64, RoundTripsEveryLength)
{
    const Bytes sample = SampleBytes();
    for (size_t len = 0; len <= 40; ++len) {
        const std::string encoded = EncodeBase64Bytes(sample.data() + 100, len);
        // Integer division rounds up to whole groups: 0 bytes give 0 characters, 1 to 3 give 4,
        // and 4 give 8.
        EXPECT_EQ(encoded.size(), (len + 2) / 3 * 4);
        bool invalid = true;
        EXPECT_EQ(DecodeBase64Bytes(encoded.c_str(), &invalid), Bytes(sample.begin() + 100, sample.begin() + 100 + len));
        EXPECT_FALSE(invalid) << len;
    }
    const std::string all(sample.begin(), sample.end());
    EXPECT_EQ(DecodeBase64(EncodeBase64(all)), all);
}

TEST(Base32, EncodesTheRfc4648VectorsInLowerCase)
{
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""}, {"f", "my======"}, {"fo", "mzxq===="}, {"foo", "mzxw6==="},
        {"foob", "mzxw6yq="}, {"fooba", "mzxw6ytb"}, {"foobar", "mzxw6ytboi======"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(EncodeBase32(plain), encoded);
        std::string upper = encoded;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Encoding gives lower case, but decoding has to accept both cases with the same result.
        for (const std::string& text : {encoded, upper}) {
            bool invalid = true;
            EXPECT_EQ(DecodeBase32Bytes(text.c_str(), &invalid), B(plain)) << text;
            EXPECT_FALSE(invalid) << text;
            EXPECT_EQ(DecodeBase32(text), plain);
        }
    }
}

TEST(Base32, DecoderChecksPaddingForEachGroupLength)
{
    // Groups of 2, 4, 5 and 7 characters carry 1, 2, 3 and 4 bytes and need 6, 4, 3 and 1 "=" to
    // be valid. In "mz======" the "z" is 25, binary 11001, whose last two bits are left over and
    // not zero.
    const std::vector<DecodeCase> cases = {
        {"my======", "f", false},
        {"MY======", "f", false},
        {"my=====", "f", true},     // five '=' where six are needed
        {"my======a", "f", true},   // alphabet character after the padding
        {"mz======", "f", true},    // unused bits not zero
        {"m", "", true},            // 1, 3 and 6 characters never end a group
        {"mzx", "f", true},
        {"mzxw6y", "foo", true},
        {"mzxq===", "fo", true},
        {"mzxw6==", "foo", true},
        {"mzxw6yq", "foob", true},
        {"mzxw6ytb!", "fooba", false},
        {"mzxw6ytb mzxw6ytb", "fooba", false},
        {"mzx1", "f", true},        // '1' is not in the alphabet
        {"", "", false},
    };
    for (const DecodeCase& c : cases) {
        bool invalid = !c.invalid;
        EXPECT_EQ(DecodeBase32Bytes(c.text.c_str(), &invalid), B(c.bytes)) << c.text;
        EXPECT_EQ(invalid, c.invalid) << c.text;
        EXPECT_EQ(DecodeBase32Bytes(c.text.c_str()), B(c.bytes)) << c.text;
    }
}

TEST(Base32, RoundTripsEveryLength)
{
    const Bytes sample = SampleBytes();
    for (size_t len = 0; len <= 40; ++len) {
        const std::string encoded = EncodeBase32Bytes(sample.data() + 7, len);
        // Rounds up to groups of eight characters for five bytes: 5 bytes give 8 characters, 6
        // give 16.
        EXPECT_EQ(encoded.size(), (len + 4) / 5 * 8);
        bool invalid = true;
        EXPECT_EQ(DecodeBase32Bytes(encoded.c_str(), &invalid), Bytes(sample.begin() + 7, sample.begin() + 7 + len));
        EXPECT_FALSE(invalid) << len;
    }
    const std::string all(sample.begin(), sample.end());
    EXPECT_EQ(DecodeBase32(EncodeBase32(all)), all);
}
