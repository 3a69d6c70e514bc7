#include "util/bounded_child.h"

#include "support/cleanse.h"
#include "util/format.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// How often the end of a child that closed its answer is looked for.
constexpr auto EXIT_POLL_INTERVAL = std::chrono::milliseconds(10);
constexpr size_t READ_CHUNK = 64 * 1024;

// Closes a descriptor when it goes out of scope.
struct FdCloser {
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0) ::close(fd);
    }
};

int MillisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, 1000));
}

// Starts the program again with args, its answer going into fdAnswer; the child's id, or -1 with
// errno set.
pid_t SpawnSelf(const std::vector<std::string>& args, int fdAnswer)
{
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fdAnswer, BOUNDED_CHILD_OUTPUT_FD);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The parent's files, sockets and locks are none of the child's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, BOUNDED_CHILD_OUTPUT_FD + 1);
#endif
    // A signal the parent blocks or ignores (a bound's signal among them) acts in the child.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int nErr = posix_spawn(&pid, BOUNDED_CHILD_PROGRAM, &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (nErr != 0) {
        errno = nErr;
        return -1;
    }
    return pid;
}

// Waits for the child's end until deadline; false when it has not ended by then.
bool WaitForEnd(pid_t pid, Clock::time_point deadline, int& nStatus)
{
    for (;;) {
        const pid_t ret = ::waitpid(pid, &nStatus, WNOHANG);
        if (ret == pid) return true;
        if (ret < 0 && errno != EINTR) {
            // Reaped elsewhere (a SIGCHLD set to be ignored): its end is unknown.
            nStatus = -errno;
            return true;
        }
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(EXIT_POLL_INTERVAL);
    }
}

void KillAndReap(pid_t pid)
{
    ::kill(pid, SIGKILL);
    int nStatus = 0;
    while (::waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
    }
}

// Reads the child's answer from fd into run.output until its end, the deadline or the size limit;
// false (run.end set) when the child had to be stopped.
bool ReadAnswer(int fd, Clock::time_point deadline, const BoundedChildLimits& limits, BoundedChildRun& run)
{
    std::vector<char> buffer(READ_CHUNK);
    bool fDone = false;
    while (!fDone) {
        if (Clock::now() >= deadline) {
            run.end = BoundedChildRun::End::TIMED_OUT;
            break;
        }
        pollfd pfd{fd, POLLIN, 0};
        const int nReady = ::poll(&pfd, 1, MillisecondsUntil(deadline));
        if (nReady < 0 && errno != EINTR) {
            run.end = BoundedChildRun::End::READ_FAILED;
            run.nCode = errno;
            break;
        }
        if (nReady <= 0) continue;
        const ssize_t nRead = ::read(fd, buffer.data(), buffer.size());
        if (nRead < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (nRead < 0) {
            run.end = BoundedChildRun::End::READ_FAILED;
            run.nCode = errno;
            break;
        }
        if (nRead == 0) {
            fDone = true;
        } else if (run.output.size() + static_cast<size_t>(nRead) > limits.nMaxOutput) {
            run.end = BoundedChildRun::End::OUTPUT_TOO_LARGE;
            break;
        } else {
            try {
                run.output.append(buffer.data(), static_cast<size_t>(nRead));
            } catch (const std::bad_alloc&) {
                run.end = BoundedChildRun::End::READ_FAILED;
                run.nCode = ENOMEM;
                break;
            }
        }
    }
    CleanseMemory(buffer.data(), buffer.size());
    return fDone;
}

uint64_t AddressSpaceInUse()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long long nPages = 0;
    const bool fRead = std::fscanf(statm, "%llu", &nPages) == 1;
    std::fclose(statm);
    return fRead ? nPages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

// Sets the limits of resource, never above the hard limit already in force.
bool LowerLimit(int resource, rlim_t nSoft, rlim_t nHard)
{
    rlimit current{};
    if (::getrlimit(resource, &current) != 0) return false;
    rlimit wanted{nSoft, nHard};
    if (current.rlim_max != RLIM_INFINITY) {
        wanted.rlim_max = std::min(wanted.rlim_max, current.rlim_max);
        wanted.rlim_cur = std::min(wanted.rlim_cur, current.rlim_max);
    }
    return ::setrlimit(resource, &wanted) == 0;
}

} // namespace

std::string BoundedChildRun::Describe(const BoundedChildLimits& limits) const
{
    switch (end) {
    case End::NOT_STARTED:
        return FormatToString("could not be started from %s (%s)", BOUNDED_CHILD_PROGRAM, std::strerror(nCode));
    case End::EXITED:
        return FormatToString("exited with status %d", nCode);
    case End::SIGNALLED:
        return FormatToString("was ended by signal %d (%s)", nCode, strsignal(nCode));
    case End::TIMED_OUT:
        return FormatToString("was killed after %d seconds", limits.nWallSeconds);
    case End::OUTPUT_TOO_LARGE:
        return FormatToString("was killed for writing more than %u bytes", limits.nMaxOutput);
    case End::READ_FAILED:
        return FormatToString("could not be followed (%s)", std::strerror(nCode));
    }
    return std::string();
}

BoundedChildRun RunOwnProgramBounded(const std::vector<std::string>& args, const BoundedChildLimits& limits)
{
    BoundedChildRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        run.nCode = errno;
        return run;
    }
    FdCloser reader{fds[0]};
    FdCloser writer{fds[1]};
    const pid_t pid = SpawnSelf(args, writer.fd);
    if (pid < 0) {
        run.nCode = errno;
        return run;
    }
    // Only the child holds the writing end now: its end closes the answer.
    ::close(writer.fd);
    writer.fd = -1;

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.nWallSeconds);
    int nStatus = 0;
    if (!ReadAnswer(reader.fd, deadline, limits, run) || !WaitForEnd(pid, deadline, nStatus)) {
        if (run.end == BoundedChildRun::End::NOT_STARTED) run.end = BoundedChildRun::End::TIMED_OUT;
        KillAndReap(pid);
        run.output.clear();
        return run;
    }
    if (nStatus < 0) {
        run.end = BoundedChildRun::End::READ_FAILED;
        run.nCode = -nStatus;
    } else if (WIFEXITED(nStatus)) {
        run.end = BoundedChildRun::End::EXITED;
        run.nCode = WEXITSTATUS(nStatus);
    } else {
        run.end = BoundedChildRun::End::SIGNALLED;
        run.nCode = WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0;
    }
    return run;
}

bool BoundOwnResources(uint64_t nMemoryBytes, uint64_t nCpuSeconds)
{
    // No core file, and no other process of the user may read this one's memory.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 || !LowerLimit(RLIMIT_CORE, 0, 0)) return false;
    const uint64_t nInUse = AddressSpaceInUse();
    if (nInUse == 0) return false;
    const rlim_t nAddressSpace = static_cast<rlim_t>(nInUse + nMemoryBytes);
    // Past the soft limit of processor time comes SIGXCPU, a few seconds later SIGKILL.
    return LowerLimit(RLIMIT_AS, nAddressSpace, nAddressSpace) &&
           LowerLimit(RLIMIT_CPU, static_cast<rlim_t>(nCpuSeconds), static_cast<rlim_t>(nCpuSeconds + 5));
}
