// Untrusted text through the hex, base64 and base32 decoders and the number parsers: none may
// crash, and every round trip that the formats promise must hold.
#include "util/format.h"
#include "util/paragraph.h"
#include "util/parse_numbers.h"
#include "util/sanitize.h"
#include "util/strencodings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Aborting turns a broken property into a crash the fuzzer records, and unlike assert it also
// works when NDEBUG is defined.
void Check(bool ok)
{
    if (!ok) std::abort();
}

// Folds only the ASCII letters, so the result doesn't depend on the locale and other bytes pass
// through unchanged.
std::string Lower(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// compare() clamps the count to the length of s, so a text shorter than the prefix compares
// unequal instead of throwing; an empty prefix matches everything.
bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

void FuzzHex(const std::string& text, const std::vector<unsigned char>& raw)
{
    const std::vector<unsigned char> parsed = ParseHex(text);
    Check(ParseHex(HexEncode(parsed)) == parsed);
    Check(ParseHex(HexEncode(parsed, true)) == parsed);
    // The encoder writes lower case, so "aB" parses to one byte and comes back as "ab"; the input
    // is folded before comparing.
    if (IsHexString(text)) Check(HexEncode(parsed) == Lower(text));
    Check(ParseHex(HexEncode(raw)) == raw);
}

void FuzzBase64(const std::string& text, const std::vector<unsigned char>& raw)
{
    bool invalid = false;
    // c_str() passes no length, so the decoder sees the text only up to its first zero byte.
    const std::vector<unsigned char> decoded = DecodeBase64Bytes(text.c_str(), &invalid);
    // A valid text is the canonical encoding of what it decodes to, followed by text the decoder
    // did not read.
    if (!invalid) Check(StartsWith(text, EncodeBase64Bytes(decoded.data(), decoded.size())));
    const std::string encoded = EncodeBase64Bytes(raw.data(), raw.size());
    // The flag still holds the first decode's result, so this passes only if the decoder itself
    // clears it on success; the left operand runs first.
    Check(DecodeBase64Bytes(encoded.c_str(), &invalid) == raw && !invalid);
}

void FuzzBase32(const std::string& text, const std::vector<unsigned char>& raw)
{
    bool invalid = false;
    const std::vector<unsigned char> decoded = DecodeBase32Bytes(text.c_str(), &invalid);
    if (!invalid) Check(StartsWith(Lower(text), EncodeBase32Bytes(decoded.data(), decoded.size())));
    const std::string encoded = EncodeBase32Bytes(raw.data(), raw.size());
    Check(DecodeBase32Bytes(encoded.c_str(), &invalid) == raw && !invalid);
}

void FuzzNumbers(const std::string& text)
{
    int32_t i32 = 0;
    // Whatever fits 32 bits must give the same value through the 64-bit parser and both StringTo
    // functions.
    if (ParseInt32(text, &i32)) {
        int64_t i64 = 0;
        Check(ParseInt64(text, &i64) && i64 == i32);
        Check(StringToInt64(text) == i32 && StringToInt(text) == i32);
    }
    int64_t i64 = 0;
    if (ParseInt64(text, &i64)) {
        Check(StringToInt64(text) == i64);
        int64_t again = 0;
        Check(ParseInt64(Int64ToString(i64), &again) && again == i64);
    }
    // Only survival is tested here, as neither result is compared.
    double d = 0;
    (void)ParseDouble(text, &d);
    (void)TextToInt64(text.c_str());

    int64_t amount = 0;
    if (ParseFixedPoint(text, 8, &amount)) {
        Check(amount >= -999999999999999999 && amount <= 999999999999999999);
        // The value's own plain text parses back to the same value.
        const int64_t magnitude = amount < 0 ? -amount : amount;
        // The sign is written apart because integer division drops it for small amounts: -5 gives
        // 0 and 5, hence "-0.00000005". The padding to eight digits keeps that from reading as
        // 0.5. The range check above means the negation can't overflow.
        const std::string plain = FormatToString("%s%d.%08d", amount < 0 ? "-" : "",
                                                 magnitude / 100000000, magnitude % 100000000);
        int64_t again = 0;
        Check(ParseFixedPoint(plain, 8, &again) && again == amount);
    }
}

void FuzzText(const std::string& text)
{
    for (int rule : {SAFE_CHARS_GENERAL, SAFE_CHARS_USER_AGENT}) {
        const std::string clean = SanitizeText(text, rule);
        // Sanitizing may only shorten, and a second pass must find nothing more to remove.
        Check(clean.size() <= text.size() && SanitizeText(clean, rule) == clean);
    }
    // Wrapping only moves blanks and line breaks: no other character is lost or added.
    auto strip = [](const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c != ' ' && c != '\n') out += c;
        }
        return out;
    };
    Check(strip(FormatParagraph(text, 20, 4)) == strip(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The same bytes serve twice: as text for the decoders and parsers, and as raw data for the
    // encoders' round trips.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<unsigned char> raw(data, data + size);
    FuzzHex(text, raw);
    FuzzBase64(text, raw);
    FuzzBase32(text, raw);
    FuzzNumbers(text);
    FuzzText(text);
    return 0;
}
