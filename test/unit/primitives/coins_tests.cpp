/*
 * Tests Coin, the view classes and CCoinsViewCache, from single calls up to random operation
 * sequences. Coins move along a stack: a read pulls an entry up from the view below, changes stay
 * in the cache that made them, and Flush hands them down through BatchWrite. MemoryCoinsView
 * stands at the bottom in place of a database, and TestCache exposes the protected map so that
 * entry states can be set and inspected. Table tests cover flag combinations row by row, while
 * CoinsCacheModel keeps a plain map per level and compares the caches with it after random steps.
 */
#include "primitives/coins.h"

#include "coin_test_util.h"
#include "primitives/memusage.h"
#include "primitives/transaction.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace cointest;

namespace {

// DIRTY marks an entry that may differ from the view below and must be written down by a flush.
// FRESH marks one whose coin is not unspent below, so once it is spent here it can vanish without
// a trace.
constexpr unsigned char DIRTY = CCoinsCacheEntry::DIRTY;
constexpr unsigned char FRESH = CCoinsCacheEntry::FRESH;

// Only the low 16 bits of i count, so 0 and 65536 give the same hash. The fixed byte 31 keeps the
// result from being null even for 0, which matters because a null hash means no best block here.
uint256 TestHash(unsigned int i)
{
    uint256 h;
    h.begin()[0] = static_cast<unsigned char>(i);
    h.begin()[1] = static_cast<unsigned char>(i >> 8);
    h.begin()[31] = 0x5a;
    return h;
}

// A script that does not fit inside the object, so that its coin counts heap usage.
CScript LongScript(unsigned char fill = 0x51) { return CScript(std::vector<unsigned char>(100, fill)); }

bool SameCoin(const Coin& a, const Coin& b)
{
    if (a.IsSpent() || b.IsSpent()) return a.IsSpent() == b.IsSpent();
    return a.out == b.out && a.nHeight == b.nHeight && a.fCoinBase == b.fCoinBase;
}

// The bottom of a stack of caches: a map of coins that keeps only unspent ones when written to,
// like the chain-state database. Tests may also place spent records in it directly.
class MemoryCoinsView : public CCoinsView
{
public:
    std::map<COutPoint, Coin> coins;
    uint256 best;
    mutable int bestBlockCalls = 0;
    int spentWrites = 0;

    // Returns true for a spent record too, so the cache above has to look at the coin itself and
    // not only at the result.
    bool GetCoin(const COutPoint& outpoint, Coin& coin) const override
    {
        const auto it = coins.find(outpoint);
        if (it == coins.end()) return false;
        coin = it->second;
        return true;
    }
    uint256 GetBestBlock() const override
    {
        ++bestBlockCalls;
        return best;
    }
    bool BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock) override
    {
        // Every entry is erased as the loop passes it, including the skipped ones, because
        // continue still runs the erase in the loop header. The caller therefore gets back an
        // empty map.
        for (auto it = mapCoins.begin(); it != mapCoins.end(); it = mapCoins.erase(it)) {
            if (!(it->second.flags & DIRTY)) continue;
            if (it->second.coin.IsSpent()) {
                ++spentWrites;
                coins.erase(it->first);
            } else {
                coins[it->first] = it->second.coin;
            }
        }
        // A null hash means the writer has no best block, so the known one is kept.
        if (!hashBlock.IsNull()) best = hashBlock;
        return true;
    }
};

// A cache whose entries a test can set up and inspect directly.
class TestCache : public CCoinsViewCache
{
public:
    using CCoinsViewCache::CCoinsViewCache;

    CCoinsMap& Map() { return cacheCoins; }
    const CCoinsMap& Map() const { return cacheCoins; }
    // Counts only the heap held by the coins. DynamicMemoryUsage adds the map's own memory, so it
    // stays above zero for an empty cache.
    size_t Usage() const { return cachedCoinsUsage; }
    uint256 CachedBestBlock() const { return hashBlock; }

    // The running usage must equal the sum over the entries.
    void CheckUsage() const
    {
        size_t sum = 0;
        for (const auto& item : cacheCoins) sum += item.second.coin.DynamicMemoryUsage();
        EXPECT_EQ(cachedCoinsUsage, sum);
    }

    // Sets an entry without any of AddCoin's checks, so a test can build states that are awkward
    // to reach through normal calls. The old coin's usage is taken off before it is replaced and
    // the new one's added after, or CheckUsage would fail; a newly made entry takes off zero.
    void Put(const COutPoint& outpoint, const Coin& coin, unsigned char flags)
    {
        CCoinsCacheEntry& entry = cacheCoins[outpoint];
        cachedCoinsUsage -= entry.coin.DynamicMemoryUsage();
        entry.coin = coin;
        entry.flags = flags;
        cachedCoinsUsage += entry.coin.DynamicMemoryUsage();
    }
};

// Entry states in the tables: a value of ABSENT is no entry, SPENT a spent coin, anything else
// an unspent coin of that value.
constexpr CAmount ABSENT = -2;
constexpr CAmount SPENT = -1;

// ABSENT must not be passed: it would give a coin worth -2, so callers test for it first. Height 7
// and a cleared coinbase flag are the same for every unspent coin made here.
Coin CoinOf(CAmount value)
{
    if (value == SPENT) return Coin();
    // The child's coins (value 200) carry a heap script so that usage moves between caches.
    return Coin(CTxOut(value, value == 200 ? LongScript() : KeyHashScript()), 7, false);
}

struct EntryState {
    CAmount value;
    unsigned char flags;
};

// Looks straight into the map, so unlike GetCoin it never pulls an entry up from the view below
// and changes what is being inspected.
EntryState StateOf(const TestCache& cache, const COutPoint& outpoint)
{
    const auto it = cache.Map().find(outpoint);
    if (it == cache.Map().end()) return {ABSENT, 0};
    return {it->second.coin.IsSpent() ? SPENT : it->second.coin.out.nValue, it->second.flags};
}

// A base view, a parent cache over it and a child cache over the parent.
class CoinsCacheTest : public ::testing::Test
{
protected:
    // Declared bottom first: each cache is built on a pointer to the member above it, and
    // destruction in reverse order keeps that pointer valid.
    MemoryCoinsView base;
    TestCache parent{&base};
    TestCache child{&parent};
    const COutPoint op{TestHash(1), 0};
};

} // namespace

TEST(Coin, SpentDefaultAndClear)
{
    Coin coin;
    EXPECT_TRUE(coin.IsSpent());
    EXPECT_EQ(coin.out.nRounds, -10);
    EXPECT_EQ(coin.nHeight, 0u);
    EXPECT_FALSE(coin.IsCoinBase());
    EXPECT_TRUE(coinEmpty.IsSpent());

    coin = Coin(CTxOut(5, LongScript()), 12345, true);
    coin.out.nRounds = 3;
    EXPECT_FALSE(coin.IsSpent());
    EXPECT_EQ(coin.HeightCode(), 12345u * 2 + 1);
    EXPECT_EQ(coin.DynamicMemoryUsage(), MallocUsage(coin.out.scriptPubKey.capacity()));
    EXPECT_GT(coin.DynamicMemoryUsage(), 0u);

    coin.Clear();
    EXPECT_TRUE(coin.IsSpent());
    EXPECT_EQ(coin.out.nValue, -1);
    EXPECT_TRUE(coin.out.scriptPubKey.empty());
    EXPECT_TRUE(coin.out.scriptPubKey.is_inline()); // the heap block is given back
    EXPECT_EQ(coin.out.nRounds, -10);
    EXPECT_EQ(coin.nHeight, 0u);
    EXPECT_FALSE(coin.IsCoinBase());
    EXPECT_EQ(coin.DynamicMemoryUsage(), 0u);

    // A script kept inside the object costs no heap.
    EXPECT_EQ(Coin(CTxOut(1, KeyHashScript()), 1, false).DynamicMemoryUsage(), 0u);
}

TEST(Coin, HeightSharesOneWordWithTheCoinbaseFlag)
{
    // The height takes 31 bits: 0x7fffffff * 2 + 1 fills the 32-bit code. Decoding 2000 gives
    // height 2000 / 2 = 1000 and a low bit of 0, which clears the flag.
    Coin coin(CTxOut(1, CScript()), 0x7fffffff, true);
    EXPECT_EQ(coin.nHeight, 0x7fffffffu);
    EXPECT_EQ(coin.HeightCode(), 0xffffffffu);
    coin.SetHeightCode(2000);
    EXPECT_EQ(coin.nHeight, 1000u);
    EXPECT_FALSE(coin.IsCoinBase());
}

TEST(MallocUsage, RoundsToTheAllocatorGranularity)
{
    // Zero costs nothing; otherwise the table fits adding 31 and rounding down to a multiple of
    // 16. So 17 gives 48, and 100 gives 131, rounded down to 128.
    const size_t cases[][2] = {{0, 0}, {1, 32}, {8, 32}, {16, 32}, {17, 48}, {100, 128}, {129, 160}};
    for (const auto& c : cases) EXPECT_EQ(MallocUsage(c[0]), c[1]) << c[0];
}

TEST(CoinsView, DefaultsDescribeAnEmptyView)
{
    CCoinsView view;
    // Filled beforehand so that a write to the output argument by a failed lookup would be seen.
    Coin coin(CTxOut(9, CScript()), 3, true);
    EXPECT_FALSE(view.GetCoin(COutPoint(TestHash(1), 0), coin));
    EXPECT_EQ(coin.out.nValue, 9); // untouched
    EXPECT_FALSE(view.HaveCoin(COutPoint(TestHash(1), 0)));
    EXPECT_TRUE(view.GetBestBlock().IsNull());
    EXPECT_EQ(view.Cursor(), nullptr);
    EXPECT_EQ(view.EstimateSize(), 0u);

    CCoinsMap map;
    map[COutPoint(TestHash(1), 0)].flags = DIRTY;
    EXPECT_FALSE(view.BatchWrite(map, TestHash(2)));
    EXPECT_EQ(map.size(), 1u);
}

TEST(CoinsView, BackedViewForwardsAndSwitchesBackend)
{
    MemoryCoinsView pool;
    const COutPoint op(TestHash(3), 1);
    pool.coins[op] = CoinOf(100);
    pool.best = TestHash(4);
    CCoinsView empty;

    CCoinsViewBacked backed(&pool);
    EXPECT_TRUE(backed.HaveCoin(op));
    EXPECT_EQ(backed.GetBestBlock(), TestHash(4));
    backed.SetBackend(empty);
    EXPECT_FALSE(backed.HaveCoin(op));
    EXPECT_TRUE(backed.GetBestBlock().IsNull());

    // The mempool pattern: load through the pool, then cut it off; the loaded coin stays.
    CCoinsViewCache cache(&empty);
    cache.SetBackend(pool);
    EXPECT_TRUE(cache.HaveCoin(op));
    cache.SetBackend(empty);
    EXPECT_TRUE(cache.HaveCoin(op));
    EXPECT_FALSE(cache.HaveCoin(COutPoint(TestHash(3), 2)));
}

TEST_F(CoinsCacheTest, NewCacheMemoryUsage)
{
    CCoinsViewCache cache(&base);
    // With no entries only the bucket array counts. Up to two 8-byte buckets fit in the 16 bytes
    // that MallocUsage puts at 32.
    EXPECT_EQ(cache.DynamicMemoryUsage(), 32u);
    EXPECT_EQ(cache.GetCacheSize(), 0u);

    cache.AddCoin(op, CoinOf(200), false);
    const size_t scriptUsage = MallocUsage(LongScript().capacity());
    // One entry; the map has grown its bucket array.
    EXPECT_GE(cache.DynamicMemoryUsage(), 128u + 32u + scriptUsage);
    cache.AddCoin(COutPoint(TestHash(2), 0), CoinOf(100), false);
    // The bounds allow 128 bytes per entry and 32 for the buckets. The second coin's script sits
    // inside the object, so it adds no script usage.
    EXPECT_GE(cache.DynamicMemoryUsage(), 256u + 32u + scriptUsage);
}

TEST_F(CoinsCacheTest, FetchLoadsFromTheParentOnce)
{
    base.coins[op] = CoinOf(100);
    Coin out;
    EXPECT_TRUE(parent.GetCoin(op, out));
    EXPECT_EQ(out.out.nValue, 100);
    EXPECT_EQ(StateOf(parent, op).flags, 0);
    base.coins.erase(op); // served from the cache from now on
    EXPECT_TRUE(parent.HaveCoin(op));
    EXPECT_TRUE(parent.HaveCoinInCache(op));
    EXPECT_EQ(parent.AccessCoin(op).out.nValue, 100);

    // Nothing known anywhere: no entry is made, and AccessCoin gives the shared empty coin.
    const COutPoint unknown(TestHash(9), 0);
    EXPECT_FALSE(parent.HaveCoin(unknown));
    EXPECT_EQ(&parent.AccessCoin(unknown), &coinEmpty);
    EXPECT_EQ(parent.GetCacheSize(), 1u);
    EXPECT_FALSE(parent.HaveCoinInCache(COutPoint(TestHash(5), 0)));

    // A spent record loaded from below is FRESH: the parent has nothing unspent there.
    const COutPoint spentBelow(TestHash(6), 0);
    base.coins[spentBelow] = Coin();
    Coin filled = CoinOf(100);
    EXPECT_FALSE(parent.GetCoin(spentBelow, filled));
    EXPECT_TRUE(filled.IsSpent()); // overwritten with the spent coin
    EXPECT_EQ(StateOf(parent, spentBelow).flags, FRESH);
    EXPECT_FALSE(parent.HaveCoinInCache(spentBelow));
    parent.CheckUsage();
}

TEST_F(CoinsCacheTest, AccessCoinReferenceSurvivesInsertions)
{
    parent.AddCoin(op, CoinOf(200), false);
    const Coin& ref = parent.AccessCoin(op);
    // Nearly 2000 insertions make the map grow its bucket array several times. The reference holds
    // only if entries stay where they are, which code that keeps coins while loading others
    // depends on. The count starts at 2 because TestHash(1) is op's own hash.
    for (unsigned int i = 2; i < 2000; ++i) parent.AddCoin(COutPoint(TestHash(i), 0), CoinOf(100), false);
    EXPECT_EQ(&ref, &parent.AccessCoin(op));
    EXPECT_EQ(ref.out.nValue, 200);
}

TEST_F(CoinsCacheTest, UnspendableOutputsAreNeverAdded)
{
    const CScript scripts[] = {ScriptFromHex("6a"), ScriptFromHex("6a0401020304"),
                               CScript(std::vector<unsigned char>(10001, 0x51))};
    for (const CScript& script : scripts) {
        parent.AddCoin(op, Coin(CTxOut(5, script), 1, false), false);
        EXPECT_FALSE(parent.HaveCoin(op));
        EXPECT_EQ(parent.GetCacheSize(), 0u);
    }
    // 10000 bytes is still spendable.
    parent.AddCoin(op, Coin(CTxOut(5, CScript(std::vector<unsigned char>(9997, 0x51))), 1, false), false);
    EXPECT_TRUE(parent.HaveCoinInCache(op));
    // The vector constructor pushes its bytes as data, which puts an opcode and a two-byte length
    // in front: 9997 + 3 = 10000.
    EXPECT_EQ(parent.AccessCoin(op).out.scriptPubKey.size(), 10000u);
    parent.CheckUsage();
}

TEST_F(CoinsCacheTest, AddCoinFlags)
{
    // The entry gains FRESH when no overwrite is allowed and it was not DIRTY before; a FRESH it
    // already had stays. A DIRTY spent entry must not gain it: the view below may still hold that
    // coin unspent, and a later spend would then erase the entry and lose the earlier one.
    const struct {
        const char* name;
        CAmount before;
        unsigned char flagsBefore;
        bool possible_overwrite;
        unsigned char flagsAfter;
    } cases[] = {
        {"new entry", ABSENT, 0, false, DIRTY | FRESH},
        {"new entry, overwrite allowed", ABSENT, 0, true, DIRTY},
        {"loaded spent (FRESH)", SPENT, FRESH, false, DIRTY | FRESH},
        {"loaded spent (FRESH), overwrite allowed", SPENT, FRESH, true, DIRTY | FRESH},
        {"spent here (DIRTY)", SPENT, DIRTY, false, DIRTY},
        {"spent, clean", SPENT, 0, false, DIRTY | FRESH},
        {"unspent clean, overwritten", 100, 0, true, DIRTY},
        {"unspent FRESH, overwritten", 100, DIRTY | FRESH, true, DIRTY | FRESH},
    };
    for (const auto& c : cases) {
        TestCache cache(&base);
        if (c.before != ABSENT) cache.Put(op, CoinOf(c.before), c.flagsBefore);
        cache.AddCoin(op, CoinOf(200), c.possible_overwrite);
        const EntryState state = StateOf(cache, op);
        EXPECT_EQ(state.value, 200) << c.name;
        EXPECT_EQ(state.flags, c.flagsAfter) << c.name;
        cache.CheckUsage();
    }
}

TEST_F(CoinsCacheTest, AddCoinOverUnspentThrowsAndChangesNothing)
{
    parent.Put(op, CoinOf(200), DIRTY);
    // The coin of value 200 owns heap memory, so usage taken off before the throw would show here.
    const size_t usage = parent.DynamicMemoryUsage();
    try {
        parent.AddCoin(op, CoinOf(100), false);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Adding new coin that replaces non-pruned entry");
    }
    EXPECT_EQ(StateOf(parent, op).value, 200);
    EXPECT_EQ(StateOf(parent, op).flags, DIRTY);
    // The accounting is not left short by the failed add.
    EXPECT_EQ(parent.DynamicMemoryUsage(), usage);
    parent.CheckUsage();
}

TEST(CoinsCacheDeathTest, AddingASpentCoinStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CCoinsView empty;
    CCoinsViewCache cache(&empty);
    EXPECT_DEATH(cache.AddCoin(COutPoint(TestHash(1), 0), Coin(), false), "!coin.IsSpent\\(\\)");
}

TEST_F(CoinsCacheTest, CreatedAndSpentBetweenFlushesNeverReachesTheParent)
{
    child.AddCoin(op, CoinOf(200), false);
    Coin moved;
    EXPECT_TRUE(child.SpendCoin(op, &moved));
    EXPECT_EQ(moved.out.nValue, 200);
    EXPECT_EQ(child.GetCacheSize(), 0u);
    EXPECT_TRUE(child.Flush());
    EXPECT_EQ(parent.GetCacheSize(), 0u);

    // Added with overwrite allowed: not FRESH, so the spend is recorded and passed down.
    child.AddCoin(op, CoinOf(200), true);
    EXPECT_TRUE(child.SpendCoin(op));
    EXPECT_EQ(StateOf(child, op).value, SPENT);
    EXPECT_EQ(StateOf(child, op).flags, DIRTY);
    EXPECT_TRUE(child.Flush());
    EXPECT_EQ(StateOf(parent, op).value, SPENT);
    EXPECT_EQ(StateOf(parent, op).flags, DIRTY);
}

TEST_F(CoinsCacheTest, SpendingAParentCoinPassesTheSpendDown)
{
    base.coins[op] = CoinOf(100);
    EXPECT_TRUE(parent.SpendCoin(op));
    EXPECT_EQ(StateOf(parent, op).value, SPENT);
    EXPECT_EQ(StateOf(parent, op).flags, DIRTY);
    EXPECT_FALSE(parent.HaveCoin(op));
    // Spending again is still true.
    EXPECT_TRUE(parent.SpendCoin(op));
    parent.CheckUsage();
    EXPECT_TRUE(parent.Flush());
    EXPECT_EQ(base.coins.count(op), 0u);
    // Two calls of SpendCoin leave one DIRTY entry, so the base sees a single spend.
    EXPECT_EQ(base.spentWrites, 1);
    // The bucket count is read from the map because emptying it need not shrink the array.
    EXPECT_EQ(parent.DynamicMemoryUsage(), MallocUsage(sizeof(void*) * parent.Map().bucket_count()));

    // Nobody knows this one: false, and no entry.
    EXPECT_FALSE(parent.SpendCoin(COutPoint(TestHash(8), 3)));
    EXPECT_EQ(parent.GetCacheSize(), 0u);
}

TEST_F(CoinsCacheTest, UncacheDropsOnlyCleanEntries)
{
    base.coins[op] = CoinOf(100);
    const COutPoint dirty(TestHash(2), 0), fresh(TestHash(3), 0), spentBelow(TestHash(4), 0);
    base.coins[spentBelow] = Coin();
    ASSERT_TRUE(parent.HaveCoin(op));
    ASSERT_FALSE(parent.HaveCoin(spentBelow)); // loaded FRESH
    parent.Put(dirty, CoinOf(200), DIRTY);
    parent.Put(fresh, CoinOf(200), DIRTY | FRESH);

    // Any flag keeps an entry. Dropping a DIRTY one would lose a change that nothing below knows
    // about, and spentBelow stays for its FRESH flag alone.
    for (const COutPoint& kept : {dirty, fresh, spentBelow}) parent.Uncache(kept);
    parent.Uncache(COutPoint(TestHash(7), 0));
    EXPECT_EQ(parent.GetCacheSize(), 4u);
    parent.Uncache(op);
    EXPECT_EQ(parent.GetCacheSize(), 3u);
    EXPECT_FALSE(parent.HaveCoinInCache(op));
    parent.CheckUsage();
}

TEST_F(CoinsCacheTest, BestBlock)
{
    // While the parent knows no best block, every call asks it again.
    EXPECT_TRUE(parent.GetBestBlock().IsNull());
    EXPECT_TRUE(parent.GetBestBlock().IsNull());
    EXPECT_EQ(base.bestBlockCalls, 2);
    base.best = TestHash(1);
    EXPECT_EQ(parent.GetBestBlock(), TestHash(1));
    base.best = TestHash(2);
    EXPECT_EQ(parent.GetBestBlock(), TestHash(1)); // learned once
    // Two calls met a null hash, the third learned the answer, and the fourth was served from the
    // cache.
    EXPECT_EQ(base.bestBlockCalls, 3);

    child.SetBestBlock(TestHash(3));
    EXPECT_TRUE(child.Flush());
    EXPECT_EQ(parent.GetBestBlock(), TestHash(3));
    EXPECT_TRUE(parent.Flush());
    EXPECT_EQ(base.best, TestHash(3));
}

TEST_F(CoinsCacheTest, CursorIsNotSupported)
{
    try {
        (void)parent.Cursor();
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "CCoinsViewCache cursor iteration not supported.");
    }
}

TEST_F(CoinsCacheTest, FlushIntoAViewThatRefusesEmptiesTheCacheAndReportsFalse)
{
    CCoinsView refusing;
    TestCache cache(&refusing);
    cache.AddCoin(op, CoinOf(200), false);
    // The refusing view does not empty the map, so Flush drops the entries itself. A false result
    // therefore means that the changes are gone and a retry has nothing to write.
    EXPECT_FALSE(cache.Flush());
    EXPECT_EQ(cache.GetCacheSize(), 0u);
    EXPECT_EQ(cache.Usage(), 0u);
}

// Each state pair that BatchWrite tells apart, merged through Flush: the parent's entry before,
// the child's entry, and the parent's entry afterwards.
TEST_F(CoinsCacheTest, BatchWriteStates)
{
    // A third marker next to ABSENT and SPENT, used only as a result: this row's flush must throw.
    constexpr CAmount THROWS = -3;
    // FRESH speaks about the view directly below its own cache. A child's FRESH says nothing about
    // what lies under the parent, so over a clean spent parent entry the merge leaves only DIRTY.
    // The parent's own FRESH survives a new coin, and lets a spend from the child erase the entry.
    const struct {
        CAmount parentValue;
        unsigned char parentFlags;
        CAmount childValue;
        unsigned char childFlags;
        CAmount resultValue;
        unsigned char resultFlags;
    } cases[] = {
        // Entries without DIRTY are skipped, whatever they hold.
        {ABSENT, 0, 200, 0, ABSENT, 0},
        {ABSENT, 0, SPENT, FRESH, ABSENT, 0},
        {100, 0, 200, 0, 100, 0},
        {100, DIRTY, SPENT, FRESH, 100, DIRTY},
        {100, 0, 200, FRESH, 100, 0},
        // No entry in the parent.
        {ABSENT, 0, SPENT, DIRTY, SPENT, DIRTY},
        {ABSENT, 0, SPENT, DIRTY | FRESH, ABSENT, 0},
        {ABSENT, 0, 200, DIRTY, 200, DIRTY},
        {ABSENT, 0, 200, DIRTY | FRESH, 200, DIRTY | FRESH},
        // FRESH from the child over an unspent coin in the parent.
        {100, 0, 200, DIRTY | FRESH, THROWS, 0},
        {100, DIRTY, SPENT, DIRTY | FRESH, THROWS, 0},
        {100, FRESH, 200, DIRTY | FRESH, THROWS, 0},
        {100, DIRTY | FRESH, SPENT, DIRTY | FRESH, THROWS, 0},
        // A FRESH parent entry spent by the child vanishes.
        {SPENT, FRESH, SPENT, DIRTY, ABSENT, 0},
        {SPENT, FRESH, SPENT, DIRTY | FRESH, ABSENT, 0},
        {SPENT, DIRTY | FRESH, SPENT, DIRTY, ABSENT, 0},
        {100, FRESH, SPENT, DIRTY, ABSENT, 0},
        {100, DIRTY | FRESH, SPENT, DIRTY, ABSENT, 0},
        // Otherwise the child's coin replaces the parent's; the child's FRESH is not carried.
        {SPENT, 0, SPENT, DIRTY, SPENT, DIRTY},
        {SPENT, 0, SPENT, DIRTY | FRESH, SPENT, DIRTY},
        {SPENT, 0, 200, DIRTY, 200, DIRTY},
        {SPENT, 0, 200, DIRTY | FRESH, 200, DIRTY},
        {SPENT, DIRTY, SPENT, DIRTY, SPENT, DIRTY},
        {SPENT, DIRTY, 200, DIRTY | FRESH, 200, DIRTY},
        {SPENT, FRESH, 200, DIRTY, 200, DIRTY | FRESH},
        {SPENT, FRESH, 200, DIRTY | FRESH, 200, DIRTY | FRESH},
        {100, 0, SPENT, DIRTY, SPENT, DIRTY},
        {100, 0, 200, DIRTY, 200, DIRTY},
        {100, DIRTY, SPENT, DIRTY, SPENT, DIRTY},
        {100, DIRTY, 200, DIRTY, 200, DIRTY},
        {100, FRESH, 200, DIRTY, 200, DIRTY | FRESH},
        {100, DIRTY | FRESH, 200, DIRTY, 200, DIRTY | FRESH},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(row++);
        MemoryCoinsView bottom;
        TestCache p(&bottom);
        TestCache ch(&p);
        if (c.parentValue != ABSENT) p.Put(op, CoinOf(c.parentValue), c.parentFlags);
        ch.Put(op, CoinOf(c.childValue), c.childFlags);
        // Different hashes on the two levels show whether the merge ran to its end, since the
        // parent takes the child's hash only when no entry throws.
        p.SetBestBlock(TestHash(1));
        ch.SetBestBlock(TestHash(2));

        if (c.resultValue == THROWS) {
            try {
                (void)ch.Flush();
                ADD_FAILURE() << "no exception";
            } catch (const std::logic_error& e) {
                EXPECT_STREQ(e.what(),
                             "FRESH flag misapplied to cache entry for base transaction with spendable outputs");
            }
            // The offending entry stays in the child, the parent keeps its entry and best block.
            EXPECT_EQ(ch.GetCacheSize(), 1u);
            EXPECT_EQ(StateOf(p, op).value, c.parentValue);
            EXPECT_EQ(StateOf(p, op).flags, c.parentFlags);
            EXPECT_EQ(p.CachedBestBlock(), TestHash(1));
            ch.CheckUsage();
        } else {
            EXPECT_TRUE(ch.Flush());
            const EntryState result = StateOf(p, op);
            EXPECT_EQ(result.value, c.resultValue);
            EXPECT_EQ(result.flags, c.resultFlags);
            EXPECT_EQ(p.CachedBestBlock(), TestHash(2));
            EXPECT_EQ(ch.GetCacheSize(), 0u);
            EXPECT_EQ(ch.Usage(), 0u);
        }
        p.CheckUsage();
    }
}

TEST_F(CoinsCacheTest, BatchWriteFailureKeepsEveryEntryAndTheAccounting)
{
    // One misapplied FRESH among many: whatever the map order, each entry ends up either merged
    // into the parent or still in the child, never lost, and both usages stay exact.
    const COutPoint bad(TestHash(500), 0);
    // An unspent clean coin in the parent contradicts the child's FRESH entry for the same
    // outpoint, which is what makes the merge throw.
    parent.Put(bad, CoinOf(100), 0);
    for (unsigned int i = 0; i < 200; ++i) child.Put(COutPoint(TestHash(i), 0), CoinOf(200), DIRTY | FRESH);
    child.Put(bad, CoinOf(200), DIRTY | FRESH);

    EXPECT_THROW((void)child.Flush(), std::logic_error);
    EXPECT_EQ(StateOf(child, bad).value, 200);
    for (unsigned int i = 0; i < 200; ++i) {
        const COutPoint o(TestHash(i), 0);
        // Absent from the child exactly when present in the parent: an entry in both or in neither
        // fails the comparison.
        EXPECT_EQ(StateOf(child, o).value == ABSENT, StateOf(parent, o).value == 200) << i;
    }
    child.CheckUsage();
    parent.CheckUsage();
}

TEST_F(CoinsCacheTest, TransactionQueries)
{
    CMutableTransaction empty;
    const CTransaction noInputs(empty);
    EXPECT_TRUE(parent.HaveInputs(noInputs));
    EXPECT_EQ(parent.GetValueIn(noInputs), 0);

    CMutableTransaction cb;
    cb.vin.emplace_back(COutPoint(), CScript() << 1);
    cb.vout.emplace_back(5000, KeyHashScript());
    cb.vout.emplace_back(7000, ScriptFromHex("6a")); // unspendable: never added
    cb.vout.emplace_back(9000, KeyHashScript());
    const CTransaction coinbase(cb);
    ASSERT_TRUE(coinbase.IsCoinBase());
    EXPECT_TRUE(parent.HaveInputs(coinbase));
    EXPECT_EQ(parent.GetValueIn(coinbase), 0);
    CAmount inChain = 99;
    EXPECT_EQ(parent.GetPriority(coinbase, 10, inChain), 0.0);
    EXPECT_EQ(inChain, 0);

    AddCoins(parent, coinbase, 5);
    const Coin& c0 = parent.AccessCoin(COutPoint(coinbase.GetHash(), 0));
    EXPECT_EQ(c0.out.nValue, 5000);
    EXPECT_EQ(c0.nHeight, 5u);
    EXPECT_TRUE(c0.IsCoinBase());
    EXPECT_FALSE(parent.HaveCoin(COutPoint(coinbase.GetHash(), 1)));
    // A coinbase may overwrite (a repeated coinbase hash).
    EXPECT_NO_THROW(AddCoins(parent, coinbase, 6));

    CMutableTransaction spend;
    spend.vin.emplace_back(COutPoint(coinbase.GetHash(), 0));
    spend.vin.emplace_back(COutPoint(coinbase.GetHash(), 2));
    spend.vout.emplace_back(1000, KeyHashScript());
    const CTransaction tx(spend);
    EXPECT_TRUE(parent.HaveInputs(tx));
    EXPECT_EQ(parent.GetValueIn(tx), 14000);
    AddCoins(parent, tx, 7);
    EXPECT_FALSE(parent.AccessCoin(COutPoint(tx.GetHash(), 0)).IsCoinBase());
    // Not a coinbase: adding its outputs again is misuse.
    EXPECT_THROW(AddCoins(parent, tx, 7), std::logic_error);

    spend.vin.emplace_back(COutPoint(TestHash(77), 0));
    const CTransaction missing(spend);
    EXPECT_FALSE(parent.HaveInputs(missing));
    // A missing coin is read as the shared empty coin, whose value is -1, so the sum drops by one
    // instead of failing. HaveInputs has to be asked first.
    EXPECT_EQ(parent.GetValueIn(missing), 14000 - 1);
}

TEST_F(CoinsCacheTest, PriorityIsValueTimesAgeOverModifiedSize)
{
    const COutPoint a(TestHash(1), 0), b(TestHash(2), 0), c(TestHash(3), 0), d(TestHash(4), 0);
    parent.AddCoin(a, Coin(CTxOut(1000, KeyHashScript()), 90, false), false);
    parent.AddCoin(b, Coin(CTxOut(500, KeyHashScript()), 100, false), false);  // age 0
    parent.AddCoin(c, Coin(CTxOut(700, KeyHashScript()), 101, false), false);  // above the height
    CMutableTransaction m;
    for (const COutPoint& o : {a, b, c, d}) m.vin.emplace_back(o); // d: no coin, skipped
    m.vout.emplace_back(1, KeyHashScript());
    const CTransaction tx(m);

    CAmount inChain = 0;
    const double priority = parent.GetPriority(tx, 100, inChain);
    // The inputs a and b count, 1000 + 500, but only a adds to the priority, since b has age 100 -
    // 100 = 0. The coin c lies at height 101, above the asked height 100, and is left out of both
    // the amount and the priority.
    EXPECT_EQ(inChain, 1500);
    EXPECT_DOUBLE_EQ(priority, tx.ComputePriority(1000.0 * 10));
}

TEST_F(CoinsCacheTest, PriorityProductWrapsInSixtyFourBits)
{
    const CAmount value = CAmount(1) << 62;
    parent.AddCoin(op, Coin(CTxOut(value, KeyHashScript()), 0, false), false);
    const COutPoint second(TestHash(2), 0);
    parent.AddCoin(second, Coin(CTxOut(value, KeyHashScript()), 1, false), false);
    CMutableTransaction m;
    m.vin.emplace_back(op);     // 2^62 * 6 = 2^64 + 2^63: wraps to -2^63
    m.vin.emplace_back(second); // 2^62 * 5 = 2^64 + 2^62: wraps to 2^62
    m.vout.emplace_back(1, KeyHashScript());
    const CTransaction tx(m);
    CAmount inChain = 0;
    const double expected = -9223372036854775808.0 + 4611686018427387904.0;
    EXPECT_DOUBLE_EQ(parent.GetPriority(tx, 6, inChain), tx.ComputePriority(expected));
}

TEST_F(CoinsCacheTest, AccessByTxidFindsTheFirstUnspentOutput)
{
    const uint256 txid = TestHash(40);
    EXPECT_EQ(&AccessByTxid(parent, txid), &coinEmpty);
    // Overwrite is allowed so that the entries are not FRESH: spending then leaves spent entries
    // behind, and the search has to step over them.
    for (uint32_t n = 0; n < 3; ++n) parent.AddCoin(COutPoint(txid, n), CoinOf(100 + n), true);
    ASSERT_TRUE(parent.SpendCoin(COutPoint(txid, 0)));
    ASSERT_TRUE(parent.SpendCoin(COutPoint(txid, 1)));
    EXPECT_EQ(AccessByTxid(parent, txid).out.nValue, 102);
    ASSERT_TRUE(parent.SpendCoin(COutPoint(txid, 2)));
    const Coin& none = AccessByTxid(parent, txid);
    EXPECT_EQ(&none, &coinEmpty);
    EXPECT_TRUE(none.IsSpent());

    // The search reaches far indexes (up to the outputs a block can hold).
    parent.AddCoin(COutPoint(TestHash(41), 222221), CoinOf(100), false);
    EXPECT_EQ(AccessByTxid(parent, TestHash(41)).out.nValue, 100);
    // Index 222222 is the first one not tried, so this coin stays hidden although it is in the
    // cache.
    parent.AddCoin(COutPoint(TestHash(42), 222222), CoinOf(100), false);
    EXPECT_EQ(&AccessByTxid(parent, TestHash(42)), &coinEmpty);
}

TEST(CoinsCacheHasher, KeysDifferPerCache)
{
    const COutPoint op(TestHash(1), 0);
    // The keys differ per object, so hashes may not be carried from one cache to another. Within
    // one hasher equal outpoints must hash alike, or lookups would miss.
    SaltedOutpointHasher h1, h2;
    EXPECT_NE(h1(op), h2(op));
    EXPECT_EQ(h1(op), h1(COutPoint(TestHash(1), 0)));
    EXPECT_NE(h1(op), h1(COutPoint(TestHash(1), 1)));
}

// Random operations on a stack of caches, checked against a plain map per level: what each level
// shows must equal its model, the memory accounting must stay exact, and the entry flags must keep
// their promises (FRESH: the parent has no unspent coin; no DIRTY: equal to the parent).
class CoinsCacheModel
{
public:
    explicit CoinsCacheModel(uint32_t seed) : rng(seed)
    {
        // 180 outpoints in all, few enough that random operations often hit the same coin in
        // different levels.
        for (unsigned int i = 0; i < 60; ++i) {
            for (uint32_t n = 0; n < 3; ++n) pool.emplace_back(TestHash(1000 + i), n);
        }
        models.emplace_back(); // the base
        Push();
    }

    void Run(int steps)
    {
        for (int step = 0; step < steps; ++step) {
            // Out of 100: 30 adds, 20 spends, 25 reads, 7 uncaches, 4 flushes, 5 pushes, 5 pops
            // and 4 full comparisons. A push at four caches and a pop at one do nothing.
            const unsigned int op = Pick(100);
            if (op < 30) {
                Add();
            } else if (op < 50) {
                Spend();
            } else if (op < 75) {
                Read();
            } else if (op < 82) {
                // The model does not change: a dropped entry was clean, so the view below shows
                // the same coin.
                Top().Uncache(RandomOutpoint());
            } else if (op < 86) {
                FlushTop();
            } else if (op < 91) {
                if (caches.size() < 4) Push();
            } else if (op < 96) {
                if (caches.size() > 1) Pop(Pick(2) == 0);
            } else {
                CompareAll();
            }
            CheckInvariants();
            // Stops at the first failing step, before one wrong state causes a flood of later
            // mismatches.
            if (::testing::Test::HasFailure()) return;
        }
        while (!caches.empty()) Pop(true);
        // By now all levels have been flushed into the base, which stores only unspent coins, so
        // equal sizes plus a match for each model coin prove both sides equal.
        EXPECT_EQ(base.coins.size(), models[0].size());
        for (const auto& item : models[0]) {
            const auto it = base.coins.find(item.first);
            ASSERT_NE(it, base.coins.end());
            EXPECT_TRUE(SameCoin(it->second, item.second));
        }
    }

private:
    using Model = std::map<COutPoint, Coin>;

    // Gives 0 to n - 1. n must not be 0, since n - 1 would wrap to the largest unsigned value.
    unsigned int Pick(unsigned int n) { return std::uniform_int_distribution<unsigned int>(0, n - 1)(rng); }
    const COutPoint& RandomOutpoint() { return pool[Pick(static_cast<unsigned int>(pool.size()))]; }
    TestCache& Top() { return *caches.back(); }
    Model& TopModel() { return models.back(); }

    // The cases cover scripts inside the object, on the heap, empty, unspendable, and of 1 to 60
    // pushed bytes, which lets usage be checked for both ways of storing a script.
    Coin RandomCoin()
    {
        CScript script;
        switch (Pick(5)) {
        case 0: script = KeyHashScript(); break;
        case 1: script = LongScript(static_cast<unsigned char>(Pick(200))); break;
        case 2: break;
        case 3: script = ScriptFromHex("6a01ff"); break; // unspendable
        default: script = CScript(std::vector<unsigned char>(Pick(60) + 1, 0x52)); break;
        }
        return Coin(CTxOut(static_cast<CAmount>(Pick(1000000)), script), static_cast<int>(Pick(1000)), Pick(4) == 0);
    }

    void Push()
    {
        // The new cache keeps this raw pointer. It stays valid when the vector grows, because the
        // vector moves the owning pointers and not the caches.
        CCoinsView* below = caches.empty() ? static_cast<CCoinsView*>(&base) : caches.back().get();
        caches.push_back(std::make_unique<TestCache>(below));
        models.push_back(models.back());
    }

    void Pop(bool flush)
    {
        if (flush) FlushTop();
        caches.pop_back();
        models.pop_back();
    }

    void FlushTop()
    {
        ASSERT_TRUE(Top().Flush());
        // The top level shows everything the lower one does plus its own changes, so the whole map
        // is copied down. With two caches there are three models, and models[1] takes the contents
        // of models[2].
        models[models.size() - 2] = TopModel();
        EXPECT_EQ(Top().GetCacheSize(), 0u);
    }

    void Add()
    {
        const COutPoint& o = RandomOutpoint();
        Coin coin = RandomCoin();
        // Kept for the model, because coin is moved into the cache.
        const Coin copy = coin;
        bool overwrite = Pick(2) == 0;
        const bool present = TopModel().count(o) != 0;
        // An unspendable output is dropped before the overwrite check.
        if (present && !overwrite && !copy.out.scriptPubKey.IsUnspendable()) {
            if (Top().HaveCoinInCache(o)) {
                EXPECT_THROW(Top().AddCoin(o, std::move(coin), false), std::logic_error);
                return;
            }
            // The cache does not look below for this check: callers that cannot rule out an
            // existing coin must allow the overwrite.
            overwrite = true;
        }
        Top().AddCoin(o, std::move(coin), overwrite);
        // An unspendable output is ignored by the cache, so a coin already at this outpoint must
        // survive in the model too.
        if (!copy.out.scriptPubKey.IsUnspendable()) TopModel()[o] = copy;
    }

    void Spend()
    {
        if (Pick(2) == 0) {
            SpendFetched();
            return;
        }
        const COutPoint& o = RandomOutpoint();
        Coin moved;
        const bool spent = Top().SpendCoin(o, &moved);
        const auto it = TopModel().find(o);
        if (it != TopModel().end()) {
            EXPECT_TRUE(spent);
            EXPECT_TRUE(SameCoin(moved, it->second));
            TopModel().erase(it);
        } else {
            // The result is not checked: it is true when a spent entry still sits in the cache and
            // false when nothing is known. Either way no unspent coin may come out.
            EXPECT_TRUE(moved.IsSpent());
        }
    }

    // A transaction's inputs fetched in one go and then spent through the coins handed out, as
    // block connection does.
    void SpendFetched()
    {
        CMutableTransaction mtx;
        for (unsigned int n = Pick(3) + 1; n > 0; --n) {
            const COutPoint& o = RandomOutpoint();
            bool fRepeat = false;
            // A repeated input is skipped, since the second spend of it would find a coin that is
            // already gone. The transaction can thus have fewer inputs than drawn.
            for (const CTxIn& in : mtx.vin) fRepeat |= in.prevout == o;
            if (!fRepeat) mtx.vin.emplace_back(o);
        }
        const CTransaction tx(mtx);
        bool fAllKnown = true;
        for (const CTxIn& in : tx.vin) fAllKnown &= TopModel().count(in.prevout) != 0;
        InputCoins coins;
        ASSERT_EQ(Top().FetchInputs(tx, coins), fAllKnown);
        if (!fAllKnown) return;
        for (size_t i = 0; i < tx.vin.size(); ++i) {
            Coin moved;
            // Spending one coin must leave the others handed out by FetchInputs usable, even where
            // it erases its own entry.
            Top().SpendFetchedCoin(tx.vin[i].prevout, *coins[i], &moved);
            EXPECT_TRUE(SameCoin(moved, TopModel()[tx.vin[i].prevout]));
            TopModel().erase(tx.vin[i].prevout);
        }
    }

    // Whether any of some outputs of one of the pool's transactions is unspent.
    void ReadOutputs()
    {
        const uint256 txid = RandomOutpoint().hash;
        std::vector<uint32_t> outputs;
        bool fAny = false;
        for (uint32_t n = 0; n < 3; ++n) {
            if (Pick(2) == 0) continue;
            outputs.push_back(n);
            fAny |= TopModel().count(COutPoint(txid, n)) != 0;
        }
        const size_t nCached = Top().GetCacheSize();
        EXPECT_EQ(Top().HaveAnyCoin(txid, outputs), fAny);
        // The query must leave no entries behind, unlike HaveCoin, which loads what it finds.
        EXPECT_EQ(Top().GetCacheSize(), nCached);
    }

    void Read()
    {
        if (Pick(4) == 0) {
            ReadOutputs();
            return;
        }
        const COutPoint& o = RandomOutpoint();
        const auto it = TopModel().find(o);
        const bool inModel = it != TopModel().end();
        // Holds in one direction only: a coin in the model may still sit in a lower level without
        // being cached here.
        if (Top().HaveCoinInCache(o)) {
            EXPECT_TRUE(inModel);
        }
        switch (Pick(3)) {
        case 0: EXPECT_EQ(Top().HaveCoin(o), inModel); break;
        case 1: EXPECT_TRUE(SameCoin(Top().AccessCoin(o), inModel ? it->second : coinEmpty)); break;
        default: {
            Coin coin;
            EXPECT_EQ(Top().GetCoin(o, coin), inModel);
            if (inModel) {
                EXPECT_TRUE(SameCoin(coin, it->second));
            }
        }
        }
    }

    void CompareAll()
    {
        // AccessCoin loads coins from below, so this also fills the top cache with clean entries
        // for later steps to drop or change.
        for (const COutPoint& o : pool) {
            const auto it = TopModel().find(o);
            EXPECT_TRUE(SameCoin(Top().AccessCoin(o), it == TopModel().end() ? coinEmpty : it->second));
        }
    }

    void CheckInvariants()
    {
        for (size_t level = 0; level < caches.size(); ++level) {
            const TestCache& cache = *caches[level];
            cache.CheckUsage();
            // models is one longer than caches, so the index that names a cache in caches names
            // its parent in models.
            const Model& below = models[level]; // what the cache's parent shows
            // Reads the map directly, because a lookup would load entries and alter the state
            // being checked.
            for (const auto& item : cache.Map()) {
                const auto it = below.find(item.first);
                // Models hold only unspent coins, so a missing key means spent or unknown, which
                // is exactly what FRESH promises.
                if (item.second.flags & FRESH) {
                    EXPECT_TRUE(it == below.end()) << "FRESH over a parent coin";
                }
                if (!(item.second.flags & DIRTY)) {
                    EXPECT_TRUE(SameCoin(item.second.coin, it == below.end() ? coinEmpty : it->second))
                        << "clean entry differs from its parent";
                }
            }
        }
    }

    std::mt19937 rng;
    std::vector<COutPoint> pool;
    MemoryCoinsView base;
    std::vector<std::unique_ptr<TestCache>> caches;
    std::vector<Model> models; // models[0]: the base; models[i + 1]: what caches[i] shows
};

TEST(CoinsCacheRandom, MatchesAPlainMapModel)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        // A failure also ends the later seeds after one step, because HasFailure looks at the
        // whole test, so the first seed reported is the one to repeat.
        CoinsCacheModel(seed).Run(8000);
    }
}
