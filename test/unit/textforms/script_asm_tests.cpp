/*
 * Checks the readable assembly form of scripts: small pushes as numbers, longer ones as hex,
 * opcodes by name and broken pushes as an error mark. The second argument of ScriptToAsmStr asks
 * for the hash type of a signature to be shown by name, which happens only for strictly encoded
 * signatures in scripts that can be spent. The tests move from a fixed table through handmade and
 * real signatures to random bytes, and often run both settings so the difference is plain.
 */
#include "textforms/script_asm.h"

#include "key/key.h"
#include "textforms/script_text.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Takes the bytes exactly as given and adds no push opcodes, so truncated scripts can be built
// too.
CScript FromHex(const std::string& hex)
{
    const std::vector<unsigned char> bytes = ParseHex(hex);
    return CScript(bytes.begin(), bytes.end());
}

struct AsmCase {
    const char* hex;
    const char* text;
};

TEST(ScriptToAsmStr, WritesNumbersHexAndOpcodeNames)
{
    // Pushes of up to four bytes are little-endian numbers with the sign in the top bit of the
    // last byte: ffffff7f is 2147483647, ffffffff is -2147483647, and a lone 80 is minus zero,
    // shown as 0. Five bytes are shown as hex. The error rows end inside a push: 4c lacks its
    // length byte, and 03 announces three bytes where two remain.
    const AsmCase cases[] = {
        {"", ""},
        {"00", "0"},
        {"4c00", "0"},
        {"4d0000", "0"},
        {"0180", "0"},
        {"0181", "-1"},
        {"0100", "0"},  // not minimal, read anyway
        {"4f", "-1"},
        {"50", "OP_RESERVED"},
        {"51", "1"},
        {"60", "16"},
        {"0111", "17"},
        {"04ffffff7f", "2147483647"},
        {"04ffffffff", "-2147483647"},
        {"0500000000ff", "00000000ff"},
        {"4c", "[error]"},
        {"764c", "OP_DUP [error]"},
        {"7603aabb", "OP_DUP [error]"},
        {"ba", "OP_UNKNOWN"},
        {"fe", "OP_UNKNOWN"},
        {"ff", "OP_INVALIDOPCODE"},
        {"b1b2b9", "OP_CHECKLOCKTIMEVERIFY OP_CHECKSEQUENCEVERIFY OP_NOP10"},
        {"76a91489abcdefabbaabbaabbaabbaabbaabbaabbaabba88ac",
         "OP_DUP OP_HASH160 89abcdefabbaabbaabbaabbaabbaabbaabbaabba OP_EQUALVERIFY OP_CHECKSIG"},
        {"6a0b68656c6c6f20776f726c64", "OP_RETURN 68656c6c6f20776f726c64"},
    };
    for (const AsmCase& c : cases) {
        // None of these pushes is a signature, so both settings must give the same text.
        EXPECT_EQ(ScriptToAsmStr(FromHex(c.hex), false), c.text) << "hex: " << c.hex;
        EXPECT_EQ(ScriptToAsmStr(FromHex(c.hex), true), c.text) << "hex: " << c.hex;
    }
}

// A minimal strict-DER signature (r = s = 1); the test appends its hash-type byte.
const std::string kDer = "3006020101020101";
// 02 and 32 bytes of aa have the 33-byte length of a compressed key, which is too long to be read
// as a number.
const std::string kPubKey = "02" + std::string(64, 'a');

CScript SigAndKey(const std::string& hashType)
{
    // The push lengths are written out by hand: 0x09 covers the 8 signature bytes and the hash
    // type, 0x21 the 33 key bytes. Changing either constant means changing its length too.
    return ParseScript("0x09 0x" + kDer + hashType + " 0x21 0x" + kPubKey);
}

TEST(ScriptToAsmStr, DecodesTheSixClassicHashTypesOnRequest)
{
    const struct {
        const char* byte;
        const char* name;
    } named[] = {
        {"01", "ALL"}, {"02", "NONE"}, {"03", "SINGLE"},
        {"81", "ALL|ANYONECANPAY"}, {"82", "NONE|ANYONECANPAY"}, {"83", "SINGLE|ANYONECANPAY"},
    };
    for (const auto& n : named) {
        const CScript script = SigAndKey(n.byte);
        // The name replaces the hash-type byte and follows the signature without a space.
        EXPECT_EQ(ScriptToAsmStr(script, true), kDer + "[" + n.name + "] " + kPubKey);
        EXPECT_EQ(ScriptToAsmStr(script, false), kDer + n.byte + " " + kPubKey);
    }

    // Fork-id hash types pass the encoding check but have no name; undefined ones fail it.
    for (const char* byte : {"41", "c1", "43", "00", "04", "84"}) {
        EXPECT_EQ(ScriptToAsmStr(SigAndKey(byte), true), kDer + byte + " " + kPubKey) << byte;
    }
}

TEST(ScriptToAsmStr, DecodesOnlyStrictSignaturesInSpendableScripts)
{
    // An unspendable script shows its pushes in full.
    const CScript nullData = ParseScript("RETURN 0x09 0x" + kDer + "01");
    // RETURN makes the script unspendable, so the same valid signature push keeps its 01 even
    // though names were asked for.
    EXPECT_EQ(ScriptToAsmStr(nullData, true), "OP_RETURN " + kDer + "01");

    // A script beyond the size limit is unspendable too.
    CScript big = SigAndKey("01");
    while (big.size() <= 10000) big << OP_NOP;
    // The script is 10001 bytes long. Only the start is compared, the signature and the three
    // characters after it, as a long run of NOPs follows.
    EXPECT_EQ(ScriptToAsmStr(big, true).substr(0, kDer.size() + 3), kDer + "01 ");
    CScript limit = SigAndKey("01");
    while (limit.size() < 10000) limit << OP_NOP;
    // Exactly 10000 bytes is still within the limit, so the name appears.
    EXPECT_EQ(ScriptToAsmStr(limit, true).substr(0, kDer.size() + 6), kDer + "[ALL] ");

    // Not strict DER: a wrong length byte, or a negative r.
    const std::string badLength = "3007020101020101";
    // The byte 81 has its top bit set, which makes the DER integer negative; the valid form uses
    // 01 in that place.
    const std::string negativeR = "3006020181020101";
    for (const std::string& sig : {badLength, negativeR}) {
        const CScript script = ParseScript("0x09 0x" + sig + "01");
        EXPECT_EQ(ScriptToAsmStr(script, true), sig + "01");
    }
}

// A real signature and key, as a key-hash input script carries them.
TEST(ScriptToAsmStr, DecodesARealSignatureInAnInputScript)
{
    // The secret is the number 1, the smallest valid one, so the key is the same in every run.
    std::vector<unsigned char> secret(32, 0);
    secret[31] = 1;
    CKey key;
    key.Set(secret.begin(), secret.end(), true);
    std::vector<unsigned char> sig;
    ASSERT_TRUE(key.Sign(uint256S("1234"), sig));
    const CPubKey pub = key.GetPubKey();
    const std::string sigHex = HexEncode(sig);
    const std::string keyHex = HexEncode(pub.begin(), pub.end());

    // Two named types are replaced by their names, while 0x41 has none and stays as plain hex
    // after the signature.
    for (const auto& [byte, shown] : {std::pair<unsigned char, std::string>{0x01, "[ALL]"},
                                      {0x83, "[SINGLE|ANYONECANPAY]"},
                                      {0x41, "41"}}) {
        std::vector<unsigned char> pushed = sig;
        pushed.push_back(byte);
        // Streaming a vector adds the push opcode for its length, so no lengths are written by
        // hand here.
        const CScript scriptSig = CScript() << pushed << std::vector<unsigned char>(pub.begin(), pub.end());
        EXPECT_EQ(ScriptToAsmStr(scriptSig, true), sigHex + shown + " " + keyHex);
        EXPECT_EQ(ScriptToAsmStr(scriptSig, false), HexEncode(pushed) + " " + keyHex);
    }
}

// The assembly form never fails, whatever the bytes.
TEST(ScriptToAsmStr, HandlesRandomBytes)
{
    // The fixed seed yields the same 2000 scripts in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        std::vector<unsigned char> bytes(rng() % 100);
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
        const CScript script(bytes.begin(), bytes.end());
        // Even rounds ask for hash-type names and odd rounds do not, so both paths meet random
        // input.
        const std::string text = ScriptToAsmStr(script, round % 2 == 0);
        if (!bytes.empty()) {
            EXPECT_FALSE(text.empty());
        }
        EXPECT_NE(text.back(), ' ');
    }
}

} // namespace
