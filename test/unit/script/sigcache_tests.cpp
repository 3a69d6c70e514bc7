#include "script/sigcache.h"

#include "script_test_util.h"
#include "util/arguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

uint256 Entry(uint64_t n)
{
    uint256 entry;
    for (int i = 0; i < 8; i++) entry.begin()[i] = static_cast<unsigned char>(n >> (8 * i));
    entry.begin()[31] = 0x5a;
    return entry;
}

// Slack over a budget that the accounting allows: each shard may hold its newest entry beyond
// its share, and a bucket array that just grew is paid for by evictions at later insertions.
size_t BudgetSlack()
{
    return CSignatureCache::SHARDS * 64 + 8 * 2048;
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
        ASSERT_LE(cache.DynamicMemoryUsage(), budget + BudgetSlack());
    }
    // Most of the budget is in use, which also shows the entries spread over every shard.
    EXPECT_GT(cache.Size(), 500u);
    EXPECT_LT(cache.Size(), 1100u);

    // A lowered budget binds the whole set at the next insertion, not only one shard.
    const size_t lowered = 16 * 1024;
    cache.SetWithBudget(Entry(88888), lowered);
    EXPECT_LE(cache.DynamicMemoryUsage(), lowered + CSignatureCache::SHARDS * 64);
    EXPECT_GT(cache.Size(), 50u);
    EXPECT_TRUE(cache.Get(Entry(88888), false));

    // Lowering the budget below the bucket arrays alone empties the set instead of looping.
    cache.SetWithBudget(Entry(99999), 64);
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_TRUE(cache.Get(Entry(99999), false));

    // Memory accounting: 64 bytes an entry plus the bucket arrays rounded to 16 bytes.
    CSignatureCache fresh;
    fresh.SetWithBudget(Entry(1), budget);
    EXPECT_EQ(fresh.DynamicMemoryUsage() % 16, 0u);
    EXPECT_GE(fresh.DynamicMemoryUsage(), 64u + 16u);
}

constexpr unsigned THREADS = 8;

// Many threads checking the same signatures: once they are stored, no thread verifies again; a
// round without store answers each from the cache and leaves nothing behind.
TEST(SignatureCache, ConcurrentChecksShareHits)
{
    CSignatureCache cache;
    constexpr uint64_t POOL = 4000;
    std::atomic<uint64_t> verifications{0};
    std::atomic<uint64_t> failures{0};
    const auto round = [&](bool store) {
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < THREADS; t++) {
            threads.emplace_back([&, t] {
                // Each thread walks the pool from another starting point, so the threads meet.
                for (uint64_t k = 0; k < POOL; k++) {
                    const uint256 e = Entry((k + t * POOL / THREADS) % POOL);
                    if (!cache.CheckCached(e, store, [&] { ++verifications; return true; })) ++failures;
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
    };

    round(true);
    // Every entry was verified at least once, and at most once by each thread that raced on it.
    EXPECT_GE(verifications.load(), POOL);
    EXPECT_LE(verifications.load(), POOL * THREADS);
    EXPECT_EQ(cache.Size(), POOL);

    verifications = 0;
    round(true);
    EXPECT_EQ(verifications.load(), 0u);

    round(false);
    EXPECT_EQ(failures.load(), 0u);
    EXPECT_EQ(cache.Size(), 0u);
}

// Insertions, lookups and erasures from many threads under a small budget: the accounted memory
// stays within the budget all along, the set stays well filled, and nothing that was never
// inserted is ever found.
TEST(SignatureCache, ConcurrentInsertionsKeepTheBudget)
{
    CSignatureCache cache;
    const size_t budget = 128 * 1024;
    constexpr uint64_t PER_THREAD = 20000;
    constexpr uint64_t NEVER_INSERTED = uint64_t{1} << 40;
    std::atomic<bool> done{false};
    std::atomic<uint64_t> phantoms{0};
    size_t peak = 0;

    std::thread monitor([&] {
        while (!done.load()) {
            peak = std::max(peak, cache.DynamicMemoryUsage());
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < THREADS; t++) {
        threads.emplace_back([&, t] {
            const uint64_t base = t * PER_THREAD;
            for (uint64_t k = 0; k < PER_THREAD; k++) {
                cache.SetWithBudget(Entry(base + k), budget);
                // Recent entries of this and the neighbouring thread; some are taken out again.
                cache.Get(Entry(base + k / 2), k % 5 == 0);
                cache.Get(Entry(((t + 1) % THREADS) * PER_THREAD + k), false);
                if (cache.Get(Entry(NEVER_INSERTED + base + k), false)) ++phantoms;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    done = true;
    monitor.join();

    EXPECT_EQ(phantoms.load(), 0u);
    EXPECT_LE(peak, budget + BudgetSlack());
    EXPECT_LE(cache.DynamicMemoryUsage(), budget + BudgetSlack());
    EXPECT_GT(cache.Size(), budget / 128);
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
