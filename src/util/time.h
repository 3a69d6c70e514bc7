// The node's clocks and time texts. All times are signed 64-bit counts since the Unix epoch,
// in the unit the name says. GetTime and the log stamp follow the mock time; the others never do.
#ifndef ZORVANE_UTIL_TIME_H
#define ZORVANE_UTIL_TIME_H

#include <cstdint>
#include <string>

// Seconds: the mock time when one is set (returned as is, whatever its sign), else the wall clock.
int64_t GetTime();
inline int64_t GetTimeSeconds() { return GetTime(); }
// Sets the mock time; 0 returns to real time.
void SetMockTime(int64_t seconds);
// Wall-clock milliseconds and microseconds; never mocked.
int64_t GetTimeMilliseconds();
int64_t GetTimeMicroseconds();
// GetTimeMicroseconds() / 1000000: real seconds for peer bookkeeping even under a mock time.
int64_t GetSystemTimeSeconds();
// Time stamp of log lines: the mock second (x 1000000) when set, else GetTimeMicroseconds().
int64_t GetLogTimeMicroseconds();

// Sleeps n milliseconds; for n > 0 a Boost.Thread interruption point (throws
// boost::thread_interrupted). Measured on a steady clock, so clock changes do not stretch it.
void SleepMilliseconds(int64_t n);

// strftime-style text of t in UTC, in the "C" locale ("%Y-%m-%d %H:%M:%S" and the like).
std::string FormatDateTime(const char* pattern, int64_t t);
// "1d 01h:01m:01s", "01h:00m:00s" or "00m:59s": larger units only when not zero.
std::string FormatDurationDHMS(int64_t d);

#endif // ZORVANE_UTIL_TIME_H
