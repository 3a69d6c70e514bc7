/*
 * Pins down how output scripts are recognised and built, mostly by comparing exact bytes written
 * as hex. Solver sorts a script into a type and pulls out its hashes, keys and counts;
 * ExtractDestination and ExtractDestinations turn such scripts into the parties that can be paid.
 * The builders go the other way, and one test feeds a built multisig back to Solver. Near misses
 * and stale output arguments get as much attention as good scripts, because callers can see what a
 * failed call leaves in them. The last test fixes the order of destinations, on which containers
 * keyed by them depend.
 */
#include "script/standard.h"

#include "script_test_util.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Forty hex digits make 20 bytes, the size of a key hash or script hash.
const std::string H20 = "1111111111111111111111111111111111111111";
// 33 bytes with a compressed-key header but not necessarily a curve point: Solver only looks at sizes.
const std::string K33 = "02" + std::string(64, 'a');
// A 65-byte key in the uncompressed form: header 0x04 and 64 further bytes.
const std::string K65 = "04" + std::string(128, 'b');

// The result and the type are separate expectations, since a multisig with impossible counts is
// refused but still reported as TX_MULTISIG along with its solutions.
struct SolverCase {
    const char* name;
    std::string hex;
    bool result;
    txnouttype type;
    // For multisig the order is the required count, the keys, then the key count, with each count
    // as a single byte. A 1-of-2 gives 01, key, key, 02.
    std::vector<std::string> solutions; // hex
};

// Turns the solutions into hex so that a mismatch prints readable text.
std::vector<std::string> HexSolutions(const std::vector<std::vector<unsigned char>>& solutions)
{
    std::vector<std::string> out;
    for (const auto& s : solutions) out.push_back(HexEncode(s));
    return out;
}

TEST(Solver, MatchesEveryShapeAndRefusesNearMisses)
{
    // Pay-to-script-hash matches by exact bytes, so the same hash pushed with PUSHDATA1 (4c14) is
    // refused, while pay-to-key-hash looks at the pushed data and accepts it. After OP_RETURN any
    // opcode up to OP_16 passes as a push, OP_RESERVED (50) included, but OP_DUP (76) does not. In
    // "5221" + K33 + "51ae" two signatures are required of one key, so the shape is a multisig and
    // the result is false.
    const std::vector<SolverCase> cases = {
        {"p2sh", "a914" + H20 + "87", true, TX_SCRIPTHASH, {H20}},
        {"p2sh plus a byte", "a914" + H20 + "8700", false, TX_NONSTANDARD, {}},
        {"p2sh pushed with PUSHDATA1", "a94c14" + H20 + "87", false, TX_NONSTANDARD, {}},
        {"bare OP_RETURN", "6a", true, TX_NULLDATA, {}},
        {"OP_RETURN with data", "6a0401020304", true, TX_NULLDATA, {}},
        {"OP_RETURN with small ints and OP_RESERVED", "6a5150600000", true, TX_NULLDATA, {}},
        {"OP_RETURN OP_DUP", "6a76", false, TX_NONSTANDARD, {}},
        {"OP_RETURN truncated push", "6a0401", false, TX_NONSTANDARD, {}},
        {"pubkey 33", "21" + K33 + "ac", true, TX_PUBKEY, {K33}},
        {"pubkey 65", "41" + K65 + "ac", true, TX_PUBKEY, {K65}},
        {"pubkey 32 bytes", "20" + std::string(64, 'a') + "ac", false, TX_NONSTANDARD, {}},
        {"pubkey 66 bytes", "42" + std::string(132, 'a') + "ac", false, TX_NONSTANDARD, {}},
        {"pubkey without CHECKSIG", "21" + K33, false, TX_NONSTANDARD, {}},
        {"pubkey truncated", "21" + K33.substr(0, 40), false, TX_NONSTANDARD, {}},
        {"pubkeyhash", "76a914" + H20 + "88ac", true, TX_PUBKEYHASH, {H20}},
        {"pubkeyhash PUSHDATA1", "76a94c14" + H20 + "88ac", true, TX_PUBKEYHASH, {H20}},
        {"pubkeyhash 19 bytes", "76a913" + H20.substr(2) + "88ac", false, TX_NONSTANDARD, {}},
        {"pubkeyhash trailing byte", "76a914" + H20 + "88acac", false, TX_NONSTANDARD, {}},
        {"multisig 1-of-2", "5121" + K33 + "21" + K33 + "52ae", true, TX_MULTISIG, {"01", K33, K33, "02"}},
        {"multisig 2-of-2 mixed", "5221" + K33 + "41" + K65 + "52ae", true, TX_MULTISIG, {"02", K33, K65, "02"}},
        {"multisig m > n", "5221" + K33 + "51ae", false, TX_MULTISIG, {"02", K33, "01"}},
        {"multisig m = 0", "0021" + K33 + "51ae", false, TX_MULTISIG, {"00", K33, "01"}},
        {"multisig count mismatch", "5121" + K33 + "52ae", false, TX_MULTISIG, {"01", K33, "02"}},
        {"multisig no keys", "5100ae", false, TX_MULTISIG, {"01", "00"}},
        {"multisig key of 32 bytes", "5120" + std::string(64, 'a') + "51ae", false, TX_NONSTANDARD, {}},
        {"multisig without n", "5121" + K33 + "ae", false, TX_NONSTANDARD, {}},
        {"empty", "", false, TX_NONSTANDARD, {}},
        {"OP_1 alone", "51", false, TX_NONSTANDARD, {}},
        {"truncated PUSHDATA2", "4d0200ff", false, TX_NONSTANDARD, {}},
    };
    for (const SolverCase& c : cases) {
        // Both outputs start with leftovers, so the checks show that Solver replaces them even
        // when it returns false. The 0x99 entry must be gone in every case.
        txnouttype type = TX_NULLDATA;
        std::vector<std::vector<unsigned char>> solutions{{0x99}};
        EXPECT_EQ(Solver(ScriptFromHex(c.hex), type, solutions), c.result) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(HexSolutions(solutions), c.solutions) << c.name;
    }
}

TEST(Solver, TypeNames)
{
    EXPECT_STREQ(GetTxnOutputType(TX_NONSTANDARD), "nonstandard");
    EXPECT_STREQ(GetTxnOutputType(TX_PUBKEY), "pubkey");
    EXPECT_STREQ(GetTxnOutputType(TX_PUBKEYHASH), "pubkeyhash");
    EXPECT_STREQ(GetTxnOutputType(TX_SCRIPTHASH), "scripthash");
    EXPECT_STREQ(GetTxnOutputType(TX_MULTISIG), "multisig");
    EXPECT_STREQ(GetTxnOutputType(TX_NULLDATA), "nulldata");
    // The six types take the values 0 to 5, so 6 has no name and gives a null pointer instead of a
    // string.
    EXPECT_EQ(GetTxnOutputType(static_cast<txnouttype>(6)), nullptr);
}

TEST(ExtractDestination, SingleDestinations)
{
    const CPubKey key = TestKey(1).GetPubKey();
    const CKeyID keyID = key.GetID();
    // The key id and the script id hold the same 20 bytes, so the comparisons below also depend on
    // the destination having the right kind, not just the right hash.
    const CScriptID scriptID{uint160(ParseHex(H20))};
    const CKeyID hashID{uint160(ParseHex(H20))};

    CTxDestination dest;
    ASSERT_TRUE(ExtractDestination(GetScriptForRawPubKey(key), dest));
    // Pay-to-key gives the id of the key, the same destination that pay-to-key-hash to that key
    // would give.
    EXPECT_EQ(dest, CTxDestination(keyID));
    ASSERT_TRUE(ExtractDestination(ScriptFromHex("76a914" + H20 + "88ac"), dest));
    EXPECT_EQ(dest, CTxDestination(hashID));
    ASSERT_TRUE(ExtractDestination(ScriptFromHex("a914" + H20 + "87"), dest));
    EXPECT_EQ(dest, CTxDestination(scriptID));

    // Header 0x02 is enough for a destination: the bytes need not be a point.
    ASSERT_TRUE(ExtractDestination(ScriptFromHex("21" + K33 + "ac"), dest));
    EXPECT_EQ(std::get<CKeyID>(dest), CPubKey(ParseHex(K33)).GetID());

    // Failures leave the output as it was.
    const CTxDestination before = dest;
    // In the first script the push is 33 bytes long, which satisfies Solver, but 0x05 is not a
    // public key header. The second is refused although it names a single key, because multisig is
    // left to ExtractDestinations.
    const std::vector<std::string> refused = {
        "2105" + std::string(64, 'a') + "ac",                 // invalid key header
        "5121" + K33 + "51ae",                                // multisig
        "6a0401020304",                                       // null data
        "76",                                                 // nonstandard
    };
    for (const std::string& hex : refused) {
        EXPECT_FALSE(ExtractDestination(ScriptFromHex(hex), dest)) << hex;
        // The same variable is passed through the whole loop, so a write by one refused script
        // would show here.
        EXPECT_EQ(dest, before) << hex;
    }
}

TEST(ExtractDestination, Multiple)
{
    const CPubKey key1 = TestKey(1).GetPubKey();
    const CPubKey key2 = TestKey(2).GetPubKey();
    txnouttype type;
    // A stale entry and the impossible count -1 show that the call replaces the old contents of
    // its outputs.
    std::vector<CTxDestination> dests{CNoDestination()};
    int required = -1;

    ASSERT_TRUE(ExtractDestinations(GetScriptForMultisig(2, {key1, key2}), type, dests, required));
    EXPECT_EQ(type, TX_MULTISIG);
    EXPECT_EQ(required, 2);
    EXPECT_EQ(dests, (std::vector<CTxDestination>{key1.GetID(), key2.GetID()}));

    // A second key with an invalid header is skipped.
    const std::string bad = "05" + std::string(64, 'c');
    ASSERT_TRUE(ExtractDestinations(ScriptFromHex("5121" + HexEncode(Bytes(key1)) + "21" + bad + "52ae"), type, dests,
                                    required));
    // The required count comes from the script and does not change when a key is skipped: the
    // script lists two keys, one destination remains, and still one signature is needed.
    EXPECT_EQ(required, 1);
    EXPECT_EQ(dests, (std::vector<CTxDestination>{key1.GetID()}));

    // No valid key at all.
    EXPECT_FALSE(ExtractDestinations(ScriptFromHex("5121" + bad + "51ae"), type, dests, required));
    // The destination list is emptied even on failure, so the key found by the call before does
    // not linger.
    EXPECT_TRUE(dests.empty());

    EXPECT_FALSE(ExtractDestinations(ScriptFromHex("6a"), type, dests, required));
    // The type is reported although the call returns false, so a caller can tell why no
    // destination was found: null data here, then a multisig asking for 2 of 1, then an unknown
    // script.
    EXPECT_EQ(type, TX_NULLDATA);
    EXPECT_FALSE(ExtractDestinations(ScriptFromHex("5221" + K33 + "51ae"), type, dests, required));
    EXPECT_EQ(type, TX_MULTISIG);
    EXPECT_FALSE(ExtractDestinations(ScriptFromHex("76"), type, dests, required));
    EXPECT_EQ(type, TX_NONSTANDARD);

    ASSERT_TRUE(ExtractDestinations(GetScriptForDestination(key1.GetID()), type, dests, required));
    EXPECT_EQ(type, TX_PUBKEYHASH);
    // A script with a single destination always needs one signature, and this replaces the count
    // from the earlier calls.
    EXPECT_EQ(required, 1);
    EXPECT_EQ(dests, (std::vector<CTxDestination>{key1.GetID()}));
}

TEST(ScriptBuilders, ExactBytes)
{
    const CKeyID keyID{uint160(ParseHex(H20))};
    const CScriptID scriptID{uint160(ParseHex(H20))};
    // Having no destination gives an empty script, not an error, so callers have to check for it
    // themselves.
    EXPECT_TRUE(GetScriptForDestination(CNoDestination()).empty());
    EXPECT_EQ(HexOf(GetScriptForDestination(keyID)), "76a914" + H20 + "88ac");
    EXPECT_EQ(HexOf(GetScriptForDestination(scriptID)), "a914" + H20 + "87");

    const CPubKey key = TestKey(3).GetPubKey();
    EXPECT_EQ(HexOf(GetScriptForRawPubKey(key)), "21" + HexEncode(Bytes(key)) + "ac");
    // An empty key is pushed as 00, so the builder still returns a script. Checking the key is up
    // to the caller.
    EXPECT_EQ(HexOf(GetScriptForRawPubKey(CPubKey())), "00ac");

    const CPubKey k1 = TestKey(1).GetPubKey(), k2 = TestKey(2).GetPubKey(), k3 = TestKey(3).GetPubKey();
    const CScript multisig = GetScriptForMultisig(2, {k1, k2, k3});
    // 105 bytes are OP_2, three keys of 1 + 33 bytes each, OP_3 and OP_CHECKMULTISIG: 1 + 102 + 1
    // + 1.
    EXPECT_EQ(multisig.size(), 105u);
    EXPECT_EQ(HexOf(multisig), "52" + ("21" + HexEncode(Bytes(k1))) + ("21" + HexEncode(Bytes(k2))) +
                                   ("21" + HexEncode(Bytes(k3))) + "53ae");
    // The empty key becomes 00 but still counts as one key, hence 51 before ae.
    EXPECT_EQ(HexOf(GetScriptForMultisig(1, {CPubKey()})), "510051ae");

    // What the builders make, Solver reads back.
    txnouttype type;
    std::vector<std::vector<unsigned char>> solutions;
    EXPECT_TRUE(Solver(multisig, type, solutions));
    EXPECT_EQ(type, TX_MULTISIG);
    // Five solutions: the required count, three keys and the key count.
    EXPECT_EQ(solutions.size(), 5u);
}

// Small-number opcodes end at OP_16, so a larger count stops at an assertion instead of building a
// script. GoogleTest runs suites whose name ends in DeathTest before the others, because the
// checks start child processes. The build must keep assertions enabled.
TEST(ScriptBuildersDeathTest, MultisigCountsBeyondSixteen)
{
    const std::vector<CPubKey> keys(17, TestKey(1).GetPubKey());
    // Here the key count of 17 is out of range; in the next line it is the required count of -1.
    EXPECT_DEATH(GetScriptForMultisig(1, keys), "n >= 0 && n <= 16");
    EXPECT_DEATH(GetScriptForMultisig(-1, {}), "n >= 0 && n <= 16");
}

TEST(Destination, OrderAndScriptId)
{
    const CKeyID lowKey{uint160(std::vector<unsigned char>(20, 0x00))};
    const CKeyID highKey{uint160(std::vector<unsigned char>(20, 0xff))};
    const CScriptID lowScript{uint160(std::vector<unsigned char>(20, 0x00))};
    std::vector<unsigned char> firstByteHigh(20, 0x00);
    // As a signed char 0x80 would be negative and sort below 0x00, so this key id also shows that
    // bytes are compared as unsigned.
    firstByteHigh[0] = 0x80;
    const CKeyID byFirstByte{uint160(firstByteHigh)};

    EXPECT_TRUE(CTxDestination() < CTxDestination(lowKey));
    // The kind is compared before the bytes: a key id of all 0xff still comes before a script id
    // of all zeros.
    EXPECT_TRUE(CTxDestination(highKey) < CTxDestination(lowScript));
    EXPECT_TRUE(CTxDestination(lowKey) < CTxDestination(byFirstByte));
    EXPECT_FALSE(CTxDestination() < CTxDestination());
    EXPECT_EQ(CTxDestination().index(), 0u);

    // Containers keyed by destination hold one "no destination".
    const std::set<CTxDestination> set{CNoDestination(), CNoDestination(), lowScript, lowKey};
    // Four entries go in, and the two empty destinations are equal, so three remain. The empty one
    // sorts first.
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(set.begin()->index(), 0u);

    // A script id is Hash160 of the script bytes, and GetScriptForDestination pays to it.
    const CScript redeem = ScriptFromHex("51");
    const CScriptID id(redeem);
    // The hex is read from begin() to end(), in the order the bytes have inside a script.
    EXPECT_EQ(HexEncode(id.begin(), id.end()), "da1745e9b549bd0bfa1a569971c77eba30cd5a4b");
    EXPECT_TRUE(GetScriptForDestination(id).IsPayToScriptHash());
}

} // namespace
