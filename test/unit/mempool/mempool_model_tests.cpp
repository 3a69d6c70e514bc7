// Random sequences of additions, removals, blocks, prioritisation, trimming and expiry, checked
// after every step against a plain model that recomputes ancestors and descendants from the
// parent relation alone.
#include "mempool_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

using mempooltest::ChainOutpoint;
using mempooltest::EntryBuilder;
using mempooltest::MakeTx;
using mempooltest::ScriptOfSize;

namespace {

// Applies the same random operations to a real pool and to a simple model, then compares the two
// in full. ModelRun::Step draws one operation; its method works out the expected result from the
// model, runs the pool, checks what the pool returned and brings the model up to date. Compare
// then checks totals, links, spends, memory and index orders. Both sides must change together, so
// an addition the pool refuses leaves the model unchanged too. Fresh coin numbers and a logical
// clock keep inputs free of double spends and entry times unique.
struct ModelTx {
    CTransaction tx;
    CAmount nFee;
    int64_t nTime;
    size_t nSize;
    std::set<uint256> parents; // pool transactions it spends
};

// The reference: transactions by hash with their in-pool parents, and the prioritisation deltas.
class Model
{
public:
    // Sorted by hash, which is also the order expected of the pool's removal lists and hash
    // queries. Hashes in a parents set must be keys here, or the walks below throw in at().
    std::map<uint256, ModelTx> txs;
    // Priority delta first, fee delta second. A record may exist for a hash that has no
    // transaction, and it outlives eviction and expiry.
    std::map<uint256, std::pair<double, CAmount>> deltas;

    // Fee plus the recorded delta, which can be negative: a free transaction with a delta of -2000
    // counts as -2000. The hash must be in txs.
    CAmount ModFee(const uint256& h) const
    {
        const auto it = deltas.find(h);
        return txs.at(h).nFee + (it == deltas.end() ? 0 : it->second.second);
    }
    // Found by scanning every transaction's parents. Children are not stored, so they cannot drift
    // from the parent relation.
    std::set<uint256> Children(const uint256& h) const
    {
        std::set<uint256> children;
        for (const auto& [hash, mtx] : txs) {
            if (mtx.parents.count(h)) children.insert(hash);
        }
        return children;
    }
    // Takes parents rather than a hash because Add needs the ancestors of a transaction that is
    // not in the model yet. The parents themselves are part of the result.
    std::set<uint256> AncestorsOfParents(const std::set<uint256>& parents) const
    {
        std::set<uint256> result;
        std::vector<uint256> todo(parents.begin(), parents.end());
        while (!todo.empty()) {
            const uint256 h = todo.back();
            todo.pop_back();
            // A shared ancestor can be queued more than once. If b and c both spend a, then a is
            // pushed twice but expanded and counted once.
            if (!result.insert(h).second) continue;
            for (const uint256& p : txs.at(h).parents) todo.push_back(p);
        }
        return result;
    }
    std::set<uint256> Ancestors(const uint256& h) const { return AncestorsOfParents(txs.at(h).parents); }
    // h and everything below it.
    std::set<uint256> Package(const uint256& h) const
    {
        std::set<uint256> result;
        std::vector<uint256> todo{h};
        while (!todo.empty()) {
            const uint256 x = todo.back();
            todo.pop_back();
            if (!result.insert(x).second) continue;
            for (const uint256& c : Children(x)) todo.push_back(c);
        }
        return result;
    }
    // Sets all three outputs itself, so callers may pass uninitialized variables. The package
    // includes h, so the count is at least 1.
    void PackageTotals(const uint256& h, uint64_t& nCount, uint64_t& nSize, CAmount& nFees) const
    {
        nCount = 0;
        nSize = 0;
        nFees = 0;
        for (const uint256& x : Package(h)) {
            nCount++;
            nSize += txs.at(x).nSize;
            nFees += ModFee(x);
        }
    }
    // The spent outpoints with their spender.
    std::map<COutPoint, std::pair<uint256, uint32_t>> Spends() const
    {
        std::map<COutPoint, std::pair<uint256, uint32_t>> spends;
        for (const auto& [hash, mtx] : txs) {
            // Assignment never overwrites another spender, as Add uses only unspent outputs and
            // new coins.
            for (uint32_t i = 0; i < mtx.tx.vin.size(); i++) spends[mtx.tx.vin[i].prevout] = {hash, i};
        }
        return spends;
    }
    // Also drops the hashes from the remaining parents sets. This matters for a mined root: its
    // children stay and may become roots themselves.
    void Remove(const std::set<uint256>& hashes)
    {
        for (const uint256& h : hashes) txs.erase(h);
        for (auto& entry : txs) {
            for (const uint256& h : hashes) entry.second.parents.erase(h);
        }
    }
    size_t MemoryUsage() const
    {
        size_t nInputs = 0, nHeap = 0, nLinks = 0;
        for (const auto& [hash, mtx] : txs) {
            nInputs += mtx.tx.vin.size();
            nHeap += TransactionHeapUsage(mtx.tx);
            nLinks += mtx.parents.size();
        }
        // The factor 2 covers both ends of a link, the parent's record and the child's.
        return 336 * txs.size() + 112 * nInputs + 96 * deltas.size() + 160 * txs.size() + nHeap + 2 * 64 * nLinks;
    }
    // Lowest first: the package's rate when it beats the entry's own, later entry time on ties.
    bool DescendantScoreLess(const uint256& a, const uint256& b) const
    {
        double fa, sa, fb, sb;
        Score(a, fa, sa);
        Score(b, fb, sb);
        // Compares fa / sa with fb / sb without dividing. For 10 over 100 bytes and 30 over 200
        // bytes it is 10 * 200 = 2000 against 100 * 30 = 3000, so the first is lower.
        if (fa * sb != sa * fb) return fa * sb < sa * fb;
        return txs.at(a).nTime > txs.at(b).nTime;
    }
    bool MiningScoreLess(const uint256& a, const uint256& b) const
    {
        // Each fee is multiplied by the other one's size, so the larger product marks the higher
        // rate. Despite the name, the higher rate sorts first, and on equal rates the larger hash
        // does.
        const double f1 = static_cast<double>(ModFee(a)) * txs.at(b).nSize;
        const double f2 = static_cast<double>(ModFee(b)) * txs.at(a).nSize;
        if (f1 != f2) return f1 > f2;
        return b < a;
    }

private:
    void Score(const uint256& h, double& fee, double& size) const
    {
        uint64_t nCount, nSize;
        CAmount nFees;
        PackageTotals(h, nCount, nSize, nFees);
        // Own rate against package rate, again cross-multiplied. An entry of fee 10 and size 100
        // in a package of fee 110 and size 200 gives 2000 against 11000, so it is scored as 110
        // over 200.
        const double own = static_cast<double>(ModFee(h)) * nSize;
        const double package = static_cast<double>(nFees) * txs.at(h).nSize;
        if (package > own) {
            fee = static_cast<double>(nFees);
            size = static_cast<double>(nSize);
        } else {
            fee = static_cast<double>(ModFee(h));
            size = static_cast<double>(txs.at(h).nSize);
        }
    }
};

// Turns pool iterators into hashes, so that pool sets can be compared with the model's.
std::set<uint256> HashesOf(const CTxMemPool::setEntries& entries)
{
    std::set<uint256> hashes;
    for (const auto& it : entries) hashes.insert(it->GetTx().GetHash());
    return hashes;
}

template <typename Tag>
std::vector<uint256> PoolOrder(const CTxMemPool& pool)
{
    return mempooltest::HashesInOrder<Tag>(pool);
}

// Owns one pool and its model and keeps them in step. The operations return void because gtest's
// fatal assertions need that; a failed one leaves only its own method.
class ModelRun
{
public:
    // The seed fixes the whole sequence for a given standard library, so a failing run can be
    // repeated.
    explicit ModelRun(uint32_t seed) : rng(seed) {}

    void Step()
    {
        // Of 16 values, 10 add, 2 prioritise and the other four operations get 1 each. Additions
        // must outweigh removals for the graph to grow.
        const int op = Draw(0, 15);
        if (op < 10) {
            Add();
        } else if (op == 10) {
            RemoveRandom();
        } else if (op == 11) {
            MineRoot();
        } else if (op <= 13) {
            Prioritise();
        } else if (op == 14) {
            Trim();
        } else {
            Expire();
        }
        Compare();
    }

    size_t Size() const { return model.txs.size(); }

private:
    // Both bounds are included, and lo must not exceed hi.
    int Draw(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    template <typename T>
    T Pick(const std::vector<T>& v)
    {
        // The vector must not be empty, or the range would be 0 to -1. Callers check for that
        // first.
        return v[static_cast<size_t>(Draw(0, static_cast<int>(v.size()) - 1))];
    }

    std::vector<uint256> PoolHashes() const
    {
        std::vector<uint256> hashes;
        for (const auto& entry : model.txs) hashes.push_back(entry.first);
        return hashes;
    }

    void Add()
    {
        // Inputs: up to three unspent outputs of pool transactions, and sometimes a chain coin.
        const auto spends = model.Spends();
        std::vector<COutPoint> unspent;
        for (const auto& [hash, mtx] : model.txs) {
            for (uint32_t i = 0; i < mtx.tx.vout.size(); i++) {
                if (!spends.count(COutPoint(hash, i))) unspent.emplace_back(hash, i);
            }
        }
        std::shuffle(unspent.begin(), unspent.end(), rng);
        // Keeps up to three after the shuffle, possibly none.
        unspent.resize(std::min<size_t>(unspent.size(), static_cast<size_t>(Draw(0, 3))));
        // A transaction needs an input, so an empty choice gets a new coin; otherwise one is added
        // in about a third of the cases.
        if (unspent.empty() || Draw(0, 2) == 0) unspent.push_back(ChainOutpoint(++nextCoin));

        CMutableTransaction mtx = MakeTx(unspent, {1000, 2000});
        // The script sizes range across the 28-byte inline limit, so the memory estimate meets
        // both inline and heap scripts.
        mtx.vin[0].scriptSig = ScriptOfSize(static_cast<size_t>(Draw(0, 60)));
        mtx.vout[1].scriptPubKey = ScriptOfSize(static_cast<size_t>(Draw(0, 40)));
        const CTransaction tx(mtx);
        // About one in five pays no fee. The clock moves on even if the pool refuses the
        // transaction, so no two entries share a time.
        ModelTx entry{tx, Draw(0, 4) == 0 ? 0 : Draw(1, 5000), ++clock, tx.GetTotalSize(), {}};
        for (const CTxIn& txin : tx.vin) {
            // Spending two outputs of one parent still records one parent. Chain coins match no
            // pool transaction and add none.
            if (model.txs.count(txin.prevout.hash)) entry.parents.insert(txin.prevout.hash);
        }

        // Package limits: none, or small ones the graph reaches.
        uint64_t limits[4] = {NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT};
        if (Draw(0, 1) == 0) {
            limits[0] = static_cast<uint64_t>(Draw(1, 8));
            limits[1] = static_cast<uint64_t>(Draw(200, 1500));
            limits[2] = static_cast<uint64_t>(Draw(1, 8));
            limits[3] = static_cast<uint64_t>(Draw(200, 1500));
        }
        const std::set<uint256> ancestors = model.AncestorsOfParents(entry.parents);
        // The limits are, in order, ancestor count, ancestor size, descendant count and descendant
        // size. The ancestor figures include the new transaction.
        bool fExpected = ancestors.size() + 1 <= limits[0];
        uint64_t nAncestorSize = entry.nSize;
        for (const uint256& a : ancestors) {
            uint64_t nCount, nSize;
            CAmount nFees;
            model.PackageTotals(a, nCount, nSize, nFees);
            nAncestorSize += model.txs.at(a).nSize;
            // The newcomer would join the package of every ancestor, so each must have room. With
            // a count limit of 3, an ancestor whose package already holds 3 would reach 4 and
            // blocks the addition.
            if (nCount + 1 > limits[2] || nSize + entry.nSize > limits[3]) fExpected = false;
        }
        if (nAncestorSize > limits[1]) fExpected = false;

        const CTxMemPoolEntry poolEntry = EntryBuilder().Fee(entry.nFee).Time(entry.nTime).FromTx(mtx);
        // Held until the entry is added, because the collected ancestors are iterators into the
        // pool.
        LOCK(pool.cs);
        CTxMemPool::setEntries setAncestors;
        std::string error;
        const bool fOk = pool.CollectAncestors(poolEntry, setAncestors, limits[0], limits[1], limits[2], limits[3], error);
        ASSERT_EQ(fOk, fExpected) << error;
        if (!fOk) return;
        ASSERT_EQ(HashesOf(setAncestors), ancestors);
        pool.AddUnchecked(tx.GetHash(), poolEntry, setAncestors);
        model.txs.emplace(tx.GetHash(), entry);
    }

    void RemoveRandom()
    {
        if (model.txs.empty()) return;
        const uint256 h = Pick(PoolHashes());
        const std::set<uint256> package = model.Package(h);
        std::list<CTransaction> removed;
        pool.RemoveRecursive(model.txs.at(h).tx, removed);
        std::vector<uint256> got;
        for (const CTransaction& tx : removed) got.push_back(tx.GetHash());
        // The removed transactions must come in hash order, which the package set already has.
        ASSERT_EQ(got, std::vector<uint256>(package.begin(), package.end()));
        model.Remove(package);
    }

    // A block with a root transaction of the pool and, sometimes, a rival of another root's
    // chain input.
    void MineRoot()
    {
        // Only transactions without parents in the pool can be mined here, as a block would need
        // the parents too.
        std::vector<uint256> roots;
        for (const auto& [hash, mtx] : model.txs) {
            if (mtx.parents.empty()) roots.push_back(hash);
        }
        if (roots.empty()) return;
        const uint256 mined = Pick(roots);
        std::vector<CTransaction> block{model.txs.at(mined).tx};
        std::set<uint256> conflicts;
        uint256 conflictSpender;
        const uint256 victim = Pick(roots);
        // The mined transaction is a root, so it cannot be part of another root's package and
        // never counts as a conflict.
        if (victim != mined && Draw(0, 1) == 0) {
            const COutPoint prevout = model.txs.at(victim).tx.vin.back().prevout;
            if (!model.txs.count(prevout.hash)) {
                block.push_back(CTransaction(MakeTx({prevout}, {1})));
                conflictSpender = victim;
                conflicts = model.Package(victim);
            }
        }
        std::list<CTransaction> conflicted;
        pool.RemoveForBlock(block, 100, conflicted);
        std::vector<uint256> got;
        for (const CTransaction& tx : conflicted) got.push_back(tx.GetHash());
        ASSERT_EQ(got, std::vector<uint256>(conflicts.begin(), conflicts.end()));
        // Only the mined transaction goes; its descendants stay. A conflicting root takes its
        // whole package with it.
        model.Remove({mined});
        model.Remove(conflicts);
        // A block clears the records of its own transactions.
        for (const CTransaction& tx : block) model.deltas.erase(tx.GetHash());
        // The direct conflict loses its record too, but the descendants removed with it keep
        // theirs.
        if (!conflictSpender.IsNull()) model.deltas.erase(conflictSpender);
    }

    void Prioritise()
    {
        const std::vector<uint256> hashes = PoolHashes();
        // Now and then the hash belongs to no pool transaction, which covers records without an
        // entry.
        const uint256 h = hashes.empty() || Draw(0, 3) == 0 ? ChainOutpoint(++nextCoin).hash : Pick(hashes);
        const CAmount nDelta = Draw(-2000, 2000);
        pool.PrioritiseTransaction(h, "", 0.5, nDelta);
        // Steps of 0.5 add up exactly in binary, so Compare can test the doubles for equality. A
        // new record starts from zero.
        model.deltas[h].first += 0.5;
        model.deltas[h].second += nDelta;
    }

    void Trim()
    {
        const size_t nUsage = model.MemoryUsage();
        // The limit is at most an eighth below the usage. A draw of 0 sets it to the exact usage,
        // where nothing may be evicted.
        const size_t limit = nUsage - static_cast<size_t>(Draw(0, static_cast<int>(nUsage / 8)));
        std::vector<COutPoint> expected;
        // Recomputed in each round, since an eviction changes the scores of the ancestors left
        // behind. The emptiness test is needed because prioritisation records stay and may alone
        // exceed the limit.
        while (!model.txs.empty() && model.MemoryUsage() > limit) {
            const std::vector<uint256> hashes = PoolHashes();
            const uint256 worst = *std::min_element(hashes.begin(), hashes.end(), [&](const uint256& a, const uint256& b) {
                return model.DescendantScoreLess(a, b);
            });
            const std::set<uint256> package = model.Package(worst);
            // Copies, because the model forgets these transactions before their inputs are
            // examined.
            std::vector<CTransaction> txn;
            for (const uint256& h : package) txn.push_back(model.txs.at(h).tx);
            // Must come before the input check: outputs of the evicted package itself then count
            // as no longer supplied, while those of a parent still in the pool are left out.
            model.Remove(package);
            for (const CTransaction& tx : txn) {
                for (const CTxIn& txin : tx.vin) {
                    if (!model.txs.count(txin.prevout.hash)) expected.push_back(txin.prevout);
                }
            }
        }
        std::vector<COutPoint> got;
        pool.TrimToSize(limit, &got);
        ASSERT_EQ(got, expected);
    }

    void Expire()
    {
        // Mostly the oldest few entries, sometimes none.
        const int64_t cutoff = clock - Draw(30, 120);
        std::set<uint256> expired;
        for (const auto& [hash, mtx] : model.txs) {
            if (mtx.nTime < cutoff) {
                // Descendants go along even when they are young enough. The set counts a
                // transaction once if it is reached through several expired ancestors.
                for (const uint256& h : model.Package(hash)) expired.insert(h);
            }
        }
        ASSERT_EQ(pool.Expire(cutoff), static_cast<int>(expired.size()));
        model.Remove(expired);
    }

    // Runs after each operation, including those that changed nothing, so a mismatch shows at the
    // step that caused it.
    void Compare()
    {
        LOCK(pool.cs);
        ASSERT_EQ(pool.Size(), model.txs.size());
        ASSERT_EQ(pool.mapDeltas, model.deltas);
        uint64_t nTotalSize = 0;
        for (const auto& [hash, mtx] : model.txs) {
            const auto it = pool.mapTx.find(hash);
            ASSERT_NE(it, pool.mapTx.end());
            uint64_t nCount, nSize;
            CAmount nFees;
            model.PackageTotals(hash, nCount, nSize, nFees);
            EXPECT_EQ(it->GetModifiedFee(), model.ModFee(hash));
            EXPECT_EQ(it->GetCountWithDescendants(), nCount);
            EXPECT_EQ(it->GetSizeWithDescendants(), nSize);
            EXPECT_EQ(it->GetModFeesWithDescendants(), nFees);
            EXPECT_EQ(HashesOf(pool.GetMemPoolParents(it)), mtx.parents);
            EXPECT_EQ(HashesOf(pool.GetMemPoolChildren(it)), model.Children(hash));

            CTxMemPool::setEntries ancestors;
            std::string error;
            // Without limits the walk must succeed. Unlike in Add, the entry is already in the
            // pool here, and the last argument differs accordingly.
            EXPECT_TRUE(pool.CollectAncestors(*it, ancestors, NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT,
                                              NO_PACKAGE_LIMIT, error, false));
            EXPECT_EQ(HashesOf(ancestors), model.Ancestors(hash));
            nTotalSize += mtx.nSize;
        }
        const auto spends = model.Spends();
        // Equal sizes plus a match for each outpoint below mean that the pool holds no stale
        // spend.
        ASSERT_EQ(pool.mapNextTx.size(), spends.size());
        for (const auto& [outpoint, spender] : spends) {
            const CInPoint& inpoint = pool.mapNextTx.at(outpoint);
            EXPECT_EQ(inpoint.ptx->GetHash(), spender.first);
            EXPECT_EQ(inpoint.n, spender.second);
        }
        EXPECT_EQ(pool.GetTotalTxSize(), nTotalSize);
        EXPECT_EQ(pool.MemoryUsage(), model.MemoryUsage());

        std::vector<uint256> hashes = PoolHashes();
        std::vector<uint256> queried;
        pool.QueryHashes(queried);
        EXPECT_EQ(queried, hashes);
        // The comparisons break ties by hash or by unique time, so exactly one order is correct
        // for each index.
        std::sort(hashes.begin(), hashes.end(),
                  [&](const uint256& a, const uint256& b) { return model.MiningScoreLess(a, b); });
        EXPECT_EQ(PoolOrder<mining_score>(pool), hashes);
        std::sort(hashes.begin(), hashes.end(),
                  [&](const uint256& a, const uint256& b) { return model.DescendantScoreLess(a, b); });
        EXPECT_EQ(PoolOrder<descendant_score>(pool), hashes);
        std::sort(hashes.begin(), hashes.end(),
                  [&](const uint256& a, const uint256& b) { return model.txs.at(a).nTime < model.txs.at(b).nTime; });
        EXPECT_EQ(PoolOrder<entry_time>(pool), hashes);
    }

    // Shared by all choices, so one extra draw anywhere changes the rest of every seed's run.
    std::mt19937 rng;
    CTxMemPool pool{CFeeRate(1000)};
    Model model;
    // Raised before use and never reset, so a coin number is not used twice within a run.
    uint32_t nextCoin = 0;
    // A plain counter used as entry time. It starts high enough that the expiry cutoffs stay
    // positive.
    int64_t clock = 1000;
};

} // namespace

TEST(MempoolModelTest, RandomOperationsMatchThePlainModel)
{
    for (uint32_t seed = 1; seed <= 6; seed++) {
        SCOPED_TRACE(seed);
        ModelRun run(seed);
        size_t nLargest = 0;
        // A fatal assertion inside Step does not end this test by itself, so the loop checks for
        // one before going on.
        for (int step = 0; step < 400 && !HasFatalFailure(); step++) {
            run.Step();
            // The peak is kept because trimming or expiry may leave the pool small at the last
            // step.
            nLargest = std::max(nLargest, run.Size());
        }
        // The runs must build real graphs, not stay near empty.
        EXPECT_GT(nLargest, 20u);
    }
}
