// The one Berkeley DB environment of the process, bitdb, under which every wallet file lives: a
// transactional environment rooted in the network data directory with its write-ahead log in
// "database". It caches one free-threaded database handle per file, counts the CDB handles of each
// file in use, verifies, salvages and detaches files, and closes itself at shutdown.
//
// Berkeley DB runs in its no-exceptions mode: every failure comes back as a return code.
#ifndef ZORVANE_WALLET_DB_ENV_H
#define ZORVANE_WALLET_DB_ENV_H

#include "key/mnemonic.h"
#include "util/sync.h"
#include "wallet/db_file_check.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Db;
class DbEnv;
class DbTxn;
struct DbPageCheck;

// What CDBEnv::Verify found.
enum class VerifyOutcome {
    VERIFY_PASSED = 0,        // the file verified cleanly
    VERIFY_RECOVERED = 1,     // it failed and the recover function succeeded
    VERIFY_UNRECOVERABLE = 2, // it failed, with no recover function or one that failed
    VERIFY_NOT_RUN = 3,       // the library's check could not run: nothing is known of the file, and
                              // the recover function was not called
};

// One record found by a salvage: key bytes and value bytes. A plain wallet's private keys pass
// through here, so both live in pinned memory that is wiped on release.
using KeyValPair = std::pair<SecureVector, SecureVector>;

class CDBEnv
{
public:
    // Called by Verify on a file that failed verification, with the environment and the file name,
    // under cs_db; true when it rebuilt the file.
    using RecoverFunction = std::function<bool(CDBEnv& env, const std::string& strFile)>;

    CDBEnv();
    // Closes the environment (EnvShutdown).
    ~CDBEnv();
    CDBEnv(const CDBEnv&) = delete;
    CDBEnv& operator=(const CDBEnv&) = delete;

    // Replaces the environment object by a new, unopened one. The file maps are kept.
    void Reset();

    // Opens the environment in dir, running normal recovery from its log, with the log in
    // dir/"database" (created when missing, and its name synced) and Berkeley DB's messages
    // appended to dir/"db.log". True at once when already open. On failure (the sync of a new log
    // directory's name included) logs the error and returns false; the environment stays closed
    // and may be opened again. Throws boost::filesystem's error when the log directory cannot be
    // created. An interruption point of the thread library.
    bool Open(const boost::filesystem::path& dir);
    // Opens an environment without a log or transactions in dir, for reading files on their own:
    // their pages may name any log, which it does not check. Verify and Salvage work in it; nothing
    // written in it is recoverable. Berkeley DB's messages are appended to pathErrorFile. False,
    // logged, when Berkeley DB refuses.
    bool OpenWithoutLog(const boost::filesystem::path& dir, const boost::filesystem::path& pathErrorFile);
    // Opens an environment held in memory only: no file of the data directory is touched.
    // Throws std::runtime_error when already open or when Berkeley DB refuses.
    void MakeMock();
    // Closes the environment (nothing when it is not open); unless in memory, removes its region
    // files. Handles still cached in mapOpenDb must have been closed first.
    void EnvShutdown();

    bool IsOpen() const { return fOpened; }
    // Berkeley DB's code of the last failed Open (0 when none failed).
    int OpenError() const { return nOpenError; }
    bool IsMock() const { return fInMemory; }
    const std::string& Directory() const { return strDirectory; }

    // Verifies strFile; on failure hands it to recover, if any. A file whose pages a B-tree file
    // cannot hold (CheckDatabasePages) fails without being given to the library's verifier, as
    // does one whose pages name records past the end of the environment's log. The verifier runs
    // in a process of its own (db_file_check.h): a crash, an exceeded bound or a time-out there is
    // a failed verification. When that process cannot be had at all (it cannot be started, or
    // cannot set itself up), VERIFY_NOT_RUN, and pstrNotRun, if given, says why. Requires that no
    // handle of the file was opened since it was last detached (asserted). Takes cs_db.
    VerifyOutcome Verify(const std::string& strFile, const RecoverFunction& recover,
                         std::string* pstrNotRun = nullptr);
    // Dumps every record Berkeley DB can read from strFile into vResult, in dump order. True only
    // when the salvage met no error: a non-aggressive salvage that meets errors returns false with
    // vResult untouched; an aggressive one returns false with what it read. A file whose pages a
    // B-tree file cannot hold is not given to the library: false, nothing read. The salvage runs
    // in a process of its own, as Verify's verifier: when that process fails, false, nothing
    // read; when it cannot be had at all, also pstrNotRun, if given, saying why. Requires that no
    // handle of the file is in use (asserted). Takes cs_db.
    bool Salvage(const std::string& strFile, bool fAggressive, std::vector<KeyValPair>& vResult,
                 std::string* pstrNotRun = nullptr);

    // Checkpoints the environment: puts the log, then every changed page of the files, on the
    // disk; with nKBytes or nMinutes only once that much log or time has passed since the last
    // checkpoint. False when that fails, or when a sync of the environment's files failed since
    // the environment last looked (SyncFailedUnseen): the failure is noted (NoteWriteFailure,
    // strWhat naming it) and the writes since the last checkpoint may not be on the disk.
    // Requires an open environment.
    [[nodiscard]] bool Checkpoint(uint32_t nKBytes, uint32_t nMinutes, const std::string& strWhat);
    // Checkpoints the environment, then (unless in memory) resets strFile's log sequence numbers,
    // so that the file no longer needs the log. False, with nothing reset, when a write failed
    // before (WriteFailed) or fails now: the file keeps needing the log, which recovers it at
    // the next start. Requires cs_db, and strFile closed.
    [[nodiscard]] bool CheckpointLSN(const std::string& strFile);
    // Closes and forgets the cached handle of strFile, if any. False when the close could not
    // write the file's pages (NoteWriteFailure); the handle is gone all the same. Takes cs_db.
    [[nodiscard]] bool CloseDb(const std::string& strFile);
    // CloseDb, CheckpointLSN and the end of strFile's use count: the file no longer needs the
    // log. When a step fails the rest is skipped, the use count stays (at 0) and false is
    // returned. Requires cs_db and no handle of strFile in use.
    [[nodiscard]] bool DetachFile(const std::string& strFile);
    // Records that a write of the environment (nErr: Berkeley DB's or the system's code, 0 for an
    // operation the library reported done while a sync failed under it) failed in strWhat: from
    // then on no file is detached and the log is never removed, so that the next start recovers
    // the files from it. The cause is the failed sync's error where a sync failed unseen and nErr
    // does not say more (SyncFailedUnseen). The first failure stops the node through AbortNode,
    // naming the cause and showing it as a stop on a read-only or full volume does
    // (CauseOfFailedWrite of the system's error), or else the failed write and its error ("Failed
    // to write to the wallet database (a write to wallet.dat failed: Input/output error)"), which
    // the user is shown too. Logs every failure, and counts it for the calling thread's
    // CDBWriteFailureWatch.
    void NoteWriteFailure(int nErr, const std::string& strWhat);
    // Records that the database refused a write for a cause other than the storage (Berkeley
    // DB's code nErr): logged and counted for the calling thread's CDBWriteFailureWatch, so that
    // the call does not report as done what was not written. The node goes on.
    void NoteWriteRefused(int nErr, const std::string& strWhat);
    // Records that the calling thread put data of its call where a restart finds it: in the log (a
    // record outside a transaction, a commit) or in a file that took its name (a rewrite). For its
    // CDBWriteFailureWatch: a failure that the call meets may then leave its changes on the disk.
    void NoteDataWritten();
    // True once NoteWriteFailure was called, until the environment is opened again.
    bool WriteFailed() const { return fWriteFailed; }
    // Whether a sync of the environment's files failed since NoteWriteFailure last took such a
    // failure or the environment was opened (FailedSyncCount). Berkeley DB does not report every
    // failed sync; whatever operation of the environment looks next counts it as its own
    // failure, the library's result notwithstanding, so that no failed sync passes unnoted.
    bool SyncFailedUnseen() const;
    // Closes strFile and removes it from the environment; true when the removal succeeded.
    [[nodiscard]] bool RemoveDb(const std::string& strFile);
    // Detaches every file that no handle uses; with fShutdown, when then no file is in use, also
    // closes the environment and (unless in memory) deletes its log directory. After a failed
    // write the log stays: with no handle in use the environment is closed with its log
    // directory in place.
    void Flush(bool fShutdown);

    // Begins a transaction whose commit writes the log without forcing it to disk; null on
    // failure. Requires an open environment.
    DbTxn* TxnBegin();

    // Opens db on strFile as a B-tree: on disk the database "main" of the file strFile, in memory
    // the database strFile. nFlags are Berkeley DB's open flags. A file this creates gets mode 0600
    // (owner only), whatever the process's umask. Returns Berkeley DB's code (0 on success).
    int OpenDatabase(Db& db, const std::string& strFile, uint32_t nFlags);
    // The path of strFile inside the environment's directory.
    boost::filesystem::path FilePath(const std::string& strFile) const;

    // The Berkeley DB environment object; valid until the next Reset.
    DbEnv* Env() { return pEnv.get(); }

    // Guards the two maps below and every open, close, checkpoint, copy and rename of a file.
    // Recursive. Lock order: cs_main, then cs_wallet, then cs_db.
    CCriticalSection cs_db;
    // How many CDB handles of each file are open. 0: the handle is cached but unused; no entry:
    // the file is detached.
    std::map<std::string, int> mapFileUseCount;
    // The cached database handle of each file, shared by all its CDB handles; null after CloseDb.
    std::map<std::string, std::unique_ptr<Db>> mapOpenDb;

private:
    // The end of an open with Berkeley DB's result ret: open and unmarked, or (logged as pszWhere)
    // closed and ready to be opened again. True when opened.
    bool FinishOpen(int ret, const char* pszWhere);
    // Whether the library's verifier and salvage may read strFile, whose pages check found: they are
    // those of a B-tree file. Logs (as pszWhere) why not.
    bool LibraryMayRead(const std::string& strFile, const DbPageCheck& check, const char* pszWhere) const;
    // Whether no page of strFile (as check found them) names a record past the end of the
    // environment's log, which the first write of such a page would fail on. Logs why not.
    bool PagesWithinLog(const std::string& strFile, const DbPageCheck& check);
    // How RunLibraryCheck went.
    enum class LibraryCheck {
        RAN,     // the library ran to its end
        FAILED,  // its process crashed, outgrew a bound or its time: the file sent the library astray
        NOT_RUN, // its process could not be had: nothing is known of the file
    };
    // Runs the library's verifier or salvage (kind) on strFile: in a process of its own for a file
    // on the disk, in this one for a database in memory, which the library wrote itself. RAN with
    // nResult the library's result and dump what a salvage wrote; otherwise logged as pszWhere, and
    // for NOT_RUN strNotRun says why.
    LibraryCheck RunLibraryCheck(const std::string& strFile, DbFileCheckKind kind, const char* pszWhere,
                                 int& nResult, SecureString& dump, std::string& strNotRun);

    // The errno value of a failed sync that SyncFailedUnseen reports, which it then no longer
    // does; 0 when there is none.
    int TakeUnseenSyncFailure();

    std::atomic<bool> fWriteFailed{false};
    // FailedSyncCount when the environment last looked.
    std::atomic<uint64_t> nFailedSyncsSeen{0};
    bool fOpened = false;
    bool fInMemory = false;
    int nOpenError = 0;
    std::string strDirectory;
    std::unique_ptr<DbEnv> pEnv;
    struct FileCloser {
        void operator()(FILE* file) const { std::fclose(file); }
    };
    // The file Berkeley DB appends its messages to ("db.log"); closed after the environment.
    std::unique_ptr<FILE, FileCloser> pErrFile;
    boost::filesystem::path pathErrFile;
};

// The process's environment.
extern CDBEnv bitdb;

// What the failed writes that a call met leave of its changes (CDBWriteFailureWatch::Failure).
enum class WriteFailure {
    NONE,           // no write failed
    NOT_WRITTEN,    // writes failed before any data of the call reached the database log or a file:
                    // none of its changes is made
    MAY_BE_WRITTEN, // writes failed after data of the call reached the log or a file (a failed
                    // sync, checkpoint or commit after a write, a failed directory sync after a
                    // rename): its changes, whole or in part, may be there after the restart
};

// Answers whether the data of a call reached the disk: whether a write, a commit or a sync of
// the wallet's files failed on the call's own thread while the watch lived
// (CDBEnv::NoteWriteFailure, CDBEnv::NoteWriteRefused, NoteUnsyncedOutput), however the call met
// it: thrown, returned or dropped (a handle's closing checkpoint), and whether data of the call
// had reached the log then or later (CDBEnv::NoteDataWritten). Such a call answers that its
// changes could not be written, or that they may not have reached the disk, whatever later step
// it failed in (a key pool that seems empty, a key that could not be added) and also when it went
// on to succeed. Every RPC command that writes the wallet (bound through AnswerWriteFailure,
// rpc_wallet_util.h) and every GUI path that writes (WrittenToDisk) asks it.
class CDBWriteFailureWatch
{
public:
    CDBWriteFailureWatch();
    // Whether a write failure was noted on this thread since the watch began and since the end of
    // the last CDBAfterCommitScope there.
    bool Met() const;
    // NONE unless Met; then MAY_BE_WRITTEN when data of the call reached the log or a file in the
    // same span (before the failure or after it), else NOT_WRITTEN.
    WriteFailure Failure() const;
    // Whether, since the watch began, a change this thread had committed may stay on the disk
    // although the call fails (NoteCommittedChangeMayStay): whatever the call's answer to a failed
    // write would be, its changes may be there after the restart.
    bool CommittedChangeMayStay() const;

private:
    uint64_t nFailuresAtStart;
    uint64_t nDataWrittenAtStart;
    uint64_t nAtRiskAtStart;
};

// Records that the calling thread committed a change that its call now fails and could not undo
// on the disk (a payment the pool refused whose abandon did not reach the disk: a restart may send
// it), for its CDBWriteFailureWatches.
void NoteCommittedChangeMayStay();

// How a step of a user's call that writes the wallet ended (RunWalletWrite).
enum class WriteOutcome {
    DONE,           // it succeeded, with all it wrote on the disk
    FAILED,         // it failed by itself (a wrong passphrase, nothing to change); no write failed
    NOT_WRITTEN,    // a write failed: none of its changes is made (WriteFailure::NOT_WRITTEN)
    MAY_BE_WRITTEN, // a write failed: its changes may be there after the restart
};

// Runs write (a step of a user's call that returns whether it succeeded) and tells how it ended,
// from its result and the write failures noted on this thread meanwhile (CDBWriteFailureWatch).
template <typename Write>
WriteOutcome RunWalletWrite(Write&& write)
{
    const CDBWriteFailureWatch watch;
    const bool fDone = write();
    switch (watch.Failure()) {
    case WriteFailure::NONE: break;
    case WriteFailure::NOT_WRITTEN: return WriteOutcome::NOT_WRITTEN;
    case WriteFailure::MAY_BE_WRITTEN: return WriteOutcome::MAY_BE_WRITTEN;
    }
    return fDone ? WriteOutcome::DONE : WriteOutcome::FAILED;
}

// Keeps outcome as the calling thread's LastWriteOutcome and returns it.
WriteOutcome KeepWriteOutcome(WriteOutcome outcome);
// How the last WrittenToDisk on the calling thread ended (DONE before the first), for a front end
// that tells the user what its false meant.
WriteOutcome LastWriteOutcome();

// Whether write succeeded with all it wrote on the disk (RunWalletWrite); how it ended is the
// thread's LastWriteOutcome until the next call.
template <typename Write>
bool WrittenToDisk(Write&& write)
{
    return KeepWriteOutcome(RunWalletWrite(std::forward<Write>(write))) == WriteOutcome::DONE;
}

// Records that a file a call wrote for its caller outside the environment (a backup, a dump) is
// complete at its name but that the sync of its directory failed (the system's error nErr): a
// power cut may take the name. Logged (strWhat naming the file) and counted for the thread's
// CDBWriteFailureWatch as a failure after the data was written. The node goes on: the wallet's
// own files are not concerned.
void NoteUnsyncedOutput(int nErr, const std::string& strWhat);

// Lives on a thread from the moment the call's data was committed (a payment: its txid is the
// answer, it goes out), around what the call still writes for it (its closing sync, the keeping of
// its change key). The failures noted on the thread before its end stop the node as any does, but
// no longer count for the thread's CDBWriteFailureWatches: neither those met before the commit by
// other data of the call (a key pool top-up), nor those met after it; nor does the data logged
// before its end. One lives on the stack of its thread.
class CDBAfterCommitScope
{
public:
    CDBAfterCommitScope();
    ~CDBAfterCommitScope();
    CDBAfterCommitScope(const CDBAfterCommitScope&) = delete;
    CDBAfterCommitScope& operator=(const CDBAfterCommitScope&) = delete;
};

// Opens db on pszFile (as Berkeley DB resolves it: inside db's environment, if any) as the B-tree
// database pszDatabase, with Berkeley DB's open flags nFlags. When this creates the file, found at
// path, the file gets mode 0600 (owner only) whatever the process's umask. Returns Berkeley DB's
// code (0 on success).
int OpenOwnerOnlyDatabase(Db& db, const boost::filesystem::path& path, const char* pszFile, const char* pszDatabase,
                          uint32_t nFlags);

#endif // ZORVANE_WALLET_DB_ENV_H
