// The choice of pool transactions for a template, on small pools built by hand: the priority area,
// parents before children, the minimum size for cheap transactions, the size and signature
// limits, finality, and the clamps of the options.
#include "mempool/mempool_test_util.h"
#include "util/log_capture.h"

#include "mining/block_template.h"
#include "mining/template_options.h"
#include "mining/tx_selection.h"
#include "util/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using mempooltest::AddTx;
using mempooltest::ChainOutpoint;
using mempooltest::EntryBuilder;
using mempooltest::MakeSizedTx;

namespace {

constexpr int HEIGHT = 100;
constexpr int64_t CUTOFF = 1500000000;
constexpr size_t TX_SIZE = 250;
// Above the high-priority threshold, and below it.
constexpr double HIGH = 1e9;
constexpr double LOW = 1e6;

class TxSelectionTest : public ::testing::Test
{
protected:
    // A 250-byte transaction spending a chain coin of its own, in the pool with that fee and
    // priority.
    CMutableTransaction Add(uint32_t n, CAmount nFee, double dPriority = 0, unsigned int nSigOps = 1)
    {
        EntryBuilder fields = EntryBuilder().Fee(nFee).Priority(dPriority);
        fields.sigOpCount = nSigOps;
        return AddTx(pool, MakeSizedTx({ChainOutpoint(n)}, TX_SIZE), fields);
    }

    CMutableTransaction AddSpending(const CMutableTransaction& parent, CAmount nFee)
    {
        return AddTx(pool, MakeSizedTx({COutPoint(parent.GetHash(), 0)}, TX_SIZE), EntryBuilder().Fee(nFee));
    }

    // The hashes taken, in block order.
    std::vector<uint256> Select()
    {
        tmpl = CBlockTemplate();
        totals = TemplateTotals();
        LOCK(pool.cs);
        AddPoolTransactions(pool, HEIGHT, CUTOFF, options, CFeeRate(1000), tmpl, totals);
        std::vector<uint256> hashes;
        for (const CTransaction& tx : tmpl.block.vtx) hashes.push_back(tx.GetHash());
        return hashes;
    }

    static std::vector<uint256> Hashes(const std::vector<CMutableTransaction>& txs)
    {
        std::vector<uint256> hashes;
        for (const CMutableTransaction& tx : txs) hashes.push_back(tx.GetHash());
        return hashes;
    }

    CTxMemPool pool{CFeeRate(1000)};
    BlockTemplateOptions options;
    CBlockTemplate tmpl;
    TemplateTotals totals;
};

} // namespace

TEST_F(TxSelectionTest, EmptyPoolTakesNothing)
{
    EXPECT_TRUE(Select().empty());
    EXPECT_EQ(totals.nBlockSize, 1000u);
    EXPECT_EQ(totals.nBlockSigOps, 100);
    EXPECT_EQ(totals.nBlockTx, 0u);
}

TEST_F(TxSelectionTest, PriorityAreaComesBeforeTheFeeRateWalk)
{
    const CMutableTransaction rich = Add(1, 5000);
    const CMutableTransaction free = Add(2, 0, HIGH);
    // A low priority raised by the operator joins the area.
    const CMutableTransaction raised = Add(3, 0, LOW);
    pool.PrioritiseTransaction(raised.GetHash(), raised.GetHash().ToString(), 2 * HIGH, 0);

    EXPECT_EQ(Select(), Hashes({raised, free, rich}));
    EXPECT_EQ(totals.nFees, 5000);
    EXPECT_EQ(tmpl.vTransactionFees, (std::vector<CAmount>{0, 0, 5000}));

    // Without the area the free transactions pay less than the relay fee: the walk stops there.
    options.nBlockPrioritySize = 0;
    EXPECT_EQ(Select(), Hashes({rich}));
}

TEST_F(TxSelectionTest, PriorityAreaEndsAtLowPriorityButKeepsTheCandidateAtHand)
{
    const CMutableTransaction first = Add(1, 0, 2 * LOW);
    Add(2, 0, LOW);
    // The first pick closes the area (its priority is too low) yet is taken as a priority pick;
    // the fee-rate walk then meets the second free transaction and stops.
    EXPECT_EQ(Select(), Hashes({first}));
}

TEST_F(TxSelectionTest, PriorityAreaEndsWhenItsRoomIsUsed)
{
    // Room for a little more than one transaction beside the header and coinbase.
    options.nBlockPrioritySize = 1000 + TX_SIZE + 1;
    const CMutableTransaction a = Add(1, 0, 4 * HIGH);
    const CMutableTransaction b = Add(2, 0, 3 * HIGH);
    Add(3, 0, 2 * HIGH);
    const CMutableTransaction paying = Add(4, 300);
    // b fills the room and closes the area but is still taken; the third free one then meets the
    // fee-rate walk, after the paying one, and ends it.
    EXPECT_EQ(Select(), Hashes({a, b, paying}));
}

TEST_F(TxSelectionTest, ChildMetBeforeItsParentIsTakenRightAfterIt)
{
    options.nBlockPrioritySize = 0;
    const CMutableTransaction parent = Add(1, 1000);
    const CMutableTransaction child = AddSpending(parent, 5000);
    const CMutableTransaction middle = Add(2, 2000);
    const CMutableTransaction last = Add(3, 500);
    EXPECT_EQ(Select(), Hashes({middle, parent, child, last}));
}

TEST_F(TxSelectionTest, ChildOfAPriorityPickWaitsWithItsPriority)
{
    const CMutableTransaction parent = Add(1, 0, HIGH);
    // The child's own priority is higher, so the heap offers it first; it waits for its parent.
    const CMutableTransaction child = AddTx(pool, MakeSizedTx({COutPoint(parent.GetHash(), 0)}, TX_SIZE),
                                            EntryBuilder().Priority(3 * HIGH));
    EXPECT_EQ(Select(), Hashes({parent, child}));
}

TEST_F(TxSelectionTest, MinimumSizeAdmitsCheapTransactionsUpToIt)
{
    options.nBlockPrioritySize = 0;
    for (uint32_t n = 1; n <= 3; n++) Add(n, 0);
    options.nBlockMinSize = 1000 + 2 * TX_SIZE;
    EXPECT_EQ(Select().size(), 2u);
    options.nBlockMinSize = 0;
    EXPECT_TRUE(Select().empty());
}

TEST_F(TxSelectionTest, TransactionThatDoesNotFitIsSkippedNotTheEnd)
{
    options.nBlockPrioritySize = 0;
    options.nBlockMaxSize = 1000 + 2 * TX_SIZE + 100;
    const CMutableTransaction a = Add(1, 3000);
    const CMutableTransaction b = Add(2, 2900);
    Add(3, 2800);
    const CMutableTransaction small =
        AddTx(pool, MakeSizedTx({ChainOutpoint(4)}, 90), EntryBuilder().Fee(500));
    EXPECT_EQ(Select(), Hashes({a, b, small}));
    EXPECT_EQ(totals.nBlockSize, 1000 + 2 * TX_SIZE + 90);
}

TEST_F(TxSelectionTest, FullBlockStopsTheWalk)
{
    options.nBlockPrioritySize = 0;
    // Within 100 bytes of the maximum nothing more is tried, however small.
    options.nBlockMaxSize = 1000 + TX_SIZE + 99;
    const CMutableTransaction a = Add(1, 3000);
    Add(2, 2900);
    AddTx(pool, MakeSizedTx({ChainOutpoint(3)}, 60), EntryBuilder().Fee(500));
    EXPECT_EQ(Select(), Hashes({a}));
}

TEST_F(TxSelectionTest, SignatureOperationLimitSkipsThenStops)
{
    options.nBlockPrioritySize = 0;
    options.nMaxBlockSigOps = 100 + 5;
    Add(1, 3000, 0, 10);
    const CMutableTransaction few = Add(2, 2000, 0, 3);
    const CMutableTransaction more = Add(3, 1000, 0, 1);
    // 100 + 10 would reach the limit: skipped. 103, then 104: both fit below 105.
    EXPECT_EQ(Select(), Hashes({few, more}));
    EXPECT_EQ(tmpl.vTransactionSigOps, (std::vector<int64_t>{3, 1}));
    EXPECT_EQ(totals.nBlockSigOps, 104);
}

TEST_F(TxSelectionTest, NonFinalTransactionIsSkipped)
{
    options.nBlockPrioritySize = 0;
    CMutableTransaction locked = MakeSizedTx({ChainOutpoint(1)}, TX_SIZE);
    locked.nLockTime = HEIGHT + 1;
    locked.vin[0].nSequence = 0;
    AddTx(pool, locked, EntryBuilder().Fee(5000));
    const CMutableTransaction final = Add(2, 1000);
    EXPECT_EQ(Select(), Hashes({final}));
}

TEST_F(TxSelectionTest, FeesAreRecordedWithoutPrioritisation)
{
    options.nBlockPrioritySize = 0;
    const CMutableTransaction tx = Add(1, 0);
    pool.PrioritiseTransaction(tx.GetHash(), tx.GetHash().ToString(), 0, 10000);
    // The raised fee admits it; the template records what it pays.
    EXPECT_EQ(Select(), Hashes({tx}));
    EXPECT_EQ(tmpl.vTransactionFees, std::vector<CAmount>{0});
    EXPECT_EQ(totals.nFees, 0);
}

TEST_F(TxSelectionTest, PrintPriorityLogsEveryTransactionTaken)
{
    const CMutableTransaction tx = Add(1, 1000, HIGH);
    options.fPrintPriority = true;
    LogCapture log;
    Select();
    EXPECT_EQ(log.Finish(), "priority 1000000000.0 fee 0.00004000 QVX/kB txid " + tx.GetHash().ToString() + "\n");
}

namespace {

struct ClampCase {
    const char* maxSize;  // null: option absent
    const char* prioritySize;
    const char* minSize;
    bool fLargerBlocks;
    uint64_t nMax, nPriority, nMin;
};

const ClampCase kClampCases[] = {
    {nullptr, nullptr, nullptr, false, 750000, 10000, 0},
    {"0", nullptr, nullptr, false, 1000, 1000, 0},
    {"5000000", nullptr, nullptr, false, 999000, 10000, 0},
    {"5000000", nullptr, nullptr, true, 1999000, 10000, 0},
    // Unsigned 32-bit: a negative size wraps to a huge one.
    {"-1", "-1", "-1", false, 999000, 999000, 999000},
    {"2000", "5000", "3000", false, 2000, 2000, 2000},
    {"50000", "0", "20000", false, 50000, 0, 20000},
};

struct ScopedOption {
    ScopedOption(const char* nameIn, const char* value) : name(nameIn)
    {
        if (value) ForceSetArg(name, value);
    }
    ~ScopedOption() { ForceRemoveArg(name); }
    std::string name;
};

} // namespace

TEST(TemplateOptions, SizesAreClampedToTheBlockLimits)
{
    for (const ClampCase& c : kClampCases) {
        ScopedOption maxSize("-blockmaxsize", c.maxSize);
        ScopedOption prioritySize("-blockprioritysize", c.prioritySize);
        ScopedOption minSize("-blockminsize", c.minSize);
        const BlockTemplateOptions options = ReadBlockTemplateOptions(c.fLargerBlocks);
        const std::string label = std::string(c.maxSize ? c.maxSize : "-") + (c.fLargerBlocks ? " larger" : "");
        EXPECT_EQ(options.nBlockMaxSize, c.nMax) << label;
        EXPECT_EQ(options.nBlockPrioritySize, c.nPriority) << label;
        EXPECT_EQ(options.nBlockMinSize, c.nMin) << label;
        EXPECT_EQ(options.nMaxBlockSigOps, c.fLargerBlocks ? 40000 : 20000) << label;
    }
}
