// Helpers of the database and block-file tests: a temporary network data directory, debug-log
// categories switched on for a scope, raw bytes as a record value, damaged table files, and a
// LevelDB environment whose log-file writes fail on demand.
#ifndef ZORVANE_TEST_UNIT_CHAIN_DB_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_CHAIN_DB_TEST_UTIL_H

#include "chain/dbwrapper.h"
#include "chainparams/chainparams.h"
#include "serialize/uint256.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/strencodings.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <leveldb/env.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dbtest {

// A fresh data directory selected through "-datadir", with the regression-test network
// selected; removed with everything in it at the end of the scope. Extra options may be given.
class TempDataDir
{
public:
    explicit TempDataDir(const std::vector<std::string>& extra = {})
        : root(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("zorvane-chain-%%%%-%%%%-%%%%"))
    {
        boost::filesystem::create_directories(root);
        std::vector<std::string> args{"zorvaned", "-datadir=" + root.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        SelectParams("regtest");
        ClearDataDirCache();
    }
    ~TempDataDir()
    {
        const char* argv[] = {"zorvaned"};
        ParseCommandLine(1, argv);
        ClearDataDirCache();
        boost::system::error_code ec;
        boost::filesystem::remove_all(root, ec);
    }
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

    const boost::filesystem::path& Root() const { return root; }
    // The network data directory ("regtest" below the root).
    boost::filesystem::path NetDir() const { return GetDataDirectory(); }

private:
    boost::filesystem::path root;
};

// "-debug" set to the given categories while the object lives.
class DebugCategories
{
public:
    explicit DebugCategories(const std::vector<std::string>& categories) { Set(categories, true); }
    ~DebugCategories() { Set({}, false); }
    DebugCategories(const DebugCategories&) = delete;
    DebugCategories& operator=(const DebugCategories&) = delete;

private:
    static void Set(const std::vector<std::string>& categories, bool on)
    {
        // Each thread caches the categories until logging is switched off once.
        fDebug = false;
        LogCategoryEnabled("coindb");
        SetArgValues("-debug", categories);
        fDebug = on;
    }
};

// Bytes written as they are, with no length: a record laid out by hand. Reading (from a
// CDataStream, as the database does) takes every byte that is left.
struct RawBytes {
    std::vector<unsigned char> bytes;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        if (!bytes.empty()) s.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        bytes.assign(s.begin(), s.end());
        s.ignore(static_cast<int>(s.size()));
    }
};

// Every record of a database as (key hex, value hex), values un-XORed, in key order.
inline std::map<std::string, std::string> AllRecords(const CDBWrapper& db)
{
    std::map<std::string, std::string> records;
    std::unique_ptr<CDBIterator> it = db.NewIterator();
    for (it->SeekToFirst(); it->Valid(); it->Next()) {
        RawBytes key;
        RawBytes value;
        EXPECT_TRUE(it->GetKey(key));
        EXPECT_TRUE(it->GetValue(value));
        records[HexEncode(key.bytes)] = HexEncode(value.bytes);
    }
    return records;
}

// A hash or key hash whose every byte is fill.
template <typename Blob = uint256>
Blob Filled(uint8_t fill)
{
    Blob h;
    for (auto it = h.begin(); it != h.end(); ++it) *it = fill;
    return h;
}

// The stored bytes of a hash in hex.
template <typename Blob>
std::string BlobHex(const Blob& h)
{
    return HexEncode(h.begin(), h.end());
}

// Damages the table files (*.ldb) of the closed database in dir as a failing disk does: the byte at
// nOffset of each (where it has one) is flipped, so that the table block holding it fails its
// checksum when read. The number of files damaged.
inline int DamageTables(const boost::filesystem::path& dir, uint64_t nOffset)
{
    int nDamaged = 0;
    for (const boost::filesystem::directory_entry& entry : boost::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".ldb" || boost::filesystem::file_size(entry.path()) <= nOffset) continue;
        std::FILE* file = std::fopen(entry.path().string().c_str(), "r+b");
        EXPECT_NE(file, nullptr);
        if (file == nullptr) continue;
        EXPECT_EQ(std::fseek(file, static_cast<long>(nOffset), SEEK_SET), 0);
        const int c = std::fgetc(file);
        EXPECT_EQ(std::fseek(file, static_cast<long>(nOffset), SEEK_SET), 0);
        EXPECT_NE(std::fputc(c ^ 0x55, file), EOF);
        EXPECT_EQ(std::fclose(file), 0);
        nDamaged++;
    }
    return nDamaged;
}

// The default environment, except that appends to LevelDB's write-ahead logs fail while
// failWrites is set (nothing reaches the file), and that the crashAtAppend-th append from when it
// is set kills the process in the middle of the write. Table files are left alone, so a failed
// write never poisons the database for later writes.
class FaultInjectionEnv : public leveldb::EnvWrapper
{
public:
    FaultInjectionEnv() : leveldb::EnvWrapper(leveldb::Env::Default()) {}

    std::atomic<bool> failWrites{false};
    std::atomic<int> failedWrites{0};
    // When set to n > 0, the n-th append to a log writes half its bytes, hands them to the file
    // system and kills the process with SIGKILL: a crash in the middle of a write.
    std::atomic<int> crashAtAppend{0};

    leveldb::Status NewWritableFile(const std::string& fname, leveldb::WritableFile** result) override
    {
        leveldb::Status s = target()->NewWritableFile(fname, result);
        if (s.ok() && IsLog(fname)) *result = new FaultyFile(*result, *this);
        return s;
    }
    leveldb::Status NewAppendableFile(const std::string& fname, leveldb::WritableFile** result) override
    {
        leveldb::Status s = target()->NewAppendableFile(fname, result);
        if (s.ok() && IsLog(fname)) *result = new FaultyFile(*result, *this);
        return s;
    }

private:
    static bool IsLog(const std::string& fname)
    {
        return fname.size() > 4 && fname.compare(fname.size() - 4, 4, ".log") == 0;
    }

    class FaultyFile : public leveldb::WritableFile
    {
    public:
        FaultyFile(leveldb::WritableFile* baseIn, FaultInjectionEnv& envIn) : base(baseIn), env(envIn) {}
        leveldb::Status Append(const leveldb::Slice& data) override
        {
            if (env.failWrites) {
                ++env.failedWrites;
                return leveldb::Status::IOError("injected write failure");
            }
            if (env.crashAtAppend > 0 && --env.crashAtAppend == 0) {
                base->Append(leveldb::Slice(data.data(), data.size() / 2));
                base->Flush();
                std::raise(SIGKILL);
            }
            return base->Append(data);
        }
        leveldb::Status Close() override { return base->Close(); }
        leveldb::Status Flush() override { return base->Flush(); }
        leveldb::Status Sync() override { return base->Sync(); }

    private:
        std::unique_ptr<leveldb::WritableFile> base;
        FaultInjectionEnv& env;
    };
};

} // namespace dbtest

#endif // ZORVANE_TEST_UNIT_CHAIN_DB_TEST_UTIL_H
