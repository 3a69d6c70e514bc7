// libzorvane_fault_injection.so: loaded into a program with LD_PRELOAD, it fails one chosen write or sync of
// the files whose path matches a pattern, the way a failing disk does, or kills the process right there; and
// it can keep a journal of what the matching files would look like after a power cut at any point.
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
//   ZORVANE_FAULT_JOURNAL  an existing directory where the journal is kept (none: no journal)
//
// A failed call does nothing and returns the failure (-1, 0 items, EOF) with errno set, as a disk's error
// does. Nothing here allocates after start-up or takes a lock the program may hold.
//
// The journal. Every successful sync of a matching file or directory, and every creation and removal of a
// matching name, appends one line to <journal>/journal, from the start of the process (whatever the calls
// counted and the arm file), each line numbered by one counter shared by all the processes of a run:
//   <n> sync <inode> <path>            fsync or fdatasync of a file; <journal>/<n> holds the file's bytes then
//   <n> dirsync <inode> <path>         fsync or fdatasync of a directory; <journal>/<n> lists its names then,
//                                      one "<inode> <d|f|o> <name>" line each (directory, file, other)
//   <n> create <inode> <d|f> <path>    a new file (open, creat or fopen that made it) or directory (mkdir)
//   <n> unlink <inode> <path>          a name removed (unlink, unlinkat, remove, rmdir)
//   <n> rename <inode> <old>\t<new>    a name moved (rename, renameat, renameat2)
//   <n> gone <inode> <path>            the removal or a rename over it took the inode's last name
// That is what a power cut leaves under strict rules, where a file keeps only the bytes of its last sync and
// a name lasts only once its directory was synced after it changed: the state of any point n is the state
// before the run, each inode with its last synced bytes up to n, each directory with the names of its last
// sync up to n (test_framework/faults.py builds it). Inode numbers can come back after a "gone": the create
// lines say where a number starts a new file.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Call { WRITE, PWRITE, WRITEV, PWRITEV, FWRITE, FFLUSH, FSYNC, FDATASYNC, RENAME, CALL_COUNT };
const char* const CALL_NAMES[CALL_COUNT] = {"write",  "pwrite", "writev",    "pwritev", "fwrite",
                                            "fflush", "fsync",  "fdatasync", "rename"};

constexpr int KILL = -1;
constexpr size_t PATH_SIZE = 4096;

struct Settings {
    char patterns[4096] = {0};
    bool calls[CALL_COUNT] = {};
    long nth = 0;
    long repeat = 1;
    int error = EIO;
    char armPath[PATH_SIZE] = {0};
    char countPath[PATH_SIZE] = {0};
    char tracePath[PATH_SIZE] = {0};
    char journalDir[PATH_SIZE] = {0};
    char journalPath[PATH_SIZE] = {0};
};

Settings g_settings;
std::atomic<bool> g_ready{false};
std::atomic<bool> g_armed{false};
std::atomic<long> g_count{0};
// The journal's line counter, in a file shared by every process that keeps the same journal.
long* g_journalCounter = nullptr;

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

// dir + "/" + name into out; false when that does not fit.
bool JoinPath(char* out, size_t size, const char* dir, const char* name)
{
    const size_t dirLength = std::strlen(dir);
    const size_t nameLength = std::strlen(name);
    if (dirLength + 1 + nameLength >= size) return false;
    std::memcpy(out, dir, dirLength);
    out[dirLength] = '/';
    std::memcpy(out + dirLength + 1, name, nameLength + 1);
    return true;
}

// Maps <journal>/counter, made 8 bytes long when new; null when that fails (no journal is kept then).
long* MapJournalCounter(const char* journalDir)
{
    char path[PATH_SIZE];
    if (!JoinPath(path, sizeof(path), journalDir, "counter")) return nullptr;
    const long fd = syscall(SYS_openat, AT_FDCWD, path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat st;
    void* counter = MAP_FAILED;
    if (fstat(static_cast<int>(fd), &st) == 0 &&
        (st.st_size >= static_cast<off_t>(sizeof(long)) || syscall(SYS_ftruncate, fd, sizeof(long)) == 0)) {
        counter = mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED, static_cast<int>(fd), 0);
    }
    syscall(SYS_close, fd);
    return counter == MAP_FAILED ? nullptr : static_cast<long*>(counter);
}

__attribute__((constructor)) void ReadSettings()
{
    Settings& s = g_settings;
    CopySetting(s.patterns, sizeof(s.patterns), "ZORVANE_FAULT_PATTERN");
    CopySetting(s.armPath, sizeof(s.armPath), "ZORVANE_FAULT_ARM");
    CopySetting(s.countPath, sizeof(s.countPath), "ZORVANE_FAULT_COUNT");
    CopySetting(s.tracePath, sizeof(s.tracePath), "ZORVANE_FAULT_TRACE");
    CopySetting(s.journalDir, sizeof(s.journalDir), "ZORVANE_FAULT_JOURNAL");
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
    if (s.journalDir[0] != '\0' && s.patterns[0] != '\0' &&
        JoinPath(s.journalPath, sizeof(s.journalPath), s.journalDir, "journal")) {
        g_journalCounter = MapJournalCounter(s.journalDir);
    }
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
    char path[PATH_SIZE];
    return FdPath(fd, path, sizeof(path)) && ShouldFail(call, path);
}

// --- The journal ---

bool JournalOn() { return g_journalCounter != nullptr; }

// The errno of the program's call, kept across the journal's own calls.
class KeepErrno
{
public:
    KeepErrno() : saved(errno) {}
    ~KeepErrno() { errno = saved; }

private:
    int saved;
};

long NextJournalNumber() { return __atomic_add_fetch(g_journalCounter, 1, __ATOMIC_SEQ_CST); }

void AppendJournal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AppendJournal(const char* format, ...)
{
    char line[2 * PATH_SIZE + 128];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // A line too long for the buffer (never for paths the kernel takes) is not written: it would lack its end.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(line)) return;
    // One write of the whole line to a file opened for appending: lines of threads and processes never mix.
    WriteFileRaw(g_settings.journalPath, line, static_cast<size_t>(length), true);
}

// The absolute form of path as the call at dirfd resolves it (no "." or ".." is folded).
bool AbsolutePath(int dirfd, const char* path, char* out, size_t size)
{
    if (path == nullptr) return false;
    if (path[0] == '/') return std::snprintf(out, size, "%s", path) < static_cast<int>(size);
    char base[PATH_SIZE];
    if (dirfd == AT_FDCWD) {
        if (syscall(SYS_getcwd, base, sizeof(base)) <= 0) return false;
    } else if (!FdPath(dirfd, base, sizeof(base))) {
        return false;
    }
    return std::snprintf(out, size, "%s/%s", base, path) < static_cast<int>(size);
}

// What a name is before a call changes it.
struct NameInfo {
    bool exists = false;
    ino_t ino = 0;
    nlink_t links = 0;
    bool directory = false;
};

NameInfo LookUp(int dirfd, const char* path)
{
    NameInfo info;
    struct stat st;
    if (path != nullptr && fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        info.exists = true;
        info.ino = st.st_ino;
        info.links = st.st_nlink;
        info.directory = S_ISDIR(st.st_mode);
    }
    return info;
}

bool WriteAllRaw(long fd, const char* data, size_t length, off_t offset)
{
    while (length > 0) {
        const long n = syscall(SYS_pwrite64, fd, data, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// A descriptor of its own on what the open descriptor fd names (so its offset is not moved), or -1.
long ReopenDescriptor(int fd, int flags)
{
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    return syscall(SYS_openat, AT_FDCWD, link, flags | O_CLOEXEC);
}

// A new owner-only file at blob for the journal, or -1.
long CreateBlob(const char* blob)
{
    return syscall(SYS_openat, AT_FDCWD, blob, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// Copies the bytes of the open file fd into a new file at blob, leaving holes where they are zeros.
bool CopyFileBytes(int fd, const char* blob)
{
    const long in = ReopenDescriptor(fd, O_RDONLY);
    if (in < 0) return false;
    const long out = CreateBlob(blob);
    bool ok = out >= 0;
    off_t offset = 0;
    char buffer[16384];
    while (ok) {
        const long n = syscall(SYS_pread64, in, buffer, sizeof(buffer), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bool zeros = true;
        for (long i = 0; i < n && zeros; ++i) zeros = buffer[i] == 0;
        if (!zeros) ok = WriteAllRaw(out, buffer, static_cast<size_t>(n), offset);
        offset += n;
    }
    ok = ok && syscall(SYS_ftruncate, out, offset) == 0;
    if (out >= 0) syscall(SYS_close, out);
    syscall(SYS_close, in);
    return ok;
}

char TypeLetter(unsigned char type)
{
    return type == DT_DIR ? 'd' : type == DT_REG ? 'f' : 'o';
}

// Writes the names of the open directory fd, one "<inode> <d|f|o> <name>" line each, into a new file at blob.
bool ListDirectory(int fd, const char* blob)
{
    const long dir = ReopenDescriptor(fd, O_RDONLY | O_DIRECTORY);
    if (dir < 0) return false;
    const long out = CreateBlob(blob);
    bool ok = out >= 0;
    off_t written = 0;
    char entries[8192];
    while (ok) {
        const long n = syscall(SYS_getdents64, dir, entries, sizeof(entries));
        if (n < 0) ok = false;
        if (n <= 0) break;
        for (long pos = 0; pos < n && ok;) {
            // The layout of the kernel's struct linux_dirent64.
            const char* entry = entries + pos;
            uint64_t ino;
            unsigned short reclen;
            std::memcpy(&ino, entry, sizeof(ino));
            std::memcpy(&reclen, entry + 16, sizeof(reclen));
            unsigned char type = static_cast<unsigned char>(entry[18]);
            const char* name = entry + 19;
            pos += reclen;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (fstatat(static_cast<int>(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
                }
            }
            char line[PATH_SIZE];
            const int length = std::snprintf(line, sizeof(line), "%llu %c %s\n", static_cast<unsigned long long>(ino),
                                             TypeLetter(type), name);
            ok = length > 0 && WriteAllRaw(out, line, static_cast<size_t>(length), written);
            written += length;
        }
    }
    if (out >= 0) syscall(SYS_close, out);
    syscall(SYS_close, dir);
    return ok;
}

// After a successful sync of fd: its bytes or its names, and the line that says so.
void JournalSync(int fd)
{
    if (!JournalOn()) return;
    const KeepErrno keep;
    char path[PATH_SIZE];
    struct stat st;
    if (!FdPath(fd, path, sizeof(path)) || !PathMatches(path) || fstat(fd, &st) != 0) return;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return;
    const long n = NextJournalNumber();
    char number[32];
    std::snprintf(number, sizeof(number), "%ld", n);
    char blob[PATH_SIZE];
    if (!JoinPath(blob, sizeof(blob), g_settings.journalDir, number)) return;
    const bool directory = S_ISDIR(st.st_mode);
    if (!(directory ? ListDirectory(fd, blob) : CopyFileBytes(fd, blob))) return;
    AppendJournal("%ld %s %llu %s\n", n, directory ? "dirsync" : "sync", static_cast<unsigned long long>(st.st_ino),
                  path);
}

// Whether a call that may create path (at dirfd) is to be looked at afterwards: the name is missing now.
bool MayCreate(int dirfd, const char* path)
{
    if (!JournalOn() || path == nullptr) return false;
    const KeepErrno keep;
    return !LookUp(dirfd, path).exists;
}

void JournalCreateFd(int fd)
{
    const KeepErrno keep;
    char path[PATH_SIZE];
    struct stat st;
    if (!FdPath(fd, path, sizeof(path)) || !PathMatches(path) || fstat(fd, &st) != 0) return;
    AppendJournal("%ld create %llu f %s\n", NextJournalNumber(), static_cast<unsigned long long>(st.st_ino), path);
}

void JournalCreatePath(int dirfd, const char* path)
{
    const KeepErrno keep;
    char absolute[PATH_SIZE];
    const NameInfo info = LookUp(dirfd, path);
    if (!info.exists || !AbsolutePath(dirfd, path, absolute, sizeof(absolute)) || !PathMatches(absolute)) return;
    AppendJournal("%ld create %llu %c %s\n", NextJournalNumber(), static_cast<unsigned long long>(info.ino),
                  info.directory ? 'd' : 'f', absolute);
}

// The inode's last name went with a removal or a rename over it.
bool LastName(const NameInfo& info) { return info.exists && (info.directory || info.links <= 1); }

void JournalUnlink(int dirfd, const char* path, const NameInfo& before)
{
    const KeepErrno keep;
    char absolute[PATH_SIZE];
    if (!before.exists || !AbsolutePath(dirfd, path, absolute, sizeof(absolute)) || !PathMatches(absolute)) return;
    const auto ino = static_cast<unsigned long long>(before.ino);
    AppendJournal("%ld unlink %llu %s\n", NextJournalNumber(), ino, absolute);
    if (LastName(before)) AppendJournal("%ld gone %llu %s\n", NextJournalNumber(), ino, absolute);
}

void JournalRename(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, const NameInfo& moved,
                   const NameInfo& replaced)
{
    const KeepErrno keep;
    char oldAbsolute[PATH_SIZE];
    char newAbsolute[PATH_SIZE];
    if (!moved.exists || !AbsolutePath(olddirfd, oldpath, oldAbsolute, sizeof(oldAbsolute)) ||
        !AbsolutePath(newdirfd, newpath, newAbsolute, sizeof(newAbsolute))) {
        return;
    }
    if (!PathMatches(oldAbsolute) && !PathMatches(newAbsolute)) return;
    AppendJournal("%ld rename %llu %s\t%s\n", NextJournalNumber(), static_cast<unsigned long long>(moved.ino),
                  oldAbsolute, newAbsolute);
    if (LastName(replaced) && replaced.ino != moved.ino) {
        AppendJournal("%ld gone %llu %s\n", NextJournalNumber(), static_cast<unsigned long long>(replaced.ino),
                      newAbsolute);
    }
}

// Whether an fopen mode may create the file.
bool ModeMayCreate(const char* mode) { return mode != nullptr && (mode[0] == 'w' || mode[0] == 'a'); }

bool FlagsMayCreate(int flags) { return (flags & O_CREAT) != 0; }

// The mode argument of an open call, present only with O_CREAT or O_TMPFILE.
#define OPEN_MODE(flags, mode)                                              \
    do {                                                                    \
        if (((flags) & O_CREAT) != 0 || ((flags) & O_TMPFILE) == O_TMPFILE) { \
            va_list args;                                                   \
            va_start(args, flags);                                          \
            mode = static_cast<mode_t>(va_arg(args, int));                  \
            va_end(args);                                                   \
        }                                                                   \
    } while (0)

// The real call made by an open, creat or fopen wrapper, with the creation it made journaled.
template <typename Open>
int OpenAndJournal(Open call, int dirfd, const char* path, int flags)
{
    const bool watch = FlagsMayCreate(flags) && MayCreate(dirfd, path);
    const int fd = call();
    if (fd >= 0 && watch) JournalCreateFd(fd);
    return fd;
}

FILE* FopenAndJournal(FILE* (*call)(const char*, const char*), const char* path, const char* mode)
{
    const bool watch = ModeMayCreate(mode) && MayCreate(AT_FDCWD, path);
    FILE* file = call(path, mode);
    if (file != nullptr && watch) JournalCreateFd(fileno(file));
    return file;
}

// The real unlinkat of a removal, with the removal journaled.
int RemoveAndJournal(int (*call)(int, const char*, int), int dirfd, const char* path, int flags)
{
    NameInfo before;
    if (JournalOn()) {
        const KeepErrno keep;
        before = LookUp(dirfd, path);
    }
    const int ret = call(dirfd, path, flags);
    if (ret == 0 && JournalOn()) JournalUnlink(dirfd, path, before);
    return ret;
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
    const int ret = real(fd);
    if (ret == 0) JournalSync(fd);
    return ret;
}

int fdatasync(int fd)
{
    static const auto real = Real<int (*)(int)>("fdatasync");
    if (FdShouldFail(FDATASYNC, fd)) return -1;
    const int ret = real(fd);
    if (ret == 0) JournalSync(fd);
    return ret;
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

// Every rename call ends here: the fault first, then the rename and its journal lines.
static int RenameAndJournal(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags)
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    if (RenameShouldFail(olddirfd, oldpath, newdirfd, newpath)) return -1;
    NameInfo moved;
    NameInfo replaced;
    if (JournalOn()) {
        const KeepErrno keep;
        moved = LookUp(olddirfd, oldpath);
        replaced = LookUp(newdirfd, newpath);
    }
    const int ret = real != nullptr ? real(olddirfd, oldpath, newdirfd, newpath, flags)
                                    : static_cast<int>(syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath,
                                                               flags));
    if (ret == 0 && JournalOn()) JournalRename(olddirfd, oldpath, newdirfd, newpath, moved, replaced);
    return ret;
}

int rename(const char* oldpath, const char* newpath) { return RenameAndJournal(AT_FDCWD, oldpath, AT_FDCWD, newpath, 0); }

int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath)
{
    return RenameAndJournal(olddirfd, oldpath, newdirfd, newpath, 0);
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned int flags)
{
    return RenameAndJournal(olddirfd, oldpath, newdirfd, newpath, flags);
}

int open(const char* path, int flags, ...)
{
    static const auto real = Real<int (*)(const char*, int, ...)>("open");
    mode_t mode = 0;
    OPEN_MODE(flags, mode);
    return OpenAndJournal([&] { return real(path, flags, mode); }, AT_FDCWD, path, flags);
}

int open64(const char* path, int flags, ...)
{
    static const auto real = Real<int (*)(const char*, int, ...)>("open64");
    mode_t mode = 0;
    OPEN_MODE(flags, mode);
    return OpenAndJournal([&] { return real(path, flags, mode); }, AT_FDCWD, path, flags);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    static const auto real = Real<int (*)(int, const char*, int, ...)>("openat");
    mode_t mode = 0;
    OPEN_MODE(flags, mode);
    return OpenAndJournal([&] { return real(dirfd, path, flags, mode); }, dirfd, path, flags);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    static const auto real = Real<int (*)(int, const char*, int, ...)>("openat64");
    mode_t mode = 0;
    OPEN_MODE(flags, mode);
    return OpenAndJournal([&] { return real(dirfd, path, flags, mode); }, dirfd, path, flags);
}

int creat(const char* path, mode_t mode)
{
    static const auto real = Real<int (*)(const char*, mode_t)>("creat");
    return OpenAndJournal([&] { return real(path, mode); }, AT_FDCWD, path, O_CREAT);
}

int creat64(const char* path, mode_t mode)
{
    static const auto real = Real<int (*)(const char*, mode_t)>("creat64");
    return OpenAndJournal([&] { return real(path, mode); }, AT_FDCWD, path, O_CREAT);
}

FILE* fopen(const char* path, const char* mode)
{
    static const auto real = Real<FILE* (*)(const char*, const char*)>("fopen");
    return FopenAndJournal(real, path, mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    static const auto real = Real<FILE* (*)(const char*, const char*)>("fopen64");
    return FopenAndJournal(real, path, mode);
}

int mkdir(const char* path, mode_t mode)
{
    static const auto real = Real<int (*)(const char*, mode_t)>("mkdir");
    const int ret = real(path, mode);
    if (ret == 0 && JournalOn()) JournalCreatePath(AT_FDCWD, path);
    return ret;
}

int mkdirat(int dirfd, const char* path, mode_t mode)
{
    static const auto real = Real<int (*)(int, const char*, mode_t)>("mkdirat");
    const int ret = real(dirfd, path, mode);
    if (ret == 0 && JournalOn()) JournalCreatePath(dirfd, path);
    return ret;
}

int unlinkat(int dirfd, const char* path, int flags)
{
    static const auto real = Real<int (*)(int, const char*, int)>("unlinkat");
    return RemoveAndJournal(real, dirfd, path, flags);
}

int unlink(const char* path)
{
    static const auto real = Real<int (*)(int, const char*, int)>("unlinkat");
    return RemoveAndJournal(real, AT_FDCWD, path, 0);
}

int rmdir(const char* path)
{
    static const auto real = Real<int (*)(int, const char*, int)>("unlinkat");
    return RemoveAndJournal(real, AT_FDCWD, path, AT_REMOVEDIR);
}

int remove(const char* path)
{
    static const auto real = Real<int (*)(int, const char*, int)>("unlinkat");
    struct stat st;
    const bool directory = fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    return RemoveAndJournal(real, AT_FDCWD, path, directory ? AT_REMOVEDIR : 0);
}

} // extern "C"
