#include "util/process.h"

#include "log_capture.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace fs = boost::filesystem;

TEST(Process, RunCommandLogsOnlyFailures)
{
    const struct {
        const char* command;
        const char* log;
    } cases[] = {
        {"true", ""},
        {"exit 1", "runCommand error: system(exit 1) returned 1\n"},
        {"exit 3", "runCommand error: system(exit 3) returned 3\n"},
        {"no-such-command-zorvane 2>/dev/null", "runCommand error: system(no-such-command-zorvane 2>/dev/null) returned 127\n"},
        // Killed by a signal: no exit code, so the raw status (the signal number) is logged.
        {"kill -9 $$", "runCommand error: system(kill -9 $$) returned 9\n"},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        runCommand(c.command);
        EXPECT_EQ(capture.Finish(), c.log) << c.command;
    }
}

TEST(Process, RunCommandGoesThroughTheShellAndWaits)
{
    const fs::path dir = fs::temp_directory_path() / fs::unique_path("zorvane-cmd-%%%%-%%%%");
    fs::create_directories(dir);
    const fs::path out = dir / "out.txt";
    // Pipes, redirection and variables need a shell; the file is complete on return.
    RunShellCommand("x=abc; echo \"$x\" | tr a-z A-Z > '" + out.string() + "'");
    std::ifstream in(out.string());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "ABC");
    fs::remove_all(dir);
}

TEST(Process, EnvironmentSetUpKeepsTheDefaultPathLocale)
{
    SetupProcessEnvironment();
    // The library's default locale is back in place: it has the environment's name.
    const std::locale current = fs::path::imbue(std::locale::classic());
    fs::path::imbue(current);
    EXPECT_EQ(current.name(), std::locale("").name());
    EXPECT_TRUE(InitSocketLibrary());
}
