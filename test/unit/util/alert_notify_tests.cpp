#include "util/alert_notify.h"

#include "util/arguments.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = boost::filesystem;

namespace {

// A scratch directory, and "-alertnotify" set to a command for the life of the object.
class AlertNotifyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / fs::unique_path("zorvane-notify-%%%%-%%%%");
        fs::create_directories(dir);
        out = dir / "out.txt";
    }
    void TearDown() override
    {
        const char* argv[] = {"zorvaned"};
        ParseCommandLine(1, argv);
        fs::remove_all(dir);
    }
    static void SetCommand(const std::string& command) { ASSERT_TRUE(SetArgIfUnset("-alertnotify", command)); }

    // The output file's text; waits up to ten seconds for a command on another thread.
    std::string Output(bool fWait = false) const
    {
        for (int i = 0; fWait && !fs::exists(out) && i < 1000; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream in(out.string());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir;
    fs::path out;
};

TEST_F(AlertNotifyTest, TheTextReachesTheCommandAsOneQuotedWord)
{
    // Prints how many words it got, and the first.
    SetCommand("f() { echo \"$#:$1\"; }; f %s > '" + out.string() + "'");
    const struct {
        const char* message;
        const char* word;
    } cases[] = {
        {"Warning: fork after block 00ab", "Warning: fork after block 00ab"},
        // Quotes, substitutions and separators of the shell cannot get out of the word.
        {"it's'; touch x; echo '", "its; touch x; echo "},
        {"$(id) `id` \"q\" a&b|c>d\\e", "(id) id q abcde"},
        {"kept: .,;-_/:?@()", "kept: .,;-_/:?@()"},
        {"", ""},
    };
    for (const auto& c : cases) {
        fs::remove(out);
        RunAlertNotify(c.message, false);
        EXPECT_EQ(Output(), "1:" + std::string(c.word) + "\n") << c.message;
        EXPECT_FALSE(fs::exists(dir / "x"));
    }
}

TEST_F(AlertNotifyTest, EveryPlaceholderIsReplaced)
{
    SetCommand("echo %s-%s > '" + out.string() + "'");
    RunAlertNotify("ab", false);
    EXPECT_EQ(Output(), "ab-ab\n");
}

TEST_F(AlertNotifyTest, OnItsOwnThread)
{
    // The command waits (ten seconds at most) for a file the test makes after the call returned, and
    // moves its output into place whole.
    const std::string go = (dir / "go").string();
    const std::string part = (dir / "part").string();
    SetCommand("for i in $(seq 1000); do [ -e '" + go + "' ] && break; sleep 0.01; done; echo done > '" + part +
               "'; mv '" + part + "' '" + out.string() + "'");
    RunAlertNotify("x", true);
    // The call did not wait for the command.
    EXPECT_FALSE(fs::exists(out));
    std::ofstream(go).put('\n');
    EXPECT_EQ(Output(true), "done\n");
}

TEST_F(AlertNotifyTest, NothingWithoutACommand)
{
    RunAlertNotify("x", false);
    SetCommand("");
    RunAlertNotify("x", false);
    EXPECT_TRUE(fs::is_empty(dir));
}

} // namespace
