/*
 * Tests thread naming, the wrapper that logs a thread's start and end, thread priorities and the
 * core count. Names and priorities are changed on short-lived threads, so the test runner's own
 * thread keeps its settings. For the wrapper, OnNewThread carries an escaping exception back to
 * the test, while LogCapture and the stderr capture collect what was reported on the way.
 */
#include "util/threads.h"

#include "compat/thread_priority.h"
#include "util/log.h"
#include "log_capture.h"

#include <boost/function.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Written on the traced thread and read after that thread is joined, so it needs no lock.
std::string NameSeenInside;

void RecordThreadName()
{
    NameSeenInside = GetCurrentThreadName();
}

// Runs body on a new thread and returns its exception, if any, through rethrow.
template <typename Body>
std::exception_ptr OnNewThread(Body body)
{
    // An exception leaving a std::thread's function would end the process through std::terminate,
    // so it is caught inside and stored here. The join before the return makes reading it
    // race-free.
    std::exception_ptr caught;
    std::thread([&] {
        try {
            body();
        } catch (...) {
            caught = std::current_exception();
        }
    }).join();
    return caught;
}

} // namespace

TEST(Threads, RenameCutsLongNamesToTheSystemLimit)
{
    const struct {
        const char* name;
        const char* kept;
    } cases[] = {
        {"net", "net"},
        {"zorvane-msghand", "zorvane-msghand"},   // 15: kept whole
        {"zorvane-scriptch", "zorvane-scriptc"},  // 16: the last one goes
        {"zorvane-torcontrol", "zorvane-torcont"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Replaced by the name read back on the thread, so the empty-name case cannot pass without
        // a real reading.
        std::string seen = "unset";
        std::thread([&] {
            RenameCurrentThread(c.name);
            seen = GetCurrentThreadName();
        }).join();
        EXPECT_EQ(seen, c.kept) << c.name;
    }
    std::thread([] { RenameCurrentThread(nullptr); }).join();  // harmless
}

TEST(Threads, TracedThreadLogsStartAndExitUnderItsName)
{
    LogCapture capture;
    EXPECT_FALSE(OnNewThread([] { RunTracedThread("net", &RecordThreadName); }));
    EXPECT_EQ(capture.Finish(), "net thread start\nnet thread exit\n");
    // The thread itself gets a prefixed name, while the log lines use the bare one.
    EXPECT_EQ(NameSeenInside, "zorvane-net");
}

TEST(Threads, InterruptedTracedThreadLogsInterruptAndEndsCleanly)
{
    LogCapture capture;
    // The boost sleep is an interruption point; without one the loop would not notice the
    // interrupt and the join would hang.
    boost::function<void()> waitForever = [] {
        for (;;) boost::this_thread::sleep_for(boost::chrono::seconds(1));
    };
    bool started = false;
    boost::mutex m;
    boost::condition_variable cv;
    boost::thread thread([&] {
        {
            boost::lock_guard<boost::mutex> lock(m);
            started = true;
        }
        cv.notify_one();
        RunTracedThread("scheduler", waitForever);
    });
    {
        boost::unique_lock<boost::mutex> lock(m);
        // The predicate covers a notification sent before this wait begins as well as a spurious
        // wake-up.
        cv.wait(lock, [&] { return started; });
    }
    // The thread may not have reached its first sleep yet. Boost keeps the request pending until
    // the next interruption point, so it is not lost.
    thread.interrupt();
    thread.join();  // a boost thread ends quietly on its interruption exception
    EXPECT_EQ(capture.Finish(), "scheduler thread start\nscheduler thread interrupt\n");
}

TEST(Threads, TracedThreadReportsAndRethrowsEveryOtherException)
{
    const std::runtime_error boom("boom");
    // The reports contain typeid names as the Itanium C++ ABI writes them: St stands for std and
    // 13 is the length of "runtime_error". A compiler with other type names would need other
    // texts. The last three cases pass an empty function or a null pointer, which must end in an
    // exception and not a crash.
    const struct {
        const char* name;
        std::function<void()> run;
        const char* report;
    } cases[] = {
        {"dnsseed", [&] { RunTracedThread("dnsseed", std::function<void()>([&] { throw boom; })); },
         "EXCEPTION: St13runtime_error       \nboom       \n"},
        {"opencon", [] { RunTracedThread("opencon", [] { throw 42; }); }, "UNKNOWN EXCEPTION       \n"},
        {"mnbcon", [] { RunTracedThread("mnbcon", boost::function<void()>()); }, "call to empty boost::function"},
        {"addcon", [] { RunTracedThread("addcon", std::function<void()>()); }, "EXCEPTION: St17bad_function_call"},
        {"upnp", [] { RunTracedThread("upnp", static_cast<void (*)()>(nullptr)); },
         "EXCEPTION: St17bad_function_call"},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        testing::internal::CaptureStderr();
        const std::exception_ptr e = OnNewThread(c.run);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string log = capture.Finish();
        const std::string name = c.name;
        ASSERT_TRUE(e) << name;
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the log begins with the start line.
        EXPECT_EQ(log.rfind(name + " thread start\n", 0), 0u) << log;
        EXPECT_EQ(CountOf(log, c.report), 1u) << log;
        EXPECT_EQ(CountOf(log, " in " + name + "       \n"), 1u) << log;
        EXPECT_EQ(log.find("thread exit"), std::string::npos) << log;
        // The report must reach stderr as well as the log, once in each.
        EXPECT_EQ(CountOf(err, c.report), 1u) << err;
    }

    // The very object thrown leaves the wrapper.
    const std::exception_ptr e = OnNewThread([&] {
        LogCapture quiet;
        testing::internal::CaptureStderr();
        try {
            RunTracedThread("net", std::function<void()>([&] { throw boom; }));
        } catch (...) {
            // Ends the capture before the exception moves on, because GoogleTest allows one stderr
            // capture at a time. The bare throw then passes on the same exception object.
            testing::internal::GetCapturedStderr();
            throw;
        }
    });
    try {
        std::rethrow_exception(e);
    } catch (const std::runtime_error& thrown) {
        EXPECT_STREQ(thrown.what(), "boom");
    }
}

TEST(Threads, PriorityBecomesTheThreadsOwnNiceValue)
{
    // Nice values run the other way: a higher priority means a lower number. The first and last
    // rows go past the named priorities and must give the same result as the nearest one.
    const struct {
        int priority;
        int nice;
    } cases[] = {{-15, 19}, {THREAD_PRIORITY_LOWEST, 19}, {THREAD_PRIORITY_BELOW_NORMAL, 10},
                 {THREAD_PRIORITY_NORMAL, 0},  {THREAD_PRIORITY_ABOVE_NORMAL, -5}, {THREAD_PRIORITY_HIGHEST, -10},
                 {15, -10}};
    for (const auto& c : cases) EXPECT_EQ(NiceValueForThreadPriority(c.priority), c.nice) << c.priority;

    const int before = ::getpriority(PRIO_PROCESS, 0);
    int inside = 0;
    std::thread([&] {
        // The lowest priority is used because raising a nice value needs no privilege on Linux,
        // while lowering it usually does.
        SetCurrentThreadPriority(THREAD_PRIORITY_LOWEST);
        // Linux keeps a nice value per thread, so the kernel's thread id selects this thread's
        // own.
        inside = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    }).join();
    EXPECT_EQ(inside, 19);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), before) << "other threads keep theirs";
}

TEST(Threads, CoreCountIsPositiveAndAtMostTheLogicalCount)
{
    const int cores = GetProcessorCoreCount();
    EXPECT_GT(cores, 0);
    const unsigned logical = std::thread::hardware_concurrency();
    // The standard lets hardware_concurrency return 0 when the number is unknown, and then there
    // is nothing to compare with.
    if (logical > 0) {
        EXPECT_LE(static_cast<unsigned>(cores), logical);
    }
}
