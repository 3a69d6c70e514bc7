// The internal miner's threads on the regtest chain (each mines one block and ends) and on a
// network that waits for peers (they run until stopped), with a test listener as the wallet.
#include "payout_listener.h"
#include "util/log_capture.h"
#include "validation/node_fixture.h"

#include "chain/block_read.h"
#include "chain/chain_settings.h"
#include "mining/miner.h"
#include "util/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace {

// Waits (polling) until done() holds; false when it does not within the limit.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A fresh payout script per request: one script for all threads would give them identical
// templates.
CScript FreshScript(int n) { return CScript() << static_cast<int64_t>(1000 + n) << OP_DROP << OP_TRUE; }

class MinerTest : public nodetest::NodeTest
{
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        savedAlgo = miningAlgo;
        miningAlgo = ALGO_SHA256D;
    }
    void TearDown() override
    {
        RunMinerThreads(false, 0, Params(), nullptr);
        miningAlgo = savedAlgo;
        NodeTest::TearDown();
    }

    int savedAlgo = 0;
};

} // namespace

TEST_F(MinerTest, EachThreadMinesOneBlockOnTheOnDemandNetwork)
{
    LoadFixture();
    miningtest::PayoutListener wallet(FreshScript);
    LogCapture log;
    RunMinerThreads(true, 2, Params(), nullptr);
    ASSERT_TRUE(WaitFor([] { return CountRunningMinerThreads() == 0; }));
    RunMinerThreads(false, 0, Params(), nullptr);
    const std::string text = log.Finish();

    EXPECT_EQ(CountOf(text, "ZorvaneMiner -- started\n"), 2u);
    EXPECT_EQ(CountOf(text, "ZorvaneMiner -- terminated\n"), 2u);
    EXPECT_EQ(CountOf(text, "proof-of-work found"), 2u);
    // Both finds are kept, even one that lost the race to the other.
    EXPECT_EQ(wallet.Kept(), 2);

    // Two blocks, or one when both threads found a block on the same tip.
    const int nMined = Tip()->nHeight - 150;
    EXPECT_TRUE(nMined == 1 || nMined == 2) << nMined;
    EXPECT_EQ(CountOf(text, "ProcessBlockFound -- generated block is stale"), static_cast<size_t>(2 - nMined));
    const std::set<CScript> handed = wallet.Handed();
    std::set<CScript> payees;
    for (const CBlockIndex* pindex = Tip(); pindex->nHeight > 150; pindex = pindex->pprev) {
        CBlock block;
        LOCK(cs_main);
        ASSERT_TRUE(ReadBlockFromDisk(block, pindex, Params().GetConsensus()));
        EXPECT_EQ(block.nVersion & BLOCK_VERSION_ALGO, BLOCK_VERSION_SHA256D);
        payees.insert(block.vtx[0].vout[0].scriptPubKey);
    }
    EXPECT_EQ(payees.size(), static_cast<size_t>(nMined));
    for (const CScript& payee : payees) EXPECT_EQ(handed.count(payee), 1u);
}

TEST_F(MinerTest, WithoutAPayoutScriptEveryThreadEnds)
{
    LoadFixture(10);
    LogCapture log;
    RunMinerThreads(true, 2, Params(), nullptr);
    ASSERT_TRUE(WaitFor([] { return CountRunningMinerThreads() == 0; }));
    EXPECT_EQ(CountOf(log.Finish(),
                      "ZorvaneMiner -- runtime error: No coinbase script available (mining requires a wallet)\n"),
              2u);
    EXPECT_EQ(Tip()->nHeight, 10);
}

TEST_F(MinerTest, ThreadsWaitingForPeersRunUntilReplacedOrStopped)
{
    // The main network mines only with peers; without a connection manager the threads wait.
    const CChainParams& mainParams = Params("main");
    miningtest::PayoutListener wallet(FreshScript);
    RunMinerThreads(true, 2, mainParams, nullptr);
    ASSERT_TRUE(WaitFor([] { return CountRunningMinerThreads() == 2; }));
    // A new call replaces the group: the old threads are gone when it returns.
    RunMinerThreads(true, 3, mainParams, nullptr);
    ASSERT_TRUE(WaitFor([] { return CountRunningMinerThreads() == 3; }));
    RunMinerThreads(false, 0, mainParams, nullptr);
    EXPECT_EQ(CountRunningMinerThreads(), 0);

    // A count of 0 starts nothing even when asked to generate; -1 is one thread per core.
    RunMinerThreads(true, 0, mainParams, nullptr);
    EXPECT_EQ(CountRunningMinerThreads(), 0);
    RunMinerThreads(true, -1, mainParams, nullptr);
    const int nCores = GetProcessorCoreCount();
    ASSERT_TRUE(WaitFor([nCores] { return CountRunningMinerThreads() == nCores; }));
    RunMinerThreads(false, 0, mainParams, nullptr);
    EXPECT_EQ(CountRunningMinerThreads(), 0);
}

TEST_F(MinerTest, AThreadWaitsOutASameAlgorithmStreakOnceLoggedThenMines)
{
    // Heights 66 to 71 are six SHA256D blocks within the hour after the scrypt block at 65.
    LoadFixture(71);
    const int64_t nQuiet = nodetest::FixtureBlocks()[65].nTime + 3600;
    SetMockTime(nodetest::FixtureBlocks()[71].nTime + 60);
    std::atomic<int> nWaits{0};
    std::atomic<bool> fRightPeriod{true};
    // The third wait ends the hour of quiet.
    SetMinerStreakWait([&](int64_t nMilliseconds) {
        fRightPeriod = fRightPeriod && nMilliseconds == MINER_STREAK_RETRY_MS;
        if (++nWaits == 3) SetMockTime(nQuiet);
    });
    miningtest::PayoutListener wallet(FreshScript);
    LogCapture log;
    RunMinerThreads(true, 1, Params(), nullptr);
    const bool fEnded = WaitFor([] { return CountRunningMinerThreads() == 0; });
    RunMinerThreads(false, 0, Params(), nullptr);
    SetMinerStreakWait({});
    ASSERT_TRUE(fEnded);
    const std::string text = log.Finish();

    EXPECT_EQ(CountOf(text, "ZorvaneMiner -- too many blocks of this algorithm in a row, waiting for another "
                            "algorithm or an hour of quiet\n"),
              1u);
    EXPECT_EQ(nWaits.load(), 3);
    EXPECT_TRUE(fRightPeriod.load());
    EXPECT_EQ(CountOf(text, "ZorvaneMiner -- runtime error"), 0u);
    EXPECT_EQ(CountOf(text, "proof-of-work found"), 1u);
    EXPECT_EQ(Tip()->nHeight, 72);
    EXPECT_EQ(Tip()->nVersion & BLOCK_VERSION_ALGO, BLOCK_VERSION_SHA256D);
}

TEST_F(MinerTest, AThreadWaitingOutAStreakEndsWhenMiningIsTurnedOff)
{
    LoadFixture(71);
    SetMockTime(nodetest::FixtureBlocks()[71].nTime + 60);
    std::atomic<int> nWaits{0};
    SetMinerStreakWait([&](int64_t) {
        ++nWaits;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    miningtest::PayoutListener wallet(FreshScript);
    LogCapture log;
    RunMinerThreads(true, 2, Params(), nullptr);
    const bool fWaited = WaitFor([&] { return nWaits.load() >= 10; });
    EXPECT_EQ(CountRunningMinerThreads(), 2);
    RunMinerThreads(false, 0, Params(), nullptr);
    SetMinerStreakWait({});
    ASSERT_TRUE(fWaited);
    EXPECT_EQ(CountRunningMinerThreads(), 0);
    const std::string text = log.Finish();
    // Each thread logged the streak once, however often it looked again.
    EXPECT_EQ(CountOf(text, "ZorvaneMiner -- too many blocks of this algorithm in a row"), 2u);
    EXPECT_EQ(CountOf(text, "ZorvaneMiner -- terminated\n"), 2u);
    EXPECT_EQ(Tip()->nHeight, 71);
}
