#include "chain/dbwrapper.h"

#include "chain/durable_names_env.h"
#include "util/arguments.h"
#include "util/directory_sync.h"
#include "util/file_helpers.h"
#include "util/log.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "util/write_errno.h"

#include <boost/filesystem/operations.hpp>
#include <leveldb/cache.h>
#include <leveldb/env.h>
#include <leveldb/filter_policy.h>
#include <leveldb/helpers/memenv.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

void CFerroxLevelDBLogger::Logv(const char* format, va_list ap)
{
    if (!LogCategoryEnabled("leveldb")) return;
    // Most lines fit the small buffer; a longer one is formatted again into the large one and
    // cut there.
    char small[500];
    std::vector<char> large;
    const char* text = small;
    size_t capacity = sizeof(small);
    va_list copy;
    va_copy(copy, ap);
    const int needed = vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    if (needed < 0) return;
    if (static_cast<size_t>(needed) >= sizeof(small)) {
        large.resize(30000);
        va_copy(copy, ap);
        vsnprintf(large.data(), large.size(), format, copy);
        va_end(copy);
        text = large.data();
        capacity = large.size();
    }
    std::string line(text);
    if (line.empty() || line.back() != '\n') {
        // The newline takes the last character's place when the buffer is full.
        if (line.size() + 1 >= capacity) line.resize(capacity - 2);
        line += '\n';
    }
    WriteLogString(line);
}

namespace {

// An I/O error for which the system named a cause the node tells the user about.
class DbWriteFailure : public dbwrapper_error, public CarriesWriteErrno
{
public:
    DbWriteFailure(const std::string& msg, int nErr) : dbwrapper_error(msg), CarriesWriteErrno(nErr) {}
};

// The errno of a full or read-only volume when the status's text ends with the system's text for
// it (": No space left on device"), as the I/O errors of LevelDB's file layer do; else 0.
int VolumeErrnoNamedBy(const std::string& text)
{
    for (const int nErr : {ENOSPC, EDQUOT, EROFS}) {
        const std::string suffix = std::string(": ") + std::strerror(nErr);
        if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return nErr;
        }
    }
    return 0;
}

} // namespace

namespace dbwrapper_private {

void HandleError(const leveldb::Status& status)
{
    if (status.ok()) return;
    const std::string text = status.ToString();
    LogPrintf("%s\n", text);
    if (status.IsCorruption()) throw dbwrapper_error("Database corrupted");
    if (status.IsIOError()) {
        const int nErr = VolumeErrnoNamedBy(text);
        if (nErr != 0) throw DbWriteFailure("Database I/O error", nErr);
        throw dbwrapper_error("Database I/O error");
    }
    if (status.IsNotFound()) throw dbwrapper_error("Database entry missing");
    throw dbwrapper_error("Unknown database error");
}

const std::vector<unsigned char>& GetObfuscateKey(const CDBWrapper& w) { return w.obfuscate_key; }

} // namespace dbwrapper_private

const std::string CDBWrapper::OBFUSCATE_KEY_KEY("\000obfuscate_key", 14);

CDBWrapper::CDBWrapper(const boost::filesystem::path& path, size_t nCacheSize, bool fMemory, bool fWipe,
                       bool obfuscate, leveldb::Env* env, const std::function<void(CDBWrapper&)>& onWiped)
{
    readoptions.verify_checksums = true;
    iteroptions.verify_checksums = true;
    iteroptions.fill_cache = false;
    syncoptions.sync = true;

    block_cache.reset(leveldb::NewLRUCache(nCacheSize / 2));
    info_log = std::make_unique<CFerroxLevelDBLogger>();
    filter_policy.reset(leveldb::NewBloomFilterPolicy(10));
    options.block_cache = block_cache.get();
    options.write_buffer_size = nCacheSize / 4;
    options.filter_policy = filter_policy.get();
    options.compression = leveldb::kNoCompression;
    options.max_open_files = 64;
    options.info_log = info_log.get();
    options.paranoid_checks = true;
    options.create_if_missing = true;

    if (fMemory) {
        penv.reset(leveldb::NewMemEnv(leveldb::Env::Default()));
        options.env = penv.get();
    } else {
        penv = std::make_unique<DurableNamesEnv>(env != nullptr ? env : leveldb::Env::Default());
        options.env = penv.get();
        if (!fWipe && boost::filesystem::exists(WipedCopyPath(path))) {
            LogPrintf("Finishing the wipe of %s that was cut short\n", path.string());
            fWipe = true;
        }
        if (fWipe) {
            LogPrintf("Wiping LevelDB in %s\n", path.string());
            SetAsideForWipe(path);
        }
        if (!CreateDirectoriesAndCommit(path)) {
            dbwrapper_private::HandleError(leveldb::Status::IOError(path.string(), "cannot sync its name"));
        }
        LogPrintf("Opening LevelDB in %s\n", path.string());
    }
    leveldb::DB* db = nullptr;
    const leveldb::Status status = leveldb::DB::Open(options, path.string(), &db);
    pdb.reset(db);
    dbwrapper_private::HandleError(status);
    LogPrintf("Opened LevelDB successfully\n");

    if (GetArgBool("-forcecompactdb", false)) {
        LogPrintf("Starting database compaction of %s\n", path.string());
        pdb->CompactRange(nullptr, nullptr);
        LogPrintf("Finished database compaction of %s\n", path.string());
    }

    // The key record is read while the key is still zero, so it is stored as is. A record that
    // does not parse leaves the zero key rather than a partly read one.
    obfuscate_key = std::vector<unsigned char>(OBFUSCATE_KEY_NUM_BYTES, '\000');
    std::vector<unsigned char> stored;
    const bool key_exists = Read(OBFUSCATE_KEY_KEY, stored);
    if (key_exists) obfuscate_key = stored;

    if (!key_exists && obfuscate && IsEmpty()) {
        const std::vector<unsigned char> new_key = CreateObfuscateKey();
        if (!Write(OBFUSCATE_KEY_KEY, new_key)) throw dbwrapper_error("Cannot write the obfuscation key");
        obfuscate_key = new_key;
        LogPrintf("Wrote new obfuscate key for %s: %s\n", path.string(), HexEncode(obfuscate_key));
    }
    LogPrintf("Using obfuscation key for %s: %s\n", path.string(), HexEncode(obfuscate_key));

    if (fWipe && !fMemory) {
        if (onWiped) onWiped(*this);
        RemoveWipedCopy(path);
    }
}

boost::filesystem::path CDBWrapper::WipedCopyPath(const boost::filesystem::path& path)
{
    return path.string() + ".wiping";
}

void CDBWrapper::SetAsideForWipe(const boost::filesystem::path& path)
{
    const boost::filesystem::path aside = WipedCopyPath(path);
    try {
        if (boost::filesystem::exists(aside)) {
            // The copy aside is the old database: what lies in path is what the cut wipe began anew.
            dbwrapper_private::HandleError(leveldb::DestroyDB(path.string(), options));
        } else if (boost::filesystem::exists(path)) {
            boost::filesystem::rename(path, aside);
        } else {
            // Nothing to keep, but a start after a cut must still see that a wipe was under way.
            if (!CreateDirectoriesAndCommit(aside)) {
                dbwrapper_private::HandleError(leveldb::Status::IOError(aside.string(), "cannot sync its name"));
            }
        }
    } catch (const boost::filesystem::filesystem_error& e) {
        dbwrapper_private::HandleError(leveldb::Status::IOError(aside.string(), e.what()));
    }
    if (!CommitDirectoryOf(aside)) {
        dbwrapper_private::HandleError(leveldb::Status::IOError(aside.string(), "cannot sync its name"));
    }
}

void CDBWrapper::RemoveWipedCopy(const boost::filesystem::path& path)
{
    const boost::filesystem::path aside = WipedCopyPath(path);
    try {
        // Whatever lies there is the wipe's own: nothing may keep the copy, or every open would wipe again.
        boost::filesystem::remove_all(aside);
    } catch (const boost::filesystem::filesystem_error& e) {
        dbwrapper_private::HandleError(leveldb::Status::IOError(aside.string(), e.what()));
    }
    if (!CommitDirectoryOf(aside)) {
        dbwrapper_private::HandleError(leveldb::Status::IOError(aside.string(), "cannot sync its name"));
    }
}

// Members go in reverse order: the database, the filter policy, the logger, the cache, the
// in-memory environment.
CDBWrapper::~CDBWrapper() = default;

bool CDBWrapper::WriteBatch(CDBBatch& batch, bool fSync)
{
    const leveldb::Status status = pdb->Write(fSync ? syncoptions : writeoptions, &batch.batch);
    dbwrapper_private::HandleError(status);
    return true;
}

bool CDBWrapper::ReadRaw(const std::string& key, std::string& value) const
{
    const leveldb::Status status = pdb->Get(readoptions, key, &value);
    if (status.IsNotFound()) return false;
    if (!status.ok()) {
        LogPrintf("LevelDB read failure: %s\n", status.ToString());
        dbwrapper_private::HandleError(status);
    }
    return true;
}

bool CDBWrapper::IsEmpty() const
{
    const std::unique_ptr<CDBIterator> it = NewIterator();
    it->SeekToFirst();
    return !it->Valid();
}

size_t CDBWrapper::EstimateSizeRaw(const std::string& key_begin, const std::string& key_end) const
{
    const leveldb::Range range(key_begin, key_end);
    uint64_t size = 0;
    pdb->GetApproximateSizes(&range, 1, &size);
    return static_cast<size_t>(size);
}

void CDBWrapper::CompactRangeRaw(const std::string& key_begin, const std::string& key_end) const
{
    const leveldb::Slice begin(key_begin);
    const leveldb::Slice end(key_end);
    pdb->CompactRange(&begin, &end);
}

std::vector<unsigned char> CDBWrapper::CreateObfuscateKey()
{
    std::vector<unsigned char> key(OBFUSCATE_KEY_NUM_BYTES);
    GetRandBytes(key.data(), OBFUSCATE_KEY_NUM_BYTES);
    return key;
}
