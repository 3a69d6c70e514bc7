/*
 * Checks reading a file whole or up to a limit, and replacing a file so that only its owner can
 * read it. Each test works in its own temporary directory, removed afterwards. The helpers Write,
 * Slurp and Mode use plain streams and stat, so results are compared without the functions under
 * test.
 */
#include "net/binary_file.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/stat.h>

namespace fs = boost::filesystem;

namespace {

class BinaryFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / fs::unique_path("zorvane-binfile-%%%%-%%%%");
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    void Write(const fs::path& p, const std::string& data)
    {
        std::ofstream(p.string(), std::ios::binary) << data;
    }
    static std::string Slurp(const fs::path& p)
    {
        std::ifstream file(p.string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    static unsigned Mode(const fs::path& p)
    {
        struct stat st;
        // The mask below keeps the permission bits and drops the file type, so the result compares
        // directly with 0600.
        EXPECT_EQ(stat(p.string().c_str(), &st), 0);
        return st.st_mode & 07777;
    }

    fs::path dir;
};

TEST_F(BinaryFileTest, ReadsWholeFilesAndStopsPastTheLimitInBlocks)
{
    std::string bytes;
    // The cast keeps the low eight bits, so the pattern repeats every 256 bytes and a block that
    // is lost or swapped shows up.
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7);  // NUL bytes included
    Write(dir / "big", bytes);
    Write(dir / "empty", "");
    Write(dir / "block", std::string(128, 'x'));

    EXPECT_EQ(ReadBinaryFile(dir / "big"), std::make_pair(true, bytes));
    EXPECT_EQ(ReadBinaryFile(dir / "empty"), std::make_pair(true, std::string()));
    EXPECT_EQ(ReadBinaryFile(dir / "missing"), std::make_pair(false, std::string()));
    EXPECT_FALSE(ReadBinaryFile(dir).first);  // a directory: opens, but reading fails

    // Blocks of 128 bytes until more than the limit is collected.
    EXPECT_EQ(ReadBinaryFile(dir / "big", 32), std::make_pair(true, bytes.substr(0, 128)));
    // The first block gives 128 bytes, which is not yet more than 128, so a second one is read.
    EXPECT_EQ(ReadBinaryFile(dir / "big", 128), std::make_pair(true, bytes.substr(0, 256)));
    EXPECT_EQ(ReadBinaryFile(dir / "block", 128).second.size(), 128u);
}

TEST_F(BinaryFileTest, OwnerOnlyWriteReplacesTheFileWithMode0600)
{
    const fs::path target = dir / "onion_private_key";
    ASSERT_TRUE(WriteOwnerOnlyFile(target, "RSA1024:first"));
    EXPECT_EQ(Slurp(target), "RSA1024:first");
    EXPECT_EQ(Mode(target), 0600u);

    // An older file readable by everybody, and a stale temporary of the same.
    Write(target, "old");
    chmod(target.string().c_str(), 0644);
    Write(dir / "onion_private_key.new", "stale temporary");
    chmod((dir / "onion_private_key.new").string().c_str(), 0666);
    // The stale temporary must lend neither its content nor its 0666 mode to the new file.
    ASSERT_TRUE(WriteOwnerOnlyFile(target, "RSA1024:second"));
    EXPECT_EQ(Slurp(target), "RSA1024:second");
    EXPECT_EQ(Mode(target), 0600u);
    EXPECT_FALSE(fs::exists(dir / "onion_private_key.new"));
}

TEST_F(BinaryFileTest, AFailedWriteKeepsTheOlderFile)
{
    const fs::path target = dir / "onion_private_key";
    Write(target, "RSA1024:kept");
    // The temporary cannot be created where a directory stands.
    fs::create_directory(dir / "onion_private_key.new");
    // The failure comes before the target is touched, so the old key survives.
    EXPECT_FALSE(WriteOwnerOnlyFile(target, "RSA1024:lost"));
    EXPECT_EQ(Slurp(target), "RSA1024:kept");

    // Missing parent directories are not created.
    EXPECT_FALSE(WriteOwnerOnlyFile(dir / "no" / "such" / "dir", "x"));
}

} // namespace
