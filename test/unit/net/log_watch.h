// Sends the debug log (and everything else written to standard output) to a temporary file
// while an object of this type lives, and reads it back at any moment: tests that run an event
// loop wait for a log line. When the test has failed, the captured text is copied to standard
// error at the end, so that failure messages written meanwhile are not lost.
#ifndef ZORVANE_TEST_UNIT_NET_LOG_WATCH_H
#define ZORVANE_TEST_UNIT_NET_LOG_WATCH_H

#include "util/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace nettest {

class LogWatch
{
public:
    LogWatch() : console(fPrintToConsole), timestamps(fLogTimestamps), threadNames(fLogThreadNames)
    {
        char pattern[] = "/tmp/zorvane-logwatch-XXXXXX";
        const int fd = mkstemp(pattern);
        EXPECT_GE(fd, 0);
        path = pattern;
        std::fflush(stdout);
        savedStdout = dup(STDOUT_FILENO);
        dup2(fd, STDOUT_FILENO);
        close(fd);
        fPrintToConsole = true;
        fLogTimestamps = false;
        fLogThreadNames = false;
    }
    ~LogWatch()
    {
        std::fflush(stdout);
        dup2(savedStdout, STDOUT_FILENO);
        close(savedStdout);
        fPrintToConsole = console;
        fLogTimestamps = timestamps;
        fLogThreadNames = threadNames;
        if (testing::Test::HasFailure()) std::cerr << "--- log of the failed test ---\n" << Text();
        std::remove(path.c_str());
    }
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;

    std::string Text() const
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    bool Contains(const std::string& needle) const { return Text().find(needle) != std::string::npos; }
    // The current end of the text, and whether needle was written after such a mark.
    size_t Mark() const { return Text().size(); }
    bool ContainsSince(size_t mark, const std::string& needle) const
    {
        return Text().find(needle, mark) != std::string::npos;
    }

private:
    bool console;
    bool timestamps;
    bool threadNames;
    std::string path;
    int savedStdout;
};

} // namespace nettest

#endif // ZORVANE_TEST_UNIT_NET_LOG_WATCH_H
