#include "util/shutdown.h"

std::atomic<bool> fRequestShutdown{false};
std::atomic<bool> fRestartRequested{false};

namespace {
std::atomic<bool> fFailureExit{false};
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
