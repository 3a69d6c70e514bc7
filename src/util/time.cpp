/*
 * Reads the wall clock in several units, with a process-wide mock second that GetTime and
 * GetLogTimeMicroseconds consult first, and turns times into text. The finer clocks share one
 * microsecond reading and divide it down, dropping the fraction.
 */
#include "util/time.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

namespace {
// Zero means no mock is set, so the epoch itself cannot be mocked. Relaxed ordering is enough
// because no other data is published through this value.
std::atomic<int64_t> nMockTimeSeconds{0};

int64_t WallMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}
} // namespace

int64_t GetTime()
{
    const int64_t mock = nMockTimeSeconds.load(std::memory_order_relaxed);
    if (mock != 0) return mock;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // std::time reports failure as -1, which this catches along with a clock set to the epoch or
    // earlier.
    assert(now > 0);
    return now;
}

void SetMockTime(int64_t seconds) { nMockTimeSeconds.store(seconds, std::memory_order_relaxed); }

int64_t GetTimeMilliseconds()
{
    const int64_t now = WallMicroseconds() / 1000;
    assert(now > 0);
    return now;
}

int64_t GetTimeMicroseconds()
{
    const int64_t now = WallMicroseconds();
    assert(now > 0);
    return now;
}

int64_t GetSystemTimeSeconds() { return GetTimeMicroseconds() / 1000000; }

int64_t GetLogTimeMicroseconds()
{
    const int64_t mock = nMockTimeSeconds.load(std::memory_order_relaxed);
    // Log stamps under a mock time have no fraction: mock second 5 gives 5000000.
    if (mock != 0) return mock * 1000000;
    return GetTimeMicroseconds();
}

void SleepMilliseconds(int64_t n)
{
    // Returns before reaching Boost, so a pending interruption is not noticed here.
    if (n <= 0) return;
    boost::this_thread::sleep_for(boost::chrono::milliseconds(n));
}

std::string FormatDateTime(const char* pattern, int64_t t)
{
    const std::time_t value = static_cast<std::time_t>(t);
    std::tm tm{};
    if (gmtime_r(&value, &tm) == nullptr) return std::string();  // year out of range of struct tm
    // Imbue the classic locale: a GUI may have set a user locale for the process.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::put_time(&tm, pattern);
    return out.str();
}

std::string FormatDurationDHMS(int64_t d)
{
    // For d = 90061: 90061 % 60 = 1 second, 1501 % 60 = 1 minute, 25 % 24 = 1 hour and 1 day,
    // giving "1d 01h:01m:01s".
    const int seconds = static_cast<int>(d % 60);
    const int minutes = static_cast<int>(d / 60 % 60);
    const int hours = static_cast<int>(d / 3600 % 24);
    const int days = static_cast<int>(d / 86400);
    char buffer[64];
    // The largest nonzero unit picks the form and the smaller ones are then printed even when
    // zero: 86400 gives "1d 00h:00m:00s".
    if (days != 0) {
        std::snprintf(buffer, sizeof(buffer), "%dd %02dh:%02dm:%02ds", days, hours, minutes, seconds);
    } else if (hours != 0) {
        std::snprintf(buffer, sizeof(buffer), "%02dh:%02dm:%02ds", hours, minutes, seconds);
    } else {
        std::snprintf(buffer, sizeof(buffer), "%02dm:%02ds", minutes, seconds);
    }
    return buffer;
}
