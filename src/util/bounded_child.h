// The running program started again in a child process, for work whose failure must not take the
// parent with it: code that may crash, loop or exhaust memory on the input it is given. The child
// is the same executable (/proc/self/exe), given its own arguments; it writes its answer on
// descriptor BOUNDED_CHILD_OUTPUT_FD, which the parent reads within a wall-clock time and a size it
// sets. The child bounds its own memory and processor time (BoundOwnResources) before it starts
// on the work. Linux only.
#ifndef ZORVANE_UTIL_BOUNDED_CHILD_H
#define ZORVANE_UTIL_BOUNDED_CHILD_H

#include "support/allocators.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The running program's own file, which the child is started from: without /proc (a bare chroot)
// no child can be started.
constexpr const char* BOUNDED_CHILD_PROGRAM = "/proc/self/exe";

// The child's descriptor for its answer. Its standard input, output and error are /dev/null.
constexpr int BOUNDED_CHILD_OUTPUT_FD = 3;

struct BoundedChildLimits {
    // How long the parent waits for the child's end before it kills it.
    int64_t nWallSeconds = 60;
    // How many bytes of answer the parent takes; a child that writes more is killed.
    size_t nMaxOutput = 1 << 20;
};

// How a child ran.
struct BoundedChildRun {
    enum class End {
        NOT_STARTED,       // no child could be started (nCode: the system's error)
        EXITED,            // it exited by itself (nCode: its exit status)
        SIGNALLED,         // a signal ended it (nCode: the signal), a bound of its own among them
        TIMED_OUT,         // it outlived the wall-clock time and was killed
        OUTPUT_TOO_LARGE,  // it wrote more than the size taken and was killed
        READ_FAILED,       // its answer or its end could not be read (nCode: the system's error)
    };
    End end = End::NOT_STARTED;
    int nCode = 0;
    // Its answer (pinned memory wiped on release: it may hold secrets). Complete only when it
    // exited by itself.
    SecureString output;

    bool Exited(int nStatus) const { return end == End::EXITED && nCode == nStatus; }
    // For the log: "exited with status 3", "ended by signal 6 (Aborted)", "was killed after 60
    // seconds", ...
    std::string Describe(const BoundedChildLimits& limits) const;
};

// Runs this program again with args after its name (args[0] is shown as its name), waits for its
// end within limits and returns how it ran. The child inherits the environment and no descriptor
// but its answer's; every signal starts at its default and none is blocked. Never throws for the
// child's sake; the child never outlives the call.
BoundedChildRun RunOwnProgramBounded(const std::vector<std::string>& args, const BoundedChildLimits& limits);

// For the child, first thing: caps the process's address space at what it uses now plus
// nMemoryBytes (never above a cap it already has) and its processor time at nCpuSeconds, and makes
// it leave no core file (its memory holds what it was given). False when a limit cannot be set.
[[nodiscard]] bool BoundOwnResources(uint64_t nMemoryBytes, uint64_t nCpuSeconds);

#endif // ZORVANE_UTIL_BOUNDED_CHILD_H
