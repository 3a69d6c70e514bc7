/*
 * Checks where the program keeps its data, how the configuration file is found and merged with the
 * command line, and how files are replaced, copied, renamed and sized on disk. A test works under
 * its own temporary root: Parse hands over the options and drops the cached directories, then the
 * getters are compared with paths below that root. Options, selected chain and directory cache are
 * global to the process, so the order of selecting, parsing, clearing and asking matters. Tests of
 * the default directory point HOME at the root while they run.
 */
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/file_helpers.h"

#include <boost/filesystem.hpp>
#include <boost/program_options/errors.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = boost::filesystem;

namespace {

// SetUp puts the chain back to main but leaves the parsed options of an earlier test in place, so
// a test that asks for a directory has to call Parse first.
class DataDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // unique_path turns each % into a random hex digit, so runs side by side do not share a
        // root.
        root = fs::temp_directory_path() / fs::unique_path("zorvane-datadir-%%%%-%%%%");
        fs::create_directories(root);
        SelectBaseParams("main");
    }
    void TearDown() override
    {
        // The cache may hold paths below the root that is about to go; a later test must not be
        // given them.
        ClearDataDirCache();
        fs::remove_all(root);
    }
    void Parse(std::vector<std::string> args)
    {
        // argv holds pointers into args, which is a by-value parameter and so lives until Parse
        // returns. The first entry stands in the program name's place.
        std::vector<const char*> argv{"zorvaned"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        // Comes after the parse: a directory cached under the earlier options would otherwise
        // still be returned under the new ones.
        ClearDataDirCache();
    }
    void WriteConfig(const fs::path& dir, const std::string& text)
    {
        // The stream is a temporary, closed and flushed at the end of the statement, so the text
        // is on file when the caller goes on. Opening it truncates, so a second call replaces the
        // earlier text.
        std::ofstream(fs::path(dir / "zorvane.conf").string()) << text;
    }
    static unsigned Mode(const fs::path& p)
    {
        struct stat st;
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        // Keeps the permission bits and drops the file type that st_mode also carries.
        return st.st_mode & 0777;
    }
    fs::path root;
};

} // namespace

TEST_F(DataDirTest, NetworkSubdirectoriesAreCreatedPrivately)
{
    Parse({"-datadir=" + root.string()});
    EXPECT_EQ(GetDataDirectory(false), root);
    EXPECT_EQ(GetDataDirectory(true), root);  // main network: no subdirectory

    for (const char* chain : {"test", "regtest"}) {
        SelectBaseParams(chain);
        // Drops what the previous pass worked out, so that the path is computed for the chain just
        // selected.
        ClearDataDirCache();
        const fs::path net = GetDataDirectory(true);
        // The subdirectory is not always the chain's name: "test" lives in testnet3.
        EXPECT_EQ(net, root / (std::string(chain) == "test" ? "testnet3" : "regtest"));
        EXPECT_TRUE(fs::is_directory(net));
        EXPECT_EQ(Mode(net), 0700u);
    }
}

TEST_F(DataDirTest, DefaultDirectoryLivesUnderHome)
{
    const char* old = getenv("HOME");
    // The text is copied because the pointer from getenv may no longer be valid after setenv. From
    // here on, old only tells whether HOME was set.
    const std::string saved = old ? old : "";
    setenv("HOME", root.c_str(), 1);
    Parse({});
    // No second clearing is needed, since no directory has been asked for after Parse emptied the
    // cache.
    SelectBaseParams("regtest");
    EXPECT_EQ(GetDefaultDataDirectory(), root / ".zorvane");
    EXPECT_EQ(GetDataDirectory(true), root / ".zorvane" / "regtest");
    // The parent was made on the way to the network directory, and it is as private as the
    // directory below it.
    EXPECT_EQ(Mode(root / ".zorvane"), 0700u);
    if (old) setenv("HOME", saved.c_str(), 1);
}

TEST_F(DataDirTest, WrongDatadirGivesAnEmptyPathUntilItExists)
{
    const fs::path missing = root / "later";
    Parse({"-datadir=" + missing.string()});
    // A directory named by the user is not created when it is missing; the empty path is how the
    // caller learns of it.
    EXPECT_TRUE(GetDataDirectory(false).empty());
    EXPECT_TRUE(GetDataDirectory(true).empty());
    fs::create_directory(missing);
    // The cache is not cleared in between, so the empty answer above cannot have been kept.
    EXPECT_EQ(GetDataDirectory(false), missing);

    // Existing is not enough: a plain file under the name is refused like a missing directory.
    std::ofstream((root / "file").string()) << "x";
    Parse({"-datadir=" + (root / "file").string()});
    EXPECT_TRUE(GetDataDirectory(false).empty());
}

TEST_F(DataDirTest, ConfigFileMergesUnderTheCommandLine)
{
    // The lines cover repeated keys, blanks around key and value, a trailing comment, a negated
    // option, a capitalised name, a key with its own dash and a section.
    WriteConfig(root, "# comment line\n"
                      "x=2\n"
                      "y=1\n"
                      "y=2\n"
                      "  spaced = value with blanks   # trailing comment\n"
                      "nolisten=1\n"
                      "FOO=Bar\n"
                      "-txindex=1\n"
                      "[test]\n"
                      "rpcport=1234\n");
    Parse({"-datadir=" + root.string(), "-x=1", "-debug=net"});
    ReadConfigFileArgs();
    EXPECT_EQ(GetArgString("-x", ""), "1");
    // The command line's value stays first and the file's is appended. GetArgString takes the
    // first, which is how -x=1 beats x=2.
    EXPECT_EQ(GetArgValues("-x"), (std::vector<std::string>{"1", "2"}));
    // Within the file too the first of two lines gives the single value, while both stay in the
    // list.
    EXPECT_EQ(GetArgString("-y", ""), "1");
    EXPECT_EQ(GetArgValues("-y"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(GetArgString("-spaced", ""), "value with blanks");
    // The "no" prefix is turned round on reading: nolisten=1 is stored as listen with the value 0.
    EXPECT_EQ(GetArgString("-listen", ""), "0");
    EXPECT_EQ(GetArgString("-FOO", ""), "Bar");
    EXPECT_FALSE(IsArgSet("-foo"));
    // A key from the file is asked for with one more dash than it was written with: x becomes -x,
    // so -txindex is found as --txindex.
    EXPECT_TRUE(IsArgSet("--txindex"));
    // A key below a section header gets the section's name and a dot in front, so it does not set
    // plain -rpcport.
    EXPECT_EQ(GetArgString("-test.rpcport", ""), "1234");
    EXPECT_EQ(GetArgValues("-debug"), (std::vector<std::string>{"net"}));
}

TEST_F(DataDirTest, DatadirLineInTheFileWinsOverTheDefaultOnly)
{
    const fs::path other = root / "other";
    fs::create_directory(other);
    const char* old = getenv("HOME");
    const std::string saved = old ? old : "";
    setenv("HOME", root.c_str(), 1);
    fs::create_directories(root / ".zorvane");
    WriteConfig(root / ".zorvane", "datadir=" + other.string() + "\n");
    Parse({});
    // Before the file is read, its datadir line cannot count yet: the default directory is what
    // leads to the file.
    EXPECT_EQ(GetDataDirectory(false), root / ".zorvane");
    ReadConfigFileArgs();
    // The answer changes although the test cleared nothing, so the read itself must drop the
    // directory cached one step earlier.
    EXPECT_EQ(GetDataDirectory(false), other);

    const fs::path cmdline = root / "cmdline";
    fs::create_directory(cmdline);
    WriteConfig(cmdline, "datadir=" + other.string() + "\n");
    Parse({"-datadir=" + cmdline.string()});
    ReadConfigFileArgs();
    // The file's datadir is merged behind the one from the command line, and the first value
    // decides.
    EXPECT_EQ(GetDataDirectory(false), cmdline);
    if (old) setenv("HOME", saved.c_str(), 1);
}

// A "datadir=" or "conf=" line moves where "-conf" points, but the file read stays the one in use:
// the next start reads that file again, so a later read and whoever edits the file must take it.
TEST_F(DataDirTest, TheFileReadStaysTheConfigFileWhenItsLinesMoveTheOption)
{
    const fs::path other = root / "other";
    fs::create_directory(other);
    const fs::path home = root / ".zorvane";
    fs::create_directory(home);
    const char* old = getenv("HOME");
    const std::string saved = old ? old : "";
    setenv("HOME", root.c_str(), 1);
    // Both cases make -conf resolve to the file in other after the read: the first by moving the
    // data directory, the second by naming that file outright.
    const struct {
        std::vector<std::string> args;
        fs::path read;
        std::string line;
    } cases[] = {
        {{}, home / "zorvane.conf", "datadir=" + other.string()},
        {{"-datadir=" + root.string()}, root / "zorvane.conf", "conf=" + (other / "zorvane.conf").string()},
    };
    for (const auto& c : cases) {
        // Truncates and writes one line, so the second read below sees that line plus the appended
        // one.
        std::ofstream(c.read.string()) << c.line << "\n";
        Parse(c.args);
        ReadConfigFileArgs();
        EXPECT_EQ(GetConfigFilePath(), c.read) << c.line;
        // A second read takes the same file, and creates none where the option points now.
        std::ofstream(c.read.string(), std::ios::app) << "later=1\n";
        ReadConfigFileArgs();
        EXPECT_EQ(GetArgString("-later", ""), "1") << c.line;
        EXPECT_FALSE(fs::exists(other / "zorvane.conf")) << c.line;
        fs::remove(c.read);
    }
    if (old) setenv("HOME", saved.c_str(), 1);
    // A new command line resolves the option again.
    Parse({"-datadir=" + other.string()});
    // Parse also clears the cache, so the file remembered from the last read no longer holds and
    // the path follows the new -datadir.
    EXPECT_EQ(GetConfigFilePath(), other / "zorvane.conf");
}

TEST_F(DataDirTest, MissingConfigIsCreatedAndBadLineThrows)
{
    Parse({"-datadir=" + root.string()});
    ReadConfigFileArgs();
    EXPECT_TRUE(fs::exists(root / "zorvane.conf"));
    // A missing file is made empty and readable by its owner alone, and the read that made it
    // succeeds.
    EXPECT_EQ(fs::file_size(root / "zorvane.conf"), 0u);
    EXPECT_EQ(Mode(root / "zorvane.conf"), 0600u);

    WriteConfig(root, "a=1\njustaname\nb=2\n");
    try {
        ReadConfigFileArgs();
        FAIL() << "no exception";
    } catch (const boost::program_options::invalid_syntax& e) {
        EXPECT_STREQ(e.what(), "the options configuration file contains an invalid line 'justaname'");
    }
    EXPECT_EQ(GetArgString("-a", ""), "1");  // what came before stays
    // Lines take effect one by one and the reading ended at the bad line, so b was not reached.
    EXPECT_FALSE(IsArgSet("-b"));
}

TEST_F(DataDirTest, ConfigPathsResolveAgainstTheirDirectories)
{
    SelectBaseParams("test");
    Parse({"-datadir=" + root.string(), "-conf=my.conf", "-mnconf=mn.conf"});
    // The two files have different bases: -conf is taken from the data directory itself even on
    // the test network, -mnconf from the network's subdirectory.
    EXPECT_EQ(GetConfigFilePath(), root / "my.conf");
    EXPECT_EQ(GetMasternodeConfigFilePath(), root / "testnet3" / "mn.conf");
    Parse({"-datadir=" + root.string(), "-conf=/etc/zorvane.conf"});
    // An absolute path is used as it stands, without the data directory in front.
    EXPECT_EQ(GetConfigFilePath(), fs::path("/etc/zorvane.conf"));
    EXPECT_EQ(GetMasternodeConfigFilePath(), root / "testnet3" / "masternode.conf");
}

TEST_F(DataDirTest, InvalidBackupsDirWarnsOnceAndFallsBack)
{
    Parse({"-datadir=" + root.string(), "-walletbackupsdir=" + (root / "nothere").string()});
    // Starts from an empty warning, so that the text found next must come from this call.
    SetStatusWarning("");
    EXPECT_EQ(GetBackupsDir(), root / "backups");
    EXPECT_EQ(GetStatusWarning(), "Warning: incorrect parameter -walletbackupsdir, path must exist! Using default path.");
    // Emptied again because the fallback path is the same both times: just the warning tells the
    // first call from the second.
    SetStatusWarning("");
    EXPECT_EQ(GetBackupsDir(), root / "backups");
    EXPECT_EQ(GetStatusWarning(), "");
    EXPECT_FALSE(fs::exists(root / "backups"));  // created by the wallet when it backs up
}

TEST_F(DataDirTest, ReplacedContentsAreAllOrNothing)
{
    const fs::path target = root / "fee_estimates.dat";
    // Opens the file anew on each call, as a replacement puts another file under the name.
    const auto read = [&target] {
        std::ifstream in(target.string());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The callback writes its text first and reports fOk afterwards, so with false the new bytes
    // have already gone into the temporary file when the failure is told. It keeps the bare
    // pointer, which is fine for the string literals passed here.
    const auto writer = [](const char* text, bool fOk) {
        return [text, fOk](FILE* file) { return std::fputs(text, file) >= 0 && fOk; };
    };
    using Replace = bool (*)(const fs::path&, const std::function<bool(FILE*)>&);
    // Both functions keep the same contract on success and failure, so they go through the same
    // steps.
    for (const Replace replace : {&ReplaceFileContents, &ReplaceFileContentsOwnerOnly}) {
        EXPECT_EQ(ReplacementPath(target), fs::path(target.string() + ".new"));
        EXPECT_TRUE(replace(target, writer("first", true)));
        EXPECT_EQ(read(), "first");
        // A writer that fails half way, or throws, leaves the previous file whole and no temporary
        // file behind.
        EXPECT_FALSE(replace(target, writer("second", false)));
        EXPECT_EQ(read(), "first");
        EXPECT_FALSE(fs::exists(ReplacementPath(target)));
        // The exception reaches the caller unchanged, after the temporary file has been cleaned
        // up.
        EXPECT_THROW(replace(target, [](FILE*) -> bool { throw std::runtime_error("midway"); }), std::runtime_error);
        EXPECT_EQ(read(), "first");
        EXPECT_FALSE(fs::exists(ReplacementPath(target)));
        EXPECT_TRUE(replace(target, writer("third", true)));
        EXPECT_EQ(read(), "third");
        // With no directory to hold the temporary file the result is false, not an exception.
        EXPECT_FALSE(replace(root / "missing" / "x.dat", writer("x", true)));
        // Lets the second function begin without a target, so its first call has to create the
        // file.
        fs::remove(target);
    }

    // A file for secrets is the owner's alone from its creation, whatever the umask or the mode of a
    // file left under the temporary name.
    const fs::path secret = root / "secret.dump";
    {
        std::ofstream leftover(ReplacementPath(secret).string());
        leftover << "older bytes";
    }
    // Gives the leftover a mode wider than the 0600 expected below, so reusing that file as it is
    // would show.
    fs::permissions(ReplacementPath(secret), fs::perms(0644));
    // With a umask of 0 nothing is masked off: a file created with 0666 would really be 0666, so
    // the 0600 must come from the function.
    const mode_t savedMask = ::umask(0);
    fs::perms modeWhileWriting = fs::no_perms;
    EXPECT_TRUE(ReplaceFileContentsOwnerOnly(secret, [&](FILE* file) {
        // Read while the callback runs, before the file has its final name. A mode tightened after
        // the writing would pass the last check but fail this one.
        modeWhileWriting = fs::status(ReplacementPath(secret)).permissions();
        return std::fputs("key", file) >= 0;
    }));
    ::umask(savedMask);
    EXPECT_EQ(modeWhileWriting & 0777, fs::perms(0600));
    EXPECT_EQ(fs::status(secret).permissions() & 0777, fs::perms(0600));
}

TEST_F(DataDirTest, FileHelpers)
{
    // The three outcomes: true for a new directory, false for one already there, and an exception
    // when the parent is missing.
    EXPECT_TRUE(TryCreateDirectory(root / "d"));
    EXPECT_FALSE(TryCreateDirectory(root / "d"));
    EXPECT_THROW(TryCreateDirectory(root / "missing" / "d"), fs::filesystem_error);

    std::ofstream((root / "a").string()) << "new";
    std::ofstream((root / "b").string()) << "old";
    EXPECT_TRUE(RenameFileOver(root / "a", root / "b"));
    EXPECT_FALSE(fs::exists(root / "a"));
    std::ifstream in((root / "b").string());
    std::string content;
    in >> content;
    EXPECT_EQ(content, "new");
    // The rename above has taken a away, so this one has no source and fails.
    EXPECT_FALSE(RenameFileOver(root / "a", root / "c"));

    FILE* f = std::fopen((root / "blk").c_str(), "wb+");
    ASSERT_NE(f, nullptr);
    std::fwrite("abcdef", 1, 6, f);
    // Brings the six bytes out of the stdio buffer before the file is sized by other means; left
    // there, they could be written after a later change of length.
    EXPECT_TRUE(CommitFile(f));
    // Extends the file from 6 bytes to the end of the range, 0 + 4096.
    ReserveFileRange(f, 0, 4096);
    EXPECT_EQ(fs::file_size(root / "blk"), 4096u);
    ReserveFileRange(f, 0, 100);  // never shrinks
    EXPECT_EQ(fs::file_size(root / "blk"), 4096u);
    EXPECT_TRUE(TruncateFileTo(f, 3));
    EXPECT_EQ(fs::file_size(root / "blk"), 3u);
    std::fclose(f);

    // A device that refuses every write: the buffered bytes never reach it.
    if (FILE* full = std::fopen("/dev/full", "wb")) {
        // This fills the stdio buffer and can succeed; the device's refusal shows when CommitFile
        // flushes.
        std::fwrite("abcdef", 1, 6, full);
        EXPECT_FALSE(CommitFile(full));
        std::fclose(full);
    }

    EXPECT_GE(RaiseOpenFileLimit(64), 64);
    EXPECT_FALSE(GetTempDirectory().empty());
}

// A new file for a copy or a dump is never written through what waits under its name: a file left
// by an earlier attempt, a hard link to another file, a link to a file or to a name not yet taken.
// The other file keeps its bytes and no file appears at the link's end; the new file is the
// owner's alone and holds exactly the copied bytes.
TEST_F(DataDirTest, NewFilesAreNeverWrittenThroughWhatWaitsAtTheName)
{
    const auto read = [](const fs::path& path) {
        std::ifstream in(path.string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const fs::path source = root / "source";
    const fs::path other = root / "other";
    // 200 * 1024 + 3 = 204803 bytes, so the data does not end on a whole block and a copy that
    // drops the short tail is noticed.
    std::ofstream(source.string(), std::ios::binary) << std::string(200 * 1024, 'k') << "end";
    // Each entry puts one kind of obstacle at the path it is given. Opening the dangling link for
    // writing would create not-yet at its far end.
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> waiting{
        {"nothing", [](const fs::path&) {}},
        {"a leftover file", [](const fs::path& p) { std::ofstream(p.string()) << "older bytes, longer than new"; }},
        {"a hard link", [&other](const fs::path& p) { fs::create_hard_link(other, p); }},
        {"a link to a file", [&other](const fs::path& p) { fs::create_symlink(other, p); }},
        {"a dangling link", [this](const fs::path& p) { fs::create_symlink(root / "not-yet", p); }},
    };
    const mode_t savedMask = ::umask(0);
    for (const auto& [name, prepare] : waiting) {
        std::ofstream(other.string()) << "the other file";
        const fs::path copy = root / "copy.tmp";
        const fs::path dump = root / "dump";
        prepare(copy);
        // For the dump the obstacle waits under the temporary name, since that is where
        // ReplaceFileContentsOwnerOnly writes before it renames.
        prepare(ReplacementPath(dump));

        std::string strError;
        EXPECT_TRUE(CopyFileToNew(source, copy, strError)) << name << ": " << strError;
        EXPECT_EQ(read(copy), read(source)) << name;
        EXPECT_TRUE(ReplaceFileContentsOwnerOnly(dump, [](FILE* file) { return std::fputs("keys", file) >= 0; }))
            << name;
        EXPECT_EQ(read(dump), "keys") << name;
        for (const fs::path& path : {copy, dump}) {
            // symlink_status does not follow links, so a link still standing at the name fails
            // here even when it leads to a regular file.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << name;
            EXPECT_EQ(fs::status(path).permissions() & 0777, fs::perms(0600)) << name;
        }
        EXPECT_EQ(read(other), "the other file") << name;
        EXPECT_FALSE(fs::exists(root / "not-yet")) << name;
        // Both names must be free again, or the next round could not create its links there.
        fs::remove(copy);
        fs::remove(dump);
    }
    ::umask(savedMask);

    // A copy that cannot be made leaves no file behind and says why.
    std::string strError;
    EXPECT_FALSE(CopyFileToNew(root / "missing", root / "copy", strError));
    // The text tells which side failed: "cannot open" for the source, "cannot create" for the new
    // file.
    EXPECT_NE(strError.find("cannot open"), std::string::npos) << strError;
    EXPECT_FALSE(CopyFileToNew(source, root / "missing" / "copy", strError));
    EXPECT_NE(strError.find("cannot create"), std::string::npos) << strError;
    EXPECT_FALSE(fs::exists(root / "copy"));
}
