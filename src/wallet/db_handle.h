// CDB, a short-lived handle of one database file of the environment bitdb: typed record access
// (read, write, erase, exists), cursors, one transaction at a time, a checkpoint when it closes,
// and the whole-file rewrite. Keys and values are serialized with SER_DISK and the client version;
// every buffer that held one is wiped before it is released.
//
// One CDB object is used by one thread; several threads may hold handles of one file at once.
#ifndef ZORVANE_WALLET_DB_HANDLE_H
#define ZORVANE_WALLET_DB_HANDLE_H

#include "serialize/streams.h"
#include "support/cleanse.h"
#include "util/client_version.h"
#include "wallet/db_env.h"
#include "wallet/db_handle_wait.h"

#include <db_cxx.h>

#include <cassert>
#include <exception>
#include <functional>
#include <string>

// The stream version of every wallet record.
inline constexpr int WALLET_DB_VERSION = CLIENT_VERSION;

// What ReadAtCursor returns when Berkeley DB reported success but gave no key or value.
inline constexpr int DB_CURSOR_NO_DATA = 99999;

// The steps of CDB::Rewrite, reported to the observer that tests install to stop the process
// there.
enum class RewriteStep {
    SOURCE_DETACHED,  // the source is closed and needs no log
    COPY_CREATED,     // the copy exists, empty
    RECORD_COPIED,    // one more record is in the copy
    COPY_CLOSED,      // every record is in the copy, which is closed
    COPY_SYNCED,      // the copy is on the disk
    RENAMED,          // the copy has replaced the source
    DIRECTORY_SYNCED, // the new name is on the disk
};
using RewriteStepObserver = std::function<void(RewriteStep)>;
// Installs the observer of every later rewrite; an empty one removes it.
void SetRewriteStepObserver(RewriteStepObserver observer);

// A call that writes many records through short-lived handles and must have every one on the disk
// before it returns, syncing once: while a batch lives on a thread, the writing handles that thread
// closes leave out their checkpoint, and the outermost batch makes the one they left out when it
// ends (none when no such handle closed). Batches nest; other threads' handles are not affected. A
// batch lives on the stack of its thread.
//
// The call ends its batch with Finish before it reports success, since only Finish can tell it
// that the checkpoint failed; a batch that an exception ends makes its checkpoint in its
// destructor, where a failure is noted in the environment only.
class CDBSyncBatch
{
public:
    CDBSyncBatch();
    // Finish, unless it was called.
    ~CDBSyncBatch();
    CDBSyncBatch(const CDBSyncBatch&) = delete;
    CDBSyncBatch& operator=(const CDBSyncBatch&) = delete;

    // Ends the batch; the outermost batch makes the checkpoint its handles left out. False when
    // that checkpoint failed: the batch's writes may not be on the disk, and the failure is noted
    // (CDBEnv::NoteWriteFailure). An inner batch leaves the checkpoint, and its result, to the
    // outermost one and returns true. Called at most once (asserted).
    [[nodiscard]] bool Finish();

private:
    bool fFinished = false;
};

class CDB
{
public:
    // Opens strFilename with mode "r" (read), "r+" (read and write) or "cr+" (create when missing):
    // the environment is opened on the network data directory when it is not, the file's handle is
    // opened once and cached. A file opened in a creating mode without a "version" record gets
    // "version" = the client version. An empty name gives a closed handle whose every operation
    // fails. Throws std::runtime_error "CDB: Failed to open database environment." or
    // "CDB: Error %d, can't open database %s". Takes cs_db.
    CDB(const std::string& strFilename, const char* pszMode = "r+", bool fFlushWhenClosedIn = true);
    // Close().
    ~CDB() { static_cast<void>(Close()); }
    CDB(const CDB&) = delete;
    CDB& operator=(const CDB&) = delete;

    // Aborts the active transaction, checkpoints when the flush flag is set (a writing handle in a
    // CDBSyncBatch leaves that to the batch) and releases the file; the cached database handle
    // stays open. Nothing when closed. False when the checkpoint failed (see Flush); the handle
    // is closed all the same.
    [[nodiscard]] bool Close();
    // Checkpoints, unless a transaction is active: a writable handle always, a read-only one
    // once -dblogsize MiB of log or a minute have passed since the last checkpoint. False when
    // the checkpoint failed: the failure is noted (CDBEnv::NoteWriteFailure) and what was
    // written since the last checkpoint may not be on the disk.
    [[nodiscard]] bool Flush();

    // Reads the record of key into value. False when the handle is closed, the record is missing
    // or its value does not parse (value may then be partly filled).
    template <typename K, typename T>
    bool Read(const K& key, T& value)
    {
        if (!pDatabase) return false;
        RecordBytes datKey(key, KEY_RESERVE);
        Dbt datValue;
        datValue.set_flags(DB_DBT_MALLOC);
        const int ret = pDatabase->get(pTxn, datKey.Get(), &datValue, 0);
        if (datValue.get_data() == nullptr) return false;

        bool fParsed = true;
        try {
            CDataStream ssValue(static_cast<const char*>(datValue.get_data()),
                                static_cast<const char*>(datValue.get_data()) + datValue.get_size(), SER_DISK,
                                WALLET_DB_VERSION);
            ssValue >> value;
        } catch (const std::exception&) {
            fParsed = false;
        }
        FreeDbBuffer(datValue);
        return fParsed && ret == 0;
    }

    // Stores value under key; without fOverwrite an existing record makes the write fail and
    // stays. False when closed or refused. A read-only handle is a programming error (asserted).
    template <typename K, typename T>
    [[nodiscard]] bool Write(const K& key, const T& value, bool fOverwrite = true)
    {
        if (!pDatabase) return false;
        assert(!fReadOnlyHandle && "Write called on database in read-only mode");
        RecordBytes datKey(key, KEY_RESERVE);
        RecordBytes datValue(value, VALUE_RESERVE);
        return CheckWrite(pDatabase->put(pTxn, datKey.Get(), datValue.Get(), fOverwrite ? 0 : DB_NOOVERWRITE),
                          RecordKind());
    }

    // Removes the record of key; a missing record counts as removed. False when closed or on a
    // database error. A read-only handle is a programming error (asserted).
    template <typename K>
    [[nodiscard]] bool Erase(const K& key)
    {
        if (!pDatabase) return false;
        assert(!fReadOnlyHandle && "Erase called on database in read-only mode");
        RecordBytes datKey(key, KEY_RESERVE);
        const int ret = pDatabase->del(pTxn, datKey.Get(), 0);
        return ret == DB_NOTFOUND || CheckWrite(ret, RecordKind());
    }

    // Whether a record of key exists. False when closed.
    template <typename K>
    bool Exists(const K& key)
    {
        if (!pDatabase) return false;
        RecordBytes datKey(key, KEY_RESERVE);
        return pDatabase->exists(pTxn, datKey.Get(), 0) == 0;
    }

    // A cursor over the whole file, outside any transaction; null when closed or on failure. The
    // caller closes it (Dbc::close) before the handle closes.
    Dbc* GetCursor();
    // Moves pcursor by nFlags (DB_NEXT by default) and fills ssKey and ssValue (emptied first, type
    // SER_DISK) with the record there. For DB_SET, DB_SET_RANGE, DB_GET_BOTH and DB_GET_BOTH_RANGE
    // the unread bytes of ssKey are the key searched (and for the last two those of ssValue the
    // value). Returns 0, Berkeley DB's code (DB_NOTFOUND at the end), or DB_CURSOR_NO_DATA.
    int ReadAtCursor(Dbc* pcursor, CDataStream& ssKey, CDataStream& ssValue, unsigned int nFlags = DB_NEXT);

    // Starts the handle's transaction: every later Read, Write, Erase and Exists runs in it
    // (cursors do not). False when closed, when one is active or when Berkeley DB fails.
    bool TxnBegin();
    // Commits the active transaction; false when closed, when none is active or on failure.
    [[nodiscard]] bool TxnCommit();
    // Aborts the active transaction; false when closed, when none is active or on failure.
    bool TxnAbort();

    // Writes the "version" record (overwrite).
    [[nodiscard]] bool WriteVersion(int nVersion);

    // Copies strFile record by record into a fresh file, leaving out the records whose key starts
    // with pszSkip (when given) and setting "version" to the client version, then puts the copy in
    // the source's place. Waits until no handle of the file is open, nWaitMillis at most: its
    // holder may wait for a lock the caller holds; the file is detached afterwards. Until the copy
    // is complete and on the disk the source stays in place untouched; the copy replaces it in one
    // rename, whose directory is then synced. False, logged, when a handle stays open or anything
    // fails: the source then stays as it was, except when only the directory's sync failed: the
    // copy is in place then, a power cut may bring the source back, and the failure is noted as a
    // failed write (CDBEnv::NoteWriteFailure). Takes cs_db.
    [[nodiscard]] static bool Rewrite(const std::string& strFile, const char* pszSkip = nullptr,
                                      int64_t nWaitMillis = DEFAULT_HANDLE_WAIT_MILLIS);

protected:
    Db* pDatabase = nullptr;
    std::string strFile;
    DbTxn* pTxn = nullptr;
    bool fReadOnlyHandle = true;
    bool fFlushWhenClosed = true;

private:
    static constexpr size_t KEY_RESERVE = 1000;
    static constexpr size_t VALUE_RESERVE = 10000;

    // A key or value serialized for Berkeley DB; its bytes are wiped when it goes.
    class RecordBytes
    {
    public:
        template <typename T>
        RecordBytes(const T& obj, size_t nReserve) : ss(SER_DISK, WALLET_DB_VERSION)
        {
            ss.reserve(nReserve);
            ss << obj;
            dbt.set_data(ss.data());
            dbt.set_size(static_cast<uint32_t>(ss.size()));
        }
        ~RecordBytes() { CleanseMemory(ss.data(), ss.size()); }
        RecordBytes(const RecordBytes&) = delete;
        RecordBytes& operator=(const RecordBytes&) = delete;

        Dbt* Get() { return &dbt; }

    private:
        CDataStream ss;
        Dbt dbt;
    };

    // What a write, an erase or a commit puts in the database log when it succeeds.
    enum class WriteKind {
        TRANSACTION_RECORD, // a record of the active transaction: nothing until the commit
        RECORD,             // a record outside a transaction: itself
        COMMIT,             // the transaction's records; when it fails they may be there all the same
    };
    WriteKind RecordKind() const { return pTxn ? WriteKind::TRANSACTION_RECORD : WriteKind::RECORD; }

    // Wipes and frees a buffer Berkeley DB allocated.
    static void FreeDbBuffer(Dbt& dbt);
    // True when ret (of a write, an erase or a commit of the kind given) is 0 and no sync of the
    // environment failed meanwhile (CDBEnv::SyncFailedUnseen). A failure of the storage (a failed
    // sync, no space, a read-only volume, an I/O error, an environment that needs recovery) goes to
    // bitdb.NoteWriteFailure, any other failure to bitdb.NoteWriteRefused; an existing record
    // under DB_NOOVERWRITE is just false. What reached the log is noted (CDBEnv::NoteDataWritten).
    bool CheckWrite(int ret, WriteKind kind) const;
};

#endif // ZORVANE_WALLET_DB_HANDLE_H
