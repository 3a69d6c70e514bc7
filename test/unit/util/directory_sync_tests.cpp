#include "directory_sync_recorder.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/directory_sync.h"
#include "util/file_helpers.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

class DirectorySyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Recorded paths are compared with paths built from root, so root is taken in the
        // recorder's own canonical form; a symbolic link in the temporary path would otherwise
        // make equal directories differ.
        root = DirectorySyncRecorder::Canonical(fs::temp_directory_path() / fs::unique_path("zorvane-dirsync-%%%%-%%%%"));
        fs::create_directories(root / "a");
        fs::create_directories(root / "b");
    }
    void TearDown() override { fs::remove_all(root); }

    static std::string Read(const fs::path& p)
    {
        std::ifstream in(p.string());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Write(const fs::path& p, const std::string& text) { std::ofstream(p.string()) << text; }

    fs::path root;
};

bool WriteText(FILE* file) { return std::fputs("new", file) >= 0; }

} // namespace

TEST_F(DirectorySyncTest, EveryNewNameIsFollowedByASyncOfItsDirectory)
{
    // One kind of name change and what it must sync. The table is run twice per entry, once with
    // working syncs and once with the first one failing.
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> change;
        // The directories synced, relative to the root ("" for the root itself), in order.
        std::vector<std::string> synced;
        // What the change left when the first of them failed.
        std::function<void(const fs::path&)> checkAfterFailure;
    };
    // The order is part of the contract. A rename from b to a syncs a first, where the name
    // appears, then b, where it vanishes. For a/x/y, a is synced for the name x and a/x for the
    // name y; y itself holds no new name and is not synced.
    const std::vector<Case> cases{
        {"a replaced file", [](const fs::path& r) { return ReplaceFileContents(r / "a" / "f", WriteText); }, {"a"},
         [](const fs::path& r) { EXPECT_EQ(Read(r / "a" / "f"), "new"); }},
        {"a replaced secret", [](const fs::path& r) { return ReplaceFileContentsOwnerOnly(r / "a" / "f", WriteText); },
         {"a"}, [](const fs::path& r) { EXPECT_EQ(Read(r / "a" / "f"), "new"); }},
        {"a rename within a directory",
         [](const fs::path& r) {
             Write(r / "a" / "src", "moved");
             return RenameFileOverAndCommit(r / "a" / "src", r / "a" / "f");
         },
         {"a"}, [](const fs::path& r) { EXPECT_EQ(Read(r / "a" / "f"), "moved"); }},
        {"a rename across directories",
         [](const fs::path& r) {
             Write(r / "b" / "src", "moved");
             return RenameFileOverAndCommit(r / "b" / "src", r / "a" / "f");
         },
         {"a", "b"}, [](const fs::path& r) { EXPECT_FALSE(fs::exists(r / "b" / "src")); }},
        {"new directories",
         [](const fs::path& r) { return CreateDirectoriesAndCommit(r / "a" / "x" / "y"); }, {"a", "a/x"},
         [](const fs::path& r) { EXPECT_TRUE(fs::is_directory(r / "a" / "x")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(root / "a" / "f", "old");
        {
            // Lives in its own block so that it is gone before the next recorder is made.
            DirectorySyncRecorder recorder;
            EXPECT_TRUE(c.change(root));
            std::vector<fs::path> expected;
            for (const std::string& dir : c.synced) expected.push_back(root / dir);
            EXPECT_EQ(recorder.Synced(), expected);
        }
        // Puts a back to a single old file, so the failing run starts from the same state as the
        // first.
        fs::remove_all(root / "a");
        fs::create_directories(root / "a");
        Write(root / "a" / "f", "old");
        {
            DirectorySyncRecorder recorder;
            recorder.Fail(root / c.synced.front());
            // False here means that the change may not last, not that it was undone: the checks
            // find the new content, the moved file or the first new directory in place.
            EXPECT_FALSE(c.change(root));
            c.checkAfterFailure(root);
        }
        fs::remove_all(root / "a");
        fs::create_directories(root / "a");
    }

    // Directories that are there already need nothing.
    DirectorySyncRecorder recorder;
    EXPECT_TRUE(CreateDirectoriesAndCommit(root / "a"));
    EXPECT_TRUE(recorder.Synced().empty());
    // A rename that fails changes no name and syncs nothing.
    EXPECT_FALSE(RenameFileOverAndCommit(root / "a" / "missing", root / "a" / "f"));
    EXPECT_TRUE(recorder.Synced().empty());
}

// A replacement says whether the new contents took the name: not when the new file could not be
// written, but when only the sync of the directory failed after the rename.
TEST_F(DirectorySyncTest, AReplacementTellsWhetherItsContentsTookTheName)
{
    const fs::path target = root / "a" / "f";
    const auto refused = [](FILE*) { return false; };
    DirectorySyncRecorder recorder;
    Write(target, "old");
    EXPECT_EQ(ReplaceOwnerOnlyFile(target, refused), ReplaceOutcome::UNCHANGED);
    EXPECT_EQ(Read(target), "old");
    recorder.Fail(root / "a");
    EXPECT_EQ(ReplaceOwnerOnlyFile(target, WriteText), ReplaceOutcome::NAME_UNSYNCED);
    EXPECT_EQ(Read(target), "new");
    EXPECT_FALSE(fs::exists(ReplacementPath(target)));
}

TEST_F(DirectorySyncTest, ANotedNameIsCommittedAfterTheNextSyncBesideIt)
{
    DirectorySyncRecorder recorder;
    Write(root / "a" / "file", "x");
    Write(root / "b" / "file", "y");
    // The commit gets a bare descriptor, so it has to find the file's directory from that.
    const int fdA = ::open((root / "a" / "file").c_str(), O_RDONLY | O_CLOEXEC);
    const int fdB = ::open((root / "b" / "file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fdA, 0);
    ASSERT_GE(fdB, 0);

    // With no name noted there is nothing to commit, which counts as success.
    EXPECT_TRUE(CommitNamesBesideFile(fdA));
    EXPECT_TRUE(recorder.Synced().empty());
    // Noting only remembers the change: no file of this name is made here, and no sync happens
    // yet.
    NoteNameChange(root / "a" / "log.0000000002");
    // A file elsewhere commits nothing; one beside the new name commits its directory, once.
    EXPECT_TRUE(CommitNamesBesideFile(fdB));
    EXPECT_TRUE(recorder.Synced().empty());
    EXPECT_TRUE(CommitNamesBesideFile(fdA));
    EXPECT_TRUE(CommitNamesBesideFile(fdA));
    // One entry for two calls: the first commit used up the note.
    EXPECT_EQ(recorder.Synced(), std::vector<fs::path>{root / "a"});

    // A failed commit is the sync's failure, and the change stays noted until a commit succeeds.
    recorder.Clear();
    recorder.Fail(root / "a");
    NoteNameChange(root / "a" / "log.0000000001");
    // Cleared first, so that the EIO seen below was set by the failing call.
    errno = 0;
    EXPECT_FALSE(CommitNamesBesideFile(fdA));
    EXPECT_EQ(errno, EIO);
    recorder.Heal();
    EXPECT_TRUE(CommitNamesBesideFile(fdA));
    EXPECT_TRUE(CommitNamesBesideFile(fdA));
    // Two entries for three calls: the failed attempt and the repeat after Heal. The last call
    // found the note gone.
    EXPECT_EQ(recorder.Synced(), (std::vector<fs::path>{root / "a", root / "a"}));
    ::close(fdA);
    ::close(fdB);
}

// The network's directory, where the wallet and the chain are made at the first start, is there for
// good before anything is put in it.
TEST_F(DirectorySyncTest, ANewDataDirectoryIsNamedOnTheDisk)
{
    const std::string arg = "-datadir=" + root.string();
    const char* argv[] = {"zorvaned", arg.c_str()};
    ParseCommandLine(2, argv);
    SelectBaseParams("regtest");
    ClearDataDirCache();
    {
        DirectorySyncRecorder recorder;
        EXPECT_EQ(GetDataDirectory(true), root / "regtest");
        // The new name regtest stands in root, so root is the directory to sync.
        EXPECT_EQ(recorder.Synced(), std::vector<fs::path>{root});
    }
    fs::remove_all(root / "regtest");
    // Without this the second request could be answered from the cache and would create nothing.
    ClearDataDirCache();
    {
        DirectorySyncRecorder recorder;
        recorder.Fail(root);
        // A failed sync is thrown, so the caller gets no path to a directory whose name may not
        // last.
        EXPECT_THROW(GetDataDirectory(true), fs::filesystem_error);
    }
    // Options, chain and cache outlive the test, so they are reset before the root they point to
    // is removed.
    const char* none[] = {"zorvaned"};
    ParseCommandLine(1, none);
    SelectBaseParams("main");
    ClearDataDirCache();
}
