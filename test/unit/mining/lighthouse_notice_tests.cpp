// The upgrade notice record: its bytes, its signing hash and the order of its checks.
#include "mining/lighthouse_notice.h"

#include "chainparams/chainparams.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/strencodings.h"

#include "lighthouse_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using lighthousetest::Body;
using lighthousetest::Bytes;
using lighthousetest::Serialized;
using lighthousetest::SignedWith;

// A notice with a made-up signature, and its bytes and signing hashes computed apart from this code.
CLighthouseNotice FixedNotice()
{
    // The signature only has to be some bytes: the tests that use this notice write, read and hash
    // it but do not verify it.
    CLighthouseNotice notice = Body(7);
    notice.vchSig = ParseHex("3006020101020101");
    return notice;
}
const char* const FIXED_NOTICE_HEX =
    "01000000045156584f07000000000000008c9a4c00e8030000105570677261646520746f20352e322e33083006020101020101";
const char* const FIXED_HASH_REGTEST = "de2e30aeb5272033ef9b1d4335bd23d23257c23492120d741738f6dac26f1635";
const char* const FIXED_HASH_MAIN = "72036e6e3fb91b690e5ffcfdca80d066afeb327117b6c231dbd23331d3959102";

// Gives the bytes in memory order, unlike uint256::GetHex(), which prints them reversed. The fixed
// hashes above are in this order.
std::string HashBytes(const uint256& hash) { return HexEncode(hash.begin(), hash.end()); }

// Reads one notice from the front of the bytes. Input that is too short or breaks a limit leaves
// through std::ios_base::failure, which the callers catch or expect.
CLighthouseNotice Read(const Bytes& bytes)
{
    CDataStream ss(bytes, SER_NETWORK, PROTOCOL_VERSION);
    CLighthouseNotice notice;
    ss >> notice;
    return notice;
}

// Compares against constants because a round trip alone would not notice a format change made to
// both reading and writing. The network name goes into the signing hash, so one notice has a
// different hash on each of the two networks.
TEST(LighthouseNotice, WireBytesAndSigningHashOfAFixedNotice)
{
    const CLighthouseNotice notice = FixedNotice();
    EXPECT_EQ(HexEncode(Serialized(notice)), FIXED_NOTICE_HEX);
    EXPECT_EQ(HashBytes(NoticeSigningHash(notice, "regtest")), FIXED_HASH_REGTEST);
    EXPECT_EQ(HashBytes(NoticeSigningHash(notice, "main")), FIXED_HASH_MAIN);

    const CLighthouseNotice back = Read(ParseHex(FIXED_NOTICE_HEX));
    // Compares the written bytes, which covers all serialized fields in one check.
    EXPECT_EQ(Serialized(back), Serialized(notice));
    EXPECT_EQ(back.strMessage, "Upgrade to 5.2.3");

    // The signature is not hashed; every other field is.
    CLighthouseNotice resigned = notice;
    resigned.vchSig.clear();
    EXPECT_EQ(HashBytes(NoticeSigningHash(resigned, "regtest")), FIXED_HASH_REGTEST);
    CLighthouseNotice changed = notice;
    // A deadline of 1001 in place of 1000 is enough to give another hash.
    changed.nDeadlineHeight = 1001;
    EXPECT_NE(HashBytes(NoticeSigningHash(changed, "regtest")), FIXED_HASH_REGTEST);

    // A default notice is format 1 and holds nothing.
    const CLighthouseNotice empty;
    EXPECT_EQ(empty.nVersion, 1);
    EXPECT_EQ(empty.nSequence, 0);
}

// The limit is inclusive and applies on reading: 256 bytes pass and 257 throw.
TEST(LighthouseNotice, MessageOfAtMost256BytesReads)
{
    CLighthouseNotice notice = FixedNotice();
    notice.strMessage = std::string(256, 'm');
    EXPECT_EQ(Read(Serialized(notice)).strMessage, notice.strMessage);

    notice.strMessage = std::string(257, 'm');
    const Bytes wire = Serialized(notice); // writing is unchecked
    try {
        Read(wire);
        ADD_FAILURE() << "a 257-byte message was read";
    } catch (const std::ios_base::failure& e) {
        // Only the start is compared, since the standard library may add its own text to the
        // message of this exception.
        EXPECT_EQ(std::string(e.what()).rfind("String length limit exceeded", 0), 0u) << e.what();
    }
    // Cut short anywhere, the read fails too.
    for (size_t n : {size_t{0}, size_t{3}, size_t{30}, wire.size() - 1}) {
        EXPECT_THROW(Read(Bytes(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(n))), std::ios_base::failure)
            << n;
    }
}

// The rules carry the public half of a key made afresh for each test, so a notice from Signed()
// passes unless the test changes the notice or the rules.
class LighthouseVerifyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The argument asks for a compressed key, whose public half is 33 bytes long. The altered
        // prefix in the next test depends on that length.
        key.MakeNewKey(true);
        const CPubKey pubkey = key.GetPubKey();
        rules = {"regtest", Bytes(pubkey.begin(), pubkey.end()), "QVXO"};
    }
    // Signs for "regtest" whatever rules are used later, which is how a notice comes to fail under
    // rules for another network.
    CLighthouseNotice Signed(const CLighthouseNotice& body) const { return SignedWith(body, key, "regtest"); }
    // The error text starts with a marker, so "accepted, untouched" shows both that the notice
    // passed and that success leaves the caller's string alone.
    std::string ErrorOf(const CLighthouseNotice& notice, const CLighthouseRules& with) const
    {
        std::string strError = "untouched";
        return VerifyLighthouseNotice(notice, with, strError) ? "accepted, " + strError : strError;
    }

    CKey key;
    CLighthouseRules rules;
};

TEST_F(LighthouseVerifyTest, ChecksRunInOrderAndTheFirstFailureCounts)
{
    CKey other;
    other.MakeNewKey(true);
    const CPubKey otherPub = other.GetPubKey();
    CLighthouseRules noKey = rules;
    noKey.vchKey.clear();
    CLighthouseRules uncompressedPrefix = rules;
    uncompressedPrefix.vchKey[0] = 0x04; // 33 bytes cannot be a key that starts with 4
    CLighthouseRules offCurve = rules;
    // Has the length and the first byte of a compressed key, so neither of those gives it away.
    offCurve.vchKey.assign(33, 0x02);
    CLighthouseRules mainNet = rules;
    mainNet.strNetworkID = "main";
    CLighthouseRules otherKey = rules;
    otherKey.vchKey.assign(otherPub.begin(), otherPub.end());

    // Everything wrong at once, then one fault less per row.
    CLighthouseNotice allWrong = Body(0, 0, 0, std::string(300, 'x'));
    allWrong.nVersion = 2;
    allWrong.strCoin = "qvxo";
    CLighthouseNotice wrongCoin = allWrong;
    wrongCoin.nVersion = 1;
    CLighthouseNotice emptyFields = wrongCoin;
    emptyFields.strCoin = "QVXO";
    // Unsigned as well, so the answer shows that the length is checked before the signature.
    CLighthouseNotice longMessage = Body(1, 1, 1, std::string(257, 'x'));
    CLighthouseNotice tampered = Signed(Body(5));
    // The signature was made over the old value, so the hash no longer matches it.
    tampered.nMinVersion += 1;

    struct Case {
        const char* name;
        CLighthouseNotice notice;
        // A reference, so a row must name rules that outlive the table. A temporary would be gone
        // by the time the loop uses it.
        const CLighthouseRules& with;
        std::string expected;
    };
    // The rows up to the long message follow the order of the checks. The bad signatures after
    // them share one message, whatever made the signature or the key unusable. The last two rows
    // pass, one of them at the 256-byte limit.
    const std::vector<Case> cases = {
        {"no key", allWrong, noKey, "Lighthouse has no key on this network"},
        {"format 2, all else wrong", allWrong, rules, "unknown notice format"},
        {"lower-case coin", wrongCoin, rules, "notice is for a different coin (qvxo)"},
        {"zero fields", emptyFields, rules, "notice has empty fields"},
        {"negative sequence", Body(-1), rules, "notice has empty fields"},
        {"negative minimum", Body(1, -5), rules, "notice has empty fields"},
        {"zero deadline", Body(1, 5020300, 0), rules, "notice has empty fields"},
        {"257-byte message", longMessage, rules, "notice message too long"},
        {"unsigned", Body(5), rules, "bad signature (not signed by Kelbrin)"},
        {"a field changed after signing", tampered, rules, "bad signature (not signed by Kelbrin)"},
        {"signed by another key", SignedWith(Body(5), other, "regtest"), rules, "bad signature (not signed by Kelbrin)"},
        {"regtest notice on main", Signed(Body(5)), mainNet, "bad signature (not signed by Kelbrin)"},
        {"key bytes that do not fit their prefix", Signed(Body(5)), uncompressedPrefix,
         "bad signature (not signed by Kelbrin)"},
        {"key off the curve", Signed(Body(5)), offCurve, "bad signature (not signed by Kelbrin)"},
        {"another network's key", Signed(Body(5)), otherKey, "bad signature (not signed by Kelbrin)"},
        {"well signed", Signed(Body(5)), rules, "accepted, untouched"},
        {"256-byte message", Signed(Body(5, 5020300, 1000, std::string(256, 'x'))), rules, "accepted, untouched"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf(c.notice, c.with), c.expected) << c.name;
    }
}

// The same key signs both notices, so only the coin decides. With "TEST" expected, the usual
// "QVXO" notice is the foreign one.
TEST_F(LighthouseVerifyTest, ExpectedCoinComesFromTheRules)
{
    CLighthouseRules otherCoin = rules;
    otherCoin.strExpectedCoin = "TEST";
    CLighthouseNotice notice = Body(1);
    notice.strCoin = "TEST";
    EXPECT_EQ(ErrorOf(Signed(notice), otherCoin), "accepted, untouched");
    EXPECT_EQ(ErrorOf(Signed(Body(1)), otherCoin), "notice is for a different coin (QVXO)");
}

// Ties the private key in the test data to the public key in the regtest parameters. If either
// were replaced alone, notices signed with the file would stop being accepted there.
TEST(LighthouseKeys, CommittedRegtestKeySignsWhatRegtestAccepts)
{
    std::ifstream in(std::string(ZORVANE_TEST_DATA_DIR) + "/lighthouse_regtest_key.hex");
    std::string strHex;
    in >> strHex;
    const Bytes secret = ParseHex(strHex);
    ASSERT_EQ(secret.size(), 32u);
    CKey key;
    key.Set(secret.begin(), secret.end(), true);
    ASSERT_TRUE(key.IsValid());
    const CPubKey pubkey = key.GetPubKey();
    // The public key matches only in compressed form, as asked for by the last argument of Set().
    EXPECT_EQ(Bytes(pubkey.begin(), pubkey.end()), Params("regtest").LighthouseKey());

    const CLighthouseRules regtest{"regtest", Params("regtest").LighthouseKey(), "QVXO"};
    std::string strError;
    EXPECT_TRUE(VerifyLighthouseNotice(SignedWith(Body(1), key, "regtest"), regtest, strError)) << strError;
    // Main's key is a valid key of its own, whose private half is not in the repository.
    EXPECT_TRUE(CPubKey(Params("main").LighthouseKey()).IsFullyValid());
    const CLighthouseRules main{"main", Params("main").LighthouseKey(), "QVXO"};
    // The notice is signed for the right network name, so the key is the only thing that can make
    // it fail.
    EXPECT_FALSE(VerifyLighthouseNotice(SignedWith(Body(1), key, "main"), main, strError));
}

} // namespace
