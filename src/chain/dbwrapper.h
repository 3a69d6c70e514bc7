// The node's one access layer over a LevelDB key-value database: fixed options, every LevelDB
// failure turned into dbwrapper_error, keys and values serialized in the disk form, and every
// stored value XORed with the database's 8-byte obfuscation key (see doc/database_records.md).
//
// A CDBWrapper has no lock of its own: LevelDB allows concurrent reads and iterators and
// serializes writes itself; which lock a caller holds is the caller's matter. Batches and
// iterators are used by one thread at a time and must not outlive their database.
#ifndef ZORVANE_CHAIN_DBWRAPPER_H
#define ZORVANE_CHAIN_DBWRAPPER_H

#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <boost/filesystem/path.hpp>
#include <leveldb/db.h>
#include <leveldb/env.h>
#include <leveldb/write_batch.h>

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace leveldb {
class Cache;
class FilterPolicy;
} // namespace leveldb

// Every database failure: "Database corrupted", "Database I/O error", "Database entry missing" or
// "Unknown database error".
class dbwrapper_error : public std::runtime_error
{
public:
    explicit dbwrapper_error(const std::string& msg) : std::runtime_error(msg) {}
};

class CDBWrapper;

// LevelDB's information log, installed in every database: written to the debug log under the
// category "leveldb", one line per message (a newline added when missing, cut at 29999 bytes).
class CFerroxLevelDBLogger : public leveldb::Logger
{
public:
    void Logv(const char* format, va_list ap) override;
};

namespace dbwrapper_private {
// No effect for a good status; otherwise logs the status text and throws dbwrapper_error. An I/O
// error of a full or read-only volume carries its errno (WriteErrnoOf, util/write_errno.h).
void HandleError(const leveldb::Status& status);
// The key batches and iterators XOR values with.
const std::vector<unsigned char>& GetObfuscateKey(const CDBWrapper& w);
} // namespace dbwrapper_private

// Key and value streams: disk form at the client version, with room reserved up front so that
// small records need no reallocation.
inline constexpr size_t DBWRAPPER_KEY_RESERVE = 64;
inline constexpr size_t DBWRAPPER_VALUE_RESERVE = 1024;

// Writes and erases gathered for one atomic CDBWrapper::WriteBatch.
class CDBBatch
{
    friend class CDBWrapper;

public:
    // The database must outlive the batch.
    explicit CDBBatch(const CDBWrapper& parentIn)
        : parent(parentIn), ssKey(SER_DISK, CLIENT_VERSION), ssValue(SER_DISK, CLIENT_VERSION)
    {
    }
    CDBBatch(const CDBBatch&) = delete;
    CDBBatch& operator=(const CDBBatch&) = delete;

    template <typename K, typename V>
    void Write(const K& key, const V& value)
    {
        ssKey.reserve(DBWRAPPER_KEY_RESERVE);
        ssKey << key;
        ssValue.reserve(DBWRAPPER_VALUE_RESERVE);
        ssValue << value;
        ssValue.Xor(dbwrapper_private::GetObfuscateKey(parent));
        batch.Put(leveldb::Slice(ssKey.data(), ssKey.size()), leveldb::Slice(ssValue.data(), ssValue.size()));
        // LevelDB's record: a tag byte, then each length (one byte, two above 127) and its bytes.
        size_estimate += 3 + (ssKey.size() > 127) + ssKey.size() + (ssValue.size() > 127) + ssValue.size();
        ssKey.clear();
        ssValue.clear();
    }

    template <typename K>
    void Erase(const K& key)
    {
        ssKey.reserve(DBWRAPPER_KEY_RESERVE);
        ssKey << key;
        batch.Delete(leveldb::Slice(ssKey.data(), ssKey.size()));
        size_estimate += 2 + (ssKey.size() > 127) + ssKey.size();
        ssKey.clear();
    }

    // Bytes the batch will take in LevelDB's own layout, so callers can write at a budget.
    size_t SizeEstimate() const { return size_estimate; }
    void Clear()
    {
        batch.Clear();
        size_estimate = 0;
    }

private:
    const CDBWrapper& parent;
    leveldb::WriteBatch batch;
    CDataStream ssKey;
    CDataStream ssValue;
    size_t size_estimate = 0;
};

// An ordered walk over the keys of a database. Owns its LevelDB iterator.
class CDBIterator
{
public:
    // Takes ownership of piterIn; the database must outlive the iterator.
    CDBIterator(const CDBWrapper& parentIn, leveldb::Iterator* piterIn) : parent(parentIn), piter(piterIn) {}
    CDBIterator(const CDBIterator&) = delete;
    CDBIterator& operator=(const CDBIterator&) = delete;

    // Whether the iterator stands on a record. LevelDB steps over a table block it cannot read (a
    // failed checksum, a read error) and only records that in its status: a walk that met one
    // throws dbwrapper_error here instead of ending early or going on without those records.
    bool Valid() const
    {
        dbwrapper_private::HandleError(piter->status());
        return piter->Valid();
    }
    void SeekToFirst() { piter->SeekToFirst(); }
    // Positions at the first key at or after the serialized key.
    template <typename K>
    void Seek(const K& key)
    {
        CDataStream ssKey(SER_DISK, CLIENT_VERSION);
        ssKey.reserve(DBWRAPPER_KEY_RESERVE);
        ssKey << key;
        piter->Seek(leveldb::Slice(ssKey.data(), ssKey.size()));
    }
    // Requires Valid().
    void Next() { piter->Next(); }

    // Parses the current key; false (key possibly partly overwritten) when it does not parse.
    // Requires Valid().
    template <typename K>
    bool GetKey(K& key) const
    {
        const leveldb::Slice slKey = piter->key();
        try {
            CDataStream ssKey(slKey.data(), slKey.data() + slKey.size(), SER_DISK, CLIENT_VERSION);
            ssKey >> key;
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    // Un-XORs a copy of the current value and parses it; false when it does not parse.
    // Requires Valid().
    template <typename V>
    bool GetValue(V& value) const
    {
        const leveldb::Slice slValue = piter->value();
        try {
            CDataStream ssValue(slValue.data(), slValue.data() + slValue.size(), SER_DISK, CLIENT_VERSION);
            ssValue.Xor(dbwrapper_private::GetObfuscateKey(parent));
            ssValue >> value;
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    // Size of the stored value in bytes. Requires Valid().
    unsigned int GetValueSize() const { return static_cast<unsigned int>(piter->value().size()); }

private:
    const CDBWrapper& parent;
    std::unique_ptr<leveldb::Iterator> piter;
};

class CDBWrapper
{
    friend const std::vector<unsigned char>& dbwrapper_private::GetObfuscateKey(const CDBWrapper& w);

public:
    // The reserved key of the obfuscation-key record: a zero byte, then "obfuscate_key".
    static const std::string OBFUSCATE_KEY_KEY;
    static constexpr unsigned int OBFUSCATE_KEY_NUM_BYTES = 8;

    // Opens (creating when missing) the database in path with a cache of nCacheSize bytes.
    // fMemory: an in-memory database; the directory is never touched. fWipe: destroys what lies
    // in path first, in steps that a power cut cannot leave half done: the old database is moved
    // aside (WipedCopyPath) in one rename, the new one opened and onWiped run on it (to write what
    // marks it as new), and only then is the copy aside removed. An open that finds such a copy
    // finishes the wipe it belongs to, onWiped included, whatever fWipe says. obfuscate: a new,
    // empty database gets a random obfuscation key; a database with records but no key keeps
    // values plain. env: tests only, the file-system environment
    // to open an on-disk database in (not owned, must outlive the database); null for the
    // default. The directory of every new name the database makes is synced (DurableNamesEnv),
    // and a new directory's own name. Throws dbwrapper_error when LevelDB fails or such a sync
    // fails (an I/O error), boost::filesystem::filesystem_error when the directory cannot be
    // created.
    CDBWrapper(const boost::filesystem::path& path, size_t nCacheSize, bool fMemory = false, bool fWipe = false,
               bool obfuscate = false, leveldb::Env* env = nullptr,
               const std::function<void(CDBWrapper&)>& onWiped = nullptr);
    ~CDBWrapper();
    CDBWrapper(const CDBWrapper&) = delete;
    CDBWrapper& operator=(const CDBWrapper&) = delete;

    // Where a wipe keeps the old database of path until the new one is set up: path + ".wiping".
    static boost::filesystem::path WipedCopyPath(const boost::filesystem::path& path);

    // False when the key is absent or the value does not parse; other LevelDB failures log
    // "LevelDB read failure" and throw dbwrapper_error.
    template <typename K, typename V>
    bool Read(const K& key, V& value) const
    {
        std::string strValue;
        if (!ReadRaw(SerializeKey(key), strValue)) return false;
        try {
            CDataStream ssValue(strValue.data(), strValue.data() + strValue.size(), SER_DISK, CLIENT_VERSION);
            ssValue.Xor(obfuscate_key);
            ssValue >> value;
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    // Whether the key is present; failures as in Read.
    template <typename K>
    bool Exists(const K& key) const
    {
        std::string strValue;
        return ReadRaw(SerializeKey(key), strValue);
    }

    // One-record batches; true or dbwrapper_error.
    template <typename K, typename V>
    [[nodiscard]] bool Write(const K& key, const V& value, bool fSync = false)
    {
        CDBBatch batch(*this);
        batch.Write(key, value);
        return WriteBatch(batch, fSync);
    }
    template <typename K>
    [[nodiscard]] bool Erase(const K& key, bool fSync = false)
    {
        CDBBatch batch(*this);
        batch.Erase(key);
        return WriteBatch(batch, fSync);
    }

    // Writes the batch atomically (synchronously when asked); true, or dbwrapper_error.
    [[nodiscard]] bool WriteBatch(CDBBatch& batch, bool fSync = false);

    // A new iterator that does not fill the block cache.
    std::unique_ptr<CDBIterator> NewIterator() const
    {
        return std::make_unique<CDBIterator>(*this, pdb->NewIterator(iteroptions));
    }

    // True when the database holds no key at all.
    bool IsEmpty() const;

    // Approximate bytes LevelDB uses for the keys in [key_begin, key_end).
    template <typename K>
    size_t EstimateSize(const K& key_begin, const K& key_end) const
    {
        return EstimateSizeRaw(SerializeKey(key_begin), SerializeKey(key_end));
    }

    // Asks LevelDB to compact the keys in [key_begin, key_end].
    template <typename K>
    void CompactRange(const K& key_begin, const K& key_end) const
    {
        CompactRangeRaw(SerializeKey(key_begin), SerializeKey(key_end));
    }

private:
    template <typename K>
    static std::string SerializeKey(const K& key)
    {
        CDataStream ssKey(SER_DISK, CLIENT_VERSION);
        ssKey.reserve(DBWRAPPER_KEY_RESERVE);
        ssKey << key;
        return ssKey.str();
    }

    // The stored bytes of a serialized key; false when absent, dbwrapper_error on other failures.
    bool ReadRaw(const std::string& key, std::string& value) const;
    size_t EstimateSizeRaw(const std::string& key_begin, const std::string& key_end) const;
    void CompactRangeRaw(const std::string& key_begin, const std::string& key_end) const;
    static std::vector<unsigned char> CreateObfuscateKey();
    // The first step of a wipe: the database in path moved to WipedCopyPath in one rename (an empty
    // directory made there when there is none), or, when a copy lies there already, what a wipe cut
    // short put in path destroyed; the names on the disk. Throws dbwrapper_error.
    void SetAsideForWipe(const boost::filesystem::path& path);
    // The last step: the copy aside removed, the names on the disk. Throws dbwrapper_error.
    static void RemoveWipedCopy(const boost::filesystem::path& path);

    // The environment the database lives in: in memory for a memory-only database, else one
    // whose new names outlast a power cut (DurableNamesEnv) over env or the default.
    std::unique_ptr<leveldb::Env> penv;
    // What options point to. Declared before pdb, so the database closes first.
    std::unique_ptr<leveldb::Cache> block_cache;
    std::unique_ptr<leveldb::Logger> info_log;
    std::unique_ptr<const leveldb::FilterPolicy> filter_policy;
    leveldb::Options options;
    leveldb::ReadOptions readoptions;
    leveldb::ReadOptions iteroptions;
    leveldb::WriteOptions writeoptions;
    leveldb::WriteOptions syncoptions;
    std::unique_ptr<leveldb::DB> pdb;
    std::vector<unsigned char> obfuscate_key;
};

#endif // ZORVANE_CHAIN_DBWRAPPER_H
