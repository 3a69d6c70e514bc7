/*
 * Checks two jobs on block files by creating files in a temporary data directory, running the job
 * and comparing the names that remain. CleanupBlockRevFiles keeps the unbroken run of block files
 * from number 0 and deletes later ones and the undo files. HardlinkLegacyBlockFiles gives old
 * files a second name in the blocks directory, shifting their numbers down by one, and returns
 * whether it linked anything. Both stop counting at the first gap, so the order of the numbers
 * decides the result.
 */
#include "node/legacy_block_files.h"
#include "node/prune_reindex_cleanup.h"

#include "util/datadir.h"

#include "chain/db_test_util.h"
#include "util/log_capture.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& text)
{
    // Binary mode writes the text unchanged, and the stream closes at the end of the function, so
    // the file is complete when the caller goes on.
    std::ofstream out(path.string(), std::ios::binary);
    out << text;
}

// Lists the names directly in dir, directories included, without looking further down. A set makes
// the comparison independent of the order in which the file system returns them.
std::set<std::string> NamesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (fs::directory_iterator it(dir), end; it != end; ++it) names.insert(it->path().filename().string());
    return names;
}

TEST(CleanupBlockRevFiles, KeepsTheBlockFilesUpToTheFirstGapAndNoUndoFile)
{
    // A block file stays only if all lower numbers exist. With 0, 1, 3 and 4 present the run ends
    // at 2, so 3 and 4 go; without file 0 nothing stays. Names that miss the pattern by a letter,
    // a digit or the extension are left alone.
    const struct {
        const char* name;
        std::vector<std::string> files;
        std::set<std::string> kept;
    } cases[] = {
        {"a gap after 1", {"blk00000.dat", "blk00001.dat", "blk00003.dat", "blk00004.dat"},
         {"blk00000.dat", "blk00001.dat"}},
        {"no file 0", {"blk00001.dat", "blk00002.dat"}, {}},
        {"every undo file goes", {"blk00000.dat", "rev00000.dat", "rev00001.dat", "rev00007.dat"}, {"blk00000.dat"}},
        {"other names stay",
         {"blk00000.dat", "blk00000.dat.old", "blk0001.dat", "rev0000x.dat", "blk0000x.dat", "blkabcde.dat",
          "xyz00001.dat", "blk00001.txt", "index"},
         {"blk00000.dat", "blk00000.dat.old", "blk0001.dat", "rev0000x.dat", "blk0000x.dat", "blkabcde.dat",
          "xyz00001.dat", "blk00001.txt", "index"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each row begins with an empty data directory and no files
        // of the row before.
        dbtest::TempDataDir dir;
        const fs::path blocks = GetDataDirectory() / "blocks";
        fs::create_directories(blocks);
        for (const std::string& file : c.files) {
            // This entry becomes a directory that holds another one named like a block file.
            // NamesIn sees only the top level, so the row expects index itself to stay.
            if (file == "index") {
                fs::create_directories(blocks / file / "blk00009.dat");
            } else {
                WriteFile(blocks / file, file);
            }
        }
        LogCapture log;
        CleanupBlockRevFiles();
        EXPECT_EQ(log.Finish(), "Removing unusable blk?????.dat and rev?????.dat files for -reindex with -prune\n");
        EXPECT_EQ(NamesIn(blocks), c.kept);
    }
}

TEST(LegacyBlockFiles, OldFilesAreLinkedIntoTheBlocksDirectoryOnce)
{
    dbtest::TempDataDir dir;
    const fs::path net = GetDataDirectory();
    WriteFile(net / "blk0001.dat", "first");
    WriteFile(net / "blk0002.dat", "second");
    WriteFile(net / "blk0004.dat", "after the gap");

    LogCapture log;
    EXPECT_TRUE(HardlinkLegacyBlockFiles(net));
    const std::string text = log.Finish();
    // Old number n becomes n - 1: 1 and 2 turn into 0 and 1. Number 3 is missing, which ends the
    // run before blk0004.dat.
    EXPECT_EQ(NamesIn(net / "blocks"), (std::set<std::string>{"blk00000.dat", "blk00001.dat"}));
    // A count of 2 means that both names share one file, so no block data was copied.
    EXPECT_EQ(fs::hard_link_count(net / "blocks" / "blk00000.dat"), 2u);
    EXPECT_EQ(fs::hard_link_count(net / "blk0002.dat"), 2u);
    EXPECT_NE(text.find("Hardlinked " + (net / "blk0001.dat").string() + " -> " +
                        (net / "blocks" / "blk00000.dat").string() + "\n"),
              std::string::npos)
        << text;

    // Once the directory exists nothing is linked again.
    EXPECT_FALSE(HardlinkLegacyBlockFiles(net));
    EXPECT_EQ(NamesIn(net / "blocks").size(), 2u);
}

TEST(LegacyBlockFiles, WithoutOldFilesOnlyTheDirectoryIsMade)
{
    dbtest::TempDataDir dir;
    EXPECT_FALSE(HardlinkLegacyBlockFiles(GetDataDirectory()));
    EXPECT_TRUE(fs::is_directory(GetDataDirectory() / "blocks"));
}

TEST(LegacyBlockFiles, ALinkThatFailsEndsTheRunWithTheLinksMadeSoFar)
{
    dbtest::TempDataDir dir;
    const fs::path net = GetDataDirectory();
    WriteFile(net / "blk0001.dat", "first");
    // A directory cannot be hard-linked.
    fs::create_directories(net / "blk0002.dat");
    WriteFile(net / "blk0003.dat", "third");

    LogCapture log;
    // The result is true because blk0001.dat was linked before the failure. blk0003.dat could be
    // linked but is not tried, as a gap in the new numbers would cut it off anyway.
    EXPECT_TRUE(HardlinkLegacyBlockFiles(net));
    EXPECT_NE(log.Finish().find("Error hardlinking blk0002.dat: "), std::string::npos);
    EXPECT_EQ(NamesIn(net / "blocks"), (std::set<std::string>{"blk00000.dat"}));
}

} // namespace
