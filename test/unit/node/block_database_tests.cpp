#include "node/block_database.h"

#include "chain/block_tree_db.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "node/node_globals.h"
#include "util/datadir.h"
#include "util/ui_interface.h"

#include "node/startup_fixture.h"
#include "util/log_capture.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace fs = boost::filesystem;

namespace {

// The style of the rebuild question: an error with an abort button.
constexpr uint32_t QUESTION_STYLE = 0x10040402;

class BlockDatabaseTest : public startuptest::StartupTest
{
protected:
    // A data directory that has been started once: the genesis block is stored, the databases are
    // closed.
    void StartOnce()
    {
        // A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
        ASSERT_TRUE(AppInitBlockDatabase(Params()));
        CloseDatabases();
        // The first start has set this flag. It is cleared so that a test can tell whether the
        // second start gets far enough to set it again.
        fFeeEstimatesInitialized = false;
    }

    // The chain state becomes unopenable: its directory is replaced by a plain file.
    void DamageChainState() const
    {
        const fs::path chainstate = GetDataDirectory() / "chainstate";
        // The directory has to go first, because an ofstream cannot open a path that is a
        // directory.
        fs::remove_all(chainstate);
        std::ofstream(chainstate.string()) << "not a database";
    }

    void ExpectOneQuestionWith(const std::string& reason,
                               const std::string& remedy = "-reindex or -reindex-chainstate") const
    {
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].message, reason + ".\n\nDo you want to rebuild the block database now?");
        EXPECT_EQ(questions[0].nonInteractiveMessage, reason + ".\nPlease restart with " + remedy + " to recover.");
        EXPECT_EQ(questions[0].caption, "");
        EXPECT_EQ(questions[0].style, QUESTION_STYLE);
        EXPECT_FALSE(questions[0].fLockHeld);
    }
};

TEST_F(BlockDatabaseTest, AFreshDirectoryGetsTheGenesisBlockAndTheFeeEstimatesAreMarkedRead)
{
    std::vector<std::string> progress;
    // uiInterface outlives the test, so the connection must end with it. It is declared after
    // progress and therefore destroyed first, and the handler never sees a dead vector.
    boost::signals2::scoped_connection watch =
        uiInterface.InitMessage.connect([&](const std::string& message) { progress.push_back(message); });
    SetOptions({"-dbcache=1"});

    ASSERT_TRUE(AppInitBlockDatabase(Params()));
    EXPECT_EQ(TipHeight(), 0);
    EXPECT_TRUE(fs::is_directory(GetDataDirectory() / "blocks" / "index"));
    EXPECT_TRUE(fs::is_directory(GetDataDirectory() / "chainstate"));
    EXPECT_TRUE(fFeeEstimatesInitialized);
    // 7 << 18 bytes are 1.75 MiB. A -dbcache of 1 is raised to 4 MiB, 0.5 MiB of it goes to the
    // block index, and the remaining 3.5 MiB are halved between the coins database and this
    // in-memory cache.
    EXPECT_EQ(nCoinCacheUsage, 7u << 18);
    EXPECT_EQ(progress, (std::vector<std::string>{"Loading block index...", "Verifying blocks..."}));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(shown.messages.empty());
}

TEST_F(BlockDatabaseTest, ARestartLoadsWhatTheFirstStartStored)
{
    StartOnce();
    const uint256 genesis = Params().GetConsensus().hashGenesisBlock;
    ASSERT_TRUE(AppInitBlockDatabase(Params()));
    // The lock covers the reads of chainActive and mapBlockIndex below.
    LOCK(cs_main);
    ASSERT_NE(chainActive.Tip(), nullptr);
    EXPECT_EQ(chainActive.Tip()->GetBlockHash(), genesis);
    EXPECT_EQ(mapBlockIndex.size(), 1u);
}

TEST_F(BlockDatabaseTest, ADamagedDatabaseAsksToRebuildAndADeclinedRebuildEndsStartUp)
{
    StartOnce();
    DamageChainState();
    LogCapture log;
    EXPECT_FALSE(AppInitBlockDatabase(Params()));
    EXPECT_NE(log.Finish().find("Aborted block database rebuild. Exiting.\n"), std::string::npos);
    ExpectOneQuestionWith("Error opening block database");
    EXPECT_TRUE(shown.messages.empty());
    EXPECT_FALSE(fReindex);
    // A declined rebuild returns before the fee estimates are marked read; StartOnce cleared the
    // flag, so a true value could come only from this start.
    EXPECT_FALSE(fFeeEstimatesInitialized);
}

TEST_F(BlockDatabaseTest, AnAcceptedRebuildRunsTheLoopAgainAsAReindex)
{
    StartOnce();
    // The block file the index points to is gone: a reindex starts without it.
    fs::remove(GetDataDirectory() / "blocks" / "blk00000.dat");
    // The fixture answers the rebuild question with yes, which sends the step round once more with
    // fReindex set.
    fAnswer = true;
    ASSERT_TRUE(AppInitBlockDatabase(Params()));
    ExpectOneQuestionWith("Error loading block database");
    EXPECT_TRUE(fReindex);
    EXPECT_FALSE(fRequestShutdown);
    bool fReindexing = false;
    // The flag must be in the database as well as in memory, since a restart reads it from there
    // to resume an unfinished reindex.
    ASSERT_TRUE(pblocktree->ReadReindexing(fReindexing));
    EXPECT_TRUE(fReindexing);
    // The import thread puts the genesis block on the chain.
    EXPECT_EQ(TipHeight(), -1);
}

TEST_F(BlockDatabaseTest, DuringAReindexAFailureIsAnErrorWithoutAQuestion)
{
    StartOnce();
    // A wipe moves whatever lies there aside; one that finds a copy aside already cannot make the
    // new directory where a plain file is.
    DamageChainState();
    std::ofstream((GetDataDirectory() / "chainstate.wiping").string()) << "not a database";
    SetOptions({"-reindex"});
    EXPECT_FALSE(AppInitBlockDatabase(Params()));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(shown.Errors(), (std::vector<std::string>{"Error opening block database"}));
    // Shown once the chain's lock is free: a front end may need it while the user reads.
    EXPECT_FALSE(shown.messages[0].fLockHeld);
}

TEST_F(BlockDatabaseTest, TheReasonsThatLeadToTheQuestion)
{
    // Each row changes one thing between two starts: the -txindex setting, or the clock. A clock
    // 7201 seconds behind the genesis time puts the tip one second past the two hours allowed.
    const struct {
        const char* name;
        std::vector<std::string> options;
        int64_t nMockTime;  // 0: the real clock
        std::string reason;
    } cases[] = {
        {"another -txindex", {"-txindex=0"}, 0,
         "You need to rebuild the database using -reindex-chainstate to change -txindex"},
        {"a tip two hours and more ahead of the clock", {}, Params().GenesisBlock().nTime - 7201,
         "The block database contains a block which appears to be from the future. This may be due to your "
         "computer's date and time being set incorrectly. Only rebuild the block database if you are sure that your "
         "computer's date and time are correct"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartOnce();
        // ExpectOneQuestionWith wants exactly one question, so the one from the row before has to
        // be dropped.
        questions.clear();
        SetOptions(c.options);
        SetMockTime(c.nMockTime);
        EXPECT_FALSE(AppInitBlockDatabase(Params()));
        ExpectOneQuestionWith(c.reason);
        // The next row calls StartOnce on the same directory, and that start must succeed. Clock,
        // databases and options therefore all go back to normal here; a clock left in the past
        // would make it fail again.
        SetMockTime(0);
        CloseDatabases();
        SetOptions({});
    }
}

// A table of the block index that fails its checksum: only a reindex mends it, also when the chain
// state is to be rebuilt.
TEST_F(BlockDatabaseTest, ADamagedBlockIndexTableIsNamedWithTheReindexAsItsRemedy)
{
    StartOnce();
    // Opened once more, the index keeps its records in a table.
    StartOnce();
    ASSERT_EQ(dbtest::DamageTables(GetDataDirectory() / "blocks" / "index", 8), 1);
    for (const char* option : {"", "-reindex-chainstate"}) {
        SCOPED_TRACE(option);
        questions.clear();
        SetOptions(*option ? std::vector<std::string>{option} : std::vector<std::string>{});
        LogCapture log;
        EXPECT_FALSE(AppInitBlockDatabase(Params()));
        EXPECT_NE(log.Finish().find("LoadBlockDatabase: the block index database cannot be read: Database corrupted\n"),
                  std::string::npos);
        ExpectOneQuestionWith("Corrupted block database detected", "-reindex");
        // Nothing loaded in part is left for the shutdown to write back.
        EXPECT_EQ(pblocktree, nullptr);
        EXPECT_EQ(pcoinsTip, nullptr);
        // The next round opens the same directory, so whatever this failed start still holds is
        // released first.
        CloseDatabases();
    }
    // With the options empty again, the reindex checked below can come only from the accepted
    // question.
    SetOptions({});
    fAnswer = true;
    questions.clear();
    ASSERT_TRUE(AppInitBlockDatabase(Params()));
    EXPECT_TRUE(fReindex);
}

// Block files that the index does not know, as a wipe leaves them: a chain state built anew would
// stand on the same index, so only -reindex is named, also when the chain state is to be rebuilt.
TEST_F(BlockDatabaseTest, BlockFilesTheIndexDoesNotKnowAreNamedWithTheReindexAlone)
{
    StartOnce();
    fs::remove_all(GetDataDirectory() / "blocks" / "index");
    fs::remove_all(GetDataDirectory() / "chainstate");
    for (const char* option : {"", "-reindex-chainstate"}) {
        SCOPED_TRACE(option);
        questions.clear();
        SetOptions(*option ? std::vector<std::string>{option} : std::vector<std::string>{});
        EXPECT_FALSE(AppInitBlockDatabase(Params()));
        ExpectOneQuestionWith("Corrupted block database detected", "-reindex");
        CloseDatabases();
    }
}

// The index keeps the pruned flag whatever becomes of the chain state.
TEST_F(BlockDatabaseTest, PrunedFilesOnAnUnprunedNodeAreNamedWithTheReindexAlone)
{
    StartOnce();
    {
        CBlockTreeDB db(1 << 20);
        ASSERT_TRUE(db.WriteFlag("prunedblockfiles", true));
    }
    EXPECT_FALSE(AppInitBlockDatabase(Params()));
    ExpectOneQuestionWith("You need to rebuild the database using -reindex to go back to unpruned mode.  This will "
                          "redownload the entire blockchain",
                          "-reindex");
}

// A power cut in the wipe of a reindex, once the chain state was wiped and the old index moved
// aside: the next start finishes the wipe and resumes the reindex without asking.
TEST_F(BlockDatabaseTest, AStartAfterAWipeCutShortResumesTheReindex)
{
    StartOnce();
    const fs::path index = GetDataDirectory() / "blocks" / "index";
    fs::remove_all(GetDataDirectory() / "chainstate");
    fs::rename(index, CDBWrapper::WipedCopyPath(index));
    ASSERT_TRUE(AppInitBlockDatabase(Params()));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(fReindex);
    bool fReindexing = false;
    ASSERT_TRUE(pblocktree->ReadReindexing(fReindexing));
    EXPECT_TRUE(fReindexing);
    EXPECT_FALSE(fs::exists(CDBWrapper::WipedCopyPath(index)));
}

TEST_F(BlockDatabaseTest, TheTipMayBeUpToTwoHoursAhead)
{
    StartOnce();
    // Exactly 7200 seconds ahead is still accepted; the table of reasons above uses 7201 and gets
    // the question.
    SetMockTime(Params().GenesisBlock().nTime - 7200);
    EXPECT_TRUE(AppInitBlockDatabase(Params()));
    EXPECT_TRUE(questions.empty());
}

TEST_F(BlockDatabaseTest, OldBlockFilesTurnTheReindexOn)
{
    // Old block files lie in the data directory itself and count from 1, the new ones in blocks
    // and count from 0, so blk0001.dat turns up as blocks/blk00000.dat. Its content is no block,
    // yet the step succeeds, because reading the files is left to the import thread.
    std::ofstream(GetDataDirectory().string() + "/blk0001.dat") << "old";
    ASSERT_TRUE(AppInitBlockDatabase(Params()));
    EXPECT_TRUE(fReindex);
    EXPECT_TRUE(fs::exists(GetDataDirectory() / "blocks" / "blk00000.dat"));
}

TEST_F(BlockDatabaseTest, AShutdownRequestedDuringTheLoopEndsTheStep)
{
    // The request is made before the call. The step then has to return false without a question
    // and without marking the fee estimates read, although nothing is wrong with the directory.
    fRequestShutdown = true;
    LogCapture log;
    EXPECT_FALSE(AppInitBlockDatabase(Params()));
    EXPECT_NE(log.Finish().find("Shutdown requested. Exiting.\n"), std::string::npos);
    EXPECT_FALSE(fFeeEstimatesInitialized);
    EXPECT_TRUE(questions.empty());
}

} // namespace
