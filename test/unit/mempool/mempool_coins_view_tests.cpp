// The pool's coins view, its spend queries, and the address and spent indexes.
#include "mempool_test_util.h"

#include "chain/consensus_limits.h"
#include "mempool/coins_view_mempool.h"
#include "script/standard.h"

#include <gtest/gtest.h>

#include <functional>

using mempooltest::AddTx;
using mempooltest::ChainOutpoint;
using mempooltest::EntryBuilder;
using mempooltest::EntryOf;
using mempooltest::MakeTx;

namespace {

// Repeats one byte over the 20 bytes of a uint160, which keeps the hashes of a test distinct and
// easy to recognize in a failure.
uint160 Hash160Of(unsigned char fill)
{
    return uint160(std::vector<unsigned char>(20, fill));
}

class MempoolCoinsViewTest : public testing::Test
{
protected:
    // Outpoint 1 holds 5000 for a script hash at height 10; outpoint 2 holds 3000 for a bare
    // public key, from a coinbase at height 11. Other chain outpoints have no coin.
    MempoolCoinsViewTest() : tip(&base)
    {
        tip.AddCoin(ChainOutpoint(1), Coin(CTxOut(5000, p2sh), 10, false), false);
        tip.AddCoin(ChainOutpoint(2), Coin(CTxOut(3000, barePubKey), 11, true), false);
    }

    const uint160 scriptHash = Hash160Of(0xaa);
    const uint160 keyHash = Hash160Of(0xbb);
    const CScript p2sh = GetScriptForDestination(CScriptID(scriptHash));
    const CScript p2pkh = GetScriptForDestination(CKeyID(keyHash));
    const CScript barePubKey = CScript() << std::vector<unsigned char>(33, 0x02) << OP_CHECKSIG;
    const CScript bareMultisig = CScript() << OP_1 << std::vector<unsigned char>(33, 0x03) << OP_1 << OP_CHECKMULTISIG;

    // Declared before tip, which keeps a pointer to it: base is constructed first and destroyed
    // last.
    CCoinsView base;
    CCoinsViewCache tip;
    CTxMemPool pool{CFeeRate(1000)};
};

} // namespace

TEST_F(MempoolCoinsViewTest, PoolOutputsAreCoinsAtTheMempoolHeightAndHideTheBackingView)
{
    // A coinbase-shaped pool transaction with three outputs, one of them already spent in the pool.
    const CMutableTransaction parent = AddTx(pool, chaintest::MakeCoinbase(CScript() << OP_1 << OP_2, 700), EntryBuilder());
    CMutableTransaction wide = MakeTx({COutPoint(parent.GetHash(), 0)}, {100, 200, 300});
    AddTx(pool, wide, EntryBuilder());
    // Output 1 is now spent within the pool, yet the loop below still gets a coin for it: GetCoin
    // does not look at spends by other pool transactions.
    AddTx(pool, MakeTx({COutPoint(wide.GetHash(), 1)}, {150}), EntryBuilder());
    // Planted in the backing view for an output that wide does not have. Once a transaction is in
    // the pool, the view answers for its outputs from the pool alone, so this coin must stay
    // hidden.
    tip.AddCoin(COutPoint(wide.GetHash(), 5), Coin(CTxOut(9, p2pkh), 3, false), false);

    const CCoinsViewMemPool view(&tip, pool);
    Coin coin;
    EXPECT_FALSE(view.GetCoin(COutPoint(wide.GetHash(), 5), coin));
    // One past the last output: the index is checked against the output count.
    EXPECT_FALSE(view.GetCoin(COutPoint(wide.GetHash(), 3), coin));
    for (uint32_t n = 0; n < 3; n++) {
        ASSERT_TRUE(view.GetCoin(COutPoint(wide.GetHash(), n), coin));
        EXPECT_EQ(coin.out, wide.vout[n]);
        EXPECT_EQ(coin.nHeight, MEMPOOL_HEIGHT);
        // The largest signed 32-bit value, far above any height a real coin has.
        EXPECT_EQ(coin.nHeight, 2147483647u);
        EXPECT_FALSE(coin.IsCoinBase());
    }
    // The parent has the shape of a coinbase, but its coin is not marked as one, unlike the
    // backing view's coin at outpoint 2.
    ASSERT_TRUE(view.GetCoin(COutPoint(parent.GetHash(), 0), coin));
    EXPECT_FALSE(coin.IsCoinBase());

    // Other outpoints are the backing view's.
    ASSERT_TRUE(view.GetCoin(ChainOutpoint(2), coin));
    EXPECT_EQ(coin.nHeight, 11u);
    EXPECT_TRUE(coin.IsCoinBase());
    EXPECT_FALSE(view.GetCoin(ChainOutpoint(3), coin));

    // HaveCoin is the backing view's alone; a cache on top sees the pool through GetCoin.
    EXPECT_FALSE(view.HaveCoin(COutPoint(wide.GetHash(), 0)));
    CCoinsViewMemPool mutableView(&tip, pool);
    // The cache answers HaveCoin by fetching the coin, so it finds the output that the view's own
    // HaveCoin denies.
    const CCoinsViewCache cache(&mutableView);
    EXPECT_TRUE(cache.HaveCoin(COutPoint(wide.GetHash(), 0)));
}

TEST_F(MempoolCoinsViewTest, SpendQueries)
{
    const CMutableTransaction parent = AddTx(pool, MakeTx({ChainOutpoint(1)}, {4000, 500}), EntryBuilder());
    AddTx(pool, MakeTx({COutPoint(parent.GetHash(), 0)}, {3000}), EntryBuilder());

    // A chain coin counts as spent as soon as a pool transaction uses it; the coins view is not
    // involved.
    EXPECT_TRUE(pool.IsSpent(ChainOutpoint(1)));
    EXPECT_TRUE(pool.IsSpent(COutPoint(parent.GetHash(), 0)));
    EXPECT_FALSE(pool.IsSpent(COutPoint(parent.GetHash(), 1)));
    EXPECT_FALSE(pool.IsSpent(ChainOutpoint(2)));

    // Outpoint 3 has no coin anywhere, which does not matter: the question is just whether an
    // input's transaction is in the pool. One such input is enough for false, as the next line
    // shows.
    EXPECT_TRUE(pool.HasNoPoolInputs(CTransaction(MakeTx({ChainOutpoint(2), ChainOutpoint(3)}, {1}))));
    EXPECT_FALSE(pool.HasNoPoolInputs(CTransaction(MakeTx({ChainOutpoint(2), COutPoint(parent.GetHash(), 1)}, {1}))));
}

TEST_F(MempoolCoinsViewTest, IndexRecordsOfSpendsAndReceipts)
{
    // Spends a script-hash coin and a bare public-key coin; pays a key hash and a bare multisig.
    CMutableTransaction mtx = MakeTx({ChainOutpoint(1), ChainOutpoint(2)}, {4000, 3000});
    mtx.vout[0].scriptPubKey = p2pkh;
    mtx.vout[1].scriptPubKey = bareMultisig;
    AddTx(pool, mtx, EntryBuilder().Fee(1000).Time(1234));
    const CTxMemPoolEntry& entry = EntryOf(pool, mtx.GetHash());
    // Indexing is a separate step after the insertion. The view supplies the value and script of
    // the spent coins, which the transaction itself does not contain.
    pool.AddAddressIndex(entry, tip);
    pool.AddSpentIndex(entry, tip);

    std::vector<std::pair<MempoolAddressKey, MempoolAddressDelta>> results;
    // Types 1 and 2 are a key hash and a script hash. Results come in the order of the addresses
    // asked for, and the unknown hash between them leaves no gap.
    EXPECT_TRUE(pool.GetAddressIndex({{keyHash, 1}, {Hash160Of(0xcc), 1}, {scriptHash, 2}}, results));
    ASSERT_EQ(results.size(), 2u);
    // The last two fields are the output's position and 0 for a receipt; a spend has its input's
    // position and 1.
    EXPECT_EQ(results[0].first, MempoolAddressKey(1, keyHash, mtx.GetHash(), 0, 0));
    EXPECT_EQ(results[0].second.time, 1234);
    EXPECT_EQ(results[0].second.amount, 4000);
    EXPECT_TRUE(results[0].second.prevTxid.IsNull());
    EXPECT_EQ(results[1].first, MempoolAddressKey(2, scriptHash, mtx.GetHash(), 0, 1));
    // Spends are negative, so adding up an address's amounts gives its balance change. They also
    // name the outpoint they use, which is null for a receipt.
    EXPECT_EQ(results[1].second.amount, -5000);
    EXPECT_EQ(results[1].second.prevTxid, ChainOutpoint(1).hash);
    EXPECT_EQ(results[1].second.prevOut, 0u);

    // An address without pool activity adds nothing.
    results.clear();
    EXPECT_TRUE(pool.GetAddressIndex({{Hash160Of(0xcc), 2}}, results));
    EXPECT_TRUE(results.empty());

    CSpentIndexValue value;
    // Looked up by the outpoint that was spent, and answers with the input that spends it.
    ASSERT_TRUE(pool.GetSpentIndex(CSpentIndexKey(ChainOutpoint(1).hash, 0), value));
    EXPECT_EQ(value.txid, mtx.GetHash());
    EXPECT_EQ(value.inputIndex, 0u);
    // No block contains the spender yet.
    EXPECT_EQ(value.blockHeight, -1);
    EXPECT_EQ(value.satoshis, 5000);
    EXPECT_EQ(value.addressType, 2);
    EXPECT_EQ(value.addressHash, scriptHash);
    ASSERT_TRUE(pool.GetSpentIndex(CSpentIndexKey(ChainOutpoint(2).hash, 0), value));
    EXPECT_EQ(value.inputIndex, 1u);
    EXPECT_EQ(value.satoshis, 3000);
    // A bare public key gets type 0 and a null hash, but the spend is still recorded with its
    // input and amount.
    EXPECT_EQ(value.addressType, 0);
    EXPECT_TRUE(value.addressHash.IsNull());

    // Missing keys leave the value alone; records already there are kept.
    EXPECT_FALSE(pool.GetSpentIndex(CSpentIndexKey(ChainOutpoint(1).hash, 1), value));
    EXPECT_EQ(value.satoshis, 3000);
    // The same transaction with another time: the key already exists, so the first record with
    // time 1234 has to survive.
    pool.AddAddressIndex(EntryBuilder().Time(9999).FromTx(mtx), tip);
    results.clear();
    pool.GetAddressIndex({{keyHash, 1}}, results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].second.time, 1234);
}

TEST_F(MempoolCoinsViewTest, EveryRemovalPathDropsTheIndexRecordsButClearDoesNot)
{
    struct Case {
        const char* name;
        std::function<void(CTxMemPool&, const CTransaction&)> remove;
    };
    // The lambdas hold this list by reference, so it must outlive cases.
    std::list<CTransaction> removed;
    const std::vector<Case> cases = {
        {"recursive removal", [&](CTxMemPool& p, const CTransaction& tx) { p.RemoveRecursive(tx, removed); }},
        {"a block", [&](CTxMemPool& p, const CTransaction& tx) { p.RemoveForBlock({tx}, 5, removed); }},
        {"a conflict",
         [&](CTxMemPool& p, const CTransaction& tx) {
             // A different transaction spending the same outpoint, which makes the indexed one the
             // conflict to be removed.
             p.RemoveConflicts(CTransaction(MakeTx({tx.vin[0].prevout}, {1})), removed);
         }},
        {"trimming", [](CTxMemPool& p, const CTransaction&) { p.TrimToSize(0); }},
        {"expiry", [](CTxMemPool& p, const CTransaction&) { p.Expire(1000); }},
    };
    CMutableTransaction mtx = MakeTx({ChainOutpoint(1)}, {4000});
    mtx.vout[0].scriptPubKey = p2pkh;
    // The address that is paid and the one that is spent from, so each removal has to drop both
    // kinds of record.
    const std::vector<std::pair<uint160, int>> addresses = {{keyHash, 1}, {scriptHash, 2}};
    const CSpentIndexKey spentKey(ChainOutpoint(1).hash, 0);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTxMemPool testPool(CFeeRate(1000));
        // Time 10 lies before the limit of 1000 in the expiry case.
        AddTx(testPool, mtx, EntryBuilder().Time(10));
        testPool.AddAddressIndex(EntryOf(testPool, mtx.GetHash()), tip);
        testPool.AddSpentIndex(EntryOf(testPool, mtx.GetHash()), tip);

        std::vector<std::pair<MempoolAddressKey, MempoolAddressDelta>> results;
        CSpentIndexValue value;
        // Clear empties the pool but leaves the receipt, the spend and the spent record in place.
        testPool.Clear();
        testPool.GetAddressIndex(addresses, results);
        EXPECT_EQ(results.size(), 2u);
        EXPECT_TRUE(testPool.GetSpentIndex(spentKey, value));

        // Added again without indexing: the records left over from before Clear are the ones that
        // the removal must find and drop.
        AddTx(testPool, mtx, EntryBuilder().Time(10));
        c.remove(testPool, CTransaction(mtx));
        EXPECT_EQ(testPool.Size(), 0u);
        results.clear();
        testPool.GetAddressIndex(addresses, results);
        EXPECT_TRUE(results.empty());
        EXPECT_FALSE(testPool.GetSpentIndex(spentKey, value));
    }
}
