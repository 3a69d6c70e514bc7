/*
 * Checks the compact on-disk form of amounts, scripts, outputs and coins, both as exact bytes and
 * as a round trip. The helpers push a script through a CDataStream wrapped in CScriptCompressor,
 * which works on the caller's script by reference, so a read fills the wrapped object. Later tests
 * build on earlier ones: a coin is a height code followed by a compressed output, itself an amount
 * code followed by a compressed script. Cases that rebuild an uncompressed key need the
 * ECCVerifyHandle that the global test environment in ecc_fixture.cpp holds while tests run.
 */
#include "primitives/compressor.h"

#include "coin_test_util.h"
#include "primitives/coins.h"
#include "util/amount.h"

#include <gtest/gtest.h>

#include <ios>
#include <random>
#include <string>
#include <vector>

using namespace cointest;

namespace {

CScript RoundTripScript(const CScript& script, std::string* hexOut = nullptr)
{
    CDataStream ds(SER_DISK, CLIENT_VERSION);
    ds << CScriptCompressor(REF(script));
    // Copy the bytes before reading back, because extraction consumes the stream.
    if (hexOut) *hexOut = HexEncode(ds.begin(), ds.end());
    CScript back;
    CScriptCompressor reader(back);
    ds >> reader;
    EXPECT_TRUE(ds.empty());
    return back;
}

CScript ReadScript(const std::vector<unsigned char>& bytes, size_t* leftOver = nullptr)
{
    CDataStream ds(bytes, SER_DISK, CLIENT_VERSION);
    CScript script;
    CScriptCompressor reader(script);
    ds >> reader;
    // Counts the bytes after the record; if the read throws, this is not reached and the caller's
    // value stays as it was.
    if (leftOver) *leftOver = ds.size();
    return script;
}

// Builds the length prefix for hand-made records. A plain script stores its size plus 6, since
// codes 0 to 5 mark the special shapes.
std::vector<unsigned char> VarIntBytes(unsigned int n)
{
    CDataStream ds(SER_DISK, CLIENT_VERSION);
    ds << VARINT(n);
    return std::vector<unsigned char>(ds.begin(), ds.end());
}

} // namespace

TEST(CompressAmount, KnownValues)
{
    // Worked example: 123 has no trailing zero, so its code is 1 + (12 * 9 + 3 - 1) * 10 = 1101,
    // while 100000000 is a 1 with eight zeros and gets 1 + 8 = 9. The last row takes its code from
    // CompressAmount itself, so it pins the round trip and not a fixed number.
    const struct {
        uint64_t amount;
        uint64_t code;
    } cases[] = {
        {0, 0},
        {1, 1},
        {10, 2},
        {100, 3},
        {9, 81},
        {123, 1101},
        {100000000, 9},
        {1000000000, 10},
        {5000000000ULL, 50},
        {20000000000000000ULL, 200000000},
        {MAX_MONEY - 1, CTxOutCompressor::CompressAmount(MAX_MONEY - 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CTxOutCompressor::CompressAmount(c.amount), c.code) << c.amount;
        EXPECT_EQ(CTxOutCompressor::DecompressAmount(c.code), c.amount) << c.code;
    }
}

TEST(CompressAmount, RoundTripsOverTheMoneyRange)
{
    // Every amount a coin can carry must come back exactly, and every code must be canonical.
    std::mt19937_64 rng(42);
    // Both ends are inclusive, so MAX_MONEY itself may be drawn.
    std::uniform_int_distribution<uint64_t> amount(0, MAX_MONEY);
    for (int i = 0; i < 100000; ++i) {
        uint64_t n = amount(rng);
        // Bias towards round amounts, which take the exponent branches.
        for (uint64_t k = rng() % 12; k > 0 && n % 10 != 0; --k) n -= n % 10;
        EXPECT_EQ(CTxOutCompressor::DecompressAmount(CTxOutCompressor::CompressAmount(n)), n);
    }
    // Starting from the code side shows that no two codes in this range share an amount.
    for (uint64_t x = 0; x < 100000; ++x) {
        ASSERT_EQ(CTxOutCompressor::CompressAmount(CTxOutCompressor::DecompressAmount(x)), x);
    }
    // Whole-coin amounts 1, 4, 13, 40 and so on, up to 7174453 coins.
    for (uint64_t coins = 1; coins <= 21000000; coins = coins * 3 + 1) {
        EXPECT_EQ(CTxOutCompressor::DecompressAmount(CTxOutCompressor::CompressAmount(coins * 100000000)), coins * 100000000);
    }
}

TEST(ScriptCompressor, SerializedFormOfEachShape)
{
    const std::string compressedKey02 = "02" + kGeneratorX;
    // Rows that match no special shape carry the prefix size + 6: 24 bytes give 0x1e, 25 give
    // 0x1f, the 67-byte key scripts give 0x49 and the empty script gives 06.
    const struct {
        const char* name;
        std::string script;
        std::string serialized;
    } cases[] = {
        {"key hash", "76a914" + kHash20 + "88ac", "00" + kHash20},
        {"script hash", "a914" + kHash20 + "87", "01" + kHash20},
        {"compressed key 02", "21" + compressedKey02 + "ac", "02" + kGeneratorX},
        {"compressed key 03", "2103" + kGeneratorX + "ac", "03" + kGeneratorX},
        {"uncompressed key, y even", "41" + kGenerator + "ac", "04" + kGeneratorX},
        {"uncompressed key, y odd", "41" + kNegGenerator + "ac", "05" + kGeneratorX},
        // Not on the curve: it could not be rebuilt from x, so it stays whole (VARINT(73)).
        {"uncompressed key off the curve", "4104" + kOffCurveX + kOffCurveX + "ac",
         "49" "4104" + kOffCurveX + kOffCurveX + "ac"},
        {"24 bytes that start like a key hash", "76a914" + kHash20.substr(0, 38) + "88ac",
         "1e" "76a914" + kHash20.substr(0, 38) + "88ac"},
        {"key hash with a wrong last opcode", "76a914" + kHash20 + "88ab", "1f" "76a914" + kHash20 + "88ab"},
        {"hybrid key prefix 06", "4106" + kGenerator.substr(2) + "ac", "49" "4106" + kGenerator.substr(2) + "ac"},
        {"empty", "", "06"},
        {"OP_RETURN", "6a", "076a"},
    };
    for (const auto& c : cases) {
        const CScript script = ScriptFromHex(c.script);
        std::string hex;
        EXPECT_EQ(RoundTripScript(script, &hex), script) << c.name;
        EXPECT_EQ(hex, c.serialized) << c.name;

        std::vector<unsigned char> compressed;
        const bool special = CScriptCompressor(REF(script)).Compress(compressed);
        // A special form is one code byte plus 20 or 32 bytes, so 42 or 66 hex digits. No plain
        // row has either length, which lets the length stand for the expected result; a new row
        // must keep that true.
        EXPECT_EQ(special, c.serialized.size() == 42 || c.serialized.size() == 66) << c.name;
        if (special) {
            EXPECT_EQ(HexEncode(compressed), c.serialized) << c.name;
        }
    }
}

TEST(ScriptCompressor, ShapeQueries)
{
    CScript keyHash = KeyHashScript();
    CKeyID keyID;
    CScriptID scriptID;
    CPubKey pubkey;
    EXPECT_TRUE(CScriptCompressor(keyHash).IsToKeyID(keyID));
    EXPECT_EQ(HexEncode(keyID.begin(), keyID.end()), kHash20);
    EXPECT_FALSE(CScriptCompressor(keyHash).IsToScriptID(scriptID));
    EXPECT_FALSE(CScriptCompressor(keyHash).IsToPubKey(pubkey));

    CScript scriptHash = ScriptFromHex("a914" + kHash20 + "87");
    EXPECT_TRUE(CScriptCompressor(scriptHash).IsToScriptID(scriptID));
    EXPECT_EQ(HexEncode(scriptID.begin(), scriptID.end()), kHash20);

    CScript uncompressed = ScriptFromHex("41" + kNegGenerator + "ac");
    EXPECT_TRUE(CScriptCompressor(uncompressed).IsToPubKey(pubkey));
    EXPECT_EQ(HexEncode(pubkey.begin(), pubkey.end()), kNegGenerator);

    // The off-curve key is copied out but reported as unusable.
    CScript offCurve = ScriptFromHex("4104" + kOffCurveX + kOffCurveX + "ac");
    EXPECT_FALSE(CScriptCompressor(offCurve).IsToPubKey(pubkey));
}

TEST(ScriptCompressor, SpecialSizes)
{
    // Codes 0 and 1 carry a 20-byte hash, 2 to 5 a 32-byte x coordinate. From 6 on the code is a
    // plain length, so there is no special size.
    const unsigned int expected[] = {20, 20, 32, 32, 32, 32, 0, 0};
    for (unsigned int code = 0; code < 8; ++code) EXPECT_EQ(CScriptCompressor::GetSpecialSize(code), expected[code]);
    EXPECT_EQ(CScriptCompressor::GetSpecialSize(0xffffffffu), 0u);
}

TEST(ScriptCompressor, DecompressRefusesBadInputAndKeepsTheScript)
{
    const CScript original = ScriptFromHex("51");
    const std::vector<unsigned char> x = ParseHex(kGeneratorX);
    const std::vector<unsigned char> offX = ParseHex(kOffCurveX);
    // The two wrong-sized payloads miss the required 20 and 32 bytes by one, in opposite
    // directions.
    const struct {
        const char* name;
        unsigned int code;
        std::vector<unsigned char> payload;
    } cases[] = {
        {"unknown code", 6, {}},
        {"short key-hash payload", 0, std::vector<unsigned char>(19, 1)},
        {"long key payload", 2, std::vector<unsigned char>(33, 1)},
        {"x off the curve, code 4", 4, offX},
        {"x off the curve, code 5", 5, offX},
    };
    for (const auto& c : cases) {
        CScript script = original;
        EXPECT_FALSE(CScriptCompressor(script).Decompress(c.code, c.payload)) << c.name;
        EXPECT_EQ(script, original) << c.name;
    }
    // A special shape replaces whatever the script held before, whatever its length.
    CScript script = ScriptFromHex(std::string(200, 'a'));
    // The old script is 100 bytes and the rebuilt one 67, so a leftover tail would show. Code 5
    // selects the odd y, hence kNegGenerator from the x that both keys share.
    ASSERT_TRUE(CScriptCompressor(script).Decompress(5, x));
    EXPECT_EQ(script, ScriptFromHex("41" + kNegGenerator + "ac"));
}

TEST(ScriptCompressor, DamagedRecordsReadAsUnspendable)
{
    const CScript opReturn = ScriptFromHex("6a");
    // Codes 4 and 5 whose x has no point: never an empty (anyone-can-spend) script.
    for (const char* code : {"04", "05"}) {
        // Starts at a non-zero value so that the check for 0 proves the whole record was consumed.
        size_t left = 1;
        EXPECT_EQ(ReadScript(ParseHex(code + kOffCurveX), &left), opReturn) << code;
        EXPECT_EQ(left, 0u);
    }

    // Longer than any script may be: a lone OP_RETURN, and the bytes are consumed.
    std::vector<unsigned char> tooLong = VarIntBytes(10007);
    tooLong.resize(tooLong.size() + 10001, 0x51);
    // One byte beyond the record: exactly this one must remain, or the next record in a stream
    // would be read from the wrong place.
    tooLong.push_back(0xee);
    size_t left = 0;
    EXPECT_EQ(ReadScript(tooLong, &left), opReturn);
    EXPECT_EQ(left, 1u);

    // The longest allowed script reads as it is.
    std::vector<unsigned char> longest = VarIntBytes(10006);
    // 10006 - 6 = 10000 bytes, the last size accepted; the record above is one byte longer.
    longest.resize(longest.size() + 10000, 0x51);
    const CScript script = ReadScript(longest, &left);
    EXPECT_EQ(script.size(), 10000u);
    EXPECT_EQ(script[9999], 0x51);
    EXPECT_EQ(left, 0u);
}

TEST(ScriptCompressor, TruncatedInputThrows)
{
    // In order: no code at all, a key hash one byte short, a length of 10 - 6 = 4 with two bytes
    // present, and two VARINTs whose high bit promises another byte.
    const std::string cases[] = {"", "00" + kHash20.substr(0, 38), "0a0102", "80", "fe"};
    for (const std::string& hex : cases) {
        EXPECT_THROW(ReadScript(ParseHex(hex)), std::ios_base::failure) << hex;
    }
    // A huge claimed length fails at the end of the data.
    std::vector<unsigned char> huge = VarIntBytes(0xfffffff0u);
    // The claimed size is also far above the 10000-byte limit, so skipping an overlong script must
    // notice the end of data too.
    huge.resize(huge.size() + 100, 0);
    EXPECT_THROW(ReadScript(huge), std::ios_base::failure);
}

TEST(TxOutCompressor, RoundTripKeepsNRounds)
{
    CTxOut out(123, KeyHashScript());
    // VARINT stores 1101 as 87 4d: (7 + 1) * 128 + 77.
    EXPECT_EQ(SerializedHex(CTxOutCompressor(out)), "874d" "00" + kHash20); // VARINT(1101)

    CDataStream ds(SER_DISK, CLIENT_VERSION);
    ds << CTxOutCompressor(out);
    CTxOut back;
    // nRounds is not part of the record, so a marker value set beforehand must survive the read.
    back.nRounds = 7;
    CTxOutCompressor reader(back);
    ds >> reader;
    EXPECT_EQ(back.nValue, 123);
    EXPECT_EQ(back.scriptPubKey, out.scriptPubKey);
    EXPECT_EQ(back.nRounds, 7);
}

TEST(CoinSerialization, HeightCodeThenCompressedOutput)
{
    // The prefix is VARINT(height * 2 + coinbase). Height 1000 gives 2000, stored as 8e 50: (14 +
    // 1) * 128 + 80. The last row reaches 0xffffffff, the top of 32 bits.
    const struct {
        int height;
        bool coinbase;
        std::string prefix;
    } cases[] = {
        {0, false, "00"},
        {0, true, "01"},
        {1, false, "02"},
        {1000, false, "8e50"},
        {1000, true, "8e51"},
        {0x7fffffff, true, "8efefefe7f"},
    };
    for (const auto& c : cases) {
        const Coin coin(CTxOut(100000000, KeyHashScript()), c.height, c.coinbase);
        const std::string hex = SerializedHex(coin);
        // 09 is the amount code of 100000000, and 00 the key-hash code.
        EXPECT_EQ(hex, c.prefix + "09" "00" + kHash20) << c.height;

        CDataStream ds(ParseHex(hex), SER_DISK, CLIENT_VERSION);
        Coin back;
        ds >> back;
        EXPECT_EQ(back.nHeight, static_cast<uint32_t>(c.height));
        EXPECT_EQ(back.IsCoinBase(), c.coinbase);
        EXPECT_EQ(back.out, coin.out);
    }
}

TEST(CoinSerializationDeathTest, WritingASpentCoinStops)
{
    // The threadsafe style runs the death test in a freshly started process instead of continuing
    // from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A default Coin counts as spent. The pattern is a regular expression matched against the
    // assertion text on stderr, so the parentheses are escaped.
    EXPECT_DEATH(SerializedHex(Coin()), "!IsSpent\\(\\)");
}
