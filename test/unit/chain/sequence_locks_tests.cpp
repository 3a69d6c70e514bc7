// Relative lock times and finality against the active chain.
#include "chain/consensus_limits.h"
#include "chain/sequence_locks.h"
#include "chain/tx_finality.h"
#include "chain_globals_test_util.h"
#include "tx_test_util.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <vector>

using chaintest::ActiveChainFixture;
using chaintest::MakeTx;
using chaintest::TestHash;

namespace {

constexpr uint32_t kDisable = CTxIn::SEQUENCE_LOCKTIME_DISABLE_FLAG;
constexpr uint32_t kTime = CTxIn::SEQUENCE_LOCKTIME_TYPE_FLAG;
constexpr int kVerify = LOCKTIME_VERIFY_SEQUENCE;

// Builds a transaction with one input per entry of sequences, each spending a different made-up
// hash. A caller's list of coin heights therefore needs the same length and order as sequences.
// nVersion is signed, so passing -1 gives the bit pattern 0xffffffff.
CTransaction TxWithSequences(int32_t nVersion, const std::vector<uint32_t>& sequences)
{
    std::vector<COutPoint> prevouts;
    for (size_t i = 0; i < sequences.size(); i++) prevouts.emplace_back(TestHash(static_cast<uint32_t>(i)), 0);
    CMutableTransaction tx = MakeTx(prevouts, {1});
    tx.nVersion = nVersion;
    for (size_t i = 0; i < sequences.size(); i++) tx.vin[i].nSequence = sequences[i];
    return CTransaction(tx);
}

class SequenceLocksTest : public testing::Test
{
protected:
    // Holds heights 0 to 30, so chain[h] is the block at height h.
    headertree::HeaderTree tree;
    // Times 1500000000 + 40 h.
    std::vector<CBlockIndex*> chain = tree.Chain(30);
};

} // namespace

// Each lock is reported as the last value that still fails, hence the minus one: a coin at height
// 10 locked for 5 blocks gives 10 + 5 - 1 = 14. A result of -1 means no restriction of that kind.
// With several inputs the largest wins: 14, 20 + 1 - 1 = 20 and 8 + 9 - 1 = 16 give 20.
TEST_F(SequenceLocksTest, HeightAndTimeLocksTakeTheLargestRequirement)
{
    const CBlockIndex& block = *chain[30];
    struct Case {
        const char* name;
        int32_t nVersion;
        int flags;
        std::vector<uint32_t> sequences;
        std::vector<int> heights;
        int nMinHeight;
        int64_t nMinTime;
    };
    // A time lock starts at the median time of the block before the coin's, and a unit is 512
    // seconds. A coin at height 10 is measured from block 9, so 4 units end at mtp9 + 2047.
    // Heights 1 and 0 both use block 0, as nothing lies before genesis.
    const int64_t mtp0 = chain[0]->GetMedianTimePast();
    const int64_t mtp9 = chain[9]->GetMedianTimePast();
    const std::vector<Case> cases = {
        {"version 1 has no relative locks", 1, kVerify, {5, kTime | 3}, {10, 10}, -1, -1},
        {"without the verify flag nothing is locked", 2, LOCKTIME_MEDIAN_TIME_PAST, {5}, {10}, -1, -1},
        {"height lock", 2, kVerify, {5}, {10}, 14, -1},
        {"largest of several height locks", 2, kVerify, {5, 1, 9}, {10, 20, 8}, 20, -1},
        {"a lock of 0 blocks", 2, kVerify, {0}, {10}, 9, -1},
        {"time lock of one unit from height 1 counts from genesis", 2, kVerify, {kTime | 1}, {1}, -1, mtp0 + 511},
        {"time lock from height 0 also counts from genesis", 2, kVerify, {kTime | 1}, {0}, -1, mtp0 + 511},
        {"time lock of 4 units from height 10", 2, kVerify, {kTime | 4}, {10}, -1, mtp9 + 4 * 512 - 1},
        {"only the low 16 bits count", 2, kVerify, {0x003f0005}, {10}, 14, -1},
        {"version 0xffffffff reads as unsigned", -1, kVerify, {5}, {10}, 14, -1},
        {"height and time together", 3, kVerify, {kTime | 2, 7}, {10, 3}, 9, mtp9 + 1023},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function may write to the heights it is given, so it works on a copy; the comparison
        // at the end of the loop shows that inputs without the disable flag keep theirs.
        std::vector<int> heights = c.heights;
        const auto lock = CalculateSequenceLocks(TxWithSequences(c.nVersion, c.sequences), c.flags, heights, block);
        EXPECT_EQ(lock.first, c.nMinHeight);
        EXPECT_EQ(lock.second, c.nMinTime);
        EXPECT_EQ(heights, c.heights);
    }
}

// An input with the disable flag adds no lock, whatever its other bits say, and its entry in
// heights is set to 0. Of the three inputs below, the middle one alone counts: 12 + 3 - 1 = 14.
TEST_F(SequenceLocksTest, DisabledInputsLockNothingAndGetHeightZero)
{
    std::vector<int> heights = {10, 12, 14};
    const auto lock = CalculateSequenceLocks(TxWithSequences(2, {kDisable | 5, 3, kDisable | kTime | 9}), kVerify,
                                             heights, *chain[30]);
    EXPECT_EQ(lock, std::make_pair(14, int64_t{-1}));
    EXPECT_EQ(heights, (std::vector<int>{0, 12, 0}));

    std::vector<int> all = {10, 11};
    EXPECT_EQ(CalculateSequenceLocks(TxWithSequences(2, {kDisable, kDisable}), kVerify, all, *chain[30]),
              std::make_pair(-1, int64_t{-1}));
    EXPECT_EQ(all, (std::vector<int>{0, 0}));
}

// Both comparisons are strict. The block's own height must exceed the height limit, while the time
// limit is held against the median time of its parent, not its own.
TEST_F(SequenceLocksTest, EvaluationNeedsAHigherBlockAndALaterParentMedianTime)
{
    const CBlockIndex& block = *chain[20];
    const int64_t parentMtp = chain[19]->GetMedianTimePast();
    EXPECT_TRUE(EvaluateSequenceLocks(block, {-1, -1}));
    EXPECT_TRUE(EvaluateSequenceLocks(block, {19, -1}));
    EXPECT_FALSE(EvaluateSequenceLocks(block, {20, -1}));
    EXPECT_TRUE(EvaluateSequenceLocks(block, {-1, parentMtp - 1}));
    EXPECT_FALSE(EvaluateSequenceLocks(block, {-1, parentMtp}));

    // A coin at height 15 locked for 5 blocks may enter at height 20, not at 19.
    std::vector<int> heights = {15};
    // The lock works out as 15 + 5 - 1 = 19, which is below 20 but not below 19.
    EXPECT_TRUE(SequenceLocks(TxWithSequences(2, {5}), kVerify, heights, *chain[20]));
    EXPECT_FALSE(SequenceLocks(TxWithSequences(2, {5}), kVerify, heights, *chain[19]));
}

TEST(LockPointValidity, UsableWhileTheMaxInputBlockIsActive)
{
    ActiveChainFixture fixture;
    const std::vector<CBlockIndex*> chain = fixture.Activate(10);
    // A two-block branch off height 5 that stays inactive until it is made the tip. From then on
    // chain[8] is off the active chain, so the two answers change places.
    CBlockIndex* fork = fixture.tree.Extend(chain[5], 2);

    LockPoints lp;
    EXPECT_TRUE(TestLockPointValidity(lp));
    lp.maxInputBlock = chain[8];
    EXPECT_TRUE(TestLockPointValidity(lp));
    lp.maxInputBlock = fork;
    EXPECT_FALSE(TestLockPointValidity(lp));
    chainActive.SetTip(fork);
    EXPECT_TRUE(TestLockPointValidity(lp));
    lp.maxInputBlock = chain[8];
    EXPECT_FALSE(TestLockPointValidity(lp));
}

TEST(CheckFinalTx, NextHeightAndTheChosenClock)
{
    ActiveChainFixture fixture;
    const std::vector<CBlockIndex*> chain = fixture.Activate(10);
    const int64_t mtp = chain[10]->GetMedianTimePast();
    // Puts the adjusted clock 1000 seconds ahead of the tip's median time, so that one lock time
    // can be final by one clock and not by the other.
    SetMockTime(mtp + 1000);

    auto locked = [](uint32_t nLockTime) {
        CMutableTransaction tx = MakeTx({COutPoint(TestHash(1), 0)}, {1});
        tx.nLockTime = nLockTime;
        // With the final sequence number the input would switch the lock time off, and each check
        // below would pass.
        tx.vin[0].nSequence = 0;
        return CTransaction(tx);
    };
    EXPECT_TRUE(CheckFinalTx(locked(10)));  // the next block is at height 11
    EXPECT_FALSE(CheckFinalTx(locked(11)));

    const CTransaction atMedian = locked(static_cast<uint32_t>(mtp));
    EXPECT_FALSE(CheckFinalTx(atMedian, LOCKTIME_MEDIAN_TIME_PAST));
    // A time lock has to be strictly below the clock: mtp - 1 passes against a median of mtp, and
    // mtp itself does not.
    EXPECT_TRUE(CheckFinalTx(locked(static_cast<uint32_t>(mtp - 1)), LOCKTIME_MEDIAN_TIME_PAST));
    // Without the flag, and for "no flags" (negative, whatever its bits), the adjusted clock.
    EXPECT_TRUE(CheckFinalTx(atMedian, 0));
    EXPECT_TRUE(CheckFinalTx(atMedian, -1));
    EXPECT_FALSE(CheckFinalTx(locked(static_cast<uint32_t>(mtp + 1000)), -1));
    // Mock time is global, so it is cleared for the tests that run afterwards in the same process.
    SetMockTime(0);
}
