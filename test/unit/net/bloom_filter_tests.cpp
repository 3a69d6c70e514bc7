#include "net/bloom_filter.h"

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

Bytes Range(unsigned char first, size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(first + i);
    return b;
}

std::string WireHex(const CBloomFilter& filter)
{
    CDataStream s(SER_NETWORK, PROTOCOL_VERSION);
    s << filter;
    return HexEncode(s.begin(), s.end());
}

CBloomFilter FromWireHex(const std::string& hex)
{
    const Bytes bytes = ParseHex(hex);
    CDataStream s(bytes, SER_NETWORK, PROTOCOL_VERSION);
    CBloomFilter filter(1, 0.5, 0, BLOOM_UPDATE_NONE); // overwritten whole by the read
    s >> filter;
    return filter;
}

TEST(BloomFilterShape, SizesFollowTheFormula)
{
    struct Case {
        unsigned int n;
        double p;
        bool capped;
        size_t bytes;
        uint32_t hashFuncs;
    };
    const Case cases[] = {
        {1000, 0.0001, true, 2396, 13},      // 19170 bits
        {20000, 0.0001, true, 36000, 9},     // 383402 bits asked, capped
        {1000000, 0.0001, true, 36000, 0},   // capped array, too few bits per element
        {10, 1e-30, true, 179, 50},          // 99 hash functions before the cap
        {10, 1e-30, false, 179, 99},
        {100000, 0.000001, false, 359439, 19}, // a half of a peer's known-inventory filter
        {10000, 0.001, false, 17971, 9},        // a half of a peer's known-address filter
        {3, 0.01, true, 3, 5},
        {1, 0.9, true, 0, 0},                // a rate near 1: no bits at all
        {5, 1.0, true, 0, 0},
        {0, 0.01, true, 0, 0},               // no elements: no hash functions either
    };
    for (const Case& c : cases) {
        const BloomFilterShape shape = ComputeBloomFilterShape(c.n, c.p, c.capped);
        EXPECT_EQ(shape.nBytes, c.bytes) << c.n << " " << c.p << " " << c.capped;
        EXPECT_EQ(shape.nHashFuncs, c.hashFuncs) << c.n << " " << c.p << " " << c.capped;
    }
    // The capped filter is what the wire carries: check the constructor uses the shape.
    EXPECT_EQ(WireHex(CBloomFilter(1000, 0.0001, 0, BLOOM_UPDATE_NONE)).substr(0, 6), "fd5c09");
    EXPECT_THROW(ComputeBloomFilterShape(10, 0.0, false), std::invalid_argument);
    EXPECT_EQ(ComputeBloomFilterShape(10, 0.0, true).nBytes, MAX_BLOOM_FILTER_SIZE);
}

// Expected bytes computed by an independent script from the sizing rule, the seeds
// i * 0xFBA4C795 + tweak and MurmurHash3.
TEST(BloomFilter, InsertsSetTheBitsOfTheSeededHashes)
{
    const struct {
        uint32_t tweak;
        const char* wire;
    } cases[] = {
        {0, "0376141a050000000000000001"},
        {2147483649u, "0369f905050000000100008001"},
    };
    for (const auto& c : cases) {
        CBloomFilter filter(3, 0.01, c.tweak, BLOOM_UPDATE_ALL);
        filter.Insert(Range(0, 20));
        EXPECT_TRUE(filter.Contains(Range(0, 20)));
        filter.Insert(Range(20, 20));
        filter.Insert(Range(40, 20));
        EXPECT_EQ(WireHex(filter), c.wire);
        for (unsigned char first : {0, 20, 40}) EXPECT_TRUE(filter.Contains(Range(first, 20)));
        // Reading the wire form back gives a filter that answers the same.
        const CBloomFilter copy = FromWireHex(c.wire);
        EXPECT_EQ(WireHex(copy), c.wire);
        EXPECT_TRUE(copy.Contains(Range(40, 20)));
    }
}

TEST(BloomFilter, KeyKindsAreTheirBytes)
{
    uint256 hash;
    for (size_t i = 0; i < hash.size(); ++i) hash.begin()[i] = static_cast<unsigned char>(i * 7);
    const COutPoint outpoint(hash, 0x01020304);
    Bytes outpointBytes(hash.begin(), hash.end());
    for (unsigned char b : {0x04, 0x03, 0x02, 0x01}) outpointBytes.push_back(b);

    CBloomFilter filter(10, 0.000001, 5, BLOOM_UPDATE_NONE);
    filter.Insert(hash);
    filter.Insert(outpoint);
    EXPECT_TRUE(filter.Contains(Bytes(hash.begin(), hash.end())));
    EXPECT_TRUE(filter.Contains(outpointBytes));
    EXPECT_FALSE(filter.Contains(COutPoint(hash, 0x01020305)));

    CBloomFilter byBytes(10, 0.000001, 5, BLOOM_UPDATE_NONE);
    byBytes.Insert(Bytes(hash.begin(), hash.end()));
    byBytes.Insert(outpointBytes);
    EXPECT_EQ(WireHex(byBytes), WireHex(filter));
}

TEST(BloomFilter, FullAndEmptyStates)
{
    // The default filter matches everything and ignores inserts.
    CBloomFilter def;
    EXPECT_TRUE(def.Contains(Range(1, 5)));
    def.Insert(Range(1, 5));
    EXPECT_EQ(WireHex(def), "00000000000000000000");

    // A fresh sized filter is empty; Clear and Reset bring it back there.
    CBloomFilter filter(100, 0.01, 0, BLOOM_UPDATE_NONE);
    EXPECT_FALSE(filter.Contains(Range(1, 5)));
    filter.Insert(Range(1, 5));
    EXPECT_TRUE(filter.Contains(Range(1, 5)));
    filter.Clear();
    EXPECT_FALSE(filter.Contains(Range(1, 5)));
    filter.Insert(Range(1, 5));
    filter.Reset(77);
    EXPECT_FALSE(filter.Contains(Range(1, 5)));
    EXPECT_EQ(WireHex(filter).substr(WireHex(filter).size() - 10), "4d00000000"); // tweak 77, flags 0

    struct Case {
        const char* wire;
        bool matchesAny;
        const char* why;
    };
    const Case cases[] = {
        {"00" "05000000" "00000000" "00", true, "an empty bit array counts as full"},
        {"02ffff" "05000000" "00000000" "00", true, "all bits set"},
        {"020000" "05000000" "00000000" "00", false, "no bit set"},
        {"020100" "00000000" "00000000" "00", true, "no hash functions: every bit test passes"},
    };
    for (const Case& c : cases) {
        CBloomFilter read = FromWireHex(c.wire);
        EXPECT_EQ(read.Contains(Range(9, 3)), c.matchesAny) << c.why;
        EXPECT_EQ(read.IsRelevantAndUpdate(CTransaction()), c.matchesAny) << c.why;
    }

    // With an array too large for the elements there are no hash functions: the first insert
    // sets no bit but ends the empty state, and then every key matches.
    CBloomFilter tooMany(1000000, 0.0001, 0, BLOOM_UPDATE_NONE);
    EXPECT_FALSE(tooMany.Contains(Range(1, 1)));
    tooMany.Insert(Range(1, 1));
    EXPECT_TRUE(tooMany.Contains(Range(200, 3)));
    // So does one without any bits (a rate near 1), without hashing into the empty array.
    CBloomFilter noBits(1, 0.9, 0, BLOOM_UPDATE_NONE);
    noBits.Insert(Range(1, 1));
    EXPECT_TRUE(noBits.Contains(Range(200, 3)));
}

TEST(BloomFilter, SizeConstraints)
{
    const auto withSize = [](size_t bytes, uint32_t hashFuncs) {
        CDataStream s(SER_NETWORK, PROTOCOL_VERSION);
        s << Bytes(bytes, 0) << hashFuncs << uint32_t{0} << uint8_t{0};
        CBloomFilter filter;
        s >> filter;
        return filter.IsWithinSizeConstraints();
    };
    EXPECT_TRUE(withSize(36000, 50));
    EXPECT_FALSE(withSize(36001, 50));
    EXPECT_FALSE(withSize(36000, 51));
    EXPECT_TRUE(CBloomFilter(20000, 0.0001, 0, BLOOM_UPDATE_ALL).IsWithinSizeConstraints());
    EXPECT_TRUE(CBloomFilter(10, 1e-30, 0, BLOOM_UPDATE_ALL).IsWithinSizeConstraints());
}

TEST(BloomFilter, TruncatedWireFormIsRefused)
{
    CBloomFilter filter;
    const Bytes bytes = ParseHex("03aabb");
    CDataStream s(bytes, SER_NETWORK, PROTOCOL_VERSION);
    EXPECT_THROW(s >> filter, std::ios_base::failure);
}

// Transactions built for the matching tests.
class BloomMatchTest : public testing::Test
{
protected:
    static Bytes Key(unsigned char tag)
    {
        Bytes key = Range(tag, 33);
        key[0] = 0x02;
        return key;
    }
    static CScript PayToKeyHash(const Bytes& hash20)
    {
        return CScript() << OP_DUP << OP_HASH160 << hash20 << OP_EQUALVERIFY << OP_CHECKSIG;
    }
    static CScript PayToKey(const Bytes& key) { return CScript() << key << OP_CHECKSIG; }
    static CScript Multisig(const Bytes& a, const Bytes& b)
    {
        return CScript() << OP_1 << a << b << OP_2 << OP_CHECKMULTISIG;
    }

    // One input spending `spent` with `scriptSig`, and the given outputs.
    static CTransaction MakeTx(const COutPoint& spent, const CScript& scriptSig, const std::vector<CScript>& outputs)
    {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(spent, scriptSig);
        for (const CScript& script : outputs) mtx.vout.emplace_back(1000, script);
        return CTransaction(mtx);
    }

    const Bytes keyHash = Range(0x40, 20);
    const Bytes bareKey = Key(0x60);
    const Bytes msKey1 = Key(0x80), msKey2 = Key(0xa0);
    const COutPoint funding{uint256(Range(0x11, 32)), 3};
    // Outputs: 0 pays to keyHash, 1 to bareKey, 2 to the multisig.
    const CTransaction payment = MakeTx(funding, CScript() << Range(0xc0, 71),
                                        {PayToKeyHash(keyHash), PayToKey(bareKey), Multisig(msKey1, msKey2)});

    // Spends output n of the payment; nothing else in it matches.
    CTransaction Spending(uint32_t n) const
    {
        return MakeTx(COutPoint(payment.GetHash(), n), CScript() << OP_1, {CScript() << OP_RETURN});
    }
};

TEST_F(BloomMatchTest, MatchesTheIdOutputPushesSpentOutpointsAndInputPushes)
{
    struct Case {
        const char* what;
        Bytes key;
    };
    const Case cases[] = {
        {"transaction id", Bytes(payment.GetHash().begin(), payment.GetHash().end())},
        {"key hash in an output", keyHash},
        {"bare key in an output", bareKey},
        {"second multisig key", msKey2},
        {"signature pushed by the input", Range(0xc0, 71)},
    };
    for (const Case& c : cases) {
        CBloomFilter filter(10, 0.000001, 0, BLOOM_UPDATE_NONE);
        filter.Insert(c.key);
        EXPECT_TRUE(filter.IsRelevantAndUpdate(payment)) << c.what;
    }

    CBloomFilter byOutpoint(10, 0.000001, 0, BLOOM_UPDATE_NONE);
    byOutpoint.Insert(funding);
    EXPECT_TRUE(byOutpoint.IsRelevantAndUpdate(payment));

    CBloomFilter unrelated(10, 0.000001, 0, BLOOM_UPDATE_ALL);
    unrelated.Insert(Range(0x41, 20)); // a different key hash
    unrelated.Insert(COutPoint(funding.hash, 4));
    EXPECT_FALSE(unrelated.IsRelevantAndUpdate(payment));
}

TEST_F(BloomMatchTest, UpdateModesDecideWhichOutpointsAreAdded)
{
    struct Case {
        uint8_t flags;
        Bytes key;      // matched in one output of the payment
        uint32_t n;     // that output
        bool added;     // its outpoint was added, so a spend of it matches
    };
    const Case cases[] = {
        {BLOOM_UPDATE_ALL, keyHash, 0, true},
        {BLOOM_UPDATE_ALL, bareKey, 1, true},
        {BLOOM_UPDATE_P2PUBKEY_ONLY, keyHash, 0, false},
        {BLOOM_UPDATE_P2PUBKEY_ONLY, bareKey, 1, true},
        {BLOOM_UPDATE_P2PUBKEY_ONLY, msKey1, 2, true},
        {BLOOM_UPDATE_NONE, bareKey, 1, false},
        {BLOOM_UPDATE_MASK | 4, keyHash, 0, false}, // only the low two bits count: 3 adds nothing
        {BLOOM_UPDATE_ALL | 4, keyHash, 0, true},
    };
    for (const Case& c : cases) {
        CBloomFilter filter(10, 0.000001, 0, c.flags);
        filter.Insert(c.key);
        ASSERT_TRUE(filter.IsRelevantAndUpdate(payment));
        EXPECT_EQ(filter.Contains(COutPoint(payment.GetHash(), c.n)), c.added) << int(c.flags) << " " << c.n;
        EXPECT_EQ(filter.IsRelevantAndUpdate(Spending(c.n)), c.added) << int(c.flags) << " " << c.n;
    }
}

TEST_F(BloomMatchTest, MalformedScriptsEndTheWalk)
{
    // A push whose length runs past the end hides nothing after it and matches nothing itself.
    CScript truncated = CScript() << OP_DUP;
    truncated.push_back(OP_PUSHDATA1);
    truncated.push_back(40);
    truncated.insert(truncated.end(), keyHash.begin(), keyHash.end());
    const CTransaction tx = MakeTx(funding, truncated, {truncated});

    CBloomFilter filter(10, 0.000001, 0, BLOOM_UPDATE_ALL);
    filter.Insert(keyHash);
    EXPECT_FALSE(filter.IsRelevantAndUpdate(tx));
    // The same bytes as a well-formed push match.
    EXPECT_TRUE(filter.IsRelevantAndUpdate(MakeTx(funding, CScript(), {CScript() << OP_DUP << keyHash})));
}

} // namespace
