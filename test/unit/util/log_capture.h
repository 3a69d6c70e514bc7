// Collects what the debug log writes while an object of this type lives: the log goes to
// standard output, without prefixes, and standard output is captured.
#ifndef ZORVANE_TEST_UNIT_UTIL_LOG_CAPTURE_H
#define ZORVANE_TEST_UNIT_UTIL_LOG_CAPTURE_H

#include "util/log.h"

#include <gtest/gtest.h>

#include <string>

class LogCapture
{
public:
    LogCapture()
        : console(fPrintToConsole), timestamps(fLogTimestamps), threadNames(fLogThreadNames)
    {
        fPrintToConsole = true;
        fLogTimestamps = false;
        fLogThreadNames = false;
        testing::internal::CaptureStdout();
    }
    ~LogCapture()
    {
        if (!finished) Finish();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Ends the capture and returns what was written.
    std::string Finish()
    {
        finished = true;
        std::string text = testing::internal::GetCapturedStdout();
        fPrintToConsole = console;
        fLogTimestamps = timestamps;
        fLogThreadNames = threadNames;
        return text;
    }

private:
    bool console;
    bool timestamps;
    bool threadNames;
    bool finished = false;
};

// Occurrences of needle in text.
inline size_t CountOf(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + needle.size())) ++n;
    return n;
}

#endif // ZORVANE_TEST_UNIT_UTIL_LOG_CAPTURE_H
