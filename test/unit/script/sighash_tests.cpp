// The signature hash against the table written by the independent model in
// test/tools/sighash_model.py, and the hash-type quirks every node shares.
#include "script_test_fixture.h"

#include "primitives/hash_writer.h"
#include "script/interpreter.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace script_test;

CTransaction TxFromHex(const std::string& hex)
{
    const std::vector<unsigned char> raw = ParseHex(hex);
    CDataStream ss(raw, SER_NETWORK, PROTOCOL_VERSION);
    CMutableTransaction mtx;
    ss >> mtx;
    return CTransaction(mtx);
}

// Prints the bytes in stored order, lowest first, not reversed as transaction ids are usually
// shown. The table and kOneHex use the same order.
std::string DigestHex(const uint256& h) { return HexEncode(h.begin(), h.end()); }

// The number one as a 256-bit little-endian value, which is the digest of a request that cannot be
// met.
const std::string kOneHex = "0100000000000000000000000000000000000000000000000000000000000000";

TEST(SignatureHash, MatchesTheIndependentModel)
{
    std::ifstream in(std::string(ZORVANE_TEST_DATA_DIR) + "/sighash_model.txt");
    // A missing table must stop the test here, since the loop below would simply run zero times.
    ASSERT_TRUE(in.good());
    std::string line;
    int n = 0, nOne = 0, nForkMixed = 0;
    std::set<int> hashTypes;
    while (std::getline(in, line)) {
        std::istringstream ss(line);
        std::string txHex, scriptHex, expected;
        unsigned int nIn;
        int nHashType, flags;
        // Six fields separated by blanks. A line with fewer, even an empty one, ends the test,
        // because the later values would be meaningless.
        ASSERT_TRUE(ss >> txHex >> scriptHex >> nIn >> nHashType >> flags >> expected) << line;
        const CTransaction tx = TxFromHex(txHex);
        // An empty script is written as "-", since reading with >> skips blanks and cannot return
        // an empty field.
        const std::vector<unsigned char> scriptBytes = scriptHex == "-" ? std::vector<unsigned char>() : ParseHex(scriptHex);
        const CScript scriptCode(scriptBytes.begin(), scriptBytes.end());
        // EXPECT rather than ASSERT, so one run reports every differing line. n is raised
        // afterwards, hence n + 1 in the message.
        EXPECT_EQ(DigestHex(SignatureHash(scriptCode, tx, nIn, nHashType, flags)), expected)
            << "line " << n + 1 << ": nIn " << nIn << " type " << nHashType << " flags " << flags;
        ++n;
        nOne += expected == kOneHex;
        // Counts a line only if the flag and the type bit are both set, the one combination in
        // which the fork id enters the digest.
        nForkMixed += (flags & SCRIPT_ENABLE_SIGHASH_FORKID) && (nHashType & SIGHASH_FORKID);
        hashTypes.insert(nHashType);
    }
    // These floors keep a truncated or one-sided table from passing.
    EXPECT_GE(n, 500);
    // The table reaches the impossible requests, the fork-id forms and the edge hash types.
    EXPECT_GT(nOne, 5);
    EXPECT_GT(nForkMixed, 20);
    for (int t : {0x00, 0x01, 0x02, 0x03, 0x41, 0x42, 0x43, 0x81, 0x82, 0x83, 0xc1, 0xc2, 0xc3, 0xff})
        EXPECT_TRUE(hashTypes.count(t)) << t;
}

// A small transaction: two inputs, the given number of outputs.
CTransaction SmallTx(size_t nOutputs)
{
    CMutableTransaction mtx;
    mtx.nVersion = 1;
    mtx.nLockTime = 77;
    // Three inputs, so index 3 is the first out of range, and index 2 has no output of its own
    // while nOutputs is 2 or less.
    mtx.vin.resize(3);
    for (size_t i = 0; i < mtx.vin.size(); ++i) {
        // The null hash is shared, but the indexes and the sequences 10, 11 and 12 differ, so
        // mixing up inputs changes the digest.
        mtx.vin[i].prevout = COutPoint(uint256(), static_cast<uint32_t>(i));
        mtx.vin[i].nSequence = 10 + static_cast<uint32_t>(i);
    }
    mtx.vout.resize(nOutputs);
    for (size_t i = 0; i < nOutputs; ++i) mtx.vout[i] = CTxOut(1000 * static_cast<CAmount>(i + 1), CScript() << OP_TRUE);
    return CTransaction(mtx);
}

// The digest written out field by field, for the cases whose layout matters on its own.
uint256 DigestOfAllForm(const CTransaction& tx, unsigned int nIn, const CScript& writtenCode, uint32_t nSerializedType)
{
    // Covers only types that commit to all inputs and outputs, not NONE, SINGLE or ANYONECANPAY.
    // The caller passes the code with separators already removed and the type with the fork id
    // already mixed in, so this stays independent of the function under test.
    CHashWriter ss(SER_GETHASH, 0);
    ss << tx.nVersion;
    WriteCompactSize(ss, tx.vin.size());
    for (unsigned int i = 0; i < tx.vin.size(); ++i) {
        ss << tx.vin[i].prevout;
        // Only the signed input carries the script code; each other input has an empty script,
        // written as the single length byte 0.
        if (i == nIn) ss << writtenCode;
        else WriteCompactSize(ss, 0);
        ss << tx.vin[i].nSequence;
    }
    ss << tx.vout << tx.nLockTime << nSerializedType;
    return ss.GetHash();
}

TEST(SignatureHash, ForkIdIsMixedOnlyUnderItsFlag)
{
    const CTransaction tx = SmallTx(2);
    const CScript code = CScript() << OP_DUP << OP_CHECKSIG;
    // The last column is the 32-bit value hashed at the end. With flag and bit 0x40 both present,
    // the upper three bytes become 0x51564f above the type byte, so 0x41 gives 0x51564f41. If
    // either is absent, the type is written as it is. Types 0x00 and 0x40 name no base type and
    // still use the all form.
    const struct {
        int nHashType;
        unsigned int flags;
        uint32_t serialized;
    } cases[] = {
        {0x41, SCRIPT_ENABLE_SIGHASH_FORKID, 0x51564f41},
        {0x41, SCRIPT_VERIFY_NONE, 0x00000041},
        {0x01, SCRIPT_ENABLE_SIGHASH_FORKID, 0x00000001},
        {0x00, SCRIPT_ENABLE_SIGHASH_FORKID, 0x00000000},
        {0x40, SCRIPT_ENABLE_SIGHASH_FORKID, 0x51564f40},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SignatureHash(code, tx, 1, c.nHashType, static_cast<int>(c.flags)),
                  DigestOfAllForm(tx, 1, code, c.serialized))
            << c.nHashType << " " << c.flags;
    }
}

TEST(SignatureHash, CodeSeparatorsAreLeftOut)
{
    const CTransaction tx = SmallTx(1);
    // 0xab 0xac is written as the length 1 and the byte 0xac; a 0xab inside a push stays.
    const CScript code = CScript() << OP_CODESEPARATOR << OP_CHECKSIG;
    EXPECT_EQ(SignatureHash(code, tx, 0, SIGHASH_ALL, 0), DigestOfAllForm(tx, 0, CScript() << OP_CHECKSIG, 1));
    // Both 0xab bytes are push data here, so the code is expected back unchanged.
    const CScript pushed = CScript() << std::vector<unsigned char>{0xab, 0xab} << OP_CHECKSIG;
    EXPECT_EQ(SignatureHash(pushed, tx, 0, SIGHASH_ALL, 0), DigestOfAllForm(tx, 0, pushed, 1));
}

TEST(SignatureHash, ImpossibleRequestsGiveOne)
{
    const CTransaction tx = SmallTx(2);
    const CScript code = CScript() << OP_TRUE;
    // Input 3 does not exist, and in the next two requests input 2 has no matching output among
    // two. Neither ANYONECANPAY nor the fork id changes that result.
    EXPECT_EQ(DigestHex(SignatureHash(code, tx, 3, SIGHASH_ALL, 0)), kOneHex);
    EXPECT_EQ(DigestHex(SignatureHash(code, tx, 2, SIGHASH_SINGLE, 0)), kOneHex);
    EXPECT_EQ(DigestHex(SignatureHash(code, tx, 2, SIGHASH_SINGLE | SIGHASH_ANYONECANPAY | SIGHASH_FORKID,
                                      SCRIPT_ENABLE_SIGHASH_FORKID)),
              kOneHex);
    // The nearest possible requests: input 1 does have output 1, and ALL needs no output of the
    // same index.
    EXPECT_NE(DigestHex(SignatureHash(code, tx, 1, SIGHASH_SINGLE, 0)), kOneHex);
    EXPECT_NE(DigestHex(SignatureHash(code, tx, 2, SIGHASH_ALL, 0)), kOneHex);
}

// A SIGHASH_SINGLE signature of "one" is valid for every input that has no output of its index,
// in any transaction: a quirk all nodes keep.
TEST(SignatureHash, SingleWithoutItsOutputSignsOne)
{
    const CKey& key = TestKey(1);
    const CPubKey pub = key.GetPubKey();
    // With its first byte set to 1 this equals kOneHex, so the key signs the constant itself and
    // no transaction.
    uint256 one;
    *one.begin() = 1;
    std::vector<unsigned char> sig;
    ASSERT_TRUE(key.Sign(one, sig));
    sig.push_back(SIGHASH_SINGLE);
    const std::vector<unsigned char> vchPub(pub.begin(), pub.end());
    const CScript code = CScript() << vchPub << OP_CHECKSIG;

    // All three counts leave input 2 without an output, so one signature passes for three
    // different transactions.
    for (size_t nOutputs : {0, 1, 2}) {
        const CTransaction tx = SmallTx(nOutputs);
        const TransactionSignatureChecker checker(&tx, 2);
        EXPECT_TRUE(checker.CheckSig(sig, vchPub, code, 0)) << nOutputs;
    }
    // With a third output, input 2 has its match, the digest is a real hash and the same signature
    // fails.
    const CTransaction tx = SmallTx(3);
    EXPECT_FALSE(TransactionSignatureChecker(&tx, 2).CheckSig(sig, vchPub, code, 0));
}

TEST(SignatureHash, NamesOfTheClassicHashTypes)
{
    // ALL, NONE and SINGLE, each with and without ANYONECANPAY. Types with the fork-id bit have no
    // entry, so code that looks up a type such as 0x41 must allow for a miss; at() would throw.
    EXPECT_EQ(mapSigHashTypeNames.size(), 6u);
    EXPECT_EQ(mapSigHashTypeNames.at(0x01), "ALL");
    EXPECT_EQ(mapSigHashTypeNames.at(0x82), "NONE|ANYONECANPAY");
    EXPECT_EQ(mapSigHashTypeNames.at(0x83), "SINGLE|ANYONECANPAY");
    EXPECT_EQ(mapSigHashTypeNames.count(0x41), 0u);
}

} // namespace
