/*
 * Runs the shutdown stages against recorded layers, which log each call by name, and compares the
 * calls and their order. PrepareShutdown is the long first stage, Shutdown finishes what is left
 * after it, and Interrupt only signals. A last test uses a real coins database to see that cached
 * coins reach it. The stages set process-wide flags and release global objects, so the fixtures
 * clear the flags after each test.
 */
#include "node/shutdown_stages.h"

#include "chain/chainstate_globals.h"
#include "chain/coins_db.h"
#include "chain/validation_interface.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "node/coins_error_catcher.h"
#include "node/node_globals.h"
#include "util/datadir.h"
#include "util/shutdown.h"

#include "chain/chainstate_fixture.h"
#include "chain/db_test_util.h"
#include "node/recording_hooks.h"
#include "primitives/coin_test_util.h"
#include "util/log_capture.h"

#include <boost/filesystem.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Clears the shutdown flags and the start-up markers that a stage sets.
void ResetShutdownState()
{
    fRequestShutdown = false;
    fRestartRequested = false;
    fFeeEstimatesInitialized = false;
    fCacheFilesLoaded = false;
}

// A listener that reports its own destruction through a bool owned by the test; it keeps a
// reference, so the bool must outlive it.
class DeletionWatch : public CValidationInterface
{
public:
    explicit DeletionWatch(bool& deletedIn) : deleted(deletedIn) {}
    ~DeletionWatch() override { deleted = true; }

private:
    bool& deleted;
};

class PrepareShutdownTest : public ::testing::Test
{
protected:
    void TearDown() override { ResetShutdownState(); }

    std::string ReadFile(const boost::filesystem::path& path) const
    {
        std::ifstream in(path.string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    dbtest::TempDataDir dir;
    RecordedLayers layers;
};

TEST_F(PrepareShutdownTest, StopsTheLayersInOrderAndReleasesTheListeners)
{
    bool peerLogicDeleted = false;
    bool notifierDeleted = false;
    peerLogic = std::make_unique<DeletionWatch>(peerLogicDeleted);
    nxNotifier = std::make_unique<DeletionWatch>(notifierDeleted);
    RegisterValidationInterface(peerLogic.get());
    RegisterValidationInterface(nxNotifier.get());
    bool fRequestedAtFirstStop = false;
    // The callback runs in the middle of PrepareShutdown, at each recorded call, so it sees
    // whether the shutdown was already requested when the first layer was stopped.
    layers.log.OnCall([&](const std::string& call) {
        if (call == "StopREST") fRequestedAtFirstStop = ShutdownRequested();
    });

    LogCapture log;
    PrepareShutdown();
    EXPECT_NE(log.Finish().find("PrepareShutdown: In progress...\n"), std::string::npos);

    EXPECT_EQ(layers.log.Calls(), (Calls{"StopREST", "FlushWallet", "StopMinerThreads", "FlushWallet final"}));
    EXPECT_TRUE(fRequestedAtFirstStop);
    EXPECT_TRUE(fRequestShutdown);
    // Nothing in the test asked for a restart: the stage raises this flag itself.
    EXPECT_TRUE(fRestartRequested);
    EXPECT_TRUE(peerLogicDeleted);
    EXPECT_TRUE(notifierDeleted);
    EXPECT_FALSE(peerLogic);
    EXPECT_FALSE(nxNotifier);
}

TEST_F(PrepareShutdownTest, ASecondConcurrentCallReturnsAtOnce)
{
    std::atomic<bool> fSecondReturned{false};
    layers.log.OnCall([&](const std::string& call) {
        if (call != "StopREST") return;
        // Starts while the first call is still inside StopREST. Joining here would hang forever if
        // the second call waited for the first to finish, so reaching the end of the test already
        // shows that it returns at once.
        std::thread second([&] {
            PrepareShutdown();
            fSecondReturned = true;
        });
        second.join();
    });
    PrepareShutdown();
    EXPECT_TRUE(fSecondReturned);
    const Calls calls = layers.log.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "StopREST"), 1);
    EXPECT_EQ(calls.back(), "FlushWallet final");
}

TEST_F(PrepareShutdownTest, WritesTheCachesAndFeeEstimatesOnlyWhenStartUpReadThem)
{
    // Known content in place beforehand shows that a stage without the start-up marker does not
    // even truncate the file.
    const boost::filesystem::path estimates = GetDataDirectory() / "fee_estimates.dat";
    {
        std::ofstream out(estimates.string(), std::ios::binary);
        out << "left alone";
    }
    PrepareShutdown();
    EXPECT_EQ(ReadFile(estimates), "left alone");
    const Calls calls = layers.log.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DumpCacheFiles"), 0);

    // Drops the flags left by the first run, so that the second differs from a fresh start only by
    // the two markers set next.
    ResetShutdownState();
    fFeeEstimatesInitialized = true;
    fCacheFilesLoaded = true;
    PrepareShutdown();
    const std::string written = ReadFile(estimates);
    ASSERT_GE(written.size(), 8u);
    // The oldest version that can read the file, then the writer's version.
    EXPECT_EQ(written.substr(0, 8), std::string("\xc0\xd4\x01\x00\x28\x9a\x4c\x00", 8));
    EXPECT_FALSE(fFeeEstimatesInitialized);
    const Calls after = layers.log.Calls();
    EXPECT_EQ(std::count(after.begin(), after.end(), "DumpCacheFiles"), 1);
    // The log keeps growing over both runs, so the search starts behind the first run's calls. The
    // dump has to follow directly after the miner threads are stopped.
    EXPECT_EQ(*(std::find(after.begin() + calls.size(), after.end(), "StopMinerThreads") + 1), "DumpCacheFiles");
}

TEST_F(PrepareShutdownTest, AnUnwritableEstimatesFileIsOnlyLogged)
{
    // A directory of that name makes opening the file for writing fail, whatever rights the test
    // runs with.
    boost::filesystem::create_directory(GetDataDirectory() / "fee_estimates.dat");
    fFeeEstimatesInitialized = true;
    LogCapture log;
    PrepareShutdown();
    EXPECT_NE(log.Finish().find("PrepareShutdown: Failed to write fee estimates to " +
                                (GetDataDirectory() / "fee_estimates.dat").string() + "\n"),
              std::string::npos);
    // The marker is cleared after a failed write too, and the stage still goes on to the final
    // wallet flush.
    EXPECT_FALSE(fFeeEstimatesInitialized);
    EXPECT_EQ(layers.log.Calls().back(), "FlushWallet final");
}

TEST_F(PrepareShutdownTest, ShutdownRunsTheSecondStageOnceThenEnds)
{
    globalVerifyHandle = std::make_unique<ECCVerifyHandle>();
    PrepareShutdown();
    // Marks where the first stage's calls end, so that only those made by Shutdown are compared
    // below.
    const size_t nPrepared = layers.log.Calls().size();
    LogCapture log;
    Shutdown();
    EXPECT_NE(log.Finish().find("Shutdown: done\n"), std::string::npos);
    const Calls calls = layers.log.Calls();
    // A single new call: Shutdown did not repeat the first stage, which had already run.
    EXPECT_EQ(Calls(calls.begin() + nPrepared, calls.end()), Calls{"DeleteWallet"});
    EXPECT_FALSE(globalVerifyHandle);
    ECC_Start();  // for the tests after this one
}

TEST(Interrupt, SignalsEveryServerAndThreadWithoutWaiting)
{
    RecordedLayers layers;
    boost::thread_group group;
    std::atomic<bool> fInterrupted{false};
    group.create_thread([&] {
        try {
            // Boost's sleep is an interruption point: it throws thread_interrupted even if the
            // interrupt was requested before the sleep began, so the test needs no handshake with
            // the thread.
            boost::this_thread::sleep_for(boost::chrono::seconds(60));
        } catch (const boost::thread_interrupted&) {
            fInterrupted = true;
        }
    });
    Interrupt(group);
    group.join_all();
    EXPECT_TRUE(fInterrupted);
    EXPECT_EQ(layers.log.Calls(), Calls{"InterruptREST"});
    // Interrupt signals the threads but does not itself request a shutdown.
    EXPECT_FALSE(ShutdownRequested());
}

// The chain state goes down in order, flushed first, under cs_main.
class ChainStateShutdownTest : public chainstatetest::ChainStateTest
{
protected:
    void TearDown() override
    {
        // The override would otherwise replace the base fixture's own cleanup.
        ChainStateTest::TearDown();
        ResetShutdownState();
    }
};

TEST_F(ChainStateShutdownTest, FlushesTheCoinsAndClosesTheDatabases)
{
    const COutPoint outpoint(uint256S("77"), 3);
    const uint256 best = uint256S("abcd");
    // Stacked on the database view by a raw pointer; pcoinsdbview stays the owner.
    pcoinscatcher = std::make_unique<CCoinsViewErrorCatcher>(pcoinsdbview.get());
    // The coin and the best block are set in the cache only, so finding them after the reopening
    // below proves that PrepareShutdown flushed before it released the views.
    pcoinsTip->AddCoin(outpoint, Coin(CTxOut(1000, cointest::KeyHashScript()), 1, false), false);
    pcoinsTip->SetBestBlock(best);

    PrepareShutdown();
    EXPECT_FALSE(pcoinsTip);
    EXPECT_FALSE(pcoinscatcher);
    EXPECT_FALSE(pcoinsdbview);
    EXPECT_FALSE(pblocktree);

    // Opened on the same coinsEnv as the closed database, so it reads what that one left behind.
    CCoinsViewDB reopened(1 << 20, false, false, &coinsEnv);
    Coin coin;
    EXPECT_TRUE(reopened.GetCoin(outpoint, coin));
    EXPECT_EQ(coin.out.nValue, 1000);
    EXPECT_EQ(reopened.GetBestBlock(), best);
}

} // namespace
