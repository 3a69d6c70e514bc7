#include "wallet/db_file_check.h"

#include <boost/filesystem/operations.hpp>

#include <db_cxx.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <vector>

namespace fs = boost::filesystem;

namespace {

// The word after the program's name that makes it the child.
constexpr const char* CHECK_MODE = "--database-file-check-child";
// The child's arguments: its shown name, CHECK_MODE, the kind, the environment's directory, the
// error file, the file, the memory bound in bytes, the processor-time bound in seconds.
constexpr int CHECK_ARGC = 8;
// The child's exit statuses other than 0 (it answered).
constexpr int EXIT_SET_UP_FAILED = 64;
constexpr int EXIT_BAD_ARGUMENTS = 65;

constexpr uint64_t MIB = 1024 * 1024;
// The bounds: a base for the program and a small file, and a part per byte of the file.
constexpr uint64_t MEMORY_BASE = 256 * MIB;
constexpr uint64_t MEMORY_PER_FILE_BYTE = 2;
constexpr uint64_t CPU_SECONDS_BASE = 60;
constexpr uint64_t CPU_SECONDS_PER_MIB = 2;
constexpr uint64_t OUTPUT_BASE = MIB;
constexpr uint64_t OUTPUT_PER_FILE_BYTE = 4;

// The library's result follows the dump as the answer's last bytes.
using ResultBytes = int32_t;

const char* KindWord(DbFileCheckKind kind)
{
    switch (kind) {
    case DbFileCheckKind::VERIFY:
        return "verify";
    case DbFileCheckKind::SALVAGE:
        return "salvage";
    case DbFileCheckKind::SALVAGE_AGGRESSIVE:
        return "aggressive";
    }
    return "";
}

bool ParseKind(const char* pszWord, DbFileCheckKind& kind)
{
    for (const DbFileCheckKind candidate :
         {DbFileCheckKind::VERIFY, DbFileCheckKind::SALVAGE, DbFileCheckKind::SALVAGE_AGGRESSIVE}) {
        if (std::strcmp(pszWord, KindWord(candidate)) == 0) {
            kind = candidate;
            return true;
        }
    }
    return false;
}

bool ParseCount(const char* psz, uint64_t& n)
{
    char* pEnd = nullptr;
    errno = 0;
    n = std::strtoull(psz, &pEnd, 10);
    return errno == 0 && pEnd != psz && *pEnd == '\0';
}

// A stream buffer that writes to a descriptor, for the dump the child hands back.
class FdWriteBuf : public std::streambuf
{
public:
    explicit FdWriteBuf(int fdIn) : fd(fdIn), buffer(64 * 1024)
    {
        setp(buffer.data(), buffer.data() + buffer.size());
    }
    // Writes what is buffered; false when a write failed (now or before).
    bool Drain()
    {
        fOk = fOk && WriteAll(pbase(), static_cast<size_t>(pptr() - pbase()));
        setp(buffer.data(), buffer.data() + buffer.size());
        return fOk;
    }
    bool WriteAll(const char* p, size_t n)
    {
        while (n > 0) {
            const ssize_t nWritten = ::write(fd, p, n);
            if (nWritten < 0 && errno == EINTR) continue;
            if (nWritten <= 0) return false;
            p += nWritten;
            n -= static_cast<size_t>(nWritten);
        }
        return true;
    }

protected:
    int_type overflow(int_type ch) override
    {
        if (!Drain()) return traits_type::eof();
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
        return ch;
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    int fd;
    std::vector<char> buffer;
    bool fOk = true;
};

// Opens the database "main" of strFile read-only, as the wallet's load opens it, and reads each of
// its records: a file can verify and yet hold a metadata page that the library's open refuses.
// The library's code for the first failure, 0 when every record read.
int ReadEveryRecord(DbEnv& env, const char* pszFile)
{
    Db db(&env, DB_CXX_NO_EXCEPTIONS);
    int nResult = db.open(nullptr, pszFile, "main", DB_BTREE, DB_RDONLY, 0);
    Dbc* pCursor = nullptr;
    if (nResult == 0) nResult = db.cursor(nullptr, &pCursor, 0);
    if (nResult == 0) {
        Dbt key;
        Dbt value;
        while ((nResult = pCursor->get(&key, &value, DB_NEXT)) == 0) {
        }
        if (nResult == DB_NOTFOUND) nResult = 0;
        pCursor->close();
    }
    db.close(0);
    return nResult;
}

// The child: bounds itself, runs the library on the file and writes the dump, then the result.
int RunCheckChild(int argc, char** argv)
{
    DbFileCheckKind kind = DbFileCheckKind::VERIFY;
    uint64_t nMemoryBytes = 0;
    uint64_t nCpuSeconds = 0;
    if (argc != CHECK_ARGC || !ParseKind(argv[2], kind) || !ParseCount(argv[6], nMemoryBytes) ||
        !ParseCount(argv[7], nCpuSeconds)) {
        return EXIT_BAD_ARGUMENTS;
    }
    if (!BoundOwnResources(nMemoryBytes, nCpuSeconds)) return EXIT_SET_UP_FAILED;

    FILE* pErrFile = std::fopen(argv[4], "a");
    DbEnv env(DB_CXX_NO_EXCEPTIONS);
    env.set_errfile(pErrFile);
    env.set_cachesize(0, 0x100000, 1); // 1 MiB
    // Private: in memory, sharing nothing with an environment of the parent in the same directory.
    if (env.open(argv[3], DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE, S_IRUSR | S_IWUSR) != 0) {
        return EXIT_SET_UP_FAILED;
    }

    FdWriteBuf answer(BOUNDED_CHILD_OUTPUT_FD);
    std::ostream dump(&answer);
    Db db(&env, DB_CXX_NO_EXCEPTIONS);
    ResultBytes nResult = 0;
    if (kind == DbFileCheckKind::VERIFY) {
        nResult = db.verify(argv[5], nullptr, nullptr, 0);
        if (nResult == 0) nResult = ReadEveryRecord(env, argv[5]);
    } else {
        const uint32_t nFlags = DB_SALVAGE | (kind == DbFileCheckKind::SALVAGE_AGGRESSIVE ? DB_AGGRESSIVE : 0);
        nResult = db.verify(argv[5], nullptr, &dump, nFlags);
    }
    dump.flush();
    if (!answer.Drain() || !answer.WriteAll(reinterpret_cast<const char*>(&nResult), sizeof(nResult))) {
        return EXIT_SET_UP_FAILED;
    }
    return 0;
}

// Makes the program the child when it was started as one, before anything else of it runs. The C
// library passes the program's arguments to such start-up functions.
__attribute__((constructor)) void RunCheckChildWhenAsked(int argc, char** argv, char**)
{
    if (argc < 2 || argv == nullptr || argv[1] == nullptr || std::strcmp(argv[1], CHECK_MODE) != 0) return;
    // Nothing of the program's own start or end runs: no handler, no destructor.
    std::_Exit(RunCheckChild(argc, argv));
}

} // namespace

DbFileCheckBounds BoundsForFile(uint64_t nFileSize)
{
    DbFileCheckBounds bounds;
    const uint64_t nMiB = (nFileSize + MIB - 1) / MIB;
    bounds.nMemoryBytes = MEMORY_BASE + MEMORY_PER_FILE_BYTE * nFileSize;
    bounds.nCpuSeconds = CPU_SECONDS_BASE + CPU_SECONDS_PER_MIB * nMiB;
    // Waits for the disk and a busy machine are not processor time.
    bounds.limits.nWallSeconds = static_cast<int64_t>(2 * bounds.nCpuSeconds);
    bounds.limits.nMaxOutput = static_cast<size_t>(OUTPUT_BASE + OUTPUT_PER_FILE_BYTE * nFileSize);
    return bounds;
}

DbFileCheck CheckDatabaseFile(DbFileCheckKind kind, const fs::path& dir, const fs::path& pathErrorFile,
                              const std::string& strFile)
{
    boost::system::error_code ec;
    const uintmax_t nSize = fs::file_size(dir / strFile, ec);
    const DbFileCheckBounds bounds = BoundsForFile(ec ? 0 : static_cast<uint64_t>(nSize));
    BoundedChildRun run;
    try {
        run = RunOwnProgramBounded({"zorvane-database-check", CHECK_MODE, KindWord(kind), dir.string(),
                                    pathErrorFile.string(), strFile, std::to_string(bounds.nMemoryBytes),
                                    std::to_string(bounds.nCpuSeconds)},
                                   bounds.limits);
    } catch (const std::bad_alloc&) {
        run.nCode = ENOMEM;
    }

    DbFileCheck check;
    check.fCouldNotRun = run.end == BoundedChildRun::End::NOT_STARTED ||
                         run.end == BoundedChildRun::End::READ_FAILED || run.Exited(EXIT_SET_UP_FAILED) ||
                         run.Exited(EXIT_BAD_ARGUMENTS);
    if (run.Exited(EXIT_SET_UP_FAILED)) {
        check.strFailure = "could not set up its bounds, its environment or its answer";
    } else if (run.Exited(EXIT_BAD_ARGUMENTS)) {
        check.strFailure = "did not take its arguments";
    } else if (!run.Exited(0)) {
        check.strFailure = run.Describe(bounds.limits);
    } else if (run.output.size() < sizeof(ResultBytes)) {
        check.strFailure = "gave no answer";
    }
    if (!check.strFailure.empty()) return check;
    ResultBytes nResult = 0;
    const size_t nDump = run.output.size() - sizeof(nResult);
    std::memcpy(&nResult, run.output.data() + nDump, sizeof(nResult));
    run.output.resize(nDump);
    check.fRan = true;
    check.nResult = nResult;
    check.dump.swap(run.output);
    return check;
}
