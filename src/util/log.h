// The node's one log: "debug.log" in the network data directory, or standard output under
// -printtoconsole. Lines written before the file is opened are kept and written out first.
#ifndef ZORVANE_UTIL_LOG_H
#define ZORVANE_UTIL_LOG_H

#include "util/format.h"

#include <atomic>
#include <exception>
#include <string>
#include <string_view>

// Output flags, set by start-up from the options before other threads run.
extern bool fPrintToConsole;
extern bool fPrintToDebugLog;
extern bool fLogTimestamps;
extern bool fLogTimeMicros;
extern bool fLogThreadNames;
extern bool fLogIPs;
// Category logging on/off ("-debug"; the "debug" command changes it at run time).
extern std::atomic<bool> fDebug;
// Set by the hang-up handler: the next line re-opens "debug.log" (after log rotation).
extern std::atomic<bool> fReopenDebugLog;

// Whether a line of the category is written: always for no category; otherwise when -debug
// names the category (or "1", or nothing, which switch on all; "zorvane" adds its group). Each
// thread keeps the categories it read until fDebug goes off or DebugCategoriesChanged is called.
bool LogCategoryEnabled(const char* category);

// Makes every thread read the "-debug" values again at its next category test: for a new list
// set at run time. Call it in the same step as the change of the values (under the option lock).
void DebugCategoriesChanged();

// Writes finished text with the line prefixes. Returns the characters written (or buffered).
int WriteLogString(const std::string& text);

// Opens "debug.log" and writes out what was logged before. Calling it twice is a programming
// error. When the file cannot be opened the log goes on without a file.
void OpenDebugLogFile();
// Cuts a "debug.log" of more than 11000000 bytes down to its last 10000000 bytes.
void TrimDebugLogFile();

// The report of an exception that ends a thread ("EXCEPTION: ..." or "UNKNOWN EXCEPTION").
std::string FormatExceptionReport(const std::exception* e, const char* threadName);
// Logs the report and prints it to standard error.
void PrintExceptionReport(const std::exception* e, const char* threadName);
// The calling thread's name as the system keeps it (empty when it has none).
std::string GetCurrentThreadName();

// A format without arguments is written as it stands ("%%" stays two characters). The format
// is a view so that a line of a category that is off costs no copy of it: only the test.
template <typename... Args>
int LogPrint(const char* category, std::string_view format, const Args&... args)
{
    if (!LogCategoryEnabled(category)) return 0;
    if constexpr (sizeof...(Args) == 0) {
        return WriteLogString(std::string(format));
    } else {
        return WriteLogString(FormatToString(format, args...));
    }
}

template <typename... Args>
int LogPrintf(std::string_view format, const Args&... args)
{
    return LogPrint(nullptr, format, args...);
}

// Writes "ERROR: <message>\n" whatever the categories say, and returns false.
template <typename... Args>
bool LogError(std::string_view format, const Args&... args)
{
    std::string message;
    if constexpr (sizeof...(Args) == 0) {
        message = std::string(format);
    } else {
        message = FormatToString(format, args...);
    }
    WriteLogString("ERROR: " + message + "\n");
    return false;
}

template <typename... Args>
bool error(std::string_view format, const Args&... args)
{
    return LogError(format, args...);
}

#endif // ZORVANE_UTIL_LOG_H
