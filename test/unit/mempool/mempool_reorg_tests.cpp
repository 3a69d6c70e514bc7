// Repairing the pool after blocks were disconnected, and the full consistency check, on a
// synthetic active chain of 30 blocks whose coins the tests lay out.
#include "mempool_test_util.h"

#include "chain/chain_globals_test_util.h"
#include "chain/consensus_limits.h"

#include <gtest/gtest.h>

using mempooltest::AddToPool;
using mempooltest::ChainOutpoint;
using mempooltest::EntryBuilder;
using mempooltest::EntryOf;
using mempooltest::MakeChain;
using mempooltest::MakeTx;

namespace {

constexpr int kTipHeight = 30;
constexpr int kFlags = LOCKTIME_VERIFY_SEQUENCE | LOCKTIME_MEDIAN_TIME_PAST;

// Each test gets a new pool and a cache of coins whose heights follow from their numbers, so an
// expected lock or maturity height can be worked out from the outpoint alone. Check() then tells
// whether links, totals and spend records still agree with each other and with those coins.
class MempoolReorgTest : public testing::Test
{
protected:
    MempoolReorgTest()
    {
        // Chain coins n (value 10000) at height n; coinbases from 100 on, at height n - 100.
        for (uint32_t n = 1; n <= kTipHeight; n++) AddCoin(ChainOutpoint(n), static_cast<int>(n), false);
        for (uint32_t n = 100; n <= 100 + kTipHeight; n++) AddCoin(ChainOutpoint(n), static_cast<int>(n - 100), true);
        coins.SetBestBlock(chain.back()->GetBlockHash());
        // Ratio 1 gives the highest frequency, 4294967295; the death tests below depend on the
        // check really running.
        pool.SetCheckFrequency(CheckFrequencyFromRatio(1));
    }

    void AddCoin(const COutPoint& outpoint, int nHeight, bool fCoinBase)
    {
        coins.AddCoin(outpoint, Coin(CTxOut(10000, CScript() << OP_TRUE), nHeight, fCoinBase), false);
    }

    void Add(const CMutableTransaction& tx, const EntryBuilder& fields = EntryBuilder())
    {
        AddToPool(pool, fields.FromTx(tx));
    }

    // The reference points into the pool and must not be used once the entry is removed. An absent
    // hash makes EntryOf throw std::logic_error.
    const CTxMemPoolEntry& Entry(const CMutableTransaction& tx) const { return EntryOf(pool, tx.GetHash()); }

    size_t ChildCount(const CMutableTransaction& tx) const
    {
        LOCK(pool.cs);
        // The result of find goes on unchecked, so tx has to be in the pool.
        return pool.GetMemPoolChildren(pool.mapTx.find(tx.GetHash())).size();
    }

    void Check()
    {
        LOCK(cs_main);
        pool.CheckConsistency(coins);
    }

    void RemoveForReorg(unsigned int nMemPoolHeight)
    {
        LOCK(cs_main);
        pool.RemoveForReorg(coins, nMemPoolHeight, kFlags);
    }

    static size_t SizeOf(const CMutableTransaction& tx) { return CTransaction(tx).GetTotalSize(); }

    chaintest::ActiveChainFixture active;
    // Initialised by a call on active, so it must stay declared after it. The index into the
    // vector is the block's height.
    std::vector<CBlockIndex*> chain = active.Activate(kTipHeight);
    CCoinsView base;
    CCoinsViewCache coins{&base};
    CTxMemPool pool{CFeeRate(1000)};
};

} // namespace

TEST_F(MempoolReorgTest, AReaddedTransactionAdoptsThePoolTransactionsThatSpendIt)
{
    // The block transaction t spent chain coin 1; its child and grandchild stayed in the pool.
    const std::vector<CMutableTransaction> txs = MakeChain(1, 3);
    // Entering before their parent, the child finds no pool ancestor and the grandchild finds just
    // the child. When txs[0] follows, its link to them is still missing, which is the state a
    // disconnected block leaves behind.
    Add(txs[1], EntryBuilder().Fee(200));
    Add(txs[2], EntryBuilder().Fee(300));
    Add(txs[0], EntryBuilder().Fee(100));
    EXPECT_EQ(ChildCount(txs[0]), 0u); // the acceptance path does not link existing children

    pool.UpdateTransactionsFromBlock({txs[0].GetHash()});
    EXPECT_EQ(ChildCount(txs[0]), 1u);
    const CTxMemPoolEntry& entry = Entry(txs[0]);
    EXPECT_EQ(entry.GetCountWithDescendants(), 3u);
    EXPECT_EQ(entry.GetSizeWithDescendants(), SizeOf(txs[0]) + SizeOf(txs[1]) + SizeOf(txs[2]));
    // 100 + 200 + 300: the totals include the entry itself.
    EXPECT_EQ(entry.GetModFeesWithDescendants(), 600);
    Check();
}

TEST_F(MempoolReorgTest, BlockSiblingsAreNeitherLinkedAgainNorCountedTwice)
{
    // Block [a, b], b spending a; c, spending b, waited in the pool.
    const std::vector<CMutableTransaction> txs = MakeChain(1, 3);
    const CMutableTransaction& a = txs[0];
    const CMutableTransaction& b = txs[1];
    const CMutableTransaction& c = txs[2];
    // c goes in first, so its link to b is the one the update has to make; the link from a to b
    // exists already.
    Add(c, EntryBuilder().Fee(300));
    Add(a, EntryBuilder().Fee(100));
    Add(b, EntryBuilder().Fee(200)); // linked to a as it enters

    pool.UpdateTransactionsFromBlock({a.GetHash(), b.GetHash()});
    EXPECT_EQ(ChildCount(a), 1u);
    EXPECT_EQ(ChildCount(b), 1u);
    EXPECT_EQ(Entry(a).GetCountWithDescendants(), 3u);
    // 100 + 200 + 300. Adding b again during the update would give 800 and a count of 4.
    EXPECT_EQ(Entry(a).GetModFeesWithDescendants(), 600);
    EXPECT_EQ(Entry(b).GetCountWithDescendants(), 2u);
    EXPECT_EQ(Entry(b).GetSizeWithDescendants(), SizeOf(b) + SizeOf(c));
    Check();
}

TEST_F(MempoolReorgTest, MoreThanAHundredNewDescendantsMakeTheEntryDirty)
{
    struct Case {
        size_t nDescendants;
        bool fDirty;
    };
    for (const Case& c : {Case{101, false}, Case{102, true}}) {
        SCOPED_TRACE(c.nDescendants);
        // Both chains grow from seed 1 and so share their first 102 transactions; without
        // clearing, the second case would add hashes the pool already holds.
        pool.Clear();
        const std::vector<CMutableTransaction> txs = MakeChain(1, c.nDescendants + 1);
        // In chain order each descendant finds its predecessors in the pool. The root comes last,
        // which leaves just its own link and totals to the update.
        for (size_t i = 1; i < txs.size(); i++) Add(txs[i], EntryBuilder().Fee(10));
        Add(txs[0], EntryBuilder().Fee(10));

        pool.UpdateTransactionsFromBlock({txs[0].GetHash()});
        const CTxMemPoolEntry& entry = Entry(txs[0]);
        EXPECT_EQ(entry.IsDirty(), c.fDirty);
        EXPECT_EQ(ChildCount(txs[0]), 1u); // linked either way
        if (c.fDirty) {
            // A dirty entry counts nothing but itself, and the consistency check below accepts
            // that state too.
            EXPECT_EQ(entry.GetSizeWithDescendants(), entry.GetTxSize());
            EXPECT_EQ(entry.GetModFeesWithDescendants(), entry.GetModifiedFee());
        } else {
            EXPECT_EQ(entry.GetCountWithDescendants(), c.nDescendants + 1);
        }
        Check();
    }
}

TEST_F(MempoolReorgTest, SpendsOfYoungCoinbasesLeaveWithTheirDescendants)
{
    // Coinbase coin 120 sits at height 20: spendable from height 25 on.
    struct Case {
        unsigned int nMemPoolHeight;
        bool fKept;
    };
    // At height 24 the coin is 24 - 20 = 4 blocks deep; at 25 it is 5, the first depth that
    // passes.
    for (const Case& c : {Case{24, false}, Case{25, true}}) {
        SCOPED_TRACE(c.nMemPoolHeight);
        pool.Clear();
        const CMutableTransaction spend = MakeTx({ChainOutpoint(120)}, {9000});
        const CMutableTransaction child = MakeTx({COutPoint(spend.GetHash(), 0)}, {8000});
        EntryBuilder coinbaseSpend;
        // FromTx copies this flag and does not derive it from the inputs. The child keeps false,
        // so it has to leave through its parent.
        coinbaseSpend.spendsCoinbase = true;
        Add(spend, coinbaseSpend);
        Add(child);
        RemoveForReorg(c.nMemPoolHeight);
        EXPECT_EQ(pool.HasTransaction(spend.GetHash()), c.fKept);
        EXPECT_EQ(pool.HasTransaction(child.GetHash()), c.fKept);
    }
}

TEST_F(MempoolReorgTest, TransactionsTheTipNoLongerAdmitsLeave)
{
    // Not final before height 40; with it, its child.
    CMutableTransaction nonFinal = MakeTx({ChainOutpoint(1)}, {9000});
    nonFinal.nLockTime = 40;
    // With a final sequence on every input, nLockTime would be ignored and the transaction would
    // count as final.
    nonFinal.vin[0].nSequence = 0;
    // Built after the lock time and sequence are set, since both go into the hash this outpoint
    // names.
    const CMutableTransaction child = MakeTx({COutPoint(nonFinal.GetHash(), 0)}, {8000});
    // Coin 28 locked 5 blocks: not before height 33. Its cached lock points name a block off the
    // active chain, so they are computed again.
    CMutableTransaction locked = MakeTx({ChainOutpoint(28)}, {9000});
    // Relative locks apply from version 2 on.
    locked.nVersion = 2;
    locked.vin[0].nSequence = 5;
    // Locked 2 blocks on coin 20: fine; its stale lock points are recomputed and kept.
    CMutableTransaction fine = MakeTx({ChainOutpoint(20)}, {9000});
    fine.nVersion = 2;
    fine.vin[0].nSequence = 2;

    CBlockIndex* pindexOffChain = active.tree.Extend(chain[25], 1);
    // Height 0 and time 0 would pass for the next block, so reusing these values would keep both
    // transactions. Just the recomputation tells locked from fine.
    const LockPoints stale{0, 0, pindexOffChain};
    Add(nonFinal);
    Add(child);
    // Built directly because FromTx puts in default lock points; the other values equal the
    // builder's defaults.
    AddToPool(pool, CTxMemPoolEntry(CTransaction(locked), 0, 0, 0, 1, false, 0, false, 1, stale));
    AddToPool(pool, CTxMemPoolEntry(CTransaction(fine), 0, 0, 0, 1, false, 0, false, 1, stale));

    RemoveForReorg(kTipHeight + 1);
    EXPECT_FALSE(pool.HasTransaction(nonFinal.GetHash()));
    EXPECT_FALSE(pool.HasTransaction(child.GetHash()));
    EXPECT_FALSE(pool.HasTransaction(locked.GetHash()));
    ASSERT_TRUE(pool.HasTransaction(fine.GetHash()));
    EXPECT_EQ(Entry(fine).GetLockPoints().maxInputBlock, chain[20]);
    // 20 + 2 - 1 = 21, which is below the next block's 31. For coin 28 the same sum gives 32, so
    // that one had to go.
    EXPECT_EQ(Entry(fine).GetLockPoints().height, 21);
    Check();
}

TEST_F(MempoolReorgTest, TheCheckStopsAtABrokenSpendRecord)
{
    // This style runs the dying statement in a newly started process instead of a plain fork of
    // this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const CMutableTransaction tx = MakeTx({ChainOutpoint(1)}, {9000});
    Add(tx);
    // Passing here first shows that the erased record alone makes the later check fail.
    Check();
    {
        LOCK(pool.cs);
        pool.mapNextTx.erase(tx.vin[0].prevout);
    }
    // The pattern is the text of the failed assertion, so rewording that assertion breaks this
    // test.
    EXPECT_DEATH(Check(), "it3 != mapNextTx.end()");
}

TEST_F(MempoolReorgTest, TheCheckFindsAChainInputTheViewLacks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The fixture's ordinary coins stop at 30, and AddToPool does not look at coins, so the entry
    // gets in and the check is the first to miss its input.
    Add(MakeTx({ChainOutpoint(kTipHeight + 1)}, {9000}));
    EXPECT_DEATH(Check(), "HaveCoin");
}

TEST(MempoolCheckFrequency, FromTheRatioOfTheOption)
{
    struct Case {
        int64_t nRatio;
        uint32_t nFrequency;
    };
    // The frequency is 4294967295 divided by the ratio, rounded down: 2 gives 2147483647. Ratios
    // above 1000000 count as 1000000, or 5000000 would give 858. Zero and negative ratios give 0,
    // which turns the check off.
    const std::vector<Case> cases = {
        {-3, 0}, {0, 0}, {1, 4294967295u}, {2, 2147483647u}, {1000000, 4294}, {5000000, 4294},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckFrequencyFromRatio(c.nRatio), c.nFrequency) << c.nRatio;

    // Never checks without a frequency, even on an inconsistent pool.
    CTxMemPool pool{CFeeRate(1000)};
    AddToPool(pool, EntryBuilder().FromTx(MakeTx({ChainOutpoint(1)}, {1})));
    CCoinsView empty;
    CCoinsViewCache view(&empty);
    LOCK(cs_main);
    pool.CheckConsistency(view);
}
