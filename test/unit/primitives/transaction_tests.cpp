/*
 * Checks transactions and their parts: byte layout, hashing, round trips, coinbase detection,
 * value sums, ordering, debug texts, size and priority, and dust limits. SampleTransaction builds
 * a mutable transaction that is converted to CTransaction, whose stored hash is set on conversion
 * or on reading. SerializedHex gives the bytes from which the tests recompute the hash, rebuild
 * the object or cut a stream short. Fields kept in memory only, such as nRounds, must not affect
 * those bytes.
 */
#include "crypto/hash.h"
#include "primitives/transaction.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

CScript ScriptFromHex(const std::string& hex)
{
    const Bytes b = ParseHex(hex);
    return CScript(b.begin(), b.end());
}

// The type and version are parameters so that one test can show that they do not change the
// output.
std::string SerializedHex(const CTransaction& tx, int nType = SER_NETWORK, int nVersion = PROTOCOL_VERSION)
{
    CDataStream ss(nType, nVersion);
    ss << tx;
    return HexEncode(ss.begin(), ss.end());
}

// Two inputs (one with a heap-sized script) and two outputs.
CMutableTransaction SampleTransaction()
{
    CMutableTransaction mtx;
    mtx.nVersion = 2;
    // uint256S reads the text with the highest byte first, so the final 11 is the first byte
    // stored. The script is 72 bytes: the opcode 47 and the 71 bytes it pushes.
    mtx.vin.emplace_back(uint256S("aa00000000000000000000000000000000000000000000000000000000000011"), 3,
                         ScriptFromHex("47" + std::string(142, 'e')), 0xfffffffe);
    mtx.vin.emplace_back(COutPoint(uint256S("01"), 0), CScript() << OP_1);
    mtx.vout.emplace_back(150000000, ScriptFromHex("76a914" + std::string(40, '5') + "88ac"));
    mtx.vout.emplace_back(0, CScript() << OP_RETURN << Bytes{1, 2, 3});
    mtx.nLockTime = 499999999;
    return mtx;
}

TEST(Transaction, EmptyVersionOneIsTenBytes)
{
    const CTransaction tx;
    EXPECT_EQ(SerializedHex(tx), "01000000000000000000");
    EXPECT_EQ(tx.GetTotalSize(), 10u);
    EXPECT_TRUE(tx.GetHash().IsNull()); // a default transaction is never hashed

    // Braces are needed: with parentheses this line would declare a function. Converting from the
    // mutable form computes the hash, unlike the default constructor above.
    const CTransaction hashed{CMutableTransaction()};
    EXPECT_EQ(hashed.GetHash().GetHex(), "d21633ba23f70118185227be58a63527675641ad37967e2aa461559f577aec43");
    EXPECT_EQ(CMutableTransaction().GetHash(), hashed.GetHash());

    // Four bytes of version, one zero byte for each of the two counts, and four bytes of lock
    // time.
    CDataStream ss(ParseHex("01000000000000000000"), SER_NETWORK, PROTOCOL_VERSION);
    CTransaction back;
    ss >> back;
    EXPECT_TRUE(ss.empty());
    // Reading sets the stored hash again; otherwise it would still be the null hash of a default
    // object.
    EXPECT_EQ(back.GetHash(), hashed.GetHash());
}

TEST(Transaction, RoundTripsByteForByteInEveryForm)
{
    const CTransaction tx(SampleTransaction());
    const std::string hex = SerializedHex(tx);
    EXPECT_EQ(hex.substr(0, 12), "020000000211"); // version 2, two inputs, first hash byte 0x11
    EXPECT_EQ(hex.size() / 2, tx.GetTotalSize());
    EXPECT_EQ(GetSerializeSize(tx, SER_DISK, CLIENT_VERSION), tx.GetTotalSize());
    // The layout does not depend on the type or the version.
    EXPECT_EQ(SerializedHex(tx, SER_DISK, CLIENT_VERSION), hex);
    EXPECT_EQ(SerializedHex(tx, SER_GETHASH, 0), hex);
    const Bytes raw = ParseHex(hex);
    EXPECT_EQ(tx.GetHash(), Hash(raw.begin(), raw.end()));
    EXPECT_EQ(tx.GetHash(), SampleTransaction().GetHash());

    CDataStream ss(raw, SER_NETWORK, PROTOCOL_VERSION);
    CTransaction back;
    ss >> back;
    EXPECT_EQ(SerializedHex(back), hex);
    EXPECT_EQ(back.GetHash(), tx.GetHash());
    EXPECT_EQ(back.vin, tx.vin);
    EXPECT_EQ(back.vout, tx.vout);

    CDataStream ms(raw, SER_NETWORK, PROTOCOL_VERSION);
    CMutableTransaction mback;
    ms >> mback;
    // The mutable form stores no hash to compare with, so this works one out from the fields that
    // were just read.
    EXPECT_EQ(mback.GetHash(), tx.GetHash());
    EXPECT_EQ(CTransaction(mback).GetHash(), tx.GetHash());
}

TEST(Transaction, ReadingResetsRoundsAndTruncationFails)
{
    CMutableTransaction mtx = SampleTransaction();
    mtx.vout[0].nRounds = 3;
    const CTransaction counted(mtx);
    const CTransaction plain(SampleTransaction());
    // nRounds is memory only: same bytes, same hash, but the outputs differ.
    EXPECT_EQ(SerializedHex(counted), SerializedHex(plain));
    EXPECT_EQ(counted.GetHash(), plain.GetHash());
    EXPECT_NE(counted.vout[0], plain.vout[0]);
    // The round count passes through the conversion in both directions even though it is never
    // serialized.
    EXPECT_EQ(CMutableTransaction(counted).vout[0].nRounds, 3);

    // Starts with a round count of 3, so the -10 below has to come from the read and not from a
    // fresh object.
    CTransaction target(mtx);
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << counted;
    ss >> target;
    EXPECT_EQ(target.vout[0].nRounds, -10);

    const Bytes raw = ParseHex(SerializedHex(plain));
    // The cuts fall before the version, before the input count, just after it, inside the first
    // input and in the lock time. The first outpoint takes bytes 5 to 40, so a cut at 40 lacks the
    // last byte of its index.
    for (size_t cut : {size_t{0}, size_t{4}, size_t{5}, size_t{40}, raw.size() - 1}) {
        CDataStream shortStream(Bytes(raw.begin(), raw.begin() + cut), SER_NETWORK, PROTOCOL_VERSION);
        CTransaction partial;
        EXPECT_THROW(shortStream >> partial, std::ios_base::failure) << cut;
    }
    // A forged input count fails at the end of the data.
    CDataStream forged(ParseHex("01000000fe00ffffff"), SER_NETWORK, PROTOCOL_VERSION);
    // fe announces a four-byte little-endian count, so 00 ff ff ff claims 0xffffff00 inputs with
    // no data behind it.
    CTransaction partial;
    EXPECT_THROW(forged >> partial, std::ios_base::failure);
}

TEST(Transaction, CoinBaseTest)
{
    CMutableTransaction mtx;
    // A default input has a null outpoint, and exactly one such input makes a coinbase. Two null
    // inputs or none do not.
    mtx.vin.resize(1);
    EXPECT_TRUE(CTransaction(mtx).IsCoinBase());
    mtx.vin.resize(2);
    EXPECT_FALSE(CTransaction(mtx).IsCoinBase());
    mtx.vin.resize(1);
    mtx.vin[0].prevout.n = 0; // zero hash, but not the null index
    EXPECT_FALSE(CTransaction(mtx).IsCoinBase());
    EXPECT_FALSE(CTransaction().IsCoinBase());
}

TEST(Transaction, ValueOutChecksEveryValueAndTheSum)
{
    // The failing rows separate the two checks: {5, -1} has a single value out of range, while
    // {MAX_MONEY, 1} has values that are valid alone but a sum one too large. The sum column is
    // not read for failing rows.
    const struct {
        std::vector<CAmount> values;
        bool ok;
        CAmount sum;
    } cases[] = {
        {{}, true, 0},
        {{MAX_MONEY}, true, MAX_MONEY},
        {{1, 2, 3}, true, 6},
        {{-1}, false, 0},
        {{5, -1}, false, 0},
        {{MAX_MONEY, MAX_MONEY}, false, 0},
        {{MAX_MONEY, 1}, false, 0},
        {{MAX_MONEY + 1}, false, 0},
    };
    for (const auto& c : cases) {
        CMutableTransaction mtx;
        for (CAmount v : c.values) mtx.vout.emplace_back(v, CScript());
        const CTransaction tx(mtx);
        if (c.ok) {
            EXPECT_EQ(tx.GetValueOut(), c.sum);
        } else {
            try {
                tx.GetValueOut();
                // Records the failure without leaving the test, so the remaining rows still run.
                ADD_FAILURE() << "no throw for " << c.values.size() << " outputs";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "CTransaction::GetValueOut(): value out of range");
            }
        }
    }
}

TEST(OutPoint, OrdersByStoredBytesNotHexText)
{
    uint256 lowByte0, lowByte31;
    *lowByte0.begin() = 0x01;         // hex text ends in 01
    *(lowByte31.begin() + 31) = 0x01; // hex text begins with 01
    // lowByte31 is stored with 00 first and so sorts lower, although its hex text is the larger.
    // Its index 9 against 0 shows that the hash is compared before n.
    EXPECT_LT(COutPoint(lowByte31, 9), COutPoint(lowByte0, 0));
    EXPECT_LT(COutPoint(lowByte0, 1), COutPoint(lowByte0, 2));
    EXPECT_LT(COutPoint(lowByte0, 0x7fffffff), COutPoint(lowByte0, 0x80000000)); // n compares unsigned
    EXPECT_TRUE(COutPoint().IsNull());
    // A zero hash alone is not null; the index must also hold its null value of 0xffffffff.
    EXPECT_FALSE(COutPoint(uint256(), 0).IsNull());
    EXPECT_EQ(COutPoint(lowByte0, 5).ToStringShort(), lowByte0.GetHex() + "-5");
    EXPECT_EQ(COutPoint(lowByte0, 5).ToString(), "COutPoint(" + lowByte0.GetHex() + ", 5)");
}

TEST(Transaction, DebugTexts)
{
    const std::string h(64, '0');
    CTxIn coinbase(COutPoint(), ScriptFromHex("0102030405060708090a0b0c0d0e0f"));
    // A coinbase input prints its script in full, and its default sequence number is left out.
    EXPECT_EQ(coinbase.ToString(), "CTxIn(COutPoint(" + h + ", 4294967295), coinbase 0102030405060708090a0b0c0d0e0f)");

    CTxIn spend(COutPoint(uint256(), 1), ScriptFromHex(std::string(40, 'a')), 7);
    // The script has 40 hex digits and is cut to the first 24; the sequence number is printed
    // because it is not the default.
    EXPECT_EQ(spend.ToString(), "CTxIn(COutPoint(" + h + ", 1), scriptSig=" + std::string(24, 'a') + ", nSequence=7)");

    EXPECT_EQ(CTxOut(-150000001, ScriptFromHex(std::string(40, 'b'))).ToString(),
              "CTxOut(nValue=-1.-50000001, scriptPubKey=" + std::string(30, 'b') + ")");
    // The amount is split at 100000000 units: 1 whole and 23456789 left over.
    EXPECT_EQ(CTxOut(123456789, CScript()).ToString(), "CTxOut(nValue=1.23456789, scriptPubKey=)");

    CMutableTransaction mtx;
    mtx.vin.push_back(spend);
    mtx.vout.emplace_back(1, CScript());
    const CTransaction tx(mtx);
    const std::string body = "ver=1, vin.size=1, vout.size=1, nLockTime=0)\n    " + spend.ToString() + "\n    " +
                             mtx.vout[0].ToString() + "\n";
    EXPECT_EQ(tx.ToString(), "CTransaction(hash=" + tx.GetHash().GetHex().substr(0, 10) + ", " + body);
    // The two texts differ only in the class name, so the body is shared and the hash prefix must
    // agree.
    EXPECT_EQ(mtx.ToString(), "CMutableTransaction(hash=" + tx.GetHash().GetHex().substr(0, 10) + ", " + body);
}

TEST(Transaction, ModifiedSizeAndPriority)
{
    CMutableTransaction mtx;
    mtx.vin.resize(1);
    mtx.vin[0].scriptSig = ScriptFromHex(std::string(400, 'c')); // 200 bytes
    const CTransaction big(mtx);
    // Each input takes off 41 bytes plus its script size, with the script part capped at 110. A
    // 200-byte script gives 41 + 110 = 151; the 10-byte one below gives 41 + 10 = 51.
    EXPECT_EQ(big.CalculateModifiedSize(), big.GetTotalSize() - 151);
    mtx.vin[0].scriptSig = ScriptFromHex(std::string(20, 'c')); // 10 bytes
    const CTransaction small(mtx);
    EXPECT_EQ(small.CalculateModifiedSize(), small.GetTotalSize() - 51);
    // An offset not smaller than what is left is skipped, not clamped.
    EXPECT_EQ(small.CalculateModifiedSize(51), 51u);
    // 52 is the smallest size from which 51 can be taken, and the 1 left is the divisor in the
    // priority on the next line.
    EXPECT_EQ(small.CalculateModifiedSize(52), 1u);
    EXPECT_DOUBLE_EQ(small.ComputePriority(100.0, 52), 100.0);

    CMutableTransaction one;
    one.vin.resize(1);
    EXPECT_EQ(CTransaction(one).CalculateModifiedSize(1), 1u);
    // A size of 0 makes the function use the transaction's own size, so 5.0 is divided by 10.
    EXPECT_DOUBLE_EQ(CTransaction().ComputePriority(5.0, 0), 0.5); // size 10, no inputs
}

TEST(TxOut, DustThreshold)
{
    const CFeeRate relay(1000);
    const CTxOut p2pkh(0, ScriptFromHex("76a914" + std::string(40, '0') + "88ac"));
    // The output is 8 bytes of value, 1 of length and 25 of script. At 1000 units per 1000 bytes,
    // the 182 bytes cost 182, and three times that is 546.
    EXPECT_EQ(p2pkh.GetDustThreshold(relay), 546); // 3 * fee of 34 + 148 bytes
    EXPECT_EQ(CTxOut(0, CScript()).GetDustThreshold(relay), 3 * 157);
    // An unspendable script has a threshold of 0; the oversized script below gets the same result
    // by its length.
    EXPECT_EQ(CTxOut(0, ScriptFromHex("6a")).GetDustThreshold(relay), 0);
    const Bytes huge(10001, 0x61);
    EXPECT_EQ(CTxOut(0, CScript(huge.begin(), huge.end())).GetDustThreshold(relay), 0);
    EXPECT_TRUE(CTxOut(545, p2pkh.scriptPubKey).IsDust(relay));
    // The comparison is strict: a value equal to the threshold is not dust.
    EXPECT_FALSE(CTxOut(546, p2pkh.scriptPubKey).IsDust(relay));

    const CTxOut null;
    EXPECT_TRUE(null.IsNull());
    EXPECT_EQ(null.nRounds, -10);
    const Bytes raw = {0x00, 0xe1, 0xf5, 0x05, 0, 0, 0, 0, 0x01, 0x51}; // 1 QVX, OP_1
    // The hash covers the eight-byte little-endian value, the script length and the script;
    // nRounds has no place in these bytes.
    EXPECT_EQ(CTxOut(100000000, CScript() << OP_1).GetHash(), Hash(raw.begin(), raw.end()));
}

} // namespace
