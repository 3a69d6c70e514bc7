// The program run again in a bounded child: its answer and exit pass through, and a child that
// crashes, outlives its time, writes too much or exceeds its own bounds ends as such and never
// outlives the call. The child is this test program, which takes the role before its main.
#include "util/bounded_child.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr const char* CHILD_ROLE = "--bounded-child-test-role";
constexpr uint64_t MIB = 1024 * 1024;

void Answer(const std::string& text)
{
    for (size_t nDone = 0; nDone < text.size();) {
        const ssize_t n = ::write(BOUNDED_CHILD_OUTPUT_FD, text.data() + nDone, text.size() - nDone);
        if (n <= 0) std::_Exit(100);
        nDone += static_cast<size_t>(n);
    }
}

// The descriptors above the answer's that the child holds.
int CountOtherDescriptors()
{
    int n = 0;
    for (int fd = BOUNDED_CHILD_OUTPUT_FD + 1; fd < 1024; ++fd) n += ::fcntl(fd, F_GETFD) != -1;
    return n;
}

// Whether an allocation of nBytes, touched, succeeds.
bool Allocates(size_t nBytes)
{
    char* p = static_cast<char*>(std::malloc(nBytes));
    if (p == nullptr) return false;
    std::memset(p, 1, nBytes);
    const bool fTouched = p[nBytes - 1] == 1;
    std::free(p);
    return fTouched;
}

int RunRole(const std::string& strRole)
{
    if (strRole == "answer") {
        Answer("the answer");
        return 7;
    }
    if (strRole == "abort") {
        Answer("half an answer");
        std::abort();
    }
    if (strRole == "sleep") {
        for (;;) ::pause();
    }
    if (strRole == "close-and-sleep") {
        ::close(BOUNDED_CHILD_OUTPUT_FD);
        for (;;) ::pause();
    }
    if (strRole == "flood") {
        const std::string chunk(64 * 1024, 'x');
        for (;;) Answer(chunk);
    }
    if (strRole == "inherited") {
        sigset_t mask;
        sigprocmask(SIG_BLOCK, nullptr, &mask);
        Answer(std::to_string(CountOtherDescriptors()) + " " + std::to_string(sigismember(&mask, SIGUSR1)) + " " +
               std::to_string(::fcntl(0, F_GETFD) != -1));
        return 0;
    }
    if (strRole == "memory") {
        if (!BoundOwnResources(64 * MIB, 60)) return 101;
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        Answer(std::to_string(Allocates(16 * MIB)) + " " + std::to_string(Allocates(256 * MIB)) + " " +
               std::to_string(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0)) + " " + std::to_string(core.rlim_cur));
        return 0;
    }
    if (strRole == "spin") {
        if (!BoundOwnResources(64 * MIB, 1)) return 101;
        for (volatile uint64_t n = 0;; n = n + 1) {
        }
    }
    return 102;
}

__attribute__((constructor)) void TakeTheChildRole(int argc, char** argv, char**)
{
    if (argc == 3 && std::strcmp(argv[1], CHILD_ROLE) == 0) std::_Exit(RunRole(argv[2]));
}

BoundedChildRun RunChild(const std::string& strRole, int64_t nWallSeconds = 120, size_t nMaxOutput = MIB)
{
    BoundedChildLimits limits;
    limits.nWallSeconds = nWallSeconds;
    limits.nMaxOutput = nMaxOutput;
    return RunOwnProgramBounded({"bounded-child", CHILD_ROLE, strRole}, limits);
}

std::string Text(const BoundedChildRun& run) { return std::string(run.output.begin(), run.output.end()); }

// No child of the test is left, running or unreaped.
void ExpectNoChildLeft()
{
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(BoundedChildTest, TheAnswerAndTheEndPassThrough)
{
    const BoundedChildRun answered = RunChild("answer");
    EXPECT_TRUE(answered.Exited(7));
    EXPECT_EQ(Text(answered), "the answer");

    const BoundedChildRun aborted = RunChild("abort");
    EXPECT_EQ(aborted.end, BoundedChildRun::End::SIGNALLED);
    EXPECT_EQ(aborted.nCode, SIGABRT);
    EXPECT_FALSE(aborted.Exited(0));
    EXPECT_EQ(aborted.Describe(BoundedChildLimits()), "was ended by signal 6 (Aborted)");
    ExpectNoChildLeft();
}

// A child that neither ends nor stops writing is killed and reaped, whether it holds its answer
// open or has closed it.
TEST(BoundedChildTest, AChildThatDoesNotEndIsKilled)
{
    struct Case {
        const char* role;
        int64_t nWallSeconds;
        BoundedChildRun::End end;
    };
    for (const Case& c : {Case{"sleep", 1, BoundedChildRun::End::TIMED_OUT},
                          Case{"close-and-sleep", 1, BoundedChildRun::End::TIMED_OUT},
                          Case{"flood", 120, BoundedChildRun::End::OUTPUT_TOO_LARGE}}) {
        const BoundedChildRun run = RunChild(c.role, c.nWallSeconds);
        EXPECT_EQ(run.end, c.end) << c.role;
        EXPECT_TRUE(run.output.empty()) << c.role;
        ExpectNoChildLeft();
    }
}

// The child inherits neither the parent's descriptors nor its blocked signals.
TEST(BoundedChildTest, TheChildStartsClean)
{
    const int fdOpen = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fdOpen, 0);
    sigset_t block;
    sigset_t before;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &before);
    const BoundedChildRun run = RunChild("inherited");
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(fdOpen);
    EXPECT_TRUE(run.Exited(0));
    EXPECT_EQ(Text(run), "0 0 1");
}

// Its own bounds hold: an allocation beyond the memory bound fails, processor time beyond its
// bound ends it, and it can leave no core file.
TEST(BoundedChildTest, TheChildsOwnBoundsHold)
{
    const BoundedChildRun memory = RunChild("memory");
    EXPECT_TRUE(memory.Exited(0)) << memory.Describe(BoundedChildLimits());
    EXPECT_EQ(Text(memory), "1 0 0 0");

    const BoundedChildRun spin = RunChild("spin");
    EXPECT_EQ(spin.end, BoundedChildRun::End::SIGNALLED);
    EXPECT_TRUE(spin.nCode == SIGXCPU || spin.nCode == SIGKILL) << spin.nCode;
    ExpectNoChildLeft();
}

} // namespace
