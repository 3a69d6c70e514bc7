/*
 * Turns process signals into atomic flags, leaving the shutdown and log re-opening themselves to
 * code outside the handlers.
 */
#include "node/signal_handlers.h"

#include "util/log.h"
#include "util/shutdown.h"

#include <csignal>

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "signal handlers may only touch lock-free atomics");

void HandleTerminate(int)
{
    // Stored first, so a thread that sees the shutdown request also sees this flag.
    fTerminationRequested = true;
    fRequestShutdown = true;
}

void HandleHangUp(int)
{
    fReopenDebugLog = true;
}

void Install(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Restartable system calls, such as a blocking read, resume after the handler instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

} // namespace

void InstallSignalHandlers()
{
    Install(SIGTERM, HandleTerminate);
    Install(SIGINT, HandleTerminate);
    Install(SIGHUP, HandleHangUp);
    Install(SIGPIPE, SIG_IGN);
}
