// The node's one log: "debug.log" in the network data directory, or standard output under
// -printtoconsole. Lines written before the file is opened are kept and written out first.
#ifndef ZORVANE_UTIL_LOG_H
#define ZORVANE_UTIL_LOG_H

#include "util/format.h"
#include "util/log_quota.h"

#include <atomic>
#include <cstdio>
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

// Writes finished text with the line prefixes, charged to no quota. Returns the characters
// written (or buffered).
int WriteLogString(const std::string& text);

// Opens "debug.log" and writes out what was logged before. Calling it twice is a programming
// error. When the file cannot be opened the log goes on without a file.
void OpenDebugLogFile();
// Cuts a "debug.log" of more than 11000000 bytes down to its last 10000000 bytes.
void TrimDebugLogFile();

// The report of an exception that ends a thread ("EXCEPTION: ..." or "UNKNOWN EXCEPTION").
std::string FormatExceptionReport(const std::exception* e, const char* threadName);
// Logs the report and prints it to standard error, both within the quota of the caller's site.
void PrintExceptionReport(const std::exception* e, const char* threadName,
                          LogSite site = {__builtin_FILE(), __builtin_LINE()});
// The calling thread's name as the system keeps it (empty when it has none).
std::string GetCurrentThreadName();

// A format with the site of the call that passed it: made from the format at the call, so a
// wrapper that takes a LogFormat and passes it on keeps its caller's site.
struct LogFormat {
    LogFormat(const char* textIn, const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : text(textIn), site{file, line}
    {
    }
    LogFormat(std::string_view textIn, const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : text(textIn), site{file, line}
    {
    }
    LogFormat(const std::string& textIn, const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : text(textIn), site{file, line}
    {
    }

    std::string_view text;
    LogSite site;
};

// The format with a quota of its own for each key (see LogSite): for a line that one site writes
// for many kinds of event, so that a flood of one kind mutes only that kind.
inline LogFormat WithQuotaKey(LogFormat format, const char* key)
{
    format.site.key = key;
    return format;
}

// Lines written whatever the categories say are charged to the quota of their site (log_quota.h),
// unless every category is being logged ("-debug", "-debug=1"). A line of a category is written
// whenever its category is on.
struct LogAdmission {
    bool fWrite = true;
    LogQuota* quota = nullptr;     // none: the line is not limited
    LogQuotaSite* site = nullptr;
};
// Whether a line of the site is written now; a suppressed one is counted. format names the site.
LogAdmission AdmitLogLine(const LogSite& site, std::string_view format);
// Writes a line that AdmitLogLine let through and charges it to its site; also to mirror when
// that is not null. Returns what WriteLogString returns.
int WriteAdmittedLogString(const LogAdmission& admission, const std::string& text, FILE* mirror = nullptr);

// Writes the notes of quota windows that have ended (the node calls it every minute; any line
// written does too).
void ExpireLogQuota();
// Writes the count of every site whose lines are being suppressed: at the stop.
void FlushLogQuota();
// Charges the lines to the given quota from now on (nullptr: the process's own again). For tests,
// while no other thread logs.
void SetLogQuotaForTest(LogQuota* quota);

namespace log_detail {
// A format without arguments is written as it stands ("%%" stays two characters).
template <typename... Args>
std::string Formatted(std::string_view format, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return std::string(format);
    } else {
        return FormatToString(format, args...);
    }
}
} // namespace log_detail

// A line of the category (none: whatever -debug says). The format is a view so that a line of a
// category that is off costs no copy of it: only the test; a suppressed line costs no formatting
// either. Its arguments are already made: LogPrint below makes none for a category that is off.
template <typename... Args>
int LogPrintCategory(const char* category, LogFormat format, const Args&... args)
{
    if (!LogCategoryEnabled(category)) return 0;
    if (category != nullptr) return WriteLogString(log_detail::Formatted(format.text, args...));
    const LogAdmission admission = AdmitLogLine(format.site, format.text);
    if (!admission.fWrite) return 0;
    return WriteAdmittedLogString(admission, log_detail::Formatted(format.text, args...));
}

// LogPrint(category, format, args...): a line of a category that -debug switches on. Its
// arguments (an inventory item's text, a hash in hex) are evaluated only when the category is on,
// so a line that is off costs a peer's flood nothing but the test. Gives the characters written.
#define LogPrint(category, ...) \
    (LogCategoryEnabled(category) ? LogPrintCategory((category), __VA_ARGS__) : 0)

template <typename... Args>
int LogPrintf(LogFormat format, const Args&... args)
{
    return LogPrintCategory(nullptr, format, args...);
}

// Writes "ERROR: <message>\n" whatever the categories say (within its site's quota), and returns
// false.
template <typename... Args>
bool LogError(LogFormat format, const Args&... args)
{
    const LogAdmission admission = AdmitLogLine(format.site, format.text);
    if (admission.fWrite) {
        WriteAdmittedLogString(admission, "ERROR: " + log_detail::Formatted(format.text, args...) + "\n");
    }
    return false;
}

template <typename... Args>
bool error(LogFormat format, const Args&... args)
{
    return LogError(format, args...);
}

#endif // ZORVANE_UTIL_LOG_H
