#include "wallet/db_handle.h"

#include "chain/disk_space.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/format.h"
#include "util/log.h"
#include "wallet/wallet_settings.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {
// The sync batches alive on this thread, and whether a handle closed in them left out its
// checkpoint.
thread_local int nSyncBatchDepth = 0;
thread_local bool fSyncBatchCheckpointDue = false;

} // namespace

CDBSyncBatch::CDBSyncBatch() { ++nSyncBatchDepth; }

CDBSyncBatch::~CDBSyncBatch()
{
    // Ended by an exception: the failure, if any, is noted in the environment all the same.
    if (!fFinished) static_cast<void>(Finish());
}

bool CDBSyncBatch::Finish()
{
    assert(!fFinished);
    fFinished = true;
    // The depth drops before the flag is looked at. With two nested batches the inner one goes
    // from 2 to 1 and returns here; the outer one reaches 0 and goes on only if a handle left its
    // checkpoint out.
    if (--nSyncBatchDepth > 0 || !fSyncBatchCheckpointDue) return true;
    // Cleared before the checkpoint, so that a failure is not carried into the next batch on this
    // thread.
    fSyncBatchCheckpointDue = false;
    // A shut-down environment has put everything on the disk already.
    if (!bitdb.IsOpen()) return true;
    return bitdb.Checkpoint(0, 0, "the checkpoint of a batch of writes");
}

CDB::CDB(const std::string& strFilename, const char* pszMode, bool fFlushWhenClosedIn)
    : fReadOnlyHandle(!std::strchr(pszMode, '+') && !std::strchr(pszMode, 'w')),
      fFlushWhenClosed(fFlushWhenClosedIn)
{
    // pDatabase stays null and no use is counted, so Close has nothing to undo.
    if (strFilename.empty()) return;

    const bool fCreate = std::strchr(pszMode, 'c') != nullptr;
    // Handles on several threads share the cached Db, so it must be opened for concurrent use.
    uint32_t nFlags = DB_THREAD;
    if (fCreate) nFlags |= DB_CREATE;

    LOCK(bitdb.cs_db);
    if (!bitdb.Open(GetDataDirectory())) throw std::runtime_error("CDB: Failed to open database environment.");

    strFile = strFilename;
    ++bitdb.mapFileUseCount[strFile];
    std::unique_ptr<Db>& pCached = bitdb.mapOpenDb[strFile];
    if (pCached) {
        pDatabase = pCached.get();
        return;
    }

    // A file that cannot be opened leaves the handle closed and the use count as it was.
    const auto fail = [this](const std::string& strMessage) {
        // A constructor that throws does not get its destructor run, so Close cannot take this
        // count back.
        --bitdb.mapFileUseCount[strFile];
        strFile.clear();
        throw std::runtime_error(strMessage);
    };
    auto pNew = std::make_unique<Db>(bitdb.Env(), DB_CXX_NO_EXCEPTIONS);
    // An in-memory database must not spill into a temporary file.
    if (bitdb.IsMock() && pNew->get_mpf()->set_flags(DB_MPOOL_NOFILE, 1) != 0) {
        fail(FormatToString("CDB: Failed to configure for no temp file backing for database %s", strFile));
    }
    const int ret = bitdb.OpenDatabase(*pNew, strFile, nFlags);
    if (ret != 0) {
        pNew->close(0);
        fail(FormatToString("CDB: Error %d, can't open database %s", ret, strFile));
    }
    pDatabase = pNew.get();

    if (fCreate && !Exists(std::string("version"))) {
        // WriteVersion asserts a writable handle; a mode such as "cr" has neither '+' nor 'w', so
        // the flag is lifted for this one write.
        const bool fTmp = fReadOnlyHandle;
        fReadOnlyHandle = false;
        if (!WriteVersion(CLIENT_VERSION)) LogPrintf("CDB: the version record of %s could not be written\n", strFile);
        fReadOnlyHandle = fTmp;
    }
    // Ownership moves to the cache while the object stays where it is, so pDatabase remains valid.
    pCached = std::move(pNew);
}

bool CDB::Close()
{
    if (!pDatabase) return true;
    // The abort comes first because Flush skips its checkpoint while pTxn is set.
    if (pTxn) pTxn->abort();
    pTxn = nullptr;
    pDatabase = nullptr;

    bool fSynced = true;
    if (fFlushWhenClosed) {
        if (nSyncBatchDepth > 0 && !fReadOnlyHandle) {
            fSyncBatchCheckpointDue = true;
        } else {
            // The file still counts as in use here, so WaitForClosedHandles cannot report it
            // closed during the checkpoint.
            fSynced = Flush();
        }
    }

    LOCK(bitdb.cs_db);
    --bitdb.mapFileUseCount[strFile];
    return fSynced;
}

bool CDB::Flush()
{
    if (pTxn) return true;

    // A read-only handle wrote nothing: it checkpoints only once enough log has piled up.
    uint32_t nMinutes = 0;
    if (fReadOnlyHandle) nMinutes = 1;
    // The setting is in MiB and the threshold in KiB: 100 gives 102400.
    const uint32_t nKBytes =
        fReadOnlyHandle ? static_cast<uint32_t>(GetArgInt64("-dblogsize", DEFAULT_WALLET_DBLOGSIZE) * 1024) : 0;
    return bitdb.Checkpoint(nKBytes, nMinutes, "the checkpoint of " + strFile);
}

Dbc* CDB::GetCursor()
{
    if (!pDatabase) return nullptr;
    Dbc* pcursor = nullptr;
    const int ret = pDatabase->cursor(nullptr, &pcursor, 0);
    if (ret != 0) return nullptr;
    return pcursor;
}

int CDB::ReadAtCursor(Dbc* pcursor, CDataStream& ssKey, CDataStream& ssValue, unsigned int nFlags)
{
    // Berkeley DB hands back a key or value of its own only where it does not search for one.
    Dbt datKey;
    const bool fSearchKey =
        nFlags == DB_SET || nFlags == DB_SET_RANGE || nFlags == DB_GET_BOTH || nFlags == DB_GET_BOTH_RANGE;
    if (fSearchKey) {
        datKey.set_data(ssKey.data());
        datKey.set_size(static_cast<uint32_t>(ssKey.size()));
    }
    Dbt datValue;
    const bool fSearchValue = nFlags == DB_GET_BOTH || nFlags == DB_GET_BOTH_RANGE;
    if (fSearchValue) {
        datValue.set_data(ssValue.data());
        datValue.set_size(static_cast<uint32_t>(ssValue.size()));
    }
    // These addresses show after the call whether Berkeley DB put in a buffer of its own:
    // DB_SET_RANGE gives back the key it found, while DB_SET leaves the caller's in place.
    void* const pKeyIn = datKey.get_data();
    void* const pValueIn = datValue.get_data();
    datKey.set_flags(DB_DBT_MALLOC);
    datValue.set_flags(DB_DBT_MALLOC);

    const int ret = pcursor->get(&datKey, &datValue, nFlags);
    // Only buffers Berkeley DB allocated are ours to free; a search key it left alone is the
    // caller's stream.
    const bool fOwnKey = datKey.get_data() != nullptr && datKey.get_data() != pKeyIn;
    const bool fOwnValue = datValue.get_data() != nullptr && datValue.get_data() != pValueIn;
    if (ret != 0 || datKey.get_data() == nullptr || datValue.get_data() == nullptr) {
        if (fOwnKey) FreeDbBuffer(datKey);
        if (fOwnValue) FreeDbBuffer(datValue);
        return ret != 0 ? ret : DB_CURSOR_NO_DATA;
    }

    // Both are copied out before ssKey and ssValue are cleared, since datKey or datValue may still
    // point into them.
    CDataStream keyBytes(static_cast<const char*>(datKey.get_data()),
                         static_cast<const char*>(datKey.get_data()) + datKey.get_size(), SER_DISK,
                         ssKey.GetVersion());
    CDataStream valueBytes(static_cast<const char*>(datValue.get_data()),
                           static_cast<const char*>(datValue.get_data()) + datValue.get_size(), SER_DISK,
                           ssValue.GetVersion());
    if (fOwnKey) FreeDbBuffer(datKey);
    if (fOwnValue) FreeDbBuffer(datValue);

    ssKey.clear();
    ssKey.SetType(SER_DISK);
    ssKey += keyBytes;
    ssValue.clear();
    ssValue.SetType(SER_DISK);
    ssValue += valueBytes;
    return 0;
}

bool CDB::TxnBegin()
{
    if (!pDatabase || pTxn) return false;
    DbTxn* ptxn = bitdb.TxnBegin();
    if (!ptxn) return false;
    pTxn = ptxn;
    return true;
}

bool CDB::TxnCommit()
{
    if (!pDatabase || !pTxn) return false;
    const int ret = pTxn->commit(0);
    pTxn = nullptr;
    return CheckWrite(ret, WriteKind::COMMIT);
}

bool CDB::TxnAbort()
{
    if (!pDatabase || !pTxn) return false;
    const int ret = pTxn->abort();
    pTxn = nullptr;
    return ret == 0;
}

bool CDB::WriteVersion(int nVersion) { return Write(std::string("version"), nVersion); }

void CDB::FreeDbBuffer(Dbt& dbt)
{
    CleanseMemory(dbt.get_data(), dbt.get_size());
    std::free(dbt.get_data());
    dbt.set_data(nullptr);
}

bool CDB::CheckWrite(int ret, WriteKind kind) const
{
    // A sync that failed under the operation, reported or not, may have lost what the log held.
    const bool fSyncFailed = bitdb.SyncFailedUnseen();
    if (ret == 0 && kind != WriteKind::TRANSACTION_RECORD) bitdb.NoteDataWritten();
    if (ret == 0 && !fSyncFailed) return true;
    if (ret == DB_KEYEXIST && !fSyncFailed) return false;
    if (fSyncFailed || IsDiskFullError(ret) || IsReadOnlyVolumeError(ret) || ret == EIO || ret == DB_RUNRECOVERY ||
        IsDiskSpaceLow()) {
        // A commit that the storage failed may have put its records in the log all the same.
        if (ret != 0 && kind == WriteKind::COMMIT) bitdb.NoteDataWritten();
        bitdb.NoteWriteFailure(ret, "a write to " + strFile);
    } else {
        bitdb.NoteWriteRefused(ret, "a write to " + strFile);
    }
    return false;
}
