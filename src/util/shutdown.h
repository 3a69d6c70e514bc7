// The shutdown request. Any thread may ask the node to stop; the daemon's main thread polls
// the request and runs the ordered shutdown, long-running loops poll it to end early.
#ifndef ZORVANE_UTIL_SHUTDOWN_H
#define ZORVANE_UTIL_SHUTDOWN_H

#include <atomic>

// A shutdown was requested. Cleared only by start-up when the user accepts a database rebuild.
extern std::atomic<bool> fRequestShutdown;
// The first stage of the ordered shutdown has run or is running; never cleared.
extern std::atomic<bool> fRestartRequested;

// Requests a shutdown (sets fRequestShutdown).
void StartShutdown();
// True when a shutdown was requested or the ordered shutdown has begun.
bool ShutdownRequested();

// Makes the process end with a failure status whenever it stops: the node met a fault that may
// have cost data it already counted on (a failed sync of stored blocks), which an orderly stop
// cannot make good. Never cleared.
void RequestFailureExit();
bool FailureExitRequested();

#endif // ZORVANE_UTIL_SHUTDOWN_H
