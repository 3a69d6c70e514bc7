// The log's quota per call site. Any peer can make the node write some lines at will, once per
// message; each place in the code that writes a line whatever -debug says may write at most a
// bounded number of bytes in a window of time. The line that takes a site past its quota is
// written and followed by a note that the site's lines are suppressed until its window ends;
// when it ends (or at the stop) a note says how many were suppressed.
#ifndef ZORVANE_UTIL_LOG_QUOTA_H
#define ZORVANE_UTIL_LOG_QUOTA_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Where a line is written from: the file and line of the call. file is a literal of the program.
// key, when set, divides a site whose one line reports many kinds of event (every message type's
// failure) into a quota per kind: it must point to a text that lives as long as the program, of a
// bounded set, since a site and key are told apart by the pointer.
struct LogSite {
    const char* file;
    int line;
    const char* key = nullptr;
};

// What a site wrote in its present window.
struct LogQuotaSite {
    std::string name;        // "src/p2p/process_messages.cpp:97", for the notes
    bool fWindowOpen = false;
    int64_t nWindowStart = 0; // micros of the quota's clock
    uint64_t nBytes = 0;
    bool fSuppressed = false;
    uint64_t nSuppressed = 0;
    FILE* mirror = nullptr;  // a stream the site's lines also go to, which gets its notes too
};

class LogQuota
{
public:
    // What one site may write per window: a few thousand lines of an hour, far more than a site
    // writes in normal running, and a few hundred kB per site whatever a peer sends.
    static constexpr uint64_t DEFAULT_BYTES_PER_WINDOW = 512 * 1024;
    static constexpr int64_t DEFAULT_WINDOW_MICROS = 3600LL * 1000000;
    // Sites are the program's own log calls, a bounded set; past this many the rest share one.
    static constexpr size_t DEFAULT_MAX_SITES = 4096;

    // Microseconds of a steady clock.
    using Clock = std::function<int64_t()>;
    // Writes a note of the quota to the log, and to mirror when it is not null. Called with the
    // quota's lock held: it must not log through a quota.
    using Sink = std::function<void(const std::string& note, FILE* mirror)>;

    LogQuota(uint64_t nBytesPerWindowIn, int64_t nWindowMicrosIn, size_t nMaxSitesIn, Clock clockIn, Sink sinkIn);
    LogQuota(const LogQuota&) = delete;
    LogQuota& operator=(const LogQuota&) = delete;

    // The site's entry when a line of it is to be written now; nullptr when the site's lines are
    // suppressed (the line is counted). Writes the notes of windows that have ended first.
    // format: the start of the site's text, named in its notes.
    LogQuotaSite* Admit(const LogSite& site, std::string_view format);
    // Charges a line of nBytes that Admit let through, once it is written (to mirror too when it
    // is not null); writes the suppression note when the line took the site past its quota.
    void Charge(LogQuotaSite* site, size_t nBytes, FILE* mirror);
    // Writes the count note of every site whose window has ended.
    void Expire();
    // Writes the count note of every site whose lines are suppressed, at the stop; they start again.
    void Flush();

private:
    struct SiteKey {
        const char* file;
        int line;
        const char* key;
        bool operator==(const SiteKey& other) const
        {
            return file == other.file && line == other.line && key == other.key;
        }
    };
    struct SiteKeyHash {
        size_t operator()(const SiteKey& key) const
        {
            return std::hash<const void*>()(key.file) ^ (static_cast<size_t>(key.line) * 0x9e3779b97f4a7c15ULL) ^
                   (std::hash<const void*>()(key.key) << 1);
        }
    };

    LogQuotaSite* Find(const LogSite& site, std::string_view format); // requires mutex
    void ExpireAt(int64_t now);                                       // requires mutex
    void EndSuppression(LogQuotaSite& site);                          // requires mutex

    const uint64_t nBytesPerWindow;
    const int64_t nWindowMicros;
    const size_t nMaxSites;
    const Clock clock;
    const Sink sink;

    std::mutex mutex;
    std::unordered_map<SiteKey, LogQuotaSite, SiteKeyHash> mapSites; // mutex
    LogQuotaSite overflow;                                           // mutex
    std::vector<LogQuotaSite*> vSuppressed;                          // mutex
    int64_t nNextExpiry;                                             // mutex; the earliest end of a suppression
};

// The name of a site in the notes: its file from the source tree's "src/" on (the file name
// alone when it has no such part), its line, its key in brackets when it has one, and the start
// of its text.
std::string LogSiteName(const LogSite& site, std::string_view format);

#endif // ZORVANE_UTIL_LOG_QUOTA_H
