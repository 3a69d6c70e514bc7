// Relative lock times judged for the next block, with input heights read through the pool.
#include "mempool_test_util.h"

#include "chain/chain_globals_test_util.h"
#include "chain/consensus_limits.h"
#include "mempool/mempool_sequence_locks.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

using mempooltest::AddTx;
using mempooltest::ChainOutpoint;
using mempooltest::EntryBuilder;
using mempooltest::MakeTx;

namespace {

constexpr uint32_t kDisable = CTxIn::SEQUENCE_LOCKTIME_DISABLE_FLAG;
constexpr uint32_t kTime = CTxIn::SEQUENCE_LOCKTIME_TYPE_FLAG;
constexpr int kFlags = LOCKTIME_VERIFY_SEQUENCE | LOCKTIME_MEDIAN_TIME_PAST;
constexpr int kTipHeight = 30;

// The chain, the coins and the pool are all handed to CheckSequenceLocks explicitly, so no node
// globals are involved. blocks[h] is the block at height h; with the tip at 30, locks are judged
// for block 31.
class MempoolSequenceLocksTest : public testing::Test
{
protected:
    MempoolSequenceLocksTest() : tip(&base)
    {
        chain.SetTip(blocks.back());
        // Chain coins n at height n; a pool transaction spending coin 1.
        for (uint32_t n = 1; n <= kTipHeight; n++) {
            tip.AddCoin(ChainOutpoint(n), Coin(CTxOut(1000, CScript() << OP_TRUE), static_cast<int>(n), false), false);
        }
        // Its output exists in the pool and not in tip, which makes it the unconfirmed input of
        // the cases below.
        poolTx = AddTx(pool, MakeTx({ChainOutpoint(1)}, {900}), EntryBuilder());
    }

    // A transaction of that version spending the outpoints with the sequences.
    static CTransaction Spend(int32_t nVersion, const std::vector<std::pair<COutPoint, uint32_t>>& inputs)
    {
        CMutableTransaction tx;
        tx.nVersion = nVersion;
        for (const auto& [prevout, nSequence] : inputs) tx.vin.emplace_back(prevout, CScript(), nSequence);
        tx.vout.emplace_back(1, CScript() << OP_TRUE);
        return CTransaction(tx);
    }

    bool Check(const CTransaction& tx, LockPoints* lp = nullptr, bool useExisting = false)
    {
        return CheckSequenceLocks(tx, kFlags, lp, useExisting, chain, tip, pool);
    }

    COutPoint PoolOutput() const { return COutPoint(poolTx.GetHash(), 0); }

    headertree::HeaderTree tree;
    // Filled by a call on tree, so it must stay declared after it; tip likewise needs base before
    // it.
    std::vector<CBlockIndex*> blocks = tree.Chain(kTipHeight);
    CChain chain;
    CCoinsView base;
    CCoinsViewCache tip;
    CTxMemPool pool{CFeeRate(1000)};
    CMutableTransaction poolTx;
};

} // namespace

TEST_F(MempoolSequenceLocksTest, LocksAreJudgedForTheNextBlock)
{
    // Heights: coin n sits at height n, a pool output counts at 31, the next block's height.
    // Time: blocks are 40 s apart, so the tip's median time past is that of height 25.
    struct Case {
        const char* name;
        CTransaction tx;
        bool fOk;
    };
    // A height lock is input height + blocks - 1 and must be below 31: 28 + 3 - 1 = 30 passes, 31
    // + 1 - 1 = 31 does not. A time lock is the median time past of the block before the input's,
    // plus 512 s a unit, minus 1, and must be below the tip's. Counted from genesis, the tip has
    // 25 * 40 = 1000; coin 5 gives 80 + 511 = 591, coin 20 gives 560 + 511 = 1071.
    const std::vector<Case> cases = {
        {"28 + 3 blocks reaches height 30", Spend(2, {{ChainOutpoint(28), 3}}), true},
        {"28 + 4 blocks needs height 31 to be passed", Spend(2, {{ChainOutpoint(28), 4}}), false},
        {"a pool output with no lock", Spend(2, {{PoolOutput(), 0}}), true},
        {"a pool output locked one block", Spend(2, {{PoolOutput(), 1}}), false},
        {"version 1 is never locked", Spend(1, {{PoolOutput(), 100}}), true},
        {"a disabled lock", Spend(2, {{PoolOutput(), kDisable | 100}}), true},
        {"512 s after height 4's median time", Spend(2, {{ChainOutpoint(5), kTime | 1}}), true},
        {"512 s after height 19's median time", Spend(2, {{ChainOutpoint(20), kTime | 1}}), false},
        {"the strictest input decides", Spend(2, {{ChainOutpoint(5), 1}, {PoolOutput(), 1}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Check(c.tx), c.fOk);
    }
}

TEST_F(MempoolSequenceLocksTest, ComputedLockPointsNameTheHighestConfirmedInputBlock)
{
    struct Case {
        const char* name;
        CTransaction tx;
        int nHeight;
        int nMaxInputHeight;
    };
    // In the first case the inputs give 8 + 2 - 1 = 9, 3 + 1 - 1 = 3 and 31 + 0 - 1 = 30, so the
    // height is 30. The pool input has no block yet and is left out of the block choice, which
    // leaves 8. A height or time of -1 means no lock of that kind.
    const std::vector<Case> cases = {
        {"confirmed and pool inputs", Spend(2, {{ChainOutpoint(8), 2}, {ChainOutpoint(3), 1}, {PoolOutput(), 0}}), 30, 8},
        {"pool inputs only: genesis", Spend(2, {{PoolOutput(), 0}}), 30, 0},
        // A disabled input's height becomes 0 for the lock computation, and so for the block too.
        {"a disabled input does not count", Spend(2, {{ChainOutpoint(9), kDisable}, {ChainOutpoint(5), 1}}), 5, 5},
        {"version 1 keeps every height", Spend(1, {{ChainOutpoint(9), kDisable}, {ChainOutpoint(5), 1}}), -1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockPoints lp;
        EXPECT_TRUE(Check(c.tx, &lp));
        EXPECT_EQ(lp.height, c.nHeight);
        EXPECT_EQ(lp.time, -1);
        EXPECT_EQ(lp.maxInputBlock, blocks[c.nMaxInputHeight]);
    }

    // A time lock fills the time.
    LockPoints lp;
    // The result is not examined: the lock ends at 80 + 1023 = 1103, past the tip's 1000, so the
    // check fails. The lock points are filled in all the same; 1023 is 2 * 512 - 1.
    Check(Spend(2, {{ChainOutpoint(5), kTime | 2}}), &lp);
    EXPECT_EQ(lp.time, blocks[4]->GetMedianTimePast() + 1023);
}

TEST_F(MempoolSequenceLocksTest, GivenLockPointsAreEvaluatedAsTheyStand)
{
    // Inputs are not read at all: this transaction's input exists nowhere.
    const CTransaction tx = Spend(2, {{ChainOutpoint(99), 1}});
    LockPoints lp;
    // Height 30 and one second before the tip's median time are the largest values that still
    // pass.
    lp.height = kTipHeight;
    lp.time = blocks[kTipHeight]->GetMedianTimePast() - 1;
    EXPECT_TRUE(Check(tx, &lp, true));
    lp.height = kTipHeight + 1;
    EXPECT_FALSE(Check(tx, &lp, true));
    // -1 takes the height lock away, so the failure comes from the time alone: equal to the tip's
    // median is already too late.
    lp.height = -1;
    lp.time = blocks[kTipHeight]->GetMedianTimePast();
    EXPECT_FALSE(Check(tx, &lp, true));
}

TEST_F(MempoolSequenceLocksTest, AMissingInputIsLoggedAndFails)
{
    LockPoints lp;
    // A marker. Coin 5 is found before the lookup of 99 fails, so the kept 7 and the null block
    // show that nothing is written halfway.
    lp.height = 7;
    LogCapture capture;
    EXPECT_FALSE(Check(Spend(2, {{ChainOutpoint(5), 0}, {ChainOutpoint(99), 0}}), &lp));
    EXPECT_EQ(capture.Finish(), "ERROR: CheckSequenceLocks: Missing input\n");
    EXPECT_EQ(lp.height, 7);
    EXPECT_EQ(lp.maxInputBlock, nullptr);
}

TEST(MempoolSequenceLocksGlobalsTest, TheNodeFormReadsTheActiveChainTheTipCoinsAndThePool)
{
    chaintest::ActiveChainFixture active;
    const std::vector<CBlockIndex*> blocks = active.Activate(10);
    CCoinsView base;
    // The cache refers to the local base, which is why it has to be released before the test
    // returns.
    pcoinsTip = std::make_unique<CCoinsViewCache>(&base);
    pcoinsTip->AddCoin(ChainOutpoint(1), Coin(CTxOut(1000, CScript() << OP_TRUE), 10, false), false);
    const CMutableTransaction parent = AddTx(mempool, MakeTx({ChainOutpoint(1)}, {900}), EntryBuilder());

    CMutableTransaction child = MakeTx({COutPoint(parent.GetHash(), 0)}, {800});
    child.nVersion = 2;
    {
        LOCK2(cs_main, mempool.cs);
        EXPECT_TRUE(CheckSequenceLocks(CTransaction(child), kFlags));
        // The parent's output counts at height 11, the next block's, so the lock is 11 + 1 - 1 =
        // 11 and not below 11. The lock points are still written.
        child.vin[0].nSequence = 1;
        LockPoints lp;
        EXPECT_FALSE(CheckSequenceLocks(CTransaction(child), kFlags, &lp));
        EXPECT_EQ(lp.height, 11);
        EXPECT_EQ(lp.maxInputBlock, blocks[0]);
    }
    // The pool and pcoinsTip belong to the whole process: what stays in them would reach later
    // tests.
    mempool.Clear();
    pcoinsTip.reset();
}
