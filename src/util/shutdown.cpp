/*
 * Holds the process-wide stop state in two forms: atomic flags that the functions here only ever
 * raise, and a count of open failure reports guarded by a mutex. The flags are polled, while the
 * count can also be waited on through its condition variable.
 */
#include "util/shutdown.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

std::atomic<bool> fRequestShutdown{false};
std::atomic<bool> fRestartRequested{false};
std::atomic<bool> fTerminationRequested{false};

namespace {

std::atomic<bool> fFailureExit{false};

struct PendingReports {
    std::mutex mutex;
    std::condition_variable cond;
    int nPending = 0;
};

PendingReports& Pending()
{
    static PendingReports* pending = new PendingReports(); // never destroyed: a report may outlive exit
    return *pending;
}

} // namespace

void StartShutdown()
{
    fRequestShutdown = true;
}

bool ShutdownRequested()
{
    return fRequestShutdown || fRestartRequested;
}

void RequestFailureExit()
{
    fFailureExit = true;
}

bool FailureExitRequested()
{
    return fFailureExit;
}

void StartFailureShutdown()
{
    // The failure flag goes up first, so a thread that sees the shutdown request made here also
    // sees the failure status.
    RequestFailureExit();
    StartShutdown();
}

int ProcessExitStatus(bool fRanAsAsked)
{
    return fRanAsAsked && !FailureExitRequested() ? EXIT_SUCCESS : EXIT_FAILURE;
}

void BeginFailureReport()
{
    PendingReports& pending = Pending();
    std::lock_guard<std::mutex> guard(pending.mutex);
    ++pending.nPending;
}

void EndFailureReport()
{
    PendingReports& pending = Pending();
    std::lock_guard<std::mutex> guard(pending.mutex);
    --pending.nPending;
    // With two reports open, the first end wakes the waiter, which finds 1 still pending and
    // sleeps on.
    pending.cond.notify_all();
}

bool FailureReportsPending()
{
    PendingReports& pending = Pending();
    std::lock_guard<std::mutex> guard(pending.mutex);
    return pending.nPending > 0;
}

void WaitForFailureReports(int nTimeoutSeconds)
{
    PendingReports& pending = Pending();
    std::unique_lock<std::mutex> lock(pending.mutex);
    // Returns at once when the count is 0; the wait releases the mutex, so EndFailureReport can
    // get in. A timeout returns just the same, with reports possibly still pending.
    pending.cond.wait_for(lock, std::chrono::seconds(nTimeoutSeconds), [&] { return pending.nPending == 0; });
}
