/*
 * Checks that a shutdown is reported when either of two global flags is set, and that a request
 * made on one thread reaches another that polls for it.
 */
#include "util/shutdown.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {
// The flags outlive a test, so one left set would make a later test start with a shutdown already
// requested.
struct ShutdownFlagsGuard {
    ~ShutdownFlagsGuard()
    {
        fRequestShutdown = false;
        fRestartRequested = false;
    }
};
} // namespace

TEST(Shutdown, EitherFlagCountsAsARequest)
{
    ShutdownFlagsGuard guard;
    EXPECT_FALSE(ShutdownRequested());
    fRestartRequested = true;
    EXPECT_TRUE(ShutdownRequested());
    fRestartRequested = false;
    StartShutdown();
    EXPECT_TRUE(fRequestShutdown);
    EXPECT_TRUE(ShutdownRequested());
    // Start-up clears the request when the user accepts a rebuild.
    fRequestShutdown = false;
    EXPECT_FALSE(ShutdownRequested());
}

TEST(Shutdown, ARequestFromAnotherThreadIsSeen)
{
    ShutdownFlagsGuard guard;
    std::thread requester([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        StartShutdown();
    });
    // The time limit turns a request that is not seen into a failed check instead of an endless
    // loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ShutdownRequested() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    requester.join();
    EXPECT_TRUE(ShutdownRequested());
}
