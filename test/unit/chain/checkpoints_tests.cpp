#include "chain/checkpoints.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "util/time.h"

#include "chain/header_tree.h"

#include <gtest/gtest.h>

#include <vector>

using headertree::HeaderTree;

namespace {

class MockTimeTest : public ::testing::Test
{
protected:
    void TearDown() override { SetMockTime(0); }
};

TEST(CheckpointsTest, LastCheckpointOnTheMainTable)
{
    const CheckpointData& data = Params("main").Checkpoints();
    ASSERT_EQ(data.mapCheckpoints.size(), 30u);

    BlockMap index;
    EXPECT_EQ(GetLastCheckpoint(data, index), nullptr);

    // Entries named by the hashes of some checkpoints; the highest known one wins.
    for (int height : {0, 1000, 1023013}) {
        EmplaceBlockIndex(index, data.mapCheckpoints.at(height))->nHeight = height;
    }
    EXPECT_EQ(GetLastCheckpoint(data, index)->nHeight, 1023013);
    EmplaceBlockIndex(index, data.mapCheckpoints.at(4318035))->nHeight = 4318035;
    EXPECT_EQ(GetLastCheckpoint(data, index)->nHeight, 4318035);

    // The regtest checkpoint is not the hash of any block of that chain.
    const CChainParams& regtest = Params("regtest");
    BlockMap regtestIndex;
    EmplaceBlockIndex(regtestIndex, regtest.GenesisBlock().GetHash());
    EXPECT_EQ(GetLastCheckpoint(regtest.Checkpoints(), regtestIndex), nullptr);
}

TEST(CheckpointsTest, LastCheckpointOnASyntheticChainAndTheNodeIndex)
{
    LOCK(cs_main);
    HeaderTree tree(mapBlockIndex);
    const std::vector<CBlockIndex*> chain = tree.Chain(30);
    CheckpointData data;
    data.mapCheckpoints[0] = chain[0]->GetBlockHash();
    data.mapCheckpoints[10] = chain[10]->GetBlockHash();
    data.mapCheckpoints[20] = chain[20]->GetBlockHash();
    uint256 unknown;
    unknown.begin()[0] = 0xcc;
    data.mapCheckpoints[25] = unknown;  // a checkpoint this node has not seen yet

    EXPECT_EQ(GetLastCheckpoint(data), chain[20]);
    EXPECT_EQ(GetLastCheckpoint(data, tree.Map()), chain[20]);
    data.mapCheckpoints.erase(20);
    EXPECT_EQ(GetLastCheckpoint(data), chain[10]);
    EXPECT_EQ(GetLastCheckpoint(CheckpointData()), nullptr);
}

TEST_F(MockTimeTest, VerificationProgressFormulas)
{
    const int64_t t0 = 1600000000;
    CheckpointData data;
    data.nTimeLastCheckpoint = t0;
    data.nTransactionsLastCheckpoint = 1000;
    data.fTransactionsPerDay = 86400.0;  // one per second

    HeaderTree tree;
    CBlockIndex* entry = tree.Genesis();
    EXPECT_EQ(GuessVerificationProgress(data, nullptr), 0.0);

    // At or below the checkpoint's count: what is left is the rest up to the checkpoint plus the
    // transactions since it.
    SetMockTime(t0 + 100);
    entry->nChainTx = 500;
    EXPECT_DOUBLE_EQ(GuessVerificationProgress(data, entry, true), 500.0 / (500.0 + 500.0 + 500.0));
    EXPECT_DOUBLE_EQ(GuessVerificationProgress(data, entry, false), 500.0 / (500.0 + 500.0 + 100.0));
    entry->nChainTx = 1000;
    EXPECT_DOUBLE_EQ(GuessVerificationProgress(data, entry, false), 1000.0 / 1100.0);

    // Beyond it: later transactions weigh five with signature checks; what is left is the time
    // since the entry.
    entry->nChainTx = 1200;
    entry->nTime = static_cast<uint32_t>(t0 + 60);
    EXPECT_DOUBLE_EQ(GuessVerificationProgress(data, entry, true), 2000.0 / (2000.0 + 200.0));
    EXPECT_DOUBLE_EQ(GuessVerificationProgress(data, entry, false), 1200.0 / (1200.0 + 40.0));
    SetMockTime(t0 + 60);
    EXPECT_DOUBLE_EQ(GuessVerificationProgress(data, entry), 1.0);
}

TEST_F(MockTimeTest, VerificationProgressOnTheMainStatistics)
{
    const CheckpointData& data = Params("main").Checkpoints();
    HeaderTree tree;
    CBlockIndex* entry = tree.Genesis();
    entry->nChainTx = 5615553;
    entry->nTime = 1576373504;
    SetMockTime(1576373504 + 86400);
    // One day after the last checkpoint: 1920 transactions a day, weighing five.
    EXPECT_DOUBLE_EQ(GuessVerificationProgress(data, entry), 5615553.0 / (5615553.0 + 9600.0));
    entry->nChainTx = 5615553 / 2;
    const double before = 5615553 / 2;
    EXPECT_DOUBLE_EQ(GuessVerificationProgress(data, entry, false),
                     before / (before + (5615553 - 5615553 / 2) + 1920.0));
}

TEST_F(MockTimeTest, VerificationProgressStaysAFraction)
{
    HeaderTree tree;
    CBlockIndex* entry = tree.Genesis();

    // A clock behind the entry's time: nothing is left to do.
    CheckpointData data;
    data.nTimeLastCheckpoint = 1600000000;
    data.nTransactionsLastCheckpoint = 10;
    data.fTransactionsPerDay = 1000.0;
    entry->nChainTx = 50;
    entry->nTime = 1600001000;
    SetMockTime(1600000000);
    EXPECT_DOUBLE_EQ(GuessVerificationProgress(data, entry), 1.0);
    // Behind the checkpoint's time while below its count: only the count is left.
    entry->nChainTx = 5;
    SetMockTime(1599990000);
    EXPECT_DOUBLE_EQ(GuessVerificationProgress(data, entry, false), 5.0 / 10.0);
    EXPECT_DOUBLE_EQ(GuessVerificationProgress(data, entry, true), 5.0 / 10.0);

    // Regtest's statistics are all zero: an entry without transactions counts nothing at all.
    const CheckpointData& regtest = Params("regtest").Checkpoints();
    entry->nChainTx = 0;
    SetMockTime(1700000000);
    EXPECT_EQ(GuessVerificationProgress(regtest, entry), 0.0);
    entry->nChainTx = 3;
    EXPECT_DOUBLE_EQ(GuessVerificationProgress(regtest, entry), 1.0);
}

}  // namespace
