// Where a wallet transaction stands: its depth on a synthetic active chain in each chain state,
// the SwiftLock credit, blocks to maturity, presence in the pool and the request counts.
#include "chain/chain_globals_test_util.h"
#include "mempool/mempool_test_util.h"

#include "chain/chainstate_globals.h"
#include "mempool/txmempool.h"
#include "util/arguments.h"
#include "p2p/swiftlock_hooks.h"
#include "wallet/wallet.h"
#include "wallet/wallet_tx.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

// Checks what a CWalletTx reports about its own standing by building its surroundings by hand:
// block index entries on a synthetic chain, a lock hook answering from a set, the global mempool
// and the wallet's map of request counts. A record gets its place in the chain just from a block
// hash and a position, and the answers are compared with expected values, mostly in tables whose
// first column labels a failure. The hooks, the arguments and the pool outlive a single test, so
// TearDown or the test itself resets them.
CTransaction SpendingTx()
{
    CMutableTransaction tx;
    tx.vin.emplace_back(COutPoint(chaintest::TestHash(1), 0), CScript(), 0xffffffff);
    tx.vout.emplace_back(1000, CScript() << OP_TRUE);
    return CTransaction(tx);
}

CTransaction CoinbaseTx()
{
    CMutableTransaction tx;
    // The null outpoint on the only input is what makes this a coinbase; the spend above names a
    // real-looking previous output instead.
    tx.vin.emplace_back(COutPoint(), CScript() << OP_1 << OP_1, 0xffffffff);
    tx.vout.emplace_back(5000, CScript() << OP_TRUE);
    return CTransaction(tx);
}

// SwiftLock answers as a masternode layer holding the given transactions locked would.
class LockedTransactions : public CSwiftLockHooks
{
public:
    explicit LockedTransactions(std::set<uint256> locked) : setLocked(std::move(locked)) {}
    bool IsTransactionLocked(const uint256& txHash) const override { return setLocked.count(txHash) > 0; }

private:
    std::set<uint256> setLocked;
};

// Tip at height 10 with a fork of three blocks from height 6 beside it.
class WalletTxChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LOCK(cs_main);
        chain = fixture.Activate(10);
        // The fork covers heights 7 to 9, so its blocks compete with chain[7] to chain[9] and its
        // tip is one lower than the active tip.
        fork = fixture.tree.Extend(chain[6], 3);
    }
    void TearDown() override
    {
        // Both settings are process-wide; left in place they would change the depths and
        // maturities that later tests expect.
        SetSwiftLockHooks(nullptr);
        ForceRemoveArg("-swiftlockdepth");
    }

    // Files tx under the block without touching the wallet's own maps. A position of 0 or more
    // means the block contains the transaction, while -1 marks it as conflicted by that block.
    CWalletTx InBlock(const CTransaction& tx, const CBlockIndex* pindex, int nPos) const
    {
        CWalletTx wtx(&wallet, tx);
        wtx.hashInBlock = pindex->GetBlockHash();
        wtx.nPosInBlock = nPos;
        return wtx;
    }

    chaintest::ActiveChainFixture fixture;
    std::vector<CBlockIndex*> chain;
    CBlockIndex* fork = nullptr;
    // Records keep a pointer to this wallet, so it has to live as long as the tables built from
    // it.
    CWallet wallet;
};

TEST_F(WalletTxChainTest, DepthInEachChainState)
{
    LOCK(cs_main);
    const CTransaction tx = SpendingTx();
    CWalletTx unconfirmed(&wallet, tx);
    CWalletTx abandoned(&wallet, tx);
    abandoned.hashInBlock = ABANDON_HASH;
    CWalletTx unknownBlock(&wallet, tx);
    unknownBlock.hashInBlock = chaintest::TestHash(77);
    unknownBlock.nPosInBlock = 0;

    const struct {
        const char* state;
        CWalletTx wtx;
        int nDepth;
        const CBlockIndex* pindex;
    } cases[] = {
        {"unconfirmed", unconfirmed, 0, nullptr},
        {"confirmed at the tip", InBlock(tx, chain[10], 1), 1, chain[10]},
        {"confirmed three deep", InBlock(tx, chain[8], 1), 3, chain[8]},
        {"in a block off the active chain", InBlock(tx, fork, 1), 0, nullptr},
        {"in a block nobody knows", unknownBlock, 0, nullptr},
        {"conflicted by a block three deep", InBlock(tx, chain[8], -1), -3, chain[8]},
        {"conflicted by a block off the active chain", InBlock(tx, fork, -1), 0, nullptr},
        {"abandoned", abandoned, 0, nullptr},
    };
    for (const auto& c : cases) {
        // Starts at a block that no case expects, so a nullptr result shows that the call cleared
        // the pointer rather than left it alone.
        const CBlockIndex* pindex = chain[0];
        // Depth counts the containing block itself: with the tip at 10, a block at height 8 gives
        // 10 - 8 + 1 = 3, and a conflict with that block gives the same number negated.
        EXPECT_EQ(c.wtx.GetDepthInMainChain(pindex, false), c.nDepth) << c.state;
        EXPECT_EQ(pindex, c.pindex) << c.state;
        EXPECT_EQ(c.wtx.GetDepthInMainChain(), c.nDepth) << c.state; // nothing is locked by default
        EXPECT_EQ(c.wtx.IsInMainChain(), c.nDepth > 0) << c.state;
    }
}

TEST_F(WalletTxChainTest, AConflictEndsWhenItsBlockLeavesTheChain)
{
    LOCK(cs_main);
    const CWalletTx conflicted = InBlock(SpendingTx(), chain[8], -1);
    EXPECT_EQ(conflicted.GetDepthInMainChain(false), -3);

    // Height 8 now belongs to the fork, so chain[8] is no longer on the active chain. The record
    // itself stays as it was; only the chain it is measured against moves.
    chainActive.SetTip(fork); // the conflicting block is disconnected
    EXPECT_EQ(conflicted.GetDepthInMainChain(false), 0);
    chainActive.SetTip(chain[10]);
    EXPECT_EQ(conflicted.GetDepthInMainChain(false), -3);
}

TEST_F(WalletTxChainTest, SwiftLockCreditsLockedTransactionsUpToDepthFive)
{
    LOCK(cs_main);
    const CTransaction tx = SpendingTx();
    // Only this one id is locked, which lets the coinbase at the end of the test serve as the
    // unlocked counterexample.
    SetSwiftLockHooks(std::make_shared<LockedTransactions>(std::set<uint256>{tx.GetHash()}));

    const struct {
        const char* state;
        CWalletTx wtx;
        int nWithLock;
        int nWithout;
    } cases[] = {
        {"unconfirmed", CWalletTx(&wallet, tx), 5, 0},
        {"depth 5", InBlock(tx, chain[6], 0), 10, 5},
        {"depth 6", InBlock(tx, chain[5], 0), 6, 6},
    };
    for (const auto& c : cases) {
        // The default credit of 5 is added while the plain depth is at most 5: 0 becomes 5 and 5
        // becomes 10, but 6 stays 6. A locked transaction can thus show a smaller depth after one
        // more block.
        EXPECT_EQ(c.wtx.GetDepthInMainChain(true), c.nWithLock) << c.state;
        EXPECT_EQ(c.wtx.GetDepthInMainChain(false), c.nWithout) << c.state;
    }

    // The credit is the "-swiftlockdepth" setting (0 when SwiftLock is switched off).
    ForceSetArg("-swiftlockdepth", "0");
    // Calling without an argument includes the credit, so the setting shows up directly as the
    // depth of an unconfirmed record.
    EXPECT_EQ(CWalletTx(&wallet, tx).GetDepthInMainChain(), 0);
    ForceSetArg("-swiftlockdepth", "3");
    EXPECT_EQ(CWalletTx(&wallet, tx).GetDepthInMainChain(), 3);

    // Another transaction is not locked.
    EXPECT_EQ(CWalletTx(&wallet, CoinbaseTx()).GetDepthInMainChain(), 0);
}

TEST_F(WalletTxChainTest, BlocksToMaturity)
{
    LOCK(cs_main);
    const CTransaction coinbase = CoinbaseTx();
    const struct {
        const char* state;
        CWalletTx wtx;
        int nToMaturity;
    } cases[] = {
        {"unconfirmed coinbase", CWalletTx(&wallet, coinbase), 6},
        {"coinbase at depth 1", InBlock(coinbase, chain[10], 0), 5},
        {"coinbase at depth 2", InBlock(coinbase, chain[9], 0), 4},
        {"coinbase at depth 6", InBlock(coinbase, chain[5], 0), 0},
        {"coinbase at depth 9", InBlock(coinbase, chain[2], 0), 0},
        {"coinbase off the chain", InBlock(coinbase, fork, 0), 6},
        {"not a coinbase", CWalletTx(&wallet, SpendingTx()), 0},
    };
    // The table follows 6 minus the depth, held at 0 from below: depth 2 leaves 4, and depth 9
    // leaves 0 rather than -3. Off the active chain the depth is 0, so the full 6 remain.
    for (const auto& c : cases) EXPECT_EQ(c.wtx.GetBlocksToMaturity(), c.nToMaturity) << c.state;

    // Counted with the SwiftLock credit.
    SetSwiftLockHooks(std::make_shared<LockedTransactions>(std::set<uint256>{coinbase.GetHash()}));
    // The plain depth is 2, which alone would leave 4 blocks; the credit lifts it to 7, past the 6
    // needed.
    EXPECT_EQ(InBlock(coinbase, chain[9], 0).GetBlocksToMaturity(), 0);
}

TEST_F(WalletTxChainTest, InMempoolAsksThePool)
{
    const CTransaction tx = SpendingTx();
    const CWalletTx wtx(&wallet, tx);
    EXPECT_FALSE(wtx.InMempool());
    mempooltest::AddToPool(mempool, mempooltest::EntryBuilder().FromTx(CMutableTransaction(tx)));
    EXPECT_TRUE(wtx.InMempool());
    // The pool is global, so emptying it also keeps the entry from reaching later tests.
    mempool.Clear();
    EXPECT_FALSE(wtx.InMempool());
}

TEST_F(WalletTxChainTest, RequestCounts)
{
    const CTransaction tx = SpendingTx();
    const CTransaction coinbase = CoinbaseTx();
    CMutableTransaction other;
    other.vin.emplace_back(COutPoint(chaintest::TestHash(2), 0), CScript(), 0xffffffff);
    const CTransaction untracked(other);
    CWalletTx abandoned(&wallet, tx);
    abandoned.hashInBlock = ABANDON_HASH;

    // An entry of 0 differs from no entry: 0 means tracked but not yet requested, while a missing
    // entry is reported as -1.
    wallet.mapRequestCounts[tx.GetHash()] = 0;
    wallet.mapRequestCounts[coinbase.GetHash()] = 9; // a coinbase counts by its block only
    // Block hashes share the map with transaction ids, and chain[8] is left out on purpose to
    // stand for a block with no count.
    wallet.mapRequestCounts[chain[9]->GetBlockHash()] = 4;

    const struct {
        const char* what;
        CWalletTx wtx;
        int nRequests;
    } cases[] = {
        {"coinbase without a block", CWalletTx(&wallet, coinbase), -1},
        {"coinbase in a counted block", InBlock(coinbase, chain[9], 0), 4},
        {"coinbase in a block nobody counts", InBlock(coinbase, chain[8], 0), -1},
        {"untracked transaction", CWalletTx(&wallet, untracked), -1},
        {"counted at 0, unconfirmed", CWalletTx(&wallet, tx), 0},
        {"counted at 0, in a counted block", InBlock(tx, chain[9], 1), 4},
        {"counted at 0, in another node's block", InBlock(tx, chain[8], 1), 1},
        {"counted at 0, abandoned", abandoned, 0},
        {"in no wallet", CWalletTx(nullptr, tx), -1},
    };
    // For a tracked spend at 0 the block decides: a counted block lends its 4, an uncounted one
    // gives 1, and an abandoned record has no real block hash to look up, so it stays at 0.
    for (const auto& c : cases) EXPECT_EQ(c.wtx.GetRequestCount(), c.nRequests) << c.what;

    // Once its own requests are counted, the block's count no longer stands in.
    wallet.mapRequestCounts[tx.GetHash()] = 2;
    EXPECT_EQ(InBlock(tx, chain[9], 1).GetRequestCount(), 2);
}

} // namespace
