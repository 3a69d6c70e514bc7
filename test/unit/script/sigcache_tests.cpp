#include "script/sigcache.h"

#include "script_test_util.h"
#include "util/arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

uint256 Entry(uint64_t n)
{
    uint256 entry;
    for (int i = 0; i < 8; i++) entry.begin()[i] = static_cast<unsigned char>(n >> (8 * i));
    entry.begin()[31] = 0x5a;
    return entry;
}

// The option as the command line would give it; cleared afterwards.
class MaxSigCacheSize
{
public:
    explicit MaxSigCacheSize(const std::string& value)
    {
        const std::string arg = "-maxsigcachesize=" + value;
        const char* argv[] = {"test", arg.c_str()};
        ParseCommandLine(2, argv);
    }
    ~MaxSigCacheSize()
    {
        const char* argv[] = {"test"};
        ParseCommandLine(1, argv);
    }
};

TEST(SignatureCache, HitsSkipVerificationAndFailuresAreNeverStored)
{
    CSignatureCache cache;
    int verifications = 0;
    const auto valid = [&] { ++verifications; return true; };
    const auto invalid = [&] { ++verifications; return false; };

    const uint256 e = Entry(1);
    EXPECT_TRUE(cache.CheckCached(e, true, valid));
    EXPECT_TRUE(cache.CheckCached(e, true, valid));
    EXPECT_TRUE(cache.CheckCached(e, true, valid));
    EXPECT_EQ(verifications, 1);

    // Looked up without store: answered once from the cache and removed.
    EXPECT_TRUE(cache.CheckCached(e, false, valid));
    EXPECT_EQ(verifications, 1);
    EXPECT_TRUE(cache.CheckCached(e, false, valid));
    EXPECT_EQ(verifications, 2);
    EXPECT_EQ(cache.Size(), 0u);

    const uint256 bad = Entry(2);
    EXPECT_FALSE(cache.CheckCached(bad, true, invalid));
    EXPECT_FALSE(cache.CheckCached(bad, true, invalid));
    EXPECT_EQ(verifications, 4);
    EXPECT_EQ(cache.Size(), 0u);
}

TEST(SignatureCache, EntriesDependOnEveryInputAndTheNonce)
{
    CSignatureCache cache, other;
    const CPubKey key = TestKey(1).GetPubKey();
    const CPubKey key2 = TestKey(2).GetPubKey();
    const std::vector<unsigned char> sig(70, 0x30), sig2(71, 0x30);
    const uint256 digest = Entry(7), digest2 = Entry(8);

    const uint256 base = cache.ComputeEntry(digest, sig, key);
    EXPECT_EQ(cache.ComputeEntry(digest, sig, key), base);
    EXPECT_NE(cache.ComputeEntry(digest2, sig, key), base);
    EXPECT_NE(cache.ComputeEntry(digest, sig2, key), base);
    EXPECT_NE(cache.ComputeEntry(digest, sig, key2), base);
    EXPECT_NE(other.ComputeEntry(digest, sig, key), base);
}

TEST(SignatureCache, BudgetOfTheOption)
{
    struct Case {
        int64_t mebibytes;
        size_t bytes;
    };
    const size_t maxWhole = (std::numeric_limits<size_t>::max() / 1048576) * 1048576;
    const Case cases[] = {
        {40, 40u * 1048576}, {1, 1048576}, {0, 0}, {-1, 0}, {std::numeric_limits<int64_t>::min(), 0},
        {std::numeric_limits<int64_t>::max(), maxWhole},
    };
    for (const Case& c : cases) EXPECT_EQ(CSignatureCache::BudgetBytes(c.mebibytes), c.bytes) << c.mebibytes;

    // Zero and negative budgets store nothing; the lookup then simply misses.
    for (const char* value : {"0", "-5", "-9223372036854775808"}) {
        MaxSigCacheSize option(value);
        CSignatureCache cache;
        int verifications = 0;
        for (int i = 0; i < 3; i++) EXPECT_TRUE(cache.CheckCached(Entry(3), true, [&] { return ++verifications > 0; }));
        EXPECT_EQ(verifications, 3) << value;
        EXPECT_EQ(cache.Size(), 0u) << value;
    }

    // A huge budget stores (and does not loop).
    MaxSigCacheSize option("9223372036854775807");
    CSignatureCache cache;
    cache.Set(Entry(4));
    EXPECT_TRUE(cache.Get(Entry(4), false));
}

TEST(SignatureCache, EvictionKeepsTheMemoryBudget)
{
    CSignatureCache cache;
    const size_t budget = 64 * 1024;
    for (uint64_t i = 0; i < 20000; i++) {
        cache.SetWithBudget(Entry(i), budget);
        // The newest entry is always present; the set never grows far past the budget.
        ASSERT_TRUE(cache.Get(Entry(i), false));
        ASSERT_LE(cache.DynamicMemoryUsage(), budget + 64 + 8 * 2048);
    }
    EXPECT_GT(cache.Size(), 500u);
    EXPECT_LT(cache.Size(), 1100u);

    // Lowering the budget below the bucket array alone empties the set instead of looping.
    cache.SetWithBudget(Entry(99999), 64);
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_TRUE(cache.Get(Entry(99999), false));

    // Memory accounting: 64 bytes an entry plus the bucket array rounded to 16 bytes.
    CSignatureCache fresh;
    fresh.SetWithBudget(Entry(1), budget);
    EXPECT_EQ(fresh.DynamicMemoryUsage() % 16, 0u);
    EXPECT_GE(fresh.DynamicMemoryUsage(), 64u + 16u);
}

// The caching checker over a real signature: a poisoned entry proves that a hit skips the curve.
TEST(CachingChecker, AnswersFromTheProcessCache)
{
    CMutableTransaction mtx;
    mtx.vin.resize(1);
    const CTransaction tx(mtx);
    const CKey key = TestKey(5);
    const CPubKey pub = key.GetPubKey();
    const uint256 digest = Entry(42);
    std::vector<unsigned char> sig;
    ASSERT_TRUE(key.Sign(digest, sig));

    const CachingTransactionSignatureChecker storing(&tx, 0, true);
    const CachingTransactionSignatureChecker reading(&tx, 0, false);
    EXPECT_TRUE(storing.VerifySignature(sig, pub, digest));
    EXPECT_TRUE(GetSignatureCache().Get(GetSignatureCache().ComputeEntry(digest, sig, pub), false));
    EXPECT_TRUE(reading.VerifySignature(sig, pub, digest)); // hit, now erased
    EXPECT_FALSE(GetSignatureCache().Get(GetSignatureCache().ComputeEntry(digest, sig, pub), false));

    // An invalid signature fails and is not stored...
    std::vector<unsigned char> forged = sig;
    forged[10] ^= 1;
    EXPECT_FALSE(storing.VerifySignature(forged, pub, digest));
    const uint256 forgedEntry = GetSignatureCache().ComputeEntry(digest, forged, pub);
    EXPECT_FALSE(GetSignatureCache().Get(forgedEntry, false));
    // ...unless its entry is already cached: then no verification runs at all.
    GetSignatureCache().Set(forgedEntry);
    EXPECT_TRUE(reading.VerifySignature(forged, pub, digest));
    EXPECT_FALSE(reading.VerifySignature(forged, pub, digest));
}

} // namespace
