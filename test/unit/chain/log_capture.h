// Collects what the debug log writes while it lives (the log goes to standard output meanwhile).
#ifndef ZORVANE_TEST_UNIT_CHAIN_LOG_CAPTURE_H
#define ZORVANE_TEST_UNIT_CHAIN_LOG_CAPTURE_H

#include "util/log.h"

#include <gtest/gtest.h>

#include <string>

// In a namespace of its own: the utility tests' capture of the same name, linked into the same
// binary, has another layout.
namespace chaintest {

class LogCapture
{
public:
    LogCapture() : m_saved(fPrintToConsole)
    {
        fPrintToConsole = true;
        testing::internal::CaptureStdout();
    }
    ~LogCapture()
    {
        if (!m_taken) testing::internal::GetCapturedStdout();
        fPrintToConsole = m_saved;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // What was written so far; once only.
    std::string Take()
    {
        m_taken = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool m_saved;
    bool m_taken = false;
};

} // namespace chaintest

using chaintest::LogCapture;

#endif  // ZORVANE_TEST_UNIT_CHAIN_LOG_CAPTURE_H
