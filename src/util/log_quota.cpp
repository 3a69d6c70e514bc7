/*
 * Caps the bytes each logging call site may write per window. A caller gets an entry from Admit,
 * writes its line without the quota's lock, then reports the size to Charge, so a site is muted
 * only after the line that passed the limit is out. Charge lists muted sites in vSuppressed, and
 * ExpireAt or Flush takes them off again. nNextExpiry holds the earliest end among them, so Admit
 * and Expire usually need one comparison instead of a scan.
 */
#include "util/log_quota.h"

#include "util/format.h"
#include "util/time.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr size_t SITE_TEXT_CHARS = 40;
constexpr int64_t NO_EXPIRY = std::numeric_limits<int64_t>::max();

// The last "/src/" wins: "/a/src/b/src/util/x.cpp" gives "src/util/x.cpp". The result is a view
// into file, not a copy.
std::string_view SourcePath(const char* file)
{
    const std::string_view path(file);
    if (path.rfind("src/", 0) == 0) return path;
    const size_t pos = path.rfind("/src/");
    if (pos != std::string_view::npos) return path.substr(pos + 1);
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The first line of the text, without the blank lines some texts start with.
std::string TextStart(std::string_view format)
{
    const size_t first = format.find_first_not_of("\n ");
    if (first == std::string_view::npos) return std::string();
    std::string_view line = format.substr(first);
    line = line.substr(0, line.find('\n'));
    if (line.size() <= SITE_TEXT_CHARS) return std::string(line);
    return std::string(line.substr(0, SITE_TEXT_CHARS)) + "...";
}

} // namespace

std::string LogSiteName(const LogSite& site, std::string_view format)
{
    std::string name = FormatToString("%s:%d", SourcePath(site.file), site.line);
    if (site.key != nullptr) name += FormatToString(" [%s]", site.key);
    const std::string text = TextStart(format);
    if (!text.empty()) name += " \"" + text + "\"";
    return name;
}

LogQuota::LogQuota(uint64_t nBytesPerWindowIn, int64_t nWindowMicrosIn, size_t nMaxSitesIn, Clock clockIn,
                   Sink sinkIn)
    : nBytesPerWindow(nBytesPerWindowIn), nWindowMicros(nWindowMicrosIn), nMaxSites(nMaxSitesIn),
      clock(std::move(clockIn)), sink(std::move(sinkIn)), nNextExpiry(NO_EXPIRY)
{
    // Find returns this entry without naming it, so its name is set once here.
    overflow.name = "other log sites";
}

LogQuotaSite* LogQuota::Find(const LogSite& site, std::string_view format)
{
    const SiteKey key{site.file, site.line, site.key};
    const auto it = mapSites.find(key);
    if (it != mapSites.end()) return &it->second;
    // Sites already in the map keep their own entry when it is full; only new ones share overflow.
    if (mapSites.size() >= nMaxSites) return &overflow;
    // Entries are never erased and a rehash does not move them, so the pointers held by callers
    // and vSuppressed stay valid.
    LogQuotaSite& entry = mapSites[key];
    entry.name = LogSiteName(site, format);
    return &entry;
}

LogQuotaSite* LogQuota::Admit(const LogSite& site, std::string_view format)
{
    const int64_t now = clock();
    const std::lock_guard<std::mutex> lock(mutex);
    // Runs before the lookup, so a site whose window has just ended is let through instead of
    // counted.
    if (now >= nNextExpiry) ExpireAt(now);
    LogQuotaSite* entry = Find(site, format);
    if (entry->fSuppressed) {
        ++entry->nSuppressed;
        return nullptr;
    }
    // A window starts with a site's first line, not at fixed times.
    if (!entry->fWindowOpen || now - entry->nWindowStart >= nWindowMicros) {
        entry->fWindowOpen = true;
        entry->nWindowStart = now;
        entry->nBytes = 0;
    }
    return entry;
}

void LogQuota::Charge(LogQuotaSite* site, size_t nBytes, FILE* mirror)
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (mirror) site->mirror = mirror;
    // Reaching the limit exactly is allowed: with 524288, a total of 524288 passes and 524289
    // mutes the site.
    site->nBytes += nBytes;
    // Lines let through together on several threads are all written; one note covers them.
    if (site->fSuppressed || site->nBytes <= nBytesPerWindow) return;
    site->fSuppressed = true;
    site->nSuppressed = 0;
    // Muting lasts for the rest of the window: passing the limit 10 minutes into 60 mutes the site
    // for 50.
    const int64_t nEnd = site->nWindowStart + nWindowMicros;
    vSuppressed.push_back(site);
    nNextExpiry = std::min(nNextExpiry, nEnd);
    // The end as the log's own time stamps tell time.
    const int64_t nLeft = std::max<int64_t>(0, nEnd - clock());
    const std::string until = FormatDateTime("%Y-%m-%d %H:%M:%S", (GetLogTimeMicroseconds() + nLeft) / 1000000);
    sink(FormatToString("%s: more than %u bytes logged within %d minutes; its lines are suppressed until %s\n",
                        site->name, nBytesPerWindow, nWindowMicros / 60000000, until),
         site->mirror);
}

// Leaves vSuppressed alone because callers are iterating over it; they must drop the site
// afterwards.
void LogQuota::EndSuppression(LogQuotaSite& site)
{
    sink(FormatToString("%s: %u similar lines suppressed\n", site.name, site.nSuppressed), site.mirror);
    site.fSuppressed = false;
    site.nSuppressed = 0;
    // The next line opens a new window.
    site.fWindowOpen = false;
}

void LogQuota::ExpireAt(int64_t now)
{
    nNextExpiry = NO_EXPIRY;
    std::vector<LogQuotaSite*> vStill;
    for (LogQuotaSite* site : vSuppressed) {
        const int64_t nEnd = site->nWindowStart + nWindowMicros;
        if (now >= nEnd) {
            EndSuppression(*site);
        } else {
            vStill.push_back(site);
            nNextExpiry = std::min(nNextExpiry, nEnd);
        }
    }
    vSuppressed.swap(vStill);
}

void LogQuota::Expire()
{
    const int64_t now = clock();
    const std::lock_guard<std::mutex> lock(mutex);
    if (now >= nNextExpiry) ExpireAt(now);
}

void LogQuota::Flush()
{
    const std::lock_guard<std::mutex> lock(mutex);
    for (LogQuotaSite* site : vSuppressed) EndSuppression(*site);
    // Without this, a later ExpireAt would write a second count note for each site.
    vSuppressed.clear();
    nNextExpiry = NO_EXPIRY;
}
