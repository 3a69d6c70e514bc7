#include "chain/block_files.h"
#include "chain/dbwrapper.h"

#include "db_test_util.h"
#include "directory_sync_recorder.h"
#include "util/log_capture.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = boost::filesystem;

namespace {

using dbtest::TempDataDir;

constexpr size_t kCache = 1 << 20;

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// Each open installs a new CURRENT by a rename; a power cut must not take the rename back once the
// database is in use. A new database's directories are there for good before it is opened.
TEST(DurableNames, ADatabaseOpenPutsItsNamesOnTheDisk)
{
    TempDataDir dir;
    const fs::path parent = DirectorySyncRecorder::Canonical(dir.NetDir()) / "blocks";
    const fs::path path = parent / "index";
    // What CURRENT named at each sync of the database's directory.
    std::vector<std::string> vCurrentAtSync;
    DirectorySyncRecorder recorder;
    recorder.OnSync([&](const fs::path& synced) {
        if (synced == path) vCurrentAtSync.push_back(Slurp(path / "CURRENT"));
    });
    for (int nOpen = 0; nOpen < 2; ++nOpen) {
        SCOPED_TRACE(nOpen);
        recorder.Clear();
        vCurrentAtSync.clear();
        {
            CDBWrapper db(path, kCache);
            EXPECT_TRUE(db.Write(std::string("key"), std::string("value")));
        }
        if (nOpen == 0) {
            EXPECT_EQ(recorder.Count(parent), 1u); // the new "index" in "blocks"
        }
        ASSERT_FALSE(vCurrentAtSync.empty());
        EXPECT_EQ(vCurrentAtSync.back(), Slurp(path / "CURRENT"));
    }

    // A database that cannot put its names on the disk is not opened.
    recorder.Fail(path);
    LogCapture capture;
    try {
        CDBWrapper db(path, kCache);
        ADD_FAILURE() << "opened";
    } catch (const dbwrapper_error& e) {
        EXPECT_EQ(std::string(e.what()), "Database I/O error");
    }
    capture.Finish();
}

// The synced batches of a new log file count only once its name lasts: the first sync of each new
// file commits the directory, later ones need not.
TEST(DurableNames, ANewLogFileIsNamedOnTheDiskAtItsFirstSync)
{
    TempDataDir dir;
    const fs::path path = DirectorySyncRecorder::Canonical(dir.NetDir()) / "chainstate";
    CDBWrapper db(path, kCache);
    DirectorySyncRecorder recorder;
    EXPECT_TRUE(db.Write(std::string("a"), std::string("1"), true));
    EXPECT_EQ(recorder.Count(path), 1u);
    EXPECT_TRUE(db.Write(std::string("b"), std::string("2"), true));
    EXPECT_TRUE(db.Write(std::string("c"), std::string("3"), false));
    EXPECT_EQ(recorder.Count(path), 1u);
}

// A new block or undo file's name is on the disk before a block is written into it; a file that
// cannot be named for good is not used.
TEST(DurableNames, ANewBlockFileIsNamedOnTheDiskBeforeItIsUsed)
{
    TempDataDir dir;
    const fs::path blocks = DirectorySyncRecorder::Canonical(dir.NetDir()) / "blocks";
    DirectorySyncRecorder recorder;
    FILE* file = OpenBlockFile(CDiskBlockPos(0, 0));
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // "blocks" in the network directory, then the file in "blocks".
    EXPECT_EQ(recorder.Synced(), (std::vector<fs::path>{blocks.parent_path(), blocks}));

    recorder.Clear();
    file = OpenUndoFile(CDiskBlockPos(0, 0));
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    file = OpenBlockFile(CDiskBlockPos(0, 0)); // there already
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(recorder.Synced(), std::vector<fs::path>{blocks});

    recorder.Fail(blocks);
    LogCapture capture;
    EXPECT_EQ(OpenBlockFile(CDiskBlockPos(1, 0)), nullptr);
    EXPECT_EQ(capture.Finish(), "Unable to sync the directory entry of " + (blocks / "blk00001.dat").string() + "\n");
    EXPECT_FALSE(fs::exists(blocks / "blk00001.dat"));
}
