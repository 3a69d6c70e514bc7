/*
 * Wraps the system calls for thread priority, naming and core counting, and supplies the log lines
 * that RunTracedThread writes around a thread's work. Each naming or priority call acts on the
 * calling thread, so it has to run inside the thread concerned.
 */
#include "util/threads.h"

#include "compat/cpu_topology.h"
#include "compat/thread_priority.h"
#include "util/format.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <thread>

void SetCurrentThreadPriority(int priority)
{
    // On Linux a nice value set for a thread id applies to that thread alone.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, tid, NiceValueForThreadPriority(priority));
}

int GetProcessorCoreCount()
{
    const int cores = CountPhysicalCores("/sys/devices/system/cpu");
    if (cores > 0) return cores;
    return static_cast<int>(std::thread::hardware_concurrency());
}

void RenameCurrentThread(const char* name)
{
    if (name == nullptr) return;
    // pthread_setname_np rejects a longer name instead of shortening it, and the thread would keep
    // its old one.
    const std::string cut = std::string(name).substr(0, MAX_THREAD_NAME_LENGTH);
    (void)::pthread_setname_np(::pthread_self(), cut.c_str());
}

namespace threads_detail {

void TraceThreadStart(const char* name)
{
    // The prefix uses 8 of the 15 characters: "scheduler" becomes "zorvane-schedul", while the log
    // line keeps the full name.
    RenameCurrentThread(FormatToString("zorvane-%s", name).c_str());
    LogPrintf("%s thread start\n", name);
}

void TraceThreadExit(const char* name)
{
    LogPrintf("%s thread exit\n", name);
}

void TraceThreadInterrupt(const char* name)
{
    LogPrintf("%s thread interrupt\n", name);
}

} // namespace threads_detail
