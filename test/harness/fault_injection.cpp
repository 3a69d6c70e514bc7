// libzorvane_fault_injection.so: loaded into a program with LD_PRELOAD, it fails one chosen write or sync of
// the files whose path matches a pattern, the way a failing disk does, or kills the process right there.
//
// It counts the calls it watches (write, pwrite, writev, pwritev, fwrite, fflush, fsync, fdatasync, rename
// and renameat) on matching files, and
//   ZORVANE_FAULT_PATTERN  shell patterns of the paths watched, ':' between them ('*' also matches '/');
//                          a call on an fd or FILE is matched by the path the kernel gives for the fd, a
//                          rename by either of its names; no pattern watches nothing
//   ZORVANE_FAULT_CALLS    the calls counted, ',' between them (default all of them)
//   ZORVANE_FAULT_NTH      the first counted call that fails (1 for the first; 0 or unset: none fails)
//   ZORVANE_FAULT_REPEAT   how many counted calls fail from that one on (default 1; 0: every later one)
//   ZORVANE_FAULT_ERRNO    EIO (default), ENOSPC, EROFS, EDQUOT or a number; "kill" sends the process
//                          SIGKILL at that call instead, before it does anything
//   ZORVANE_FAULT_ARM      a path: nothing is counted until a file exists there (checked at each watched call
//                          until it does), so a test can start counting at the step it sweeps
//   ZORVANE_FAULT_COUNT    a path where the count so far is kept, rewritten at every counted call
//   ZORVANE_FAULT_TRACE    a path where every counted call appends "<n> <call> <path> [failed]"
//
// A failed call does nothing and returns the failure (-1, 0 items, EOF) with errno set, as a disk's error
// does. Nothing here allocates after start-up or takes a lock the program may hold.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Call { WRITE, PWRITE, WRITEV, PWRITEV, FWRITE, FFLUSH, FSYNC, FDATASYNC, RENAME, CALL_COUNT };
const char* const CALL_NAMES[CALL_COUNT] = {"write",  "pwrite", "writev",    "pwritev", "fwrite",
                                            "fflush", "fsync",  "fdatasync", "rename"};

constexpr int KILL = -1;

struct Settings {
    char patterns[4096] = {0};
    bool calls[CALL_COUNT] = {};
    long nth = 0;
    long repeat = 1;
    int error = EIO;
    char armPath[4096] = {0};
    char countPath[4096] = {0};
    char tracePath[4096] = {0};
};

Settings g_settings;
std::atomic<bool> g_ready{false};
std::atomic<bool> g_armed{false};
std::atomic<long> g_count{0};

void CopySetting(char* dest, size_t size, const char* name)
{
    const char* value = std::getenv(name);
    if (value != nullptr) std::snprintf(dest, size, "%s", value);
}

int ParseErrno(const char* text)
{
    static const struct {
        const char* name;
        int value;
    } NAMES[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EROFS", EROFS}, {"EDQUOT", EDQUOT}, {"kill", KILL}};
    for (const auto& entry : NAMES) {
        if (std::strcmp(text, entry.name) == 0) return entry.value;
    }
    const int value = std::atoi(text);
    return value > 0 ? value : EIO;
}

__attribute__((constructor)) void ReadSettings()
{
    Settings& s = g_settings;
    CopySetting(s.patterns, sizeof(s.patterns), "ZORVANE_FAULT_PATTERN");
    CopySetting(s.armPath, sizeof(s.armPath), "ZORVANE_FAULT_ARM");
    CopySetting(s.countPath, sizeof(s.countPath), "ZORVANE_FAULT_COUNT");
    CopySetting(s.tracePath, sizeof(s.tracePath), "ZORVANE_FAULT_TRACE");
    const char* calls = std::getenv("ZORVANE_FAULT_CALLS");
    for (int call = 0; call < CALL_COUNT; ++call) {
        s.calls[call] = calls == nullptr || calls[0] == '\0';
    }
    if (calls != nullptr) {
        char list[512];
        std::snprintf(list, sizeof(list), "%s", calls);
        char* save = nullptr;
        for (char* name = strtok_r(list, ",", &save); name != nullptr; name = strtok_r(nullptr, ",", &save)) {
            for (int call = 0; call < CALL_COUNT; ++call) {
                if (std::strcmp(name, CALL_NAMES[call]) == 0) s.calls[call] = true;
            }
        }
    }
    if (const char* nth = std::getenv("ZORVANE_FAULT_NTH")) s.nth = std::atol(nth);
    if (const char* repeat = std::getenv("ZORVANE_FAULT_REPEAT")) s.repeat = std::atol(repeat);
    if (const char* error = std::getenv("ZORVANE_FAULT_ERRNO")) s.error = ParseErrno(error);
    g_armed = s.armPath[0] == '\0';
    g_ready = s.patterns[0] != '\0';
}

template <typename F>
F Real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Raw system calls only from here on: the library's own bookkeeping must not pass through the calls it
// watches.
void WriteFileRaw(const char* path, const char* text, size_t length, bool append)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const long fd = syscall(SYS_openat, AT_FDCWD, path, flags, 0644);
    if (fd < 0) return;
    syscall(SYS_write, fd, text, length);
    syscall(SYS_close, fd);
}

bool PathMatches(const char* path)
{
    char patterns[sizeof(g_settings.patterns)];
    std::memcpy(patterns, g_settings.patterns, sizeof(patterns));
    char* save = nullptr;
    for (char* pattern = strtok_r(patterns, ":", &save); pattern != nullptr;
         pattern = strtok_r(nullptr, ":", &save)) {
        if (fnmatch(pattern, path, 0) == 0) return true;
    }
    return false;
}

bool FdPath(int fd, char* path, size_t size)
{
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    const long length = syscall(SYS_readlinkat, AT_FDCWD, link, path, size - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    return true;
}

bool IsArmed()
{
    if (g_armed) return true;
    if (syscall(SYS_faccessat, AT_FDCWD, g_settings.armPath, F_OK, 0) != 0) return false;
    g_armed = true;
    return true;
}

// Counts a watched call on a file of that path and says whether it is to fail (errno set); kills the
// process when that is the fault asked for.
bool ShouldFail(Call call, const char* path)
{
    if (!g_ready || !g_settings.calls[call] || path == nullptr || !PathMatches(path) || !IsArmed()) return false;
    const long n = ++g_count;
    const Settings& s = g_settings;
    const bool fail = s.nth > 0 && n >= s.nth && (s.repeat == 0 || n < s.nth + s.repeat);
    char line[4200];
    if (s.countPath[0] != '\0') {
        const int length = std::snprintf(line, sizeof(line), "%ld\n", n);
        WriteFileRaw(s.countPath, line, length, false);
    }
    if (s.tracePath[0] != '\0') {
        const int length =
            std::snprintf(line, sizeof(line), "%ld %s %s%s\n", n, CALL_NAMES[call], path, fail ? " failed" : "");
        WriteFileRaw(s.tracePath, line, length, true);
    }
    if (!fail) return false;
    if (s.error == KILL) {
        syscall(SYS_kill, getpid(), SIGKILL);
    }
    errno = s.error;
    return true;
}

bool FdShouldFail(Call call, int fd)
{
    if (!g_ready || !g_settings.calls[call]) return false;
    char path[4096];
    return FdPath(fd, path, sizeof(path)) && ShouldFail(call, path);
}

} // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t count)
{
    static const auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    if (FdShouldFail(WRITE, fd)) return -1;
    return real(fd, buf, count);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset)
{
    static const auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (FdShouldFail(PWRITE, fd)) return -1;
    return real(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset)
{
    static const auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    if (FdShouldFail(PWRITE, fd)) return -1;
    return real(fd, buf, count, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int iovcnt)
{
    static const auto real = Real<ssize_t (*)(int, const struct iovec*, int)>("writev");
    if (FdShouldFail(WRITEV, fd)) return -1;
    return real(fd, iov, iovcnt);
}

ssize_t pwritev(int fd, const struct iovec* iov, int iovcnt, off_t offset)
{
    static const auto real = Real<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
    if (FdShouldFail(PWRITEV, fd)) return -1;
    return real(fd, iov, iovcnt, offset);
}

size_t fwrite(const void* ptr, size_t size, size_t nmemb, FILE* stream)
{
    static const auto real = Real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    if (FdShouldFail(FWRITE, fileno(stream))) return 0;
    return real(ptr, size, nmemb, stream);
}

int fflush(FILE* stream)
{
    static const auto real = Real<int (*)(FILE*)>("fflush");
    if (stream != nullptr && FdShouldFail(FFLUSH, fileno(stream))) return EOF;
    return real(stream);
}

int fsync(int fd)
{
    static const auto real = Real<int (*)(int)>("fsync");
    if (FdShouldFail(FSYNC, fd)) return -1;
    return real(fd);
}

int fdatasync(int fd)
{
    static const auto real = Real<int (*)(int)>("fdatasync");
    if (FdShouldFail(FDATASYNC, fd)) return -1;
    return real(fd);
}

static bool RenameShouldFail(int olddirfd, const char* oldpath, int newdirfd, const char* newpath)
{
    if (!g_ready || !g_settings.calls[RENAME]) return false;
    // Relative names are matched as given, against patterns that start with '*'.
    (void)olddirfd;
    (void)newdirfd;
    const char* path = oldpath != nullptr && PathMatches(oldpath) ? oldpath : newpath;
    return ShouldFail(RENAME, path);
}

int rename(const char* oldpath, const char* newpath)
{
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    if (RenameShouldFail(AT_FDCWD, oldpath, AT_FDCWD, newpath)) return -1;
    return real(oldpath, newpath);
}

int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath)
{
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    if (RenameShouldFail(olddirfd, oldpath, newdirfd, newpath)) return -1;
    return real(olddirfd, oldpath, newdirfd, newpath);
}

} // extern "C"
