// CDB::Rewrite: the whole-file copy that drops records and compacts a wallet file. The source is
// never removed or changed: a complete copy, on the disk, takes its name in one rename, so that
// whenever the process stops one whole file carries the name.
//
// The copy is built outside the environment, as a database of its own: the environment keeps what
// it knows of a file it opened (by the file's unique id) under the name it opened it by, and
// would go on looking for a copy it had made under the copy's old name. A file the environment
// never saw, renamed over a detached one, is a new file to it.
#include "wallet/db_handle.h"

#include "util/file_helpers.h"
#include "util/log.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace fs = boost::filesystem;

namespace {

std::mutex g_observer_mutex;
RewriteStepObserver g_observer;

void Report(RewriteStep step)
{
    RewriteStepObserver observer;
    {
        std::lock_guard<std::mutex> lock(g_observer_mutex);
        observer = g_observer;
    }
    if (observer) observer(step);
}

// Whether the serialized key begins with the skip prefix (or the part of it the key is long enough
// for).
bool StartsWithSkip(const CDataStream& ssKey, const char* pszSkip)
{
    if (pszSkip == nullptr) return false;
    const size_t nCompare = std::min(ssKey.size(), std::strlen(pszSkip));
    return std::strncmp(ssKey.data(), pszSkip, nCompare) == 0;
}

bool IsVersionKey(const CDataStream& ssKey)
{
    static const char VERSION_KEY[] = "\x07version";
    return ssKey.size() >= 8 && std::memcmp(ssKey.data(), VERSION_KEY, 8) == 0;
}

// Copies every record of the source (a handle on it is opened here and closed before returning)
// into copy. False on any failure.
bool CopyRecords(const std::string& strFile, Db& copy, const char* pszSkip)
{
    std::unique_ptr<CDB> pSource;
    try {
        pSource = std::make_unique<CDB>(strFile, "r");
    } catch (const std::runtime_error& e) {
        LogPrintf("CDB::Rewrite: %s\n", e.what());
        return false;
    }
    CDB& source = *pSource;
    Dbc* pcursor = source.GetCursor();
    if (!pcursor) return false;
    while (true) {
        CDataStream ssKey(SER_DISK, WALLET_DB_VERSION);
        CDataStream ssValue(SER_DISK, WALLET_DB_VERSION);
        const int ret = source.ReadAtCursor(pcursor, ssKey, ssValue);
        if (ret == DB_NOTFOUND) break;
        if (ret != 0) {
            pcursor->close();
            return false;
        }
        if (StartsWithSkip(ssKey, pszSkip)) continue;
        if (IsVersionKey(ssKey)) {
            ssValue.clear();
            ssValue << CLIENT_VERSION;
        }
        Dbt datKey(ssKey.data(), static_cast<uint32_t>(ssKey.size()));
        Dbt datValue(ssValue.data(), static_cast<uint32_t>(ssValue.size()));
        if (copy.put(nullptr, &datKey, &datValue, DB_NOOVERWRITE) != 0) {
            pcursor->close();
            return false;
        }
        Report(RewriteStep::RECORD_COPIED);
    }
    pcursor->close();
    return true;
}

// Removes what an interrupted rewrite may have left under the copy's name. Since the source is
// replaced only by a complete copy, such a file is never the only copy of anything.
bool RemoveUnfinishedCopy(const std::string& strFileRes)
{
    const fs::path path = bitdb.FilePath(strFileRes);
    boost::system::error_code ec;
    if (!fs::exists(path, ec)) return true;
    if (bitdb.mapFileUseCount.count(strFileRes)) {
        LogPrintf("CDB::Rewrite: %s is open as a database of its own\n", strFileRes);
        return false;
    }
    LogPrintf("CDB::Rewrite: Removing the unfinished copy %s\n", strFileRes);
    return fs::remove(path, ec) && !ec;
}

// Writes the records into a new copy, closes it and brings it to the disk.
bool BuildCopy(const std::string& strFile, const std::string& strFileRes, const char* pszSkip)
{
    const fs::path pathCopy = bitdb.FilePath(strFileRes);
    auto pCopy = std::make_unique<Db>(nullptr, DB_CXX_NO_EXCEPTIONS);
    const int ret = OpenOwnerOnlyDatabase(*pCopy, pathCopy, pathCopy.string().c_str(), "main", DB_CREATE);
    if (ret != 0) {
        pCopy->close(0);
        LogPrintf("CDB::Rewrite: Can't create database file %s\n", strFileRes);
        return false;
    }
    Report(RewriteStep::COPY_CREATED);

    bool fSuccess = CopyRecords(strFile, *pCopy, pszSkip);
    // The read handle reopened the source's cached handle: close it again.
    if (!bitdb.CloseDb(strFile)) fSuccess = false;
    if (pCopy->close(0) != 0) fSuccess = false;
    pCopy.reset();
    if (!fSuccess) return false;
    Report(RewriteStep::COPY_CLOSED);

    if (!CommitFileAt(pathCopy)) return false;
    Report(RewriteStep::COPY_SYNCED);
    return true;
}

} // namespace

void SetRewriteStepObserver(RewriteStepObserver observer)
{
    std::lock_guard<std::mutex> lock(g_observer_mutex);
    g_observer = std::move(observer);
}

bool CDB::Rewrite(const std::string& strFile, const char* pszSkip, int64_t nWaitMillis)
{
    // Wait until no handle of the file is open, then keep cs_db to the end.
    std::unique_lock<CCriticalSection> lock(bitdb.cs_db);
    if (!WaitForClosedHandles(lock, strFile, nWaitMillis, "CDB::Rewrite", "the file is not rewritten now")) {
        return false;
    }

    if (!bitdb.DetachFile(strFile)) {
        LogPrintf("CDB::Rewrite: Cannot detach %s\n", strFile);
        return false;
    }
    LogPrintf("CDB::Rewrite: Rewriting %s...\n", strFile);
    Report(RewriteStep::SOURCE_DETACHED);

    const std::string strFileRes = strFile + ".rewrite";
    bool fSuccess = false;
    if (bitdb.IsMock()) {
        LogPrintf("CDB::Rewrite: An environment in memory has no files to rewrite\n");
    } else if (RemoveUnfinishedCopy(strFileRes) && BuildCopy(strFile, strFileRes, pszSkip)) {
        // The copy replaces the source in one step: the name always belongs to a whole file.
        fSuccess = RenameFileOver(bitdb.FilePath(strFileRes), bitdb.FilePath(strFile));
        if (fSuccess) {
            Report(RewriteStep::RENAMED);
            // Until the directory is on the disk, a power cut may bring the old file back: a failed
            // write, as a failed write of the file would be.
            if (CommitDirectory(fs::path(bitdb.Directory()))) {
                Report(RewriteStep::DIRECTORY_SYNCED);
            } else {
                const int nErr = errno;
                bitdb.NoteDataWritten();
                bitdb.NoteWriteFailure(nErr, "sync of the directory of " + strFile);
                fSuccess = false;
            }
        }
    }
    // Both names are detached: nothing of either is open or cached.
    bitdb.mapFileUseCount.erase(strFile);
    bitdb.mapOpenDb.erase(strFile);
    if (!fSuccess) {
        LogPrintf("CDB::Rewrite: Failed to rewrite database file %s\n", strFileRes);
        if (!bitdb.IsMock() && !bitdb.mapFileUseCount.count(strFileRes)) {
            boost::system::error_code ec;
            fs::remove(bitdb.FilePath(strFileRes), ec);
        }
    }
    return fSuccess;
}
