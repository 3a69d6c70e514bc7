// Insertion and the package limits checked before it: links, descendant totals, usage, deltas,
// and the refusal texts of the four limits.
#include "mempool_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using mempooltest::AddToPool;
using mempooltest::AddTx;
using mempooltest::ChainOutpoint;
using mempooltest::EntryBuilder;
using mempooltest::EntryOf;
using mempooltest::MakeChain;
using mempooltest::MakeSizedTx;
using mempooltest::MakeTx;

namespace {

// Comes to 101000, the figure in the refusal texts. The descendant size test uses it as its bound
// too, which works because that limit's text names the same number.
constexpr uint64_t kSizeLimit = DEFAULT_ANCESTOR_SIZE_LIMIT * 1000;

// One outcome of the limit check: whether it passed, the text it left, and how many ancestors it
// gathered. On a refusal the count may cover part of the ancestors.
struct Verdict {
    bool fOk;
    std::string error;
    size_t nAncestors;
};

// CollectAncestors for a new transaction under the default limits.
Verdict Collect(const CTxMemPool& pool, const CMutableTransaction& tx)
{
    LOCK(pool.cs);
    CTxMemPool::setEntries ancestors;
    // A marker rather than an empty string, so a test can tell that a passing check leaves the
    // caller's text unwritten.
    std::string error = "untouched";
    // The limits go in as ancestor count, ancestor size, descendant count, descendant size. The
    // entry is built on the spot and never inserted, so the final argument keeps its default
    // instead of the false that is used for entries already in the pool.
    const bool fOk = pool.CollectAncestors(EntryBuilder().FromTx(tx), ancestors, DEFAULT_ANCESTOR_LIMIT, kSizeLimit,
                                           DEFAULT_DESCENDANT_LIMIT, DEFAULT_DESCENDANT_SIZE_LIMIT * 1000, error);
    return {fOk, error, ancestors.size()};
}

// n independent pool transactions; returns an outpoint of each.
std::vector<COutPoint> AddRoots(CTxMemPool& pool, uint32_t first, size_t n)
{
    std::vector<COutPoint> outs;
    for (uint32_t i = 0; i < n; i++) {
        // Each root spends a different chain outpoint, first + i, so no root is an ancestor of
        // another or competes with it for a coin.
        outs.emplace_back(AddTx(pool, MakeTx({ChainOutpoint(first + i)}, {5000}), EntryBuilder()).GetHash(), 0);
    }
    return outs;
}

// A parent with n children, each spending its own output of the parent.
CMutableTransaction AddParentWithChildren(CTxMemPool& pool, size_t n)
{
    // One output more than there are children, so output n stays unspent and a caller can attach a
    // further child to it.
    const CMutableTransaction parent =
        AddTx(pool, MakeTx({ChainOutpoint(1)}, std::vector<CAmount>(n + 1, 1000)), EntryBuilder());
    for (uint32_t i = 0; i < n; i++) {
        AddTx(pool, MakeTx({COutPoint(parent.GetHash(), i)}, {900}), EntryBuilder());
    }
    return parent;
}

} // namespace

// The new transaction counts towards the limit itself: 24 ancestors plus itself make 25 and pass,
// 25 ancestors make 26 and fail. A long chain and a wide set of direct parents are refused with
// different texts, so both shapes are tried.
TEST(MempoolPackageLimitsTest, AncestorCountsAtTheDefaultLimit)
{
    struct Case {
        const char* name;
        std::function<CMutableTransaction(CTxMemPool&)> build;
        bool fOk;
        std::string error;
    };
    const auto childOfChain = [](size_t n) {
        return [n](CTxMemPool& pool) {
            // The chain runs parent first and is added in that order. This matters because an
            // entry is linked to parents already in the pool, not to children that arrived before
            // it.
            const std::vector<CMutableTransaction> chain = MakeChain(1, n);
            for (const CMutableTransaction& tx : chain) AddTx(pool, tx, EntryBuilder());
            return MakeTx({COutPoint(chain.back().GetHash(), 0)}, {1});
        };
    };
    const auto childOfRoots = [](size_t n) {
        // Every root's outpoint becomes an input, so the new transaction has n direct parents and
        // no deeper ancestors.
        return [n](CTxMemPool& pool) { return MakeTx(AddRoots(pool, 100, n), {1}); };
    };
    const std::vector<Case> cases = {
        {"24 ancestors in a chain", childOfChain(24), true, "untouched"},
        {"25 ancestors in a chain", childOfChain(25), false, "too many unconfirmed ancestors [limit: 25]"},
        {"24 direct parents", childOfRoots(24), true, "untouched"},
        {"25 direct parents", childOfRoots(25), false, "too many unconfirmed parents [limit: 25]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTxMemPool pool(CFeeRate(1000));
        // The builder fills the pool while the argument is evaluated, so the check sees the
        // finished chain or set of roots.
        const Verdict verdict = Collect(pool, c.build(pool));
        EXPECT_EQ(verdict.fOk, c.fOk);
        EXPECT_EQ(verdict.error, c.error);
        if (c.fOk) {
            // Both passing cases have 24 ancestors. The set leaves out the new transaction,
            // although the limit counts it.
            EXPECT_EQ(verdict.nAncestors, 24u);
        }
    }
}

TEST(MempoolPackageLimitsTest, DescendantCountNamesTheFullAncestor)
{
    CTxMemPool pool(CFeeRate(1000));
    // The parent and 23 children make a package of 24. One more child reaches 25 and is accepted;
    // the one after it would make 26.
    const CMutableTransaction parent = AddParentWithChildren(pool, 23);
    const CMutableTransaction next = MakeTx({COutPoint(parent.GetHash(), 23)}, {900});
    EXPECT_TRUE(Collect(pool, next).fOk);
    AddTx(pool, next, EntryBuilder());
    EXPECT_EQ(EntryOf(pool, parent.GetHash()).GetCountWithDescendants(), 25u);

    const Verdict verdict = Collect(pool, MakeTx({COutPoint(parent.GetHash(), 24)}, {900}));
    EXPECT_FALSE(verdict.fOk);
    EXPECT_EQ(verdict.error, "too many descendants for tx " + parent.GetHash().ToString() + " [limit: 25]");

    // A dirty ancestor counts no descendants, so it blocks nothing.
    {
        LOCK(pool.cs);
        // The change goes through ModifyEntry because the entry sits in an ordered index. The
        // spend refused just above is then tried again and passes, with nothing else in the pool
        // altered.
        pool.ModifyEntry(pool.mapTx.find(parent.GetHash()), [](CTxMemPoolEntry& e) { e.FlagDirty(); });
    }
    EXPECT_TRUE(Collect(pool, MakeTx({COutPoint(parent.GetHash(), 24)}, {900})).fOk);
}

TEST(MempoolPackageLimitsTest, SizeLimitsAtTheirBounds)
{
    // Descendant size: a parent whose package plus the new child may reach 101000 bytes, not pass it.
    for (const size_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        CTxMemPool pool(CFeeRate(1000));
        const CMutableTransaction parent = AddTx(pool, MakeTx({ChainOutpoint(1)}, {1000, 1000, 1000}), EntryBuilder());
        for (uint32_t i = 0; i < 2; i++) {
            // Two large children on outputs 0 and 1 use up most of the allowance and leave output
            // 2 for the child under test. With so few transactions, the count limits play no part.
            AddTx(pool, MakeSizedTx({COutPoint(parent.GetHash(), i)}, 40000), EntryBuilder());
        }
        const size_t nPackage = EntryOf(pool, parent.GetHash()).GetSizeWithDescendants();
        // The child is sized from the measured package, so the sum is 101000 for extra 0 and
        // 101001 for extra 1. The child and its parent alone stay far below the ancestor size
        // limit, so a refusal comes from the descendant side.
        const Verdict verdict = Collect(pool, MakeSizedTx({COutPoint(parent.GetHash(), 2)}, kSizeLimit - nPackage + extra));
        EXPECT_EQ(verdict.fOk, extra == 0);
        if (extra == 1) {
            EXPECT_EQ(verdict.error,
                      "exceeds descendant size limit for tx " + parent.GetHash().ToString() + " [limit: 101000]");
        }
    }
    // Ancestor size: two unrelated parents of 50000 bytes and their joint child.
    for (const size_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        CTxMemPool pool(CFeeRate(1000));
        const CMutableTransaction a = AddTx(pool, MakeSizedTx({ChainOutpoint(1)}, 50000), EntryBuilder());
        const CMutableTransaction b = AddTx(pool, MakeSizedTx({ChainOutpoint(2)}, 50000), EntryBuilder());
        // 50000 + 50000 + 1000 is exactly 101000, and one byte more is refused. Each parent's own
        // package would be about 51000, so the descendant size limit is not what decides.
        const Verdict verdict =
            Collect(pool, MakeSizedTx({COutPoint(a.GetHash(), 0), COutPoint(b.GetHash(), 0)}, 1000 + extra));
        EXPECT_EQ(verdict.fOk, extra == 0);
        if (extra == 1) {
            EXPECT_EQ(verdict.error, "exceeds ancestor size limit [limit: 101000]");
        }
    }
}

TEST(MempoolPackageLimitsTest, AFailureKeepsWhatWasCollectedAndWalksParentLinksWithoutSearching)
{
    CTxMemPool pool(CFeeRate(1000));
    const std::vector<CMutableTransaction> chain = MakeChain(1, 5);
    for (const CMutableTransaction& tx : chain) AddTx(pool, tx, EntryBuilder());

    LOCK(pool.cs);
    CTxMemPool::setEntries ancestors;
    std::string error;
    const CTxMemPoolEntry child = EntryBuilder().FromTx(MakeTx({COutPoint(chain.back().GetHash(), 0)}, {1}));
    // A limit of 3 leaves room for two ancestors beside the child. The walk starts at the end of
    // the chain and stops when a third ancestor would make four transactions, so two stay in the
    // set.
    EXPECT_FALSE(pool.CollectAncestors(child, ancestors, 3, NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT,
                                       error));
    EXPECT_EQ(error, "too many unconfirmed ancestors [limit: 3]");
    EXPECT_EQ(ancestors.size(), 2u);

    // An entry in the pool: its ancestors along the links, the same set as a search finds.
    ancestors.clear();
    // The final false selects the walk along stored parent links, which requires an entry that is
    // in the pool. chain[3] has chain[0] to chain[2] above it and is not itself part of the
    // result.
    EXPECT_TRUE(pool.CollectAncestors(EntryOf(pool, chain[3].GetHash()), ancestors, NO_PACKAGE_LIMIT,
                                      NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT, error, false));
    EXPECT_EQ(ancestors.size(), 3u);
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(ancestors.count(pool.mapTx.find(chain[i].GetHash())), 1u);
}

TEST(MempoolInsertionTest, LinksTotalsAndUsageOfANewEntry)
{
    CTxMemPool pool(CFeeRate(1000));
    // The counter starts at 1 and rises by one for each insertion, hence 3 after the two below.
    EXPECT_EQ(pool.GetTransactionsUpdated(), 1u);
    const CMutableTransaction parent = AddTx(pool, MakeTx({ChainOutpoint(1)}, {5000, 5000}), EntryBuilder().Fee(300));
    // Both inputs spend the same parent: one link.
    const CMutableTransaction child =
        AddTx(pool, MakeTx({COutPoint(parent.GetHash(), 0), COutPoint(parent.GetHash(), 1)}, {9000}),
              EntryBuilder().Fee(700));
    EXPECT_EQ(pool.GetTransactionsUpdated(), 3u);

    LOCK(pool.cs);
    const auto pit = pool.mapTx.find(parent.GetHash());
    const auto cit = pool.mapTx.find(child.GetHash());
    EXPECT_EQ(pool.GetMemPoolChildren(pit), CTxMemPool::setEntries({cit}));
    EXPECT_EQ(pool.GetMemPoolParents(cit), CTxMemPool::setEntries({pit}));
    EXPECT_TRUE(pool.GetMemPoolParents(pit).empty());
    EXPECT_EQ(pit->GetCountWithDescendants(), 2u);
    EXPECT_EQ(pit->GetSizeWithDescendants(), pit->GetTxSize() + cit->GetTxSize());
    EXPECT_EQ(pit->GetModFeesWithDescendants(), 1000);
    EXPECT_EQ(cit->GetCountWithDescendants(), 1u);
    // A link is charged at both ends, 64 for the parent's child set and 64 for the child's parent
    // set. The two inputs share one link, so the charge is 2 * 64 and not 4 * 64.
    EXPECT_EQ(pool.GetCachedInnerUsage(), pit->GetUsageSize() + cit->GetUsageSize() + 2 * 64);
    EXPECT_EQ(pool.GetTotalTxSize(), pit->GetTxSize() + cit->GetTxSize());
    // Spends are recorded per input, not per link: one for the parent and two for the child.
    EXPECT_EQ(pool.mapNextTx.size(), 3u);
    // The record points at the transaction held inside the pool entry, not at a copy, so it must
    // not outlive that entry. Its n is the index of the spending input.
    EXPECT_EQ(pool.mapNextTx.at(COutPoint(parent.GetHash(), 1)).ptx, &cit->GetTx());
    EXPECT_EQ(pool.mapNextTx.at(COutPoint(parent.GetHash(), 1)).n, 1u);
}

TEST(MempoolInsertionTest, ANewEntryGetsNoChildLinks)
{
    CTxMemPool pool(CFeeRate(1000));
    const CMutableTransaction parent = MakeTx({ChainOutpoint(1)}, {5000});
    const CMutableTransaction child = AddTx(pool, MakeTx({COutPoint(parent.GetHash(), 0)}, {4000}), EntryBuilder());
    // The parent arrives after its child. Insertion looks up the new entry's inputs and does not
    // search for existing spenders of its outputs, so both stay unlinked and the parent's package
    // is just itself.
    AddTx(pool, parent, EntryBuilder());

    LOCK(pool.cs);
    const auto pit = pool.mapTx.find(parent.GetHash());
    EXPECT_TRUE(pool.GetMemPoolChildren(pit).empty());
    EXPECT_TRUE(pool.GetMemPoolParents(pool.mapTx.find(child.GetHash())).empty());
    EXPECT_EQ(pit->GetCountWithDescendants(), 1u);
}

TEST(MempoolInsertionTest, ARecordedFeeDeltaAppliesOnEntryAndReachesTheAncestors)
{
    CTxMemPool pool(CFeeRate(1000));
    const std::vector<CMutableTransaction> chain = MakeChain(1, 3);
    // Recorded before the transaction exists in the pool; insertion has to pick it up.
    pool.PrioritiseTransaction(chain[2].GetHash(), "c", 1e6, 700);
    for (const CMutableTransaction& tx : chain) AddTx(pool, tx, EntryBuilder().Fee(100));

    EXPECT_EQ(EntryOf(pool, chain[2].GetHash()).GetFeeDelta(), 700);
    // 100 + 700 gives 800 for the last entry. Its parent's package is then 100 + 800 = 900, and
    // the first entry's is 100 + 900 = 1000.
    EXPECT_EQ(EntryOf(pool, chain[2].GetHash()).GetModifiedFee(), 800);
    EXPECT_EQ(EntryOf(pool, chain[1].GetHash()).GetModFeesWithDescendants(), 900);
    EXPECT_EQ(EntryOf(pool, chain[0].GetHash()).GetModFeesWithDescendants(), 1000);
    // The priority delta is only kept for block assembly.
    double dPriority = 1;
    CAmount nFee = 1;
    // ApplyDeltas adds to the values passed in and does not overwrite them, which the starting 1s
    // make visible: 1 + 700 = 701.
    pool.ApplyDeltas(chain[2].GetHash(), dPriority, nFee);
    EXPECT_EQ(dPriority, 1 + 1e6);
    EXPECT_EQ(nFee, 701);
}

TEST(MempoolPrioritisationTest, AFeeDeltaThatWouldLeaveTheRangeOfAmountsIsRefusedAndChangesNothing)
{
    // A parent and its child, and a lone transaction; each pays 100.
    const std::vector<CMutableTransaction> chain = MakeChain(2, 2);
    const CMutableTransaction lone = MakeChain(3, 1)[0];
    const uint256 parent = chain[0].GetHash();
    const uint256 child = chain[1].GetHash();
    const uint256 absent = uint256S("ab");
    const CAmount nMax = std::numeric_limits<CAmount>::max();

    // nFirst brings some sum up to its bound and must be accepted; nSecond then pushes that same
    // sum past it.
    struct Case {
        const char* what;
        uint256 hash;
        CAmount nFirst;  // taken
        CAmount nSecond; // refused
    };
    // For the absent hash only the record's own sum is at stake. The lone entry pays 100, so
    // MAX_MONEY - 100 fills its modified fee. The parent's package pays 200, so MAX_MONEY - 200
    // fills the package while the modified fee of the entry given the delta is still 100 short of
    // the bound.
    const std::vector<Case> cases = {
        {"the record's total overflows", absent, MAX_MONEY, nMax},
        {"the record's total passes MAX_MONEY", absent, MAX_MONEY, 1},
        {"the record's total passes -MAX_MONEY", absent, -MAX_MONEY, -1},
        {"the modified fee overflows", lone.GetHash(), MAX_MONEY - 100, nMax},
        {"the modified fee passes MAX_MONEY", lone.GetHash(), MAX_MONEY - 100, 1},
        {"the entry's package fees pass MAX_MONEY", parent, MAX_MONEY - 200, 1},
        {"an ancestor's package fees pass MAX_MONEY", child, MAX_MONEY - 200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTxMemPool pool(CFeeRate(1000));
        for (const CMutableTransaction& tx : chain) AddTx(pool, tx, EntryBuilder().Fee(100));
        AddTx(pool, lone, EntryBuilder().Fee(100));
        // Asserted, not just expected, because the comparisons below mean nothing unless the first
        // delta was taken.
        ASSERT_TRUE(pool.PrioritiseTransaction(c.hash, "x", 0, c.nFirst));
        const CAmount nPackage = EntryOf(pool, parent).GetModFeesWithDescendants();
        const CAmount nChildFee = EntryOf(pool, child).GetModifiedFee();
        const CAmount nLoneFee = EntryOf(pool, lone.GetHash()).GetModifiedFee();

        // A priority of 5 goes along with the refused fee, to show that the call is refused as a
        // whole: the record must still hold priority 0 and nFirst.
        EXPECT_FALSE(pool.PrioritiseTransaction(c.hash, "x", 5, c.nSecond));
        double dPriority = 0;
        CAmount nDelta = 0;
        pool.ApplyDeltas(c.hash, dPriority, nDelta);
        EXPECT_EQ(dPriority, 0);
        EXPECT_EQ(nDelta, c.nFirst);
        EXPECT_EQ(EntryOf(pool, parent).GetModFeesWithDescendants(), nPackage);
        EXPECT_EQ(EntryOf(pool, child).GetModifiedFee(), nChildFee);
        EXPECT_EQ(EntryOf(pool, lone.GetHash()).GetModifiedFee(), nLoneFee);
    }

    // Sums that reach MAX_MONEY exactly are taken.
    CTxMemPool pool(CFeeRate(1000));
    for (const CMutableTransaction& tx : chain) AddTx(pool, tx, EntryBuilder().Fee(100));
    // The child's modified fee becomes MAX_MONEY - 200 + 100, and the parent's own 100 brings its
    // package to MAX_MONEY exactly.
    EXPECT_TRUE(pool.PrioritiseTransaction(child, "x", 0, MAX_MONEY - 200));
    EXPECT_EQ(EntryOf(pool, child).GetModifiedFee(), MAX_MONEY - 100);
    EXPECT_EQ(EntryOf(pool, parent).GetModFeesWithDescendants(), MAX_MONEY);
}
