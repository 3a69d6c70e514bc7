/*
 * Checks how a new chain tip runs the user's -blocknotify command. BlockNotifyCommand puts the
 * block hash into the command text, and BlockNotifyCallback decides whether to run it and does so
 * without making the caller wait. The run tests therefore let the shell write a file in a
 * temporary directory and wait until it appears.
 */
#include "node/block_notify.h"

#include "chain/chain.h"
#include "serialize/uint256.h"

#include "net/raw_peer.h"
#include "node/node_test_util.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace fs = boost::filesystem;

namespace {

const uint256 HASH = uint256S("00000ecf9de511b9775f48dd2d5afcae78d0dfb597c3191d46a2f090a954cddd");

TEST(BlockNotify, EveryPlaceholderGetsTheHash)
{
    const std::string hex = HASH.GetHex();
    // Only %s is replaced, at each place it occurs; %d and a lone % at the end pass through
    // unchanged.
    const struct {
        const char* command;
        std::string expected;
    } cases[] = {
        {"notify %s", "notify " + hex},
        {"a %s b %s", "a " + hex + " b " + hex},
        {"%s%s", hex + hex},
        {"no placeholder", "no placeholder"},
        {"%d %", "%d %"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(BlockNotifyCommand(c.command, HASH), c.expected) << c.command;
}

class BlockNotifyRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(dir);
        // The index entry only points to its hash. HASH is a constant at namespace scope, so the
        // pointer stays valid for the whole test.
        block.phashBlock = &HASH;
    }
    void TearDown() override
    {
        // Options are process-wide, so the command is removed before its directory is deleted.
        ParseArgs({});
        fs::remove_all(dir);
    }

    // The command writes its argument, then renames the file into place: a file there is complete.
    void SetCommand() const
    {
        const std::string tmp = (dir / "out.tmp").string();
        ParseArgs({"-blocknotify=echo %s > '" + tmp + "' && mv '" + tmp + "' '" + out.string() + "'"});
    }

    std::string Output() const
    {
        std::ifstream in(out.string());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // unique_path replaces the percent signs with random hex digits, so parallel runs do not share
    // a directory. It must be declared before out, which is built from it.
    const fs::path dir = fs::temp_directory_path() / fs::unique_path("zorvane-blocknotify-%%%%-%%%%");
    const fs::path out = dir / "out.txt";
    CBlockIndex block;
};

TEST_F(BlockNotifyRunTest, ANewTipRunsTheCommandOnAThreadOfItsOwn)
{
    SetCommand();
    BlockNotifyCallback(false, &block);
    ASSERT_TRUE(nettest::WaitFor([this] { return fs::exists(out); }, 20000));
    EXPECT_EQ(Output(), HASH.GetHex() + "\n");
}

TEST_F(BlockNotifyRunTest, NothingRunsDuringTheInitialDownloadOrWithoutATip)
{
    // A command the ignored calls started would have written its file long before the later one.
    const std::string log = (dir / "calls.txt").string();
    ParseArgs({"-blocknotify=echo ignored >> '" + log + "'"});
    BlockNotifyCallback(true, &block);
    BlockNotifyCallback(false, nullptr);
    // The new option replaces the one that writes calls.txt, so this last call can only produce
    // out.txt.
    SetCommand();
    BlockNotifyCallback(false, &block);
    ASSERT_TRUE(nettest::WaitFor([this] { return fs::exists(out); }, 20000));
    EXPECT_FALSE(fs::exists(log));
}

} // namespace
