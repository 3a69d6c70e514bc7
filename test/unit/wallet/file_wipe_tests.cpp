// Removing files that hold keys in the clear: zeros over their bytes, then the name. What the wipe
// could only reach through another name, or through a link, is left as it is.
#include "wallet/file_wipe.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace fs = boost::filesystem;

namespace {

class FileWipeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / fs::unique_path("zorvane-wipe-%%%%-%%%%");
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path.string()) << text; }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path.string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path root;
};

TEST_F(FileWipeTest, AFileAndADirectoryGoWithTheirBytes)
{
    Write(root / "kept.bak", std::string(100 * 1024, 'k'));
    WipeFile(root / "kept.bak");
    EXPECT_FALSE(fs::exists(root / "kept.bak"));

    fs::create_directories(root / "database.1" / "inner");
    Write(root / "database.1" / "log.0000000001", "keys");
    Write(root / "database.1" / "inner" / "x", "more keys");
    WipeDirectory(root / "database.1");
    EXPECT_FALSE(fs::exists(root / "database.1"));
}

// The wallet itself may be the other name of a kept file: its bytes must stay.
TEST_F(FileWipeTest, ASecondNameOrALinkIsLeftAsItIs)
{
    Write(root / "wallet.dat", "the wallet");
    fs::create_hard_link(root / "wallet.dat", root / "second.bak");
    fs::create_symlink(root / "wallet.dat", root / "link.bak");
    for (const char* name : {"second.bak", "link.bak"}) {
        EXPECT_THROW(WipeFile(root / name), fs::filesystem_error) << name;
        EXPECT_TRUE(fs::exists(fs::symlink_status(root / name))) << name;
    }
    EXPECT_EQ(Read(root / "wallet.dat"), "the wallet");
    EXPECT_THROW(WipeFile(root / "missing"), fs::filesystem_error);
}

} // namespace
