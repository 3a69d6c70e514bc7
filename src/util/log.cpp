#include "util/log.h"

#include "util/arguments.h"
#include "util/datadir.h"
#include "util/file_helpers.h"
#include "util/time.h"

#include <boost/filesystem/operations.hpp>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <functional>
#include <set>
#include <string_view>
#include <typeinfo>
#include <vector>

bool fPrintToConsole = false;
bool fPrintToDebugLog = true;
bool fLogTimestamps = true;
bool fLogTimeMicros = false;
bool fLogThreadNames = false;
bool fLogIPs = false;
std::atomic<bool> fDebug{false};
std::atomic<bool> fReopenDebugLog{false};

namespace {

// One mutex covers the line state (the new-line flag that decides the prefixes), the file and
// the early-line buffer, so lines from several threads never share or lose their prefixes.
struct LogState {
    std::mutex mutexDebugLog;
    bool fStartedNewLine = true;
    FILE* fileout = nullptr;
    bool fileOpened = false;  // OpenDebugLogFile ran (even if the file could not be opened)
    std::unique_ptr<std::list<std::string>> vMsgsBeforeOpenLog = std::make_unique<std::list<std::string>>();
};

LogState& State()
{
    static LogState* state = new LogState();  // never destroyed: threads may log during exit
    return *state;
}

// Transparent comparison: a category test looks its word up without building a string.
thread_local std::unique_ptr<std::set<std::string, std::less<>>> threadCategories;
// Counts the run-time changes of the list; a thread's categories are of the change it read.
std::atomic<uint64_t> nCategoriesChange{0};
thread_local uint64_t nThreadCategoriesChange = 0;

const char* const kZorvaneGroup[] = {"cloakpay", "swiftlock", "masternode", "spork", "keepass", "mnpayments", "gobject"};

FILE* OpenLogFileForAppend()
{
    const boost::filesystem::path path = GetDataDirectory(true) / "debug.log";
    FILE* file = std::fopen(path.c_str(), "a");
    if (file) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// A re-open request arrives while the node runs, from inside any log call: when the directory
// cannot be had any more (its cache was forgotten and it cannot be created again), the line must
// still be written to the stream already open rather than the error thrown out of the logging.
FILE* ReopenLogFile()
{
    try {
        return OpenLogFileForAppend();
    } catch (const boost::filesystem::filesystem_error&) {
        return nullptr;
    }
}

std::string Prefixed(const std::string& text, bool startedNewLine)
{
    if (!startedNewLine) return text;
    std::string line = text;
    if (fLogThreadNames) line = FormatToString("%16s | %s", GetCurrentThreadName(), text);
    if (fLogTimestamps) {
        const int64_t t = GetLogTimeMicroseconds();
        std::string stamp = FormatDateTime("%Y-%m-%d %H:%M:%S", t / 1000000);
        if (fLogTimeMicros) stamp += FormatToString(".%06d", t % 1000000);
        line = stamp + " " + line;
    }
    return line;
}

using CategorySet = std::set<std::string, std::less<>>;

// The calling thread's categories, built at its first test while fDebug is on; none while it is
// off. The set is in place before its lines are logged, so those lines find it.
const CategorySet* ThreadCategories()
{
    if (!fDebug) {
        if (threadCategories) {
            threadCategories.reset();
            LogPrintf("debug turned off: thread %s\n", GetCurrentThreadName());
        }
        return nullptr;
    }
    if (threadCategories && nThreadCategoriesChange != nCategoriesChange.load()) threadCategories.reset();
    if (!threadCategories) {
        // The flag, the list and its change count are read together: the "debug" command changes
        // them in one step.
        bool fDebugWithList = false;
        uint64_t nChange = 0;
        const std::vector<std::string> values = GetArgValuesWith("-debug", [&] {
            fDebugWithList = fDebug;
            nChange = nCategoriesChange.load();
        });
        if (!fDebugWithList) return nullptr;
        nThreadCategoriesChange = nChange;
        auto categories = std::make_unique<CategorySet>(values.begin(), values.end());
        if (categories->count("zorvane")) categories->insert(std::begin(kZorvaneGroup), std::end(kZorvaneGroup));
        threadCategories = std::move(categories);
        LogPrintf("debug turned on:\n");
        for (const std::string& value : values) {
            LogPrintf("  thread %s category %s\n", GetCurrentThreadName(), value);
        }
    }
    return threadCategories.get();
}

// "-debug" alone, "-debug=" or "-debug=1".
bool AllCategories(const CategorySet& set)
{
    return set.count(std::string_view()) || set.count(std::string_view("1"));
}

int64_t SteadyMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int WriteLogAndMirror(const std::string& text, FILE* mirror)
{
    const int n = WriteLogString(text);
    if (mirror) {
        std::fwrite(text.data(), 1, text.size(), mirror);
        std::fflush(mirror);
    }
    return n;
}

LogQuota& ProcessLogQuota()
{
    // Never destroyed: threads may log during exit.
    static LogQuota* quota = new LogQuota(LogQuota::DEFAULT_BYTES_PER_WINDOW, LogQuota::DEFAULT_WINDOW_MICROS,
                                          LogQuota::DEFAULT_MAX_SITES, SteadyMicros, WriteLogAndMirror);
    return *quota;
}

std::atomic<LogQuota*> testLogQuota{nullptr};

LogQuota& ActiveLogQuota()
{
    LogQuota* quota = testLogQuota.load();
    return quota ? *quota : ProcessLogQuota();
}

} // namespace

bool LogCategoryEnabled(const char* category)
{
    if (category == nullptr) return true;
    const CategorySet* set = ThreadCategories();
    if (set == nullptr) return false;
    return AllCategories(*set) || set->count(std::string_view(category));
}

LogAdmission AdmitLogLine(const LogSite& site, std::string_view format)
{
    LogAdmission admission;
    const CategorySet* set = ThreadCategories();
    if (set && AllCategories(*set)) return admission;
    admission.quota = &ActiveLogQuota();
    admission.site = admission.quota->Admit(site, format);
    admission.fWrite = admission.site != nullptr;
    return admission;
}

int WriteAdmittedLogString(const LogAdmission& admission, const std::string& text, FILE* mirror)
{
    const int n = WriteLogAndMirror(text, mirror);
    // What reached the log with its prefixes, and never less than the text: a line the file did
    // not take still cost its formatting.
    const size_t nCharged = std::max(static_cast<size_t>(std::max(n, 0)), text.size());
    if (admission.quota) admission.quota->Charge(admission.site, nCharged, mirror);
    return n;
}

void ExpireLogQuota() { ActiveLogQuota().Expire(); }

void FlushLogQuota() { ActiveLogQuota().Flush(); }

void SetLogQuotaForTest(LogQuota* quota) { testLogQuota = quota; }

void DebugCategoriesChanged() { ++nCategoriesChange; }

int WriteLogString(const std::string& text)
{
    LogState& state = State();
    std::lock_guard<std::mutex> guard(state.mutexDebugLog);
    const std::string line = Prefixed(text, state.fStartedNewLine);
    state.fStartedNewLine = !text.empty() && text.back() == '\n';

    if (fPrintToConsole) {
        const size_t n = std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        return static_cast<int>(n);
    }
    if (!fPrintToDebugLog) return 0;
    if (!state.fileOpened) {
        state.vMsgsBeforeOpenLog->push_back(line);
        return static_cast<int>(line.size());
    }
    if (fReopenDebugLog.exchange(false)) {
        FILE* reopened = ReopenLogFile();
        if (reopened) {
            if (state.fileout) std::fclose(state.fileout);
            state.fileout = reopened;
        }
    }
    if (state.fileout == nullptr) return 0;  // the file could not be opened: drop the line
    return static_cast<int>(std::fwrite(line.data(), 1, line.size(), state.fileout));
}

void OpenDebugLogFile()
{
    LogState& state = State();
    std::lock_guard<std::mutex> guard(state.mutexDebugLog);
    assert(!state.fileOpened && "fileout == NULL");
    assert(state.vMsgsBeforeOpenLog && "vMsgsBeforeOpenLog");
    state.fileout = OpenLogFileForAppend();
    state.fileOpened = true;
    if (state.fileout) {
        for (const std::string& line : *state.vMsgsBeforeOpenLog) {
            std::fwrite(line.data(), 1, line.size(), state.fileout);
        }
    }
    state.vMsgsBeforeOpenLog.reset();
}

void TrimDebugLogFile()
{
    constexpr long kKeep = 10000000;
    const boost::filesystem::path path = GetDataDirectory(true) / "debug.log";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return;
    boost::system::error_code ec;
    const uintmax_t size = boost::filesystem::file_size(path, ec);
    if (ec || size <= 11000000) {
        std::fclose(file);
        // The size query's failure (say, "debug.log" is a directory) is the caller's to handle.
        if (ec) throw boost::filesystem::filesystem_error("boost::filesystem::file_size", path, ec);
        return;
    }
    std::vector<char> tail(kKeep, 0);
    std::fseek(file, -kKeep, SEEK_END);
    const size_t n = std::fread(tail.data(), 1, tail.size(), file);
    std::fclose(file);
    // The kept tail replaces the file in one rename: a failed write leaves the whole old file.
    if (!ReplaceFileContents(path, [&tail, n](FILE* out) { return std::fwrite(tail.data(), 1, n, out) == n; })) {
        LogPrintf("Could not shorten %s; it is kept whole\n", path.string());
    }
}

std::string GetCurrentThreadName()
{
    char name[64] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0) return std::string();
    return name;
}

std::string FormatExceptionReport(const std::exception* e, const char* threadName)
{
    char exe[4096] = {};
    const ssize_t len = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    const std::string path = len > 0 ? std::string(exe, static_cast<size_t>(len)) : std::string();
    if (e) {
        return FormatToString("EXCEPTION: %s       \n%s       \n%s in %s       \n", typeid(*e).name(), e->what(), path,
                              threadName);
    }
    return FormatToString("UNKNOWN EXCEPTION       \n%s in %s       \n", path, threadName);
}

void PrintExceptionReport(const std::exception* e, const char* threadName, LogSite site)
{
    const LogAdmission admission = AdmitLogLine(site, FormatToString("exception report of %s", threadName));
    if (!admission.fWrite) return;
    const std::string report = FormatExceptionReport(e, threadName);
    WriteAdmittedLogString(admission, FormatToString("\n\n************************\n%s\n", report), stderr);
}
