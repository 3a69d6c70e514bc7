// The microsecond clock of the peer logic: when block downloads started and stalled, ping
// times, send timers and download timeouts all read it. It is the wall clock, never the mock
// time, unless a test installs its own.
#ifndef ZORVANE_P2P_PEER_CLOCK_H
#define ZORVANE_P2P_PEER_CLOCK_H

#include <cstdint>
#include <functional>

// Microseconds since 1970: GetTimeMicroseconds, or the installed clock. Any thread.
int64_t GetPeerTimeMicros();
// Installs a clock; an empty function brings back the wall clock. Thread-safe.
void SetPeerClock(std::function<int64_t()> clock);

#endif // ZORVANE_P2P_PEER_CLOCK_H
