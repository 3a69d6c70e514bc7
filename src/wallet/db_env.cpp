#include "wallet/db_env.h"

#include "chain/abort_node.h"
#include "util/arguments.h"
#include "util/file_helpers.h"
#include "util/format.h"
#include "util/log.h"
#include "util/time.h"
#include "util/translation.h"
#include "wallet/db_file_sync.h"
#include "wallet/db_page_check.h"
#include "wallet/salvage_dump.h"
#include "wallet/wallet_fatal.h"
#include "wallet/wallet_settings.h"

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>
#include <db_cxx.h>

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <stdexcept>

namespace fs = boost::filesystem;

CDBEnv bitdb;

namespace {
// The write failures noted on this thread and the writes of its data that reached the log or a
// file, for CDBWriteFailureWatch, and how many of each a CDBAfterCommitScope took out of the
// watches' count.
thread_local uint64_t nThreadWriteFailures = 0;
thread_local uint64_t nThreadSettledFailures = 0;
thread_local uint64_t nThreadWrittenData = 0;
thread_local uint64_t nThreadSettledData = 0;
// Changes of this thread's calls that were committed and may stay although the call failed.
thread_local uint64_t nThreadCommittedAtRisk = 0;
// How the last WrittenToDisk of this thread ended.
thread_local WriteOutcome lastThreadWriteOutcome = WriteOutcome::DONE;

// Owner read and write only: wallet files hold keys.
constexpr int OWNER_ONLY_MODE = S_IRUSR | S_IWUSR;

// The database writes whole pages, but fills only their used parts: the rest of a new page is
// whatever its memory held before, which may be a freed buffer that held a private key. Memory
// the library allocates therefore comes zeroed, so that no stale heap byte reaches a file.
void* ZeroedMalloc(size_t nSize) { return std::calloc(1, nSize == 0 ? 1 : nSize); }

// Grows or shrinks a block and zeroes what was added: from 24 usable bytes to 100, bytes 24 to 99
// are cleared. When realloc fails for a larger size, null is returned and the old block stays
// valid.
void* ZeroedRealloc(void* p, size_t nSize)
{
    if (p == nullptr) return ZeroedMalloc(nSize);
    // Asked before the realloc, since p may no longer be valid after it.
    const size_t nOldSize = malloc_usable_size(p);
    void* q = std::realloc(p, nSize);
    if (q != nullptr && nSize > nOldSize) std::memset(static_cast<char*>(q) + nOldSize, 0, nSize - nOldSize);
    return q;
}

// Memory of both kinds is freed by free(), so blocks allocated before this ran stay valid.
void UseZeroedDatabaseMemory()
{
    // The two settings below hold for the whole process, so one call serves however many
    // environments are made.
    static std::once_flag once;
    std::call_once(once, [] {
        db_env_set_func_malloc(ZeroedMalloc);
        db_env_set_func_realloc(ZeroedRealloc);
    });
}
} // namespace

CDBEnv::CDBEnv()
{
    // Comes before Reset, which makes the DbEnv handle, so that what the handle allocates is
    // zeroed too.
    UseZeroedDatabaseMemory();
    RouteDatabaseSyncs();
    Reset();
}

CDBEnv::~CDBEnv() { EnvShutdown(); }

void CDBEnv::Reset()
{
    // With DB_CXX_NO_EXCEPTIONS the library reports errors as return codes, which is why the code
    // here tests results and catches nothing. Assigning destroys the previous handle, so an opened
    // one must be closed first.
    pEnv = std::make_unique<DbEnv>(DB_CXX_NO_EXCEPTIONS);
    fOpened = false;
    fInMemory = false;
}

bool CDBEnv::Open(const fs::path& dir)
{
    if (fOpened) return true;
    boost::this_thread::interruption_point();

    strDirectory = dir.string();
    const fs::path pathLogDir = dir / "database";
    // A new log directory's name must last before any log file in it counts.
    if (TryCreateDirectory(pathLogDir) && !CommitDirectoryOf(pathLogDir)) {
        nOpenError = errno;
        return error("CDBEnv::Open: cannot sync the directory of %s: %s\n", pathLogDir.string(),
                     DbEnv::strerror(nOpenError));
    }
    const fs::path pathErrorFile = dir / "db.log";
    LogPrintf("CDBEnv::Open: LogDir=%s ErrorFile=%s\n", pathLogDir.string(), pathErrorFile.string());

    unsigned int nEnvFlags = 0;
    if (GetArgBool("-privdb", DEFAULT_WALLET_PRIVDB)) nEnvFlags |= DB_PRIVATE;

    pErrFile.reset(std::fopen(pathErrorFile.string().c_str(), "a"));
    pathErrFile = pathErrorFile;
    pEnv->set_lg_dir(pathLogDir.string().c_str());
    pEnv->set_cachesize(0, 0x100000, 1); // 1 MiB
    pEnv->set_lg_bsize(0x10000);
    pEnv->set_lg_max(1048576);
    pEnv->set_lk_max_locks(40000);
    pEnv->set_lk_max_objects(40000);
    pEnv->set_errfile(pErrFile.get());
    pEnv->set_flags(DB_AUTO_COMMIT, 1);
    pEnv->set_flags(DB_TXN_WRITE_NOSYNC, 1);
    pEnv->log_set_config(DB_LOG_AUTO_REMOVE, 1);
    // Syncs that failed before are no concern of this environment; one its recovery makes is.
    nFailedSyncsSeen = FailedSyncCount();
    const int ret = pEnv->open(strDirectory.c_str(),
                               DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD |
                                   DB_RECOVER | nEnvFlags,
                               OWNER_ONLY_MODE);
    // The recovery of the open has brought the files up to their log again.
    return FinishOpen(ret, "CDBEnv::Open");
}

// The common end of Open and OpenWithoutLog. nOpenError keeps the library's code, 0 after a
// success, and after a failure the object is ready for another attempt.
bool CDBEnv::FinishOpen(int ret, const char* pszWhere)
{
    nOpenError = ret;
    if (ret != 0) {
        // A handle whose open failed cannot be opened again: close it and start from a new one.
        pEnv->close(0);
        Reset();
        // The stream closes only now that the handle which wrote to it is gone.
        pErrFile.reset();
        return error("%s: Error %d opening database environment: %s\n", pszWhere, ret, DbEnv::strerror(ret));
    }
    fOpened = true;
    fInMemory = false;
    fWriteFailed = false;
    return true;
}

bool CDBEnv::OpenWithoutLog(const fs::path& dir, const fs::path& pathErrorFile)
{
    if (fOpened) return true;
    nFailedSyncsSeen = FailedSyncCount();
    strDirectory = dir.string();
    pErrFile.reset(std::fopen(pathErrorFile.string().c_str(), "a"));
    pathErrFile = pathErrorFile;
    pEnv->set_errfile(pErrFile.get());
    pEnv->set_cachesize(0, 0x100000, 1); // 1 MiB
    const int ret =
        pEnv->open(strDirectory.c_str(), DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE | DB_THREAD, OWNER_ONLY_MODE);
    return FinishOpen(ret, "CDBEnv::OpenWithoutLog");
}

void CDBEnv::MakeMock()
{
    if (fOpened) throw std::runtime_error("CDBEnv::MakeMock: Already initialized");
    boost::this_thread::interruption_point();
    nFailedSyncsSeen = FailedSyncCount();
    LogPrint("db", "CDBEnv::MakeMock\n");

    pEnv->set_cachesize(1, 0, 1);
    pEnv->set_lg_bsize(10485760 * 4);
    pEnv->set_lg_max(10485760);
    pEnv->set_lk_max_locks(10000);
    pEnv->set_lk_max_objects(10000);
    pEnv->set_flags(DB_AUTO_COMMIT, 1);
    pEnv->log_set_config(DB_LOG_IN_MEMORY, 1);
    const int ret = pEnv->open(nullptr,
                               DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD |
                                   DB_PRIVATE,
                               OWNER_ONLY_MODE);
    if (ret != 0) {
        pEnv->close(0);
        Reset();
        throw std::runtime_error(FormatToString("CDBEnv::MakeMock: Error %d opening database environment.", ret));
    }
    fOpened = true;
    fInMemory = true;
    fWriteFailed = false;
}

void CDBEnv::EnvShutdown()
{
    if (!fOpened) return;
    // Cleared first, so that a second call, such as the destructor's after a Flush that shut down,
    // does nothing.
    fOpened = false;
    {
        // A database handle must not outlive its environment.
        LOCK(cs_db);
        for (auto& entry : mapOpenDb) {
            if (entry.second) entry.second->close(0);
            entry.second.reset();
        }
    }
    // The closed handle stays in pEnv and cannot be opened again; that would take a Reset first.
    const int ret = pEnv->close(0);
    if (ret != 0) {
        LogPrintf("CDBEnv::EnvShutdown: Error %d shutting down database environment: %s\n", ret,
                  DbEnv::strerror(ret));
    }
    pErrFile.reset();
    // Removes the environment's region files, not the databases. This needs a new handle because a
    // closed one cannot be used, and without a force flag the library refuses while the
    // environment is in use.
    if (!fInMemory) DbEnv(DB_CXX_NO_EXCEPTIONS).remove(strDirectory.c_str(), 0);
}

VerifyOutcome CDBEnv::Verify(const std::string& strFile, const RecoverFunction& recover, std::string* pstrNotRun)
{
    LOCK(cs_db);
    assert(mapFileUseCount.count(strFile) == 0);

    bool fPassed = false;
    const DbPageCheck check = fInMemory ? DbPageCheck() : CheckDatabasePages(FilePath(strFile));
    if (LibraryMayRead(strFile, check, "CDBEnv::Verify") && PagesWithinLog(strFile, check)) {
        int nResult = 0;
        SecureString none;
        std::string strNotRun;
        switch (RunLibraryCheck(strFile, DbFileCheckKind::VERIFY, "CDBEnv::Verify", nResult, none, strNotRun)) {
        case LibraryCheck::RAN:
            fPassed = nResult == 0;
            if (!fPassed) LogPrintf("CDBEnv::Verify: %s does not verify: %s\n", strFile, DbEnv::strerror(nResult));
            break;
        case LibraryCheck::FAILED:
            break;
        case LibraryCheck::NOT_RUN:
            if (pstrNotRun) *pstrNotRun = strNotRun;
            return VerifyOutcome::VERIFY_NOT_RUN;
        }
    }
    if (fPassed) return VerifyOutcome::VERIFY_PASSED;
    if (!recover) return VerifyOutcome::VERIFY_UNRECOVERABLE;
    return recover(*this, strFile) ? VerifyOutcome::VERIFY_RECOVERED : VerifyOutcome::VERIFY_UNRECOVERABLE;
}

bool CDBEnv::Salvage(const std::string& strFile, bool fAggressive, std::vector<KeyValPair>& vResult,
                     std::string* pstrNotRun)
{
    LOCK(cs_db);
    assert(mapFileUseCount.count(strFile) == 0);

    const DbPageCheck check = fInMemory ? DbPageCheck() : CheckDatabasePages(FilePath(strFile));
    if (!LibraryMayRead(strFile, check, "CDBEnv::Salvage")) return false;
    // The dump holds every key of the file in hexadecimal: it stays in pinned, wiped memory.
    SecureString dump;
    int result = 0;
    std::string strNotRun;
    const DbFileCheckKind kind = fAggressive ? DbFileCheckKind::SALVAGE_AGGRESSIVE : DbFileCheckKind::SALVAGE;
    const LibraryCheck ran = RunLibraryCheck(strFile, kind, "CDBEnv::Salvage", result, dump, strNotRun);
    if (ran == LibraryCheck::NOT_RUN && pstrNotRun) *pstrNotRun = strNotRun;
    if (ran != LibraryCheck::RAN) return false;
    if (result == DB_VERIFY_BAD) {
        LogPrintf("CDBEnv::Salvage: Database salvage found errors, all data may not be recoverable.\n");
        if (!fAggressive) {
            LogPrintf("CDBEnv::Salvage: Rerun with aggressive mode to ignore errors and continue.\n");
            return false;
        }
    }
    if (result != 0 && result != DB_VERIFY_BAD) {
        LogPrintf("CDBEnv::Salvage: Database salvage failed with result %d.\n", result);
        return false;
    }

    ParseSalvageDump(dump, vResult);
    return result == 0;
}

CDBEnv::LibraryCheck CDBEnv::RunLibraryCheck(const std::string& strFile, DbFileCheckKind kind, const char* pszWhere,
                                             int& nResult, SecureString& dump, std::string& strNotRun)
{
    if (fInMemory) {
        // Db::verify consumes the handle whatever its result.
        Db db(pEnv.get(), DB_CXX_NO_EXCEPTIONS);
        if (kind == DbFileCheckKind::VERIFY) {
            nResult = db.verify(strFile.c_str(), nullptr, nullptr, 0);
        } else {
            SecureStringBuf buffer(dump);
            std::ostream strDump(&buffer);
            const uint32_t nFlags = DB_SALVAGE | (kind == DbFileCheckKind::SALVAGE_AGGRESSIVE ? DB_AGGRESSIVE : 0);
            nResult = db.verify(strFile.c_str(), nullptr, &strDump, nFlags);
        }
        return LibraryCheck::RAN;
    }
    DbFileCheck check = CheckDatabaseFile(kind, strDirectory, pathErrFile, strFile);
    if (check.fCouldNotRun) {
        strNotRun = FormatToString("the database library's check of %s, in a process of its own, %s", strFile,
                                   check.strFailure);
        LogPrintf("%s: %s; that says nothing of the file, which is left as it is\n", pszWhere, strNotRun);
        return LibraryCheck::NOT_RUN;
    }
    if (!check.fRan) {
        LogPrintf("%s: the database library's check of %s, in a process of its own, %s; the file counts as one "
                  "the library cannot read\n",
                  pszWhere, strFile, check.strFailure);
        return LibraryCheck::FAILED;
    }
    nResult = check.nResult;
    dump.swap(check.dump);
    return LibraryCheck::RAN;
}

bool CDBEnv::LibraryMayRead(const std::string& strFile, const DbPageCheck& check, const char* pszWhere) const
{
    // A database in memory was written by the library itself.
    if (fInMemory) return true;
    if (check.Sound()) return true;
    LogPrintf("%s: %s is damaged: %s; the database library does not read it\n", pszWhere, strFile, check.Describe());
    return false;
}

// Each page carries the position of the last log record that changed it. A position past the log's
// end means that the file belongs with another or a longer log, and recovery could then take later
// changes for ones already applied.
bool CDBEnv::PagesWithinLog(const std::string& strFile, const DbPageCheck& check)
{
    uint32_t nOpenFlags = 0;
    // Without a log there is nothing to compare, so the file passes.
    if (fInMemory || pEnv->get_open_flags(&nOpenFlags) != 0 || (nOpenFlags & DB_INIT_LOG) == 0) return true;
    DB_LOG_STAT* pStat = nullptr;
    if (pEnv->log_stat(&pStat, 0) != 0 || pStat == nullptr) {
        LogPrintf("CDBEnv::Verify: the end of the database log is unknown; %s is not taken as it is\n", strFile);
        return false;
    }
    const DbLogPosition end{pStat->st_cur_file, pStat->st_cur_offset};
    // The library allocated the block through ZeroedMalloc, so free() is its match.
    std::free(pStat);
    // The end is where the next record will go, so a record that exists lies before it: with the
    // end at 3/5000, 3/4900 passes and 3/5000 does not.
    if (check.newestLogRecord < end) return true;
    LogPrintf("CDBEnv::Verify: %s names the database log up to %u/%u, past its end at %u/%u\n", strFile,
              check.newestLogRecord.nFile, check.newestLogRecord.nOffset, end.nFile, end.nOffset);
    return false;
}

bool CDBEnv::Checkpoint(uint32_t nKBytes, uint32_t nMinutes, const std::string& strWhat)
{
    const int ret = pEnv->txn_checkpoint(nKBytes, nMinutes, 0);
    if (ret == 0 && !SyncFailedUnseen()) return true;
    NoteWriteFailure(ret, strWhat);
    return false;
}

bool CDBEnv::CheckpointLSN(const std::string& strFile)
{
    // After a failed write the file on disk may lack pages that only the log holds.
    if (fWriteFailed) return false;
    if (!Checkpoint(0, 0, "checkpoint of " + strFile)) return false;
    if (fInMemory) return true;
    const int ret = pEnv->lsn_reset(strFile.c_str(), 0);
    if (ret != 0 || SyncFailedUnseen()) {
        NoteWriteFailure(ret, "detach of " + strFile);
        return false;
    }
    return true;
}

bool CDBEnv::CloseDb(const std::string& strFile)
{
    LOCK(cs_db);
    std::unique_ptr<Db>& pdb = mapOpenDb[strFile];
    if (!pdb) return true;
    const int ret = pdb->close(0);
    pdb.reset();
    if (ret != 0 || SyncFailedUnseen()) {
        NoteWriteFailure(ret, "close of " + strFile);
        return false;
    }
    return true;
}

bool CDBEnv::DetachFile(const std::string& strFile)
{
    // If either step fails, the file stays in mapFileUseCount. Flush then does not find the map
    // empty and does not remove the log.
    if (!CloseDb(strFile) || !CheckpointLSN(strFile)) return false;
    mapFileUseCount.erase(strFile);
    return true;
}

bool CDBEnv::SyncFailedUnseen() const { return FailedSyncCount() != nFailedSyncsSeen; }

int CDBEnv::TakeUnseenSyncFailure()
{
    const uint64_t nCount = FailedSyncCount();
    if (nFailedSyncsSeen.exchange(nCount) == nCount) return 0;
    const int nErr = LastFailedSyncError();
    return nErr != 0 ? nErr : EIO;
}

void CDBEnv::NoteDataWritten() { ++nThreadWrittenData; }

void CDBEnv::NoteWriteFailure(int nErr, const std::string& strWhat)
{
    ++nThreadWriteFailures;
    const int nFailedSync = TakeUnseenSyncFailure();
    const bool fFirst = !fWriteFailed.exchange(true);
    // Berkeley DB's own codes (negative) do not say what the disk answered to a sync, and an
    // operation it reported done has no code at all.
    int nCause = nErr <= 0 && nFailedSync != 0 ? nFailedSync : nErr;
    if (nCause == 0) nCause = EIO;
    LogPrintf("CDBEnv: %s failed with error %d (%s); the database log is kept\n", strWhat, nCause,
              DbEnv::strerror(nCause));
    if (!fFirst) return;
    const VolumeCause volume = CauseOfFailedWrite(nCause);
    if (!volume.strCause.empty()) {
        // Named as the disk-space stop names it, whether the volume or only this write says so.
        WalletFatalErrorFromLockedContext(
            FormatToString("Failed to write to the wallet database (%s)", volume.strCause), volume.strShown);
    } else {
        // A failing disk: the wallet cannot tell what reached it, so it goes no further.
        const std::string strCause = FormatToString("%s failed: %s", strWhat, DbEnv::strerror(nCause));
        WalletFatalErrorFromLockedContext(FormatToString("Failed to write to the wallet database (%s)", strCause),
                                          TranslateFormat("Error: Failed to write to the wallet database (%s)",
                                                          strCause));
    }
}

// Counts for a watch like a failed write, but leaves fWriteFailed alone and raises no fatal error,
// so files can still be detached afterwards.
void CDBEnv::NoteWriteRefused(int nErr, const std::string& strWhat)
{
    ++nThreadWriteFailures;
    LogPrintf("CDBEnv: %s was refused with error %d (%s)\n", strWhat, nErr, DbEnv::strerror(nErr));
}

void NoteUnsyncedOutput(int nErr, const std::string& strWhat)
{
    ++nThreadWriteFailures;
    ++nThreadWrittenData;
    LogPrintf("The sync of the directory of %s failed with error %d (%s): the file is complete, but a power cut may "
              "take its name\n",
              strWhat, nErr, std::strerror(nErr));
}

WriteOutcome KeepWriteOutcome(WriteOutcome outcome)
{
    lastThreadWriteOutcome = outcome;
    return outcome;
}

WriteOutcome LastWriteOutcome() { return lastThreadWriteOutcome; }

CDBWriteFailureWatch::CDBWriteFailureWatch()
    : nFailuresAtStart(nThreadWriteFailures), nDataWrittenAtStart(nThreadWrittenData),
      nAtRiskAtStart(nThreadCommittedAtRisk)
{
}

bool CDBWriteFailureWatch::CommittedChangeMayStay() const { return nThreadCommittedAtRisk > nAtRiskAtStart; }

void NoteCommittedChangeMayStay() { ++nThreadCommittedAtRisk; }

bool CDBWriteFailureWatch::Met() const
{
    // With 2 failures at the start and 4 now, the answer is true; once 4 are settled it is false
    // until a fifth occurs.
    return nThreadWriteFailures > std::max(nFailuresAtStart, nThreadSettledFailures);
}

WriteFailure CDBWriteFailureWatch::Failure() const
{
    if (!Met()) return WriteFailure::NONE;
    // Data that reached the log may reach the file at the next start's recovery, whatever failed
    // around it; a write that failed by itself put nothing there.
    const bool fWritten = nThreadWrittenData > std::max(nDataWrittenAtStart, nThreadSettledData);
    return fWritten ? WriteFailure::MAY_BE_WRITTEN : WriteFailure::NOT_WRITTEN;
}

CDBAfterCommitScope::CDBAfterCommitScope()
{
    nThreadSettledFailures = nThreadWriteFailures;
    nThreadSettledData = nThreadWrittenData;
}

CDBAfterCommitScope::~CDBAfterCommitScope()
{
    nThreadSettledFailures = nThreadWriteFailures;
    nThreadSettledData = nThreadWrittenData;
}

bool CDBEnv::RemoveDb(const std::string& strFile)
{
    // The file goes, whatever its cached pages: a failed close is noted all the same.
    static_cast<void>(CloseDb(strFile));
    LOCK(cs_db);
    // No transaction is passed, so DB_AUTO_COMMIT wraps the removal in one of its own. The file's
    // handle had to be closed before this.
    return pEnv->dbremove(nullptr, strFile.c_str(), nullptr, DB_AUTO_COMMIT) == 0;
}

void CDBEnv::Flush(bool fShutdown)
{
    const int64_t nStart = GetTimeMilliseconds();
    const char* strShutdown = fShutdown ? "true" : "false";
    const char* strStarted = fOpened ? "" : " database not started";
    LogPrint("db", "CDBEnv::Flush: Flush(%s)%s\n", strShutdown, strStarted);
    if (!fOpened) return;
    {
        LOCK(cs_db);
        auto mi = mapFileUseCount.begin();
        while (mi != mapFileUseCount.end()) {
            // A copy, because DetachFile erases the map entry that owns the name.
            const std::string strFile = mi->first;
            const int nRefCount = mi->second;
            LogPrint("db", "CDBEnv::Flush: Flushing %s (refcount = %d)...\n", strFile, nRefCount);
            if (nRefCount != 0) {
                ++mi;
                continue;
            }
            // Moves on before DetachFile, since erasing an entry invalidates the iterator that
            // points at it.
            ++mi;
            LogPrint("db", "CDBEnv::Flush: %s detach\n", strFile);
            if (DetachFile(strFile)) LogPrint("db", "CDBEnv::Flush: %s closed\n", strFile);
        }
        LogPrint("db", "CDBEnv::Flush: Flush(%s)%s took %15dms\n", strShutdown, strStarted,
                 GetTimeMilliseconds() - nStart);
        // After a failed write no file can be detached, so the map may never become empty.
        // Shutdown then depends on the counts being 0 instead; a file still in use keeps the
        // environment open in both cases.
        const bool fInUse = std::any_of(mapFileUseCount.begin(), mapFileUseCount.end(),
                                        [](const std::pair<const std::string, int>& item) { return item.second != 0; });
        if (fShutdown && fWriteFailed && !fInUse) {
            // The files may need the log: it stays for the recovery at the next start.
            LogPrintf("CDBEnv::Flush: a write failed; the database log in %s is kept\n", strDirectory);
            EnvShutdown();
        } else if (fShutdown && mapFileUseCount.empty()) {
            // The library can remove its log files only while the environment is open; the
            // directory itself goes after the close.
            pEnv->log_archive(nullptr, DB_ARCH_REMOVE);
            EnvShutdown();
            if (!fInMemory) {
                boost::system::error_code ec;
                // The error code form does not throw: if the removal fails, shutdown still
                // completes and the sync below is skipped.
                fs::remove_all(fs::path(strDirectory) / "database", ec);
                // Every file is detached: a log a power cut brought back would hold nothing to
                // replay, but would keep on the disk what it holds.
                if (!ec && !CommitDirectory(strDirectory)) {
                    LogPrintf("CDBEnv::Flush: could not flush the removal of the database log in %s to disk\n",
                              strDirectory);
                }
            }
        }
    }
}

// Starts a transaction without a parent, or gives null on failure. The caller has to end it with a
// commit or an abort.
DbTxn* CDBEnv::TxnBegin()
{
    DbTxn* ptxn = nullptr;
    const int ret = pEnv->txn_begin(nullptr, &ptxn, DB_TXN_WRITE_NOSYNC);
    if (ret != 0 || ptxn == nullptr) return nullptr;
    return ptxn;
}

fs::path CDBEnv::FilePath(const std::string& strFile) const { return fs::path(strDirectory) / strFile; }

int CDBEnv::OpenDatabase(Db& db, const std::string& strFile, uint32_t nFlags)
{
    // In memory there is no file name, so strFile becomes the database's name; on disk it names
    // the file, and the database inside is "main".
    if (fInMemory) return db.open(nullptr, nullptr, strFile.c_str(), DB_BTREE, nFlags, 0);
    return OpenOwnerOnlyDatabase(db, FilePath(strFile), strFile.c_str(), "main", nFlags);
}

int OpenOwnerOnlyDatabase(Db& db, const fs::path& path, const char* pszFile, const char* pszDatabase, uint32_t nFlags)
{
    boost::system::error_code ec;
    // Looked up before the open, which may create the file. A file that was already there keeps
    // its permissions.
    const bool fCreating = (nFlags & DB_CREATE) && !fs::exists(path, ec);
    const int ret = db.open(nullptr, pszFile, pszDatabase, DB_BTREE, nFlags, OWNER_ONLY_MODE);
    if (ret != 0 || !fCreating) return ret;
    // The creation mode passes through the umask; set it outright on the new file.
    int fd = -1;
    if (db.fd(&fd) == 0 && fd >= 0) {
        ::fchmod(fd, OWNER_ONLY_MODE);
    } else {
        // Without a usable descriptor the permissions are set through the path instead.
        fs::permissions(path, fs::owner_read | fs::owner_write, ec);
    }
    return 0;
}
