/*
 * Pins the byte-level behaviour of scripts: opcode names, number encoding, appending, reading
 * back, signature-operation counts, shape tests, deletion, ordering and serialization. Many tests
 * are tables of hex strings that ScriptFromHex turns into raw script bytes, so malformed scripts
 * can be written as easily as valid ones. Appending with << and reading with GetOp are opposite
 * directions of the same format, and the push tests run data through both. The expected values are
 * exact bytes, cursor positions or exception texts, so any change of encoding fails here.
 */
#include "primitives/script.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Takes the bytes as the script itself, with no push prefix added; this is how the truncated
// scripts below are made.
CScript ScriptFromHex(const std::string& hex)
{
    const Bytes b = ParseHex(hex);
    return CScript(b.begin(), b.end());
}

TEST(OpName, EveryByteHasItsText)
{
    // The rows sit at the edges of the named ranges: direct pushes 0x01 to 0x4b have no name, 0x4f
    // to 0x60 include the small numbers, and 0xba and 0xfe mark the unnamed stretch before 0xff.
    const struct {
        unsigned int op;
        const char* name;
    } cases[] = {
        {0x00, "0"},          {0x01, "OP_UNKNOWN"},     {0x4b, "OP_UNKNOWN"},      {0x4c, "OP_PUSHDATA1"},
        {0x4e, "OP_PUSHDATA4"}, {0x4f, "-1"},           {0x50, "OP_RESERVED"},     {0x51, "1"},
        {0x60, "16"},         {0x61, "OP_NOP"},         {0x6a, "OP_RETURN"},       {0x7d, "OP_TUCK"},
        {0x87, "OP_EQUAL"},   {0xa5, "OP_WITHIN"},      {0xac, "OP_CHECKSIG"},     {0xaf, "OP_CHECKMULTISIGVERIFY"},
        {0xb0, "OP_NOP1"},    {0xb1, "OP_CHECKLOCKTIMEVERIFY"}, {0xb2, "OP_CHECKSEQUENCEVERIFY"},
        {0xb9, "OP_NOP10"},   {0xba, "OP_UNKNOWN"},     {0xfe, "OP_UNKNOWN"},      {0xff, "OP_INVALIDOPCODE"},
    };
    for (const auto& c : cases) EXPECT_STREQ(GetOpName(static_cast<opcodetype>(c.op)), c.name) << c.op;
    // Named opcodes round-trip their enumerator order: no gap or shift in the table.
    EXPECT_STREQ(GetOpName(OP_HASH160), "OP_HASH160");
    EXPECT_STREQ(GetOpName(OP_NOP4), "OP_NOP4");
}

TEST(ScriptNum, ShortestByteForms)
{
    // Numbers are little-endian magnitudes with the sign in the top bit of the last byte. 127 fits
    // in 7f, but 128 needs 8000 because a lone 80 would carry the sign bit; -255 is ff80 for the
    // same reason. Zero is the empty string.
    const struct {
        int64_t value;
        const char* hex;
    } cases[] = {
        {0, ""},
        {-1, "81"},
        {1, "01"},
        {127, "7f"},
        {128, "8000"},
        {-128, "8080"},
        {255, "ff00"},
        {-255, "ff80"},
        {256, "0001"},
        {-256, "0081"},
        {2147483647, "ffffff7f"},
        {-2147483647, "ffffffff"},
        {2147483648LL, "0000008000"},
        {std::numeric_limits<int64_t>::max(), "ffffffffffffff7f"},
        {std::numeric_limits<int64_t>::min(), "000000000000008080"},
    };
    for (const auto& c : cases) {
        const Bytes bytes = CScriptNum::serialize(c.value);
        EXPECT_EQ(HexEncode(bytes), c.hex) << c.value;
        // The smallest int64 takes nine bytes, one more than the read limit of 8 used here, so it
        // is checked in the writing direction only.
        if (bytes.size() <= 8 && c.value != std::numeric_limits<int64_t>::min()) {
            EXPECT_EQ(CScriptNum(bytes, true, 8).GetInt64(), c.value) << c.value;
        }
    }
}

TEST(ScriptNum, MinimalFormAndSizeLimit)
{
    // Each has a shorter form: 00 and 80 are zero and negative zero, which must be empty; 0500 and
    // 0580 are 5 and -5 with a needless byte; ff0000 is 255 with one zero byte too many.
    for (const char* hex : {"00", "80", "0500", "0580", "ff0000"}) {
        EXPECT_THROW(CScriptNum(ParseHex(hex), true), scriptnum_error) << hex;
    }
    // The second byte is needed here, because the top bit of ff is taken by the magnitude and the
    // sign must go elsewhere.
    EXPECT_EQ(CScriptNum(ParseHex("ff00"), true).GetInt64(), 255);
    EXPECT_EQ(CScriptNum(ParseHex("ff80"), true).GetInt64(), -255);
    // With the minimal check off, the same padded forms are read by value.
    EXPECT_EQ(CScriptNum(ParseHex("0500"), false).GetInt64(), 5);
    EXPECT_EQ(CScriptNum(ParseHex("80"), false).GetInt64(), 0);
    EXPECT_EQ(CScriptNum(Bytes(), true).GetInt64(), 0);

    try {
        CScriptNum(ParseHex("0102030405"), false);
        FAIL() << "five bytes read under the 4-byte limit";
    } catch (const scriptnum_error& e) {
        EXPECT_STREQ(e.what(), "script number overflow");
    }
    // A third argument of 5 raises the size limit. The first byte is the lowest, so 01 02 03 04 05
    // reads as 0x0504030201.
    EXPECT_EQ(CScriptNum(ParseHex("0102030405"), false, 5).GetInt64(), 0x0504030201LL);
    try {
        CScriptNum(ParseHex("0100"), true);
        FAIL();
    } catch (const scriptnum_error& e) {
        // Both failures throw scriptnum_error, so the text is what separates a bad form from a
        // number that is too long.
        EXPECT_STREQ(e.what(), "non-minimally encoded script number");
    }
}

TEST(ScriptNum, ClampsToIntAndDoesArithmetic)
{
    // Building from an int64 has no 4-byte limit; getint then clamps to the int range instead of
    // wrapping.
    EXPECT_EQ(CScriptNum(2147483648LL).getint(), 2147483647);
    // The lowest int is written as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ(CScriptNum(-2147483649LL).getint(), -2147483647 - 1);
    EXPECT_EQ(CScriptNum(-5).getint(), -5);
    const CScriptNum a(7), b(-3);
    EXPECT_EQ((a + b).GetInt64(), 4);
    EXPECT_EQ((a - b).GetInt64(), 10);
    EXPECT_EQ((-a).GetInt64(), -7);
    EXPECT_EQ((a & 3).GetInt64(), 3);
    EXPECT_TRUE(b < a);
    EXPECT_TRUE(a == 7);
    EXPECT_TRUE(a >= CScriptNum(7));
}

TEST(ScriptAppend, IntegersOpcodesAndNumbers)
{
    // Integers from -1 to 16 become single opcodes; others become a push of their number form.
    // 1000 is 0x03e8, so it is written as length 02 and then e8 03.
    const struct {
        int64_t n;
        const char* hex;
    } cases[] = {
        {0, "00"}, {16, "60"}, {-1, "4f"}, {1, "51"}, {17, "0111"}, {-2, "0182"}, {128, "028000"}, {1000, "02e803"},
    };
    for (const auto& c : cases) EXPECT_EQ(HexEncode(CScript() << c.n), c.hex) << c.n;
    // A CScriptNum is appended as data even when an opcode exists: 5 gives 0105, not 55. Zero has
    // no bytes, so its push is the single byte 00.
    EXPECT_EQ(HexEncode(CScript() << CScriptNum(5)), "0105");
    EXPECT_EQ(HexEncode(CScript() << CScriptNum(0)), "00");
    EXPECT_EQ(HexEncode(CScript() << OP_DUP << OP_HASH160), "76a9");
    // An opcode must fit in one byte; 256 and -1 lie just outside on either side.
    EXPECT_THROW(CScript() << static_cast<opcodetype>(256), std::runtime_error);
    EXPECT_THROW(CScript() << static_cast<opcodetype>(-1), std::runtime_error);
}

TEST(ScriptAppend, PushDataPicksTheShortestLengthForm)
{
    // Up to 75 bytes the length is itself the opcode; 4c adds a one-byte length, 4d two bytes and
    // 4e four, lowest byte first. The lengths sit on both sides of each switch, such as 75 and 76,
    // or 65535 and 65536.
    const struct {
        size_t len;
        const char* prefix;
    } cases[] = {
        {0, "00"}, {1, "01"}, {75, "4b"}, {76, "4c4c"}, {255, "4cff"}, {256, "4d0001"}, {65535, "4dffff"},
        {65536, "4e00000100"},
    };
    for (const auto& c : cases) {
        const Bytes data(c.len, 0xab);
        const CScript script = CScript() << data;
        const std::string prefix = c.prefix;
        // The prefix is hex, so half its length is its size in bytes. This is an ASSERT because
        // the next line slices the script by that size.
        ASSERT_EQ(script.size(), prefix.size() / 2 + c.len) << c.len;
        EXPECT_EQ(HexEncode(script.begin(), script.begin() + prefix.size() / 2), prefix) << c.len;

        // And it reads back as one push of the same bytes.
        CScript::const_iterator pc = script.begin();
        opcodetype op;
        Bytes back;
        ASSERT_TRUE(script.GetOp(pc, op, back)) << c.len;
        EXPECT_EQ(back, data);
        EXPECT_EQ(pc, script.end());
    }
}

TEST(ScriptGetOp, RefusesTruncatedPushes)
{
    const struct {
        const char* hex;
        ptrdiff_t cursorAfter; // where the failed read leaves the cursor
    } cases[] = {
        {"4c", 1},
        {"4d02", 1},
        {"4d020001", 3},           // length 2, one byte of data
        {"4effffffff", 5},         // length 4294967295: refused without reading
        {"4effffffff0102", 5},
        {"05010203", 1},
        {"", 0},
    };
    // The cursor moves past the opcode and past a complete length field, but not into the data.
    // For 4d020001 it ends at 3, after the opcode and two length bytes; for 4d02 the length is
    // itself cut short, so it stays at 1.
    for (const auto& c : cases) {
        const CScript script = ScriptFromHex(c.hex);
        CScript::const_iterator pc = script.begin();
        // The outputs start with values a failed read must replace, so the checks below show that
        // GetOp resets both.
        opcodetype op = OP_NOP;
        Bytes data{1, 2, 3};
        EXPECT_FALSE(script.GetOp(pc, op, data)) << c.hex;
        EXPECT_EQ(op, OP_INVALIDOPCODE) << c.hex;
        EXPECT_TRUE(data.empty()) << c.hex;
        EXPECT_EQ(pc - script.begin(), c.cursorAfter) << c.hex;
    }

    // A non-minimal push still reads: minimality is the interpreter's rule.
    const CScript script = ScriptFromHex("4c0107ac");
    // The first read covers 4c 01 07 and leaves the cursor on ac; the second takes that opcode and
    // must empty the data left by the first. The third finds the cursor at the end and returns
    // false.
    CScript::const_iterator pc = script.begin();
    opcodetype op;
    Bytes data;
    ASSERT_TRUE(script.GetOp(pc, op, data));
    EXPECT_EQ(op, OP_PUSHDATA1);
    EXPECT_EQ(data, Bytes{7});
    ASSERT_TRUE(script.GetOp(pc, op, data));
    EXPECT_EQ(op, OP_CHECKSIG);
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(script.GetOp(pc, op));
}

TEST(ScriptEncodeOpN, RoundTrips)
{
    // Zero needs its own case in both directions: OP_0 is 0x00 while OP_1 to OP_16 run from 0x51
    // to 0x60.
    for (int n = 0; n <= 16; ++n) EXPECT_EQ(CScript::DecodeOP_N(CScript::EncodeOP_N(n)), n);
    EXPECT_EQ(CScript::EncodeOP_N(0), OP_0);
    EXPECT_EQ(CScript::EncodeOP_N(16), OP_16);
}

TEST(ScriptSigOps, CountsAccurateAndLegacy)
{
    const struct {
        const char* hex;
        unsigned int accurate;
        unsigned int legacy;
    } cases[] = {
        {"ac", 1, 1},
        {"acad", 2, 2},
        {"53ae", 3, 20},         // OP_3 OP_CHECKMULTISIG
        {"00ae", 20, 20},        // OP_0 before the multisig
        {"0153ae", 20, 20},      // a push of the byte 3, not the opcode
        {"ae", 20, 20},
        {"60af", 16, 20},
        {"4cac", 0, 0},          // truncated push before any CHECKSIG
        {"ac4c", 1, 1},          // count so far at the failed read
    };
    // The accurate count takes the key number from an OP_1 to OP_16 directly before a multisig
    // opcode and falls back to 20 otherwise; the legacy count uses 20 whatever precedes it. A
    // failed read ends the walk but keeps the total reached so far.
    for (const auto& c : cases) {
        const CScript script = ScriptFromHex(c.hex);
        EXPECT_EQ(script.GetSigOpCount(true), c.accurate) << c.hex;
        EXPECT_EQ(script.GetSigOpCount(false), c.legacy) << c.hex;
    }
}

TEST(ScriptSigOps, PayToScriptHashCountsTheRedeemScript)
{
    const CScript p2sh = ScriptFromHex("a914" + std::string(40, '1') + "87");
    ASSERT_TRUE(p2sh.IsPayToScriptHash());
    // A 2-of-2 multisig: the OP_2 right before OP_CHECKMULTISIG is the one that makes the accurate
    // count 2.
    const CScript redeem = CScript() << OP_2 << Bytes(33, 2) << Bytes(33, 3) << OP_2 << OP_CHECKMULTISIG;
    const Bytes redeemBytes(redeem.begin(), redeem.end());

    // The last push of the scriptSig is taken as the redeem script and counted accurately. The
    // cases after it give 0 because no such push can be obtained.
    EXPECT_EQ(p2sh.GetSigOpCount(CScript() << OP_0 << redeemBytes), 2u);
    EXPECT_EQ(p2sh.GetSigOpCount(CScript() << OP_DUP << redeemBytes), 0u); // not push-only
    EXPECT_EQ(p2sh.GetSigOpCount(CScript() << redeemBytes << OP_2), 0u);   // last is a number
    EXPECT_EQ(p2sh.GetSigOpCount(CScript()), 0u);
    EXPECT_EQ(p2sh.GetSigOpCount(ScriptFromHex("4c")), 0u);
    // Any other output counts itself, whatever the scriptSig.
    EXPECT_EQ(redeem.GetSigOpCount(CScript() << redeemBytes), 2u);
}

TEST(ScriptShape, StandardFormsPushOnlyAndUnspendable)
{
    const std::string h20(40, 'c');
    EXPECT_TRUE(ScriptFromHex("a914" + h20 + "87").IsPayToScriptHash());
    EXPECT_FALSE(ScriptFromHex("a914" + h20 + "8700").IsPayToScriptHash()); // 24 bytes
    EXPECT_FALSE(ScriptFromHex("a914" + h20 + "88").IsPayToScriptHash());
    EXPECT_TRUE(ScriptFromHex("76a914" + h20 + "88ac").IsPayToPublicKeyHash());
    // Only the last byte differs from the accepted form, ad instead of ac, so the final opcode is
    // compared too.
    EXPECT_FALSE(ScriptFromHex("76a914" + h20 + "88ad").IsPayToPublicKeyHash());

    EXPECT_TRUE(ScriptFromHex("").IsPushOnly());
    EXPECT_TRUE(ScriptFromHex("00504f600101").IsPushOnly()); // OP_RESERVED counts as a push
    // 0x61 is the first opcode above OP_16 and so the lowest one that is not a push.
    EXPECT_FALSE(ScriptFromHex("0061").IsPushOnly());
    EXPECT_FALSE(ScriptFromHex("0201").IsPushOnly()); // truncated
    const CScript tail = ScriptFromHex("7600");
    // Starting one byte in skips the 76, which is not a push, and leaves 00.
    EXPECT_TRUE(tail.IsPushOnly(tail.begin() + 1));

    EXPECT_FALSE(CScript().IsUnspendable());
    EXPECT_TRUE(ScriptFromHex("6a").IsUnspendable());
    EXPECT_TRUE(ScriptFromHex("6a0401020304").IsUnspendable());
    // OP_RETURN makes a script unspendable by shape only as its first opcode; here it follows a
    // push.
    EXPECT_FALSE(ScriptFromHex("006a").IsUnspendable());
    // 10000 bytes is still within the size limit; one more byte makes the script unspendable,
    // whatever it holds.
    const Bytes limit(10000, 0x61);
    EXPECT_FALSE(CScript(limit.begin(), limit.end()).IsUnspendable());
    const Bytes big(10001, 0x61);
    EXPECT_TRUE(CScript(big.begin(), big.end()).IsUnspendable());
}

TEST(ScriptFindAndDelete, OnlyAtInstructionStarts)
{
    const struct {
        const char* script;
        const char* pattern;
        int count;
        const char* after;
    } cases[] = {
        {"0302ff03", "", 0, "0302ff03"},                  // empty pattern
        {"0302ff030302ff03", "0302ff03", 2, ""},          // twice in a row
        {"000302ff03ac", "0302ff03", 1, "00ac"},
        {"040302ff03", "0302ff03", 0, "040302ff03"},      // only inside a longer push
        {"0302ff030302ff03ac", "0302ff03", 2, "ac"},
        {"ac4c", "ac", 1, "4c"},                          // the truncated tail stays
        {"4c03ac", "ac", 0, "4c03ac"},                    // after a truncated instruction: untouched
        {"abacab", "ab", 2, "ac"},
    };
    // Matches are tried where an instruction starts. In 040302ff03 the opcode 04 covers all four
    // following bytes, so the pattern inside is never at a start. In 4c03ac the push asks for
    // three bytes and has one, so the walk stops before reaching ac.
    for (const auto& c : cases) {
        CScript script = ScriptFromHex(c.script);
        EXPECT_EQ(script.FindAndDelete(ScriptFromHex(c.pattern)), c.count) << c.script;
        EXPECT_EQ(HexEncode(script), c.after) << c.script;
    }
}

TEST(ScriptOrder, ShorterFirstThenBytes)
{
    // Size is compared before content; a plain byte-wise order would put 000000 first.
    EXPECT_LT(ScriptFromHex("ffff"), ScriptFromHex("000000"));
    EXPECT_LT(ScriptFromHex("0001"), ScriptFromHex("0100"));
    EXPECT_FALSE(ScriptFromHex("0100") < ScriptFromHex("0100"));
    EXPECT_EQ(ScriptFromHex("0100"), ScriptFromHex("0100"));
    EXPECT_LT(CScript(), ScriptFromHex("00"));
    EXPECT_LT(ScriptFromHex("7f"), ScriptFromHex("80")); // bytes compare unsigned
    EXPECT_NE(ScriptFromHex("0100"), ScriptFromHex("010000"));
}

TEST(Script, ClearGivesBackTheHeapBlock)
{
    // One length byte plus 40 data bytes make 41, which is asserted to be past the inline storage.
    // Without that, the check after clear would prove nothing.
    CScript script = CScript() << Bytes(40, 1);
    ASSERT_FALSE(script.is_inline());
    script.clear();
    EXPECT_TRUE(script.empty());
    EXPECT_TRUE(script.is_inline());
}

TEST(Script, SerializesAsAByteVector)
{
    const CScript script = ScriptFromHex("76a914" + std::string(40, '0') + "88ac");
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << script;
    // The script is 25 bytes, 0x19, and that one length byte makes the serialized size 26.
    EXPECT_EQ(HexEncode(ss.begin(), ss.end()), "19" + HexEncode(script));
    EXPECT_EQ(script.GetSerializeSize(SER_NETWORK, PROTOCOL_VERSION), 26u);
    // Starts non-empty, so equality after reading shows that the old content was replaced.
    CScript back = ScriptFromHex("00");
    ss >> back;
    EXPECT_EQ(back, script);

    // A length that claims more than the stream holds fails with the stream's end of data.
    CDataStream bad(ParseHex("fd0001aabb"), SER_NETWORK, PROTOCOL_VERSION);
    // fd announces a two-byte little-endian length, so 00 01 claims 256 bytes while two remain.
    EXPECT_THROW(bad >> back, std::ios_base::failure);
}

} // namespace
