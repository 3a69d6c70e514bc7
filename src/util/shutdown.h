// The shutdown request. Any thread may ask the node to stop; the daemon's main thread polls
// the request and runs the ordered shutdown, long-running loops poll it to end early.
//
// How the process ends is decided here too: a stop that a failure forced (a write of the chain
// state, the block files or the wallet that the system refused, a wallet it cannot trust) ends
// with a failure status, in the daemon and in the graphical program alike.
#ifndef ZORVANE_UTIL_SHUTDOWN_H
#define ZORVANE_UTIL_SHUTDOWN_H

#include <atomic>

// A shutdown was requested. Cleared only by start-up when the user accepts a database rebuild.
extern std::atomic<bool> fRequestShutdown;
// The first stage of the ordered shutdown has run or is running; never cleared.
extern std::atomic<bool> fRestartRequested;

// A termination signal (SIGTERM, SIGINT) asked the process to end: a front end ends then without
// waiting for the user, whatever it still has to show. Set with fRequestShutdown by the signal
// handler (a lock-free store); never cleared.
extern std::atomic<bool> fTerminationRequested;

// Requests a shutdown (sets fRequestShutdown).
void StartShutdown();
// True when a shutdown was requested or the ordered shutdown has begun.
bool ShutdownRequested();

// Makes the process end with a failure status whenever it stops: the node met a failure that
// may have cost data it counted on, which an orderly stop cannot make good. Never cleared.
void RequestFailureExit();
bool FailureExitRequested();

// RequestFailureExit, then StartShutdown: the stop of a node that cannot go on safely.
void StartFailureShutdown();

// The exit status of the process once it stopped: EXIT_FAILURE when the run did not go as asked
// (fRanAsAsked false: a refused command line, a failed start-up) or a failure forced or marred
// the stop (FailureExitRequested), else EXIT_SUCCESS.
int ProcessExitStatus(bool fRanAsAsked);

// The reports of failures that force a stop, from the moment the stop is requested until the
// user was told (a front end's box was closed): a front end does not quit while one is pending,
// and the process does not end before they are done. Begin before the stop is requested, End
// once the report is done.
void BeginFailureReport();
void EndFailureReport();
bool FailureReportsPending();
// One failure report pending for the scope's life (BeginFailureReport, then EndFailureReport).
struct FailureReportScope {
    FailureReportScope() { BeginFailureReport(); }
    ~FailureReportScope() { EndFailureReport(); }
    FailureReportScope(const FailureReportScope&) = delete;
    FailureReportScope& operator=(const FailureReportScope&) = delete;
};
// Waits, at most nTimeoutSeconds, until no failure report is pending. Call with no lock held.
void WaitForFailureReports(int nTimeoutSeconds = 120);

#endif // ZORVANE_UTIL_SHUTDOWN_H
