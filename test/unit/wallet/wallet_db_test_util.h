// Ground of the wallet database tests: a temporary network data directory in which the process's
// environment bitdb opens, closed and renewed at the end of each test; the records of a detached
// file as the Berkeley DB tools dump them; and hex helpers for records laid out by hand.
#ifndef ZORVANE_TEST_UNIT_WALLET_WALLET_DB_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_WALLET_WALLET_DB_TEST_UTIL_H

#include "chain/db_test_util.h"
#include "failing_db_syncs.h"
#include "serialize/streams.h"
#include "util/client_version.h"
#include "util/strencodings.h"
#include "util/sync.h"
#include "wallet/db_env.h"
#include "wallet/db_file_sync.h"
#include "wallet/db_handle.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace wallettest {

// Closes bitdb whatever state a test left it in, and gives it a new environment object, so that
// the next test opens it afresh.
inline void ResetBitdb()
{
    bitdb.EnvShutdown();
    bitdb.Reset();
    bitdb.mapFileUseCount.clear();
    bitdb.mapOpenDb.clear();
    SetRewriteStepObserver(nullptr);
}

using ::FailingDbSyncs;

class WalletDbTest : public ::testing::Test
{
protected:
    void SetUp() override { dataDir = std::make_unique<dbtest::TempDataDir>(); }
    void TearDown() override
    {
        ResetBitdb();
        dataDir.reset();
    }

    // The network data directory, where bitdb lives.
    boost::filesystem::path Dir() const { return dataDir->NetDir(); }
    boost::filesystem::path PathOf(const std::string& strFile) const { return Dir() / strFile; }

    // Detaches every idle file, so that the Berkeley DB tools can read it on its own.
    void Detach() { bitdb.Flush(false); }
    // Detaches every file and closes bitdb (its cache may hold pages of closed files), so that
    // files can be changed behind its back; then opens it again.
    void Reopen()
    {
        Detach();
        ResetBitdb();
        ASSERT_TRUE(bitdb.Open(Dir()));
    }

    std::unique_ptr<dbtest::TempDataDir> dataDir;
};

// A handle of strFile that another thread opens, then keeps open while it waits for cs, which the
// test holds: a caller that opened its handle before it took cs_wallet. Once it gets cs it writes
// the int record "written after the lock" through the handle and closes it.
class HandleWaitingForLock
{
public:
    HandleWaitingForLock(const std::string& strFile, CCriticalSection& cs)
        : thread([this, strFile, &cs] {
              try {
                  CDB db(strFile, "r+");
                  opened.set_value();
                  LOCK(cs);
                  fWritten = db.Write(std::string("written after the lock"), 1);
              } catch (...) {
                  opened.set_exception(std::current_exception());
              }
          })
    {
        opened.get_future().get();
    }
    ~HandleWaitingForLock() { Join(); }
    HandleWaitingForLock(const HandleWaitingForLock&) = delete;
    HandleWaitingForLock& operator=(const HandleWaitingForLock&) = delete;

    // Waits for the thread to end (the test must have released cs); whether its write succeeded.
    bool Join()
    {
        if (thread.joinable()) thread.join();
        return fWritten;
    }

private:
    std::promise<void> opened;
    std::atomic<bool> fWritten{false};
    std::thread thread;
};

// Sets the process's umask while it lives.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : saved(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved;
};

// The output and exit status of a shell command.
inline std::pair<int, std::string> RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, output};
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
    const int status = ::pclose(pipe);
    return {status, output};
}

// Damage to a closed database file that its page headers do not show, on which the database
// library's own verifier and salvage fail. Page numbers count from the file's first page.
class DamagedDatabaseFile
{
public:
    explicit DamagedDatabaseFile(const boost::filesystem::path& file)
        : stream(file.string(), std::ios::in | std::ios::out | std::ios::binary)
    {
        EXPECT_TRUE(stream.is_open()) << file;
        nPageSize = Read(20, 4);
    }
    // The number of the first page after the first whose type byte is type.
    uint32_t PageOfType(unsigned char type)
    {
        for (uint32_t nPage = 1; stream.good(); ++nPage) {
            if (Read(nPage * nPageSize + 25, 1) == type) return nPage;
        }
        ADD_FAILURE() << "no page of type " << int(type);
        return 0;
    }
    // Makes the 2-byte length of the item that ends the page nExtra bytes longer: the library reads
    // past its buffers.
    void LengthenLastItem(uint32_t nPage, uint32_t nExtra)
    {
        const uint64_t nBase = uint64_t{nPage} * nPageSize;
        uint32_t nLast = 0;
        for (uint32_t i = 0, nItems = Read(nBase + 20, 2); i < nItems; ++i) {
            nLast = std::max(nLast, Read(nBase + 26 + 2 * i, 2));
        }
        Write(nBase + nLast, Read(nBase + nLast, 2) + nExtra, 2);
    }
    // Marks the metadata page as that of a database in nPartitions partitions by range: the
    // library's verifier passes such a page of a B-tree's database, and its open refuses it.
    void MarkPartitioned(uint32_t nPage, uint32_t nPartitions)
    {
        Write(uint64_t{nPage} * nPageSize + 26, 0x02, 1);
        Write(uint64_t{nPage} * nPageSize + 36, nPartitions, 4);
    }

private:
    uint32_t Read(uint64_t nOffset, int nBytes)
    {
        unsigned char bytes[4] = {};
        stream.seekg(static_cast<std::streamoff>(nOffset));
        stream.read(reinterpret_cast<char*>(bytes), nBytes);
        return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }
    void Write(uint64_t nOffset, uint32_t nValue, int nBytes)
    {
        const unsigned char bytes[4] = {static_cast<unsigned char>(nValue), static_cast<unsigned char>(nValue >> 8),
                                        static_cast<unsigned char>(nValue >> 16),
                                        static_cast<unsigned char>(nValue >> 24)};
        stream.seekp(static_cast<std::streamoff>(nOffset));
        stream.write(reinterpret_cast<const char*>(bytes), nBytes);
        ASSERT_TRUE(stream.good());
    }

    std::fstream stream;
    uint32_t nPageSize = 0;
};

// Whether db5.3_verify accepts the (detached) file.
inline bool ToolVerifies(const boost::filesystem::path& file)
{
    return RunCommand("db5.3_verify -q '" + file.string() + "'").first == 0;
}

// The records of the database "main" of a detached file as db5.3_dump lists them, in order:
// (key hex, value hex). Fails the test when the tool fails.
inline std::vector<std::pair<std::string, std::string>> ToolDump(const boost::filesystem::path& file)
{
    const auto [status, output] = RunCommand("db5.3_dump -s main '" + file.string() + "'");
    EXPECT_EQ(status, 0) << output;
    std::vector<std::pair<std::string, std::string>> records;
    size_t pos = output.find("HEADER=END\n");
    if (pos == std::string::npos) return records;
    pos += 11;
    std::vector<std::string> lines;
    while (pos < output.size()) {
        size_t end = output.find('\n', pos);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(pos, end - pos);
        pos = end + 1;
        if (line == "DATA=END") break;
        if (!line.empty() && line[0] == ' ') line.erase(0, 1);
        lines.push_back(line);
    }
    for (size_t i = 0; i + 1 < lines.size(); i += 2) records.emplace_back(lines[i], lines[i + 1]);
    return records;
}

// Hex of a text stored as a string: its length (one byte: the tests keep texts short) and bytes.
inline std::string StrHex(const std::string& text)
{
    EXPECT_LT(text.size(), 253u);
    const unsigned char len = static_cast<unsigned char>(text.size());
    return HexEncode(&len, &len + 1) + HexEncode(text.begin(), text.end());
}

// Hex of a little-endian integer of nBytes bytes.
inline std::string LeHex(uint64_t value, int nBytes)
{
    std::string hex;
    for (int i = 0; i < nBytes; ++i) {
        const unsigned char b = static_cast<unsigned char>(value >> (8 * i));
        hex += HexEncode(&b, &b + 1);
    }
    return hex;
}

// The disk form of value in hex.
template <typename T>
std::string SerializedHex(const T& value)
{
    CDataStream ss(SER_DISK, CLIENT_VERSION);
    ss << value;
    return HexEncode(ss.begin(), ss.end());
}

// A value read from its disk form in hex, which it must take up whole. Read errors are thrown.
template <typename T>
T FromHex(const std::string& hex)
{
    CDataStream ss(ParseHex(hex), SER_DISK, CLIENT_VERSION);
    T value;
    ss >> value;
    EXPECT_TRUE(ss.empty()) << hex;
    return value;
}

// Every record of the file, walked with a cursor through bitdb, as (key hex, value hex).
inline std::vector<std::pair<std::string, std::string>> RecordsOf(const std::string& strFile)
{
    std::vector<std::pair<std::string, std::string>> records;
    CDB db(strFile, "r");
    Dbc* pcursor = db.GetCursor();
    EXPECT_NE(pcursor, nullptr);
    if (!pcursor) return records;
    while (true) {
        CDataStream ssKey(SER_DISK, CLIENT_VERSION);
        CDataStream ssValue(SER_DISK, CLIENT_VERSION);
        const int ret = db.ReadAtCursor(pcursor, ssKey, ssValue);
        if (ret != 0) {
            EXPECT_EQ(ret, DB_NOTFOUND);
            break;
        }
        records.emplace_back(HexEncode(ssKey.begin(), ssKey.end()), HexEncode(ssValue.begin(), ssValue.end()));
    }
    pcursor->close();
    return records;
}

// The stream version field every record of this program carries: 5020200.
inline const std::string VERSION_HEX = "289a4c00";

} // namespace wallettest

#endif // ZORVANE_TEST_UNIT_WALLET_WALLET_DB_TEST_UTIL_H
