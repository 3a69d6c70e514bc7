// The progress display of a task closes on every way out of it, exactly once.
#include "util/progress_scope.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Raised = std::vector<std::pair<std::string, int>>;

TEST(ProgressScopeTest, ClosesOnceOnEveryWayOut)
{
    ProgressScope::Signal signal;
    Raised raised;
    signal.connect([&](const std::string& title, int percent) { raised.emplace_back(title, percent); });

    {
        // Construction raises 0 and destruction 100, so one Report gives three entries.
        ProgressScope progress(signal, "Working...");
        progress.Report(40);
    }
    EXPECT_EQ(raised, (Raised{{"Working...", 0}, {"Working...", 40}, {"Working...", 100}}));

    raised.clear();
    // Unwinding destroys the scope before the exception is caught, so 100 is raised without a call
    // to Close.
    EXPECT_THROW(
        {
            ProgressScope progress(signal, "t");
            throw std::runtime_error("the task failed");
        },
        std::runtime_error);
    EXPECT_EQ(raised, (Raised{{"t", 0}, {"t", 100}}));

    raised.clear();
    {
        ProgressScope progress(signal, "t");
        progress.Close();
        // After the first Close, neither this report, the second Close nor the destructor raises
        // anything.
        progress.Report(50);
        progress.Close();
    }
    EXPECT_EQ(raised, (Raised{{"t", 0}, {"t", 100}}));
}

TEST(ProgressScopeTest, AHandlerThrowingAtTheCloseDoesNotEndTheProcess)
{
    ProgressScope::Signal signal;
    int nClosed = 0;
    signal.connect([&](const std::string&, int percent) {
        if (percent != 100) return;
        nClosed++;
        throw std::runtime_error("handler");
    });
    // The handler throws while logic_error is unwinding the stack, where an exception leaving the
    // destructor would call std::terminate. The handler's error must be swallowed, and the task's
    // own one must reach the caller.
    EXPECT_THROW(
        {
            ProgressScope progress(signal, "t");
            throw std::logic_error("the task failed");
        },
        std::logic_error);
    EXPECT_EQ(nClosed, 1);
}

} // namespace
