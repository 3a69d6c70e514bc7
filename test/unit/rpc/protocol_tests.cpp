/*
 * Checks the texts of JSON-RPC requests, replies and errors, and the cookie file that holds
 * generated RPC credentials. Messages are compared whole, which fixes key order and line ends. The
 * cookie tests work in a temporary data directory: UseOptions sets the command line and drops
 * cached paths, after which the cookie functions resolve their file from those settings. The
 * settings are process-wide, so the fixture restores its plain options after each test.
 */
#include "rpc/protocol.h"

#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"

#include <univalue.h>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

TEST(JsonRpcMessagesTest, CompactTextsWithOneLineFeed)
{
    EXPECT_EQ(JSONRPCRequestObj("getinfo", UniValue(UniValue::VARR), UniValue(1)),
              "{\"method\":\"getinfo\",\"params\":[],\"id\":1}\n");
    // A reply has both members, the unused one as null. The line feed belongs to the text form;
    // the object from JSONRPCReplyObj is written without one.
    EXPECT_EQ(JSONRPCReply(UniValue(1), NullUniValue, UniValue(1)), "{\"result\":1,\"error\":null,\"id\":1}\n");

    const UniValue error = JSONRPCError(RPC_METHOD_NOT_FOUND, "Method not found");
    EXPECT_EQ(error.write(), "{\"code\":-32601,\"message\":\"Method not found\"}");
    // An error wins over a result.
    EXPECT_EQ(JSONRPCReplyObj(UniValue("ignored"), error, UniValue("curltest")).write(),
              "{\"result\":null,\"error\":{\"code\":-32601,\"message\":\"Method not found\"},\"id\":\"curltest\"}");
}

// A data directory of its own on the test network, removed afterwards.
class CookieTest : public ::testing::Test
{
protected:
    fs::path dir;

    void SetUp() override
    {
        // Each % becomes a random hexadecimal digit, so test runs at the same time get separate
        // directories.
        dir = fs::temp_directory_path() / fs::unique_path("zorvane-cookie-%%%%%%%%");
        fs::create_directories(dir);
        UseOptions({});
    }
    void TearDown() override
    {
        // Drops a cookie path set by the test before the directory is deleted.
        UseOptions({});
        fs::remove_all(dir);
    }

    // Replaces the settings as a whole, so options from an earlier call do not add up. dir must be
    // set beforehand.
    void UseOptions(const std::vector<std::string>& extra)
    {
        std::vector<std::string> args{"test", "-datadir=" + dir.string(), "-testnet"};
        args.insert(args.end(), extra.begin(), extra.end());
        // The pointers refer into args, which must not change until parsing is done. The first
        // entry takes the place of the program name.
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        // Without this, paths worked out under the previous options would still be used.
        ClearDataDirCache();
        SelectBaseParams("test");
    }

    static std::string Content(const fs::path& path)
    {
        std::ifstream file(path.string());
        std::stringstream ss;
        ss << file.rdbuf();
        return ss.str();
    }
    static unsigned Mode(const fs::path& path)
    {
        struct stat st;
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits and keeps the permission and special bits.
        return st.st_mode & 07777;
    }
};

// A relative name is joined to the network's directory, testnet3, while an absolute path is taken
// as it stands.
TEST_F(CookieTest, FileLiesInTheNetworkDirectoryUnlessAbsolute)
{
    EXPECT_EQ(GetAuthCookieFile(), dir / "testnet3" / ".cookie");
    UseOptions({"-rpccookiefile=auth"});
    EXPECT_EQ(GetAuthCookieFile(), dir / "testnet3" / "auth");
    UseOptions({"-rpccookiefile=" + (dir / "elsewhere").string()});
    EXPECT_EQ(GetAuthCookieFile(), dir / "elsewhere");
}

TEST_F(CookieTest, GeneratesAPrivateCookieOverTheOldOne)
{
    const fs::path path = dir / "testnet3" / ".cookie";
    // An old cookie readable by others keeps no trace of its mode; the umask does not matter.
    fs::create_directories(path.parent_path());
    std::ofstream(path.string()) << "old";
    ::chmod(path.c_str(), 0644);
    // The two masks test opposite dangers. With 0 nothing is held back, so extra bits would show;
    // 0277 would cut a plain 0600 down to 0400, so the mode has to be set explicitly.
    const mode_t oldMask = ::umask(0);

    std::string first;
    ASSERT_TRUE(GenerateAuthCookie(&first));
    EXPECT_EQ(Mode(path), 0600u);
    ::umask(0277);
    std::string second;
    ASSERT_TRUE(GenerateAuthCookie(&second));
    ::umask(oldMask);
    EXPECT_EQ(Mode(path), 0600u);

    // The prefix "__cookie__:" has 11 characters and 64 hexadecimal digits follow, together 75.
    ASSERT_EQ(second.size(), 75u);
    EXPECT_EQ(second.substr(0, 11), "__cookie__:");
    EXPECT_EQ(second.find_first_not_of("0123456789abcdef", 11), std::string::npos);
    EXPECT_NE(first, second);
    EXPECT_EQ(Content(path), second);  // no line end
    // No temporary is left behind.
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));

    std::string read;
    ASSERT_TRUE(GetAuthCookie(&read));
    EXPECT_EQ(read, second);
}

TEST_F(CookieTest, ReadsTheFirstLineOnly)
{
    // The marker shows that a failed read does not touch the caller's string.
    std::string cookie = "unchanged";
    EXPECT_FALSE(GetAuthCookie(&cookie));
    EXPECT_EQ(cookie, "unchanged");

    const fs::path path = dir / "testnet3" / ".cookie";
    fs::create_directories(path.parent_path());
    std::ofstream(path.string()) << "user:pass\nsecond line\n";
    ASSERT_TRUE(GetAuthCookie(&cookie));
    EXPECT_EQ(cookie, "user:pass");
    EXPECT_TRUE(GetAuthCookie());

    // An empty file still counts as read: the result is true with an empty cookie, so true does
    // not promise any content.
    std::ofstream(path.string(), std::ios::trunc).flush();
    ASSERT_TRUE(GetAuthCookie(&cookie));
    EXPECT_EQ(cookie, "");
}

TEST_F(CookieTest, FailureLeavesTheOldCookie)
{
    // A cookie path whose directory does not exist cannot be written.
    UseOptions({"-rpccookiefile=" + (dir / "missing" / ".cookie").string()});
    std::string cookie = "unchanged";
    EXPECT_FALSE(GenerateAuthCookie(&cookie));
    EXPECT_EQ(cookie, "unchanged");

    // A temporary name taken by a directory blocks the write; the old cookie stays whole.
    UseOptions({});
    const fs::path path = dir / "testnet3" / ".cookie";
    fs::create_directories(path.parent_path());
    // The unnamed stream closes at the end of the statement, so the text is in the file before the
    // next step.
    std::ofstream(path.string()) << "old";
    fs::create_directories(path.string() + ".tmp");
    // The new cookie goes to the ".tmp" name first, so when that cannot be opened the real file
    // has not been touched.
    EXPECT_FALSE(GenerateAuthCookie(&cookie));
    EXPECT_EQ(Content(path), "old");
}

} // namespace
