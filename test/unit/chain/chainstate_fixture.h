// A node's chain state in a temporary data directory for the block-file, flush and prune tests:
// the two databases on disk over fault-injecting environments, the coins cache, a disk whose
// free space the test sets, a clock the test moves, a pool usage the test sets, and a
// message-box handler that records what the node tells the user. Every chain-state global is
// back to its start-up value after each test.
#ifndef ZORVANE_TEST_UNIT_CHAIN_CHAINSTATE_FIXTURE_H
#define ZORVANE_TEST_UNIT_CHAIN_CHAINSTATE_FIXTURE_H

#include "chain/block_files.h"
#include "chain/block_tree_db.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/coins_db.h"
#include "chain/disk_space.h"
#include "chain/flush_state.h"
#include "chain/mempool_usage.h"
#include "db_test_util.h"
#include "header_tree.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/datadir.h"
#include "util/shutdown.h"
#include "util/ui_interface.h"

#include <boost/filesystem.hpp>
#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace chainstatetest {

inline constexpr uint64_t MiB = 1024 * 1024;

class FakeDiskSpace : public DiskSpaceProbe
{
public:
    std::atomic<uint64_t> freeBytes{uint64_t{1} << 40};
    std::atomic<bool> readOnly{false};
    uint64_t FreeBytes(const boost::filesystem::path&) const override { return freeBytes; }
    bool IsReadOnly(const boost::filesystem::path&) const override { return readOnly; }
};

class ChainStateTest : public ::testing::Test
{
protected:
    explicit ChainStateTest(const std::vector<std::string>& options = {}) : dir(options) {}

    void SetUp() override
    {
        ResetGlobals();
        pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, false, false, &indexEnv);
        pcoinsdbview = std::make_unique<CCoinsViewDB>(1 << 20, false, false, &coinsEnv);
        pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
        SetDiskSpaceProbe(&disk);
        SetFlushClock([this] { return nowMicros; });
        SetMempoolUsageFunction([this] { return mempoolUsage; });
        messageBox = uiInterface.ShowMessageBox.connect(
            [this](const std::string& message, const std::string& caption, uint32_t style) {
                messages.push_back(message);
                captions.push_back(caption);
                styles.push_back(style);
                return false;
            });
    }

    void TearDown() override
    {
        messageBox.disconnect();
        SetMempoolUsageFunction({});
        SetFlushClock({});
        SetDiskSpaceProbe(nullptr);
        pcoinsTip.reset();
        pcoinsdbview.reset();
        pblocktree.reset();
        ResetGlobals();
    }

    // Every unspent coin of the coins database, the coins cache flushed first, as (outpoint,
    // serialized coin).
    static std::map<COutPoint, std::string> CoinsOnDisk()
    {
        LOCK(cs_main);
        EXPECT_TRUE(pcoinsTip->Flush());
        std::map<COutPoint, std::string> coins;
        std::unique_ptr<CCoinsViewCursor> cursor = pcoinsdbview->Cursor();
        for (; cursor->Valid(); cursor->Next()) {
            COutPoint key;
            Coin coin;
            EXPECT_TRUE(cursor->GetKey(key));
            EXPECT_TRUE(cursor->GetValue(coin));
            CDataStream ss(SER_DISK, CLIENT_VERSION);
            ss << coin;
            coins[key] = ss.str();
        }
        return coins;
    }

    static void ResetGlobals()
    {
        LOCK2(cs_main, cs_LastBlockFile);
        chainActive.SetTip(nullptr);
        setDirtyBlockIndex.clear();
        setDirtyFileInfo.clear();
        mapBlocksUnlinked.clear();
        vinfoBlockFile.clear();
        nLastBlockFile = 0;
        fPruneMode = false;
        nPruneTarget = 0;
        fCheckForPruning = false;
        fHavePruned = false;
        fReindex = false;
        nCoinCacheUsage = 5000 * 300;
        fRequestShutdown = false;
        SetStatusWarning("");
        ResetFlushState();
    }

    // Moves the flush clock on.
    void AdvanceSeconds(int64_t seconds) { nowMicros += seconds * 1000000; }

    // The block or undo file of a number on disk.
    static boost::filesystem::path BlockFile(int n) { return GetBlockPosFilename(CDiskBlockPos(n, 0), "blk"); }
    static boost::filesystem::path UndoFile(int n) { return GetBlockPosFilename(CDiskBlockPos(n, 0), "rev"); }
    static uintmax_t SizeOf(const boost::filesystem::path& p) { return boost::filesystem::file_size(p); }

    dbtest::TempDataDir dir;
    dbtest::FaultInjectionEnv indexEnv;
    dbtest::FaultInjectionEnv coinsEnv;
    FakeDiskSpace disk;
    int64_t nowMicros = int64_t{1600000000} * 1000000;
    size_t mempoolUsage = 0;
    std::vector<std::string> messages;
    std::vector<std::string> captions;
    std::vector<uint32_t> styles;
    // Entries go into mapBlockIndex and leave it with the test.
    headertree::HeaderTree tree{mapBlockIndex};

private:
    boost::signals2::connection messageBox;
};

} // namespace chainstatetest

#endif // ZORVANE_TEST_UNIT_CHAIN_CHAINSTATE_FIXTURE_H
