/*
 * Runs the body of the block import thread directly, against databases on disk, and judges it by
 * its log, the messages shown, the global flags and the height of the tip. The fixture first lets
 * start-up create block file 0 and closes the databases again. A test then lays out block files, a
 * bootstrap file or a file to import, opens the databases with its options and calls RunImport.
 * The reindex state lives in two places, the global fReindex and a flag in the block tree
 * database, and the tests follow both.
 */
#include "node/block_import_thread.h"

#include "chain/block_tree_db.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "node/block_database.h"
#include "util/datadir.h"
#include "util/shutdown.h"

#include "chainfixture/regtest_chain.h"
#include "node/startup_fixture.h"
#include "util/log_capture.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

// The height of the committed regtest chain's tip.
constexpr int FIXTURE_HEIGHT = 150;

// Reads in binary so that the bytes compare exactly; a file that does not exist gives an empty
// string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) n++;
    return n;
}

// A data directory whose block file 0 holds the genesis block, its databases open as after
// start-up step 7 (a reindex when asked).
class ImportThreadTest : public startuptest::StartupTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AppInitBlockDatabase(Params()));
        CloseDatabases();
        genesisFile = ReadFile(BlockFile(0));
    }

    // A failed ASSERT here returns from this helper alone; the calling test runs on with the
    // failure recorded.
    void OpenDatabases(const std::vector<std::string>& options = {})
    {
        SetOptions(options);
        ASSERT_TRUE(AppInitBlockDatabase(Params()));
    }

    // The log of one run of the thread's body.
    static std::string RunImport(const std::vector<fs::path>& files = {})
    {
        // The capture has to start before the import, which runs in the calling thread and has
        // ended when ThreadImport returns.
        LogCapture log;
        ThreadImport(files);
        EXPECT_FALSE(fImporting);
        return log.Finish();
    }

    // Holds for one digit only: 3 gives blk00003.dat, while 10 would give six digits.
    static fs::path BlockFile(int n) { return GetDataDirectory() / "blocks" / ("blk0000" + std::to_string(n) + ".dat"); }
    void CopyGenesisTo(const fs::path& path) const { std::ofstream(path.string(), std::ios::binary) << genesisFile; }

    // Asks the database and not fReindex, since this flag is the one that survives a restart. The
    // databases must be open.
    static bool DatabaseReindexing()
    {
        bool fReindexing = false;
        EXPECT_TRUE(pblocktree->ReadReindexing(fReindexing));
        return fReindexing;
    }

    std::string genesisFile;
};

TEST_F(ImportThreadTest, AReindexReadsEveryBlockFileInOrderThenClearsTheFlag)
{
    // Each file repeats the genesis block, so however many are read the tip ends at height 0.
    for (int n = 1; n <= 3; n++) CopyGenesisTo(BlockFile(n));
    OpenDatabases({"-reindex"});
    ASSERT_EQ(TipHeight(), -1);

    const std::string log = RunImport();
    for (int n = 0; n <= 3; n++) {
        const std::string line = "Reindexing block file blk0000" + std::to_string(n) + ".dat...\n";
        EXPECT_EQ(Count(log, line), 1u) << log;
        if (n > 0) {
            // The first mention of the file before must come ahead of this file's line, which
            // proves the ascending order.
            EXPECT_LT(log.find("blk0000" + std::to_string(n - 1)), log.find(line));
        }
    }
    EXPECT_NE(log.find("Reindexing finished\n"), std::string::npos);
    EXPECT_FALSE(fReindex);
    EXPECT_FALSE(DatabaseReindexing());
    EXPECT_EQ(TipHeight(), 0);
    EXPECT_FALSE(fRequestShutdown);
}

TEST_F(ImportThreadTest, AMissingFileEndsTheReindex)
{
    // File 2 is the gap: files 0 and 1 are read, which makes two lines, and file 3 is not reached
    // although it exists.
    CopyGenesisTo(BlockFile(1));
    CopyGenesisTo(BlockFile(3));
    OpenDatabases({"-reindex"});
    const std::string log = RunImport();
    EXPECT_EQ(Count(log, "Reindexing block file"), 2u) << log;
    EXPECT_EQ(log.find("blk00003"), std::string::npos);
    EXPECT_NE(log.find("Reindexing finished\n"), std::string::npos);
    EXPECT_FALSE(fReindex);
}

TEST_F(ImportThreadTest, AFileThatExistsButCannotBeOpenedStopsTheNodeWithTheReindexStillDue)
{
    // A directory under the block file's name exists but cannot be read as a file, whatever rights
    // the test runs with.
    fs::create_directories(BlockFile(1));
    CopyGenesisTo(BlockFile(2));
    OpenDatabases({"-reindex"});
    const std::string log = RunImport();

    EXPECT_EQ(Count(log, "Reindexing block file"), 1u) << log;
    EXPECT_EQ(log.find("Reindexing finished"), std::string::npos);
    EXPECT_EQ(log.find("blk00002"), std::string::npos);
    ASSERT_EQ(shown.Errors().size(), 1u);
    EXPECT_EQ(shown.Errors()[0], "Cannot open block file " + BlockFile(1).string() +
                                     " for reindexing. Reindexing resumes at the next start.");
    EXPECT_TRUE(fRequestShutdown);
    EXPECT_TRUE(fReindex);
    EXPECT_TRUE(DatabaseReindexing());

    // The next start finds the flag in the database and reindexes again.
    CloseDatabases();
    // The globals outlive the closed databases. Cleared here, fReindex can only become true again
    // through the flag that the database kept.
    fReindex = false;
    fRequestShutdown = false;
    // With the directory gone, file 1 is simply missing, so the reindex ends normally after file
    // 0.
    fs::remove(BlockFile(1));
    OpenDatabases();
    EXPECT_TRUE(fReindex);
    EXPECT_NE(RunImport().find("Reindexing finished\n"), std::string::npos);
}

TEST_F(ImportThreadTest, TheBootstrapFileIsImportedOnceAndRenamed)
{
    const fs::path bootstrap = GetDataDirectory() / "bootstrap.dat";
    const fs::path old = GetDataDirectory() / "bootstrap.dat.old";
    CopyGenesisTo(bootstrap);
    // An earlier renamed file is in the way on purpose: the rename has to replace it, as the
    // comparison with the genesis bytes shows.
    std::ofstream(old.string()) << "an older one";
    OpenDatabases();

    EXPECT_NE(RunImport().find("Importing bootstrap.dat...\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(bootstrap));
    EXPECT_EQ(ReadFile(old), genesisFile);
    EXPECT_EQ(RunImport().find("bootstrap"), std::string::npos);
}

TEST_F(ImportThreadTest, LoadBlockFilesAreImportedInOrderAndAMissingOneIsOnlyAWarning)
{
    const fs::path copy = dir.Root() / "copy.dat";
    const fs::path missing = dir.Root() / "missing.dat";
    CopyGenesisTo(copy);
    OpenDatabases();
    // The missing file comes first, so the import of the copy proves that the thread went on after
    // the warning.
    const std::string log = RunImport({missing, copy});
    const size_t warning = log.find("Warning: Could not open blocks file " + missing.string() + "\n");
    const size_t import = log.find("Importing blocks file " + copy.string() + "...\n");
    ASSERT_NE(warning, std::string::npos) << log;
    ASSERT_NE(import, std::string::npos) << log;
    EXPECT_LT(warning, import);
    // Unlike bootstrap.dat, a file named by the caller keeps its name.
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_FALSE(fRequestShutdown);
}

// A chain built from block files is on the disk when the thread is done, not only at the next
// flush an hour or a stop away: a reindex of the node's own files and an import of a file both.
TEST_F(ImportThreadTest, WhatAnImportBuiltIsWrittenWhenTheThreadIsDone)
{
    const std::vector<unsigned char> fixture = regtestchain::BlockFileBytes();
    const auto writeFixture = [&](const fs::path& path) {
        std::ofstream(path.string(), std::ios::binary).write(reinterpret_cast<const char*>(fixture.data()),
                                                             static_cast<std::streamsize>(fixture.size()));
    };
    const struct {
        const char* name;
        std::vector<std::string> options;
        fs::path file;  // where the fixture goes
    } cases[] = {
        {"a reindex", {"-reindex"}, BlockFile(0)},
        {"bootstrap.dat", {}, GetDataDirectory() / "bootstrap.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloseDatabases();
        // Each case starts from nothing; otherwise the second would find the chain of the first
        // and reach the height without importing.
        fs::remove_all(GetDataDirectory() / "blocks");
        fs::remove_all(GetDataDirectory() / "chainstate");
        // This start makes the directories and a block file 0 with the genesis block. The fixture
        // is written only after the databases are closed: for the reindex it overwrites that file,
        // for the bootstrap case it lies outside the blocks directory.
        OpenDatabases();
        CloseDatabases();
        writeFixture(c.file);
        OpenDatabases(c.options);
        RunImport();
        EXPECT_FALSE(fRequestShutdown);
        EXPECT_EQ(TipHeight(), FIXTURE_HEIGHT);
        LOCK(cs_main);
        // Entries changed in memory wait in these two sets until a flush writes them, so empty
        // sets after 150 blocks show that the flush has happened.
        EXPECT_TRUE(setDirtyBlockIndex.empty());
        EXPECT_TRUE(setDirtyFileInfo.empty());
    }
}

TEST_F(ImportThreadTest, StopAfterBlockImportRequestsShutdownEvenWithNothingToImport)
{
    OpenDatabases({"-stopafterblockimport"});
    EXPECT_NE(RunImport().find("Stopping after block import\n"), std::string::npos);
    EXPECT_TRUE(fRequestShutdown);
    EXPECT_EQ(TipHeight(), 0);
}

} // namespace
