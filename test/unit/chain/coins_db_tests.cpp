#include "chain/coins_db.h"

#include "db_test_util.h"
#include "primitives/coin_test_util.h"
#include "primitives/coins.h"
#include "util/log_capture.h"
#include "util/shutdown.h"
#include "util/strencodings.h"
#include "util/ui_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using dbtest::FaultInjectionEnv;
using dbtest::RawBytes;
using dbtest::TempDataDir;

constexpr size_t kCache = 1 << 23;

// A hash whose stored bytes start with first, second and then fill.
uint256 Hash(uint8_t first, uint8_t second = 0, uint8_t fill = 0x5a)
{
    uint256 h = dbtest::Filled(fill);
    *h.begin() = first;
    *(h.begin() + 1) = second;
    return h;
}

Coin KeyHashCoin(CAmount value, int height, bool coinbase)
{
    return Coin(CTxOut(value, cointest::KeyHashScript()), height, coinbase);
}

// A cache whose entries a test can look at and seed with exact flags.
class InspectableCache : public CCoinsViewCache
{
public:
    using CCoinsViewCache::CCoinsViewCache;
    CCoinsMap& Map() { return cacheCoins; }
    void Put(const COutPoint& op, const Coin& coin, unsigned char flags)
    {
        CCoinsCacheEntry& entry = cacheCoins[op];
        entry.coin = coin;
        entry.flags = flags;
    }
};

// Every record of a closed chain-state database.
std::map<std::string, std::string> RecordsOf(const boost::filesystem::path& path)
{
    CDBWrapper db(path, kCache, false, false, true);
    return dbtest::AllRecords(db);
}

std::string HashHex(const uint256& h) { return dbtest::BlobHex(h); }

TEST(CoinsDB, RecordLayoutsWrittenAndReadBack)
{
    TempDataDir dir;
    const uint256 txid = Hash(0x01);
    const uint256 best = Hash(0xbb);
    {
        CCoinsViewDB db(kCache);
        EXPECT_TRUE(db.GetBestBlock().IsNull());
        CCoinsMap map;
        map[COutPoint(txid, 0)].coin = KeyHashCoin(100000000, 1000, false);
        map[COutPoint(txid, 0)].flags = CCoinsCacheEntry::DIRTY;
        map[COutPoint(txid, 300)].coin = KeyHashCoin(50, 7, true);
        map[COutPoint(txid, 300)].flags = CCoinsCacheEntry::DIRTY | CCoinsCacheEntry::FRESH;
        // Not dirty: dropped from the map, never written.
        map[COutPoint(txid, 5)].coin = KeyHashCoin(1, 1, false);
        ASSERT_TRUE(db.BatchWrite(map, best));
        EXPECT_TRUE(map.empty());

        Coin coin;
        ASSERT_TRUE(db.GetCoin(COutPoint(txid, 300), coin));
        EXPECT_EQ(coin.out.nValue, 50);
        EXPECT_EQ(coin.nHeight, 7u);
        EXPECT_TRUE(coin.IsCoinBase());
        EXPECT_TRUE(db.HaveCoin(COutPoint(txid, 0)));
        EXPECT_FALSE(db.HaveCoin(COutPoint(txid, 5)));
        EXPECT_FALSE(db.GetCoin(COutPoint(txid, 5), coin));
        EXPECT_EQ(db.GetBestBlock(), best);
    }
    const std::map<std::string, std::string> records = RecordsOf(dir.NetDir() / "chainstate");
    const std::string script = "00" + cointest::kHash20;
    const std::map<std::string, std::string> expected = {
        {"0e006f62667573636174655f6b6579", records.begin()->second}, // the key record, random
        {"42", HashHex(best)},
        // 'C', hash, VARINT(0) -> height 1000 * 2 = VARINT 8e50, one coin = 09, key hash
        {"43" + HashHex(txid) + "00", "8e50" "09" + script},
        // VARINT(300) = 81 2c; height 7 coinbase = 0f, 50 = 2a after compression
        {"43" + HashHex(txid) + "812c", "0f" "2a" + script},
    };
    EXPECT_EQ(records, expected);
    EXPECT_EQ(records.begin()->second.size(), 18u);
}

TEST(CoinsDB, SpentDirtyCoinsAreErasedAndZeroBestBlockKept)
{
    TempDataDir dir;
    CCoinsViewDB db(kCache, true);
    const COutPoint op(Hash(2), 1);
    const COutPoint never(Hash(3), 0);
    CCoinsMap map;
    map[op].coin = KeyHashCoin(5, 10, false);
    map[op].flags = CCoinsCacheEntry::DIRTY;
    ASSERT_TRUE(db.BatchWrite(map, Hash(0xaa)));
    ASSERT_TRUE(db.HaveCoin(op));

    map[op].flags = CCoinsCacheEntry::DIRTY;           // spent: coin left null
    map[never].flags = CCoinsCacheEntry::DIRTY;        // spent and never stored: no error
    ASSERT_TRUE(db.BatchWrite(map, uint256()));
    EXPECT_FALSE(db.HaveCoin(op));
    EXPECT_FALSE(db.HaveCoin(never));
    EXPECT_EQ(db.GetBestBlock(), Hash(0xaa)); // a zero hash does not overwrite it
}

TEST(CoinsDB, EmptyBatchLogsZeroCommitted)
{
    CCoinsViewDB db(kCache, true);
    dbtest::DebugCategories debug({"coindb"});
    LogCapture capture;
    CCoinsMap map;
    ASSERT_TRUE(db.BatchWrite(map, uint256()));
    EXPECT_NE(capture.Finish().find("Committed 0 changed transaction outputs (out of 0) to coin database...\n"),
              std::string::npos);
}

TEST(CoinsDB, FailedWriteKeepsTheCacheAndALaterFlushIsConsistent)
{
    TempDataDir dir;
    FaultInjectionEnv env;
    const uint256 block1 = Hash(0xb1);
    const uint256 block2 = Hash(0xb2);
    {
        CCoinsViewDB db(kCache, false, false, &env);
        InspectableCache cache(&db);
        cache.AddCoin(COutPoint(Hash(4), 0), KeyHashCoin(10, 1, false), false);
        cache.SetBestBlock(block1);
        ASSERT_TRUE(cache.Flush());

        // One coin spent, two added: none of it may be lost when the write fails.
        cache.SpendCoin(COutPoint(Hash(4), 0));
        cache.AddCoin(COutPoint(Hash(5), 0), KeyHashCoin(20, 2, false), false);
        cache.AddCoin(COutPoint(Hash(5), 1), KeyHashCoin(30, 2, false), false);
        cache.SetBestBlock(block2);
        const size_t entries = cache.GetCacheSize();
        const size_t usage = cache.DynamicMemoryUsage();

        env.failWrites = true;
        {
            LogCapture capture;
            try {
                (void)cache.Flush();
                ADD_FAILURE() << "flush succeeded";
            } catch (const dbwrapper_error& e) {
                EXPECT_EQ(std::string(e.what()), "Database I/O error");
            }
        }
        env.failWrites = false;
        EXPECT_GT(env.failedWrites, 0);
        EXPECT_EQ(cache.GetCacheSize(), entries);
        EXPECT_EQ(cache.DynamicMemoryUsage(), usage);
        for (const auto& item : cache.Map()) EXPECT_TRUE(item.second.flags & CCoinsCacheEntry::DIRTY);
        // The database still holds the state of block1.
        EXPECT_EQ(db.GetBestBlock(), block1);
        EXPECT_TRUE(db.HaveCoin(COutPoint(Hash(4), 0)));
        EXPECT_FALSE(db.HaveCoin(COutPoint(Hash(5), 0)));

        ASSERT_TRUE(cache.Flush());
        EXPECT_EQ(cache.GetCacheSize(), 0u);
    }
    CCoinsViewDB db(kCache);
    EXPECT_EQ(db.GetBestBlock(), block2);
    EXPECT_FALSE(db.HaveCoin(COutPoint(Hash(4), 0)));
    Coin coin;
    ASSERT_TRUE(db.GetCoin(COutPoint(Hash(5), 1), coin));
    EXPECT_EQ(coin.out.nValue, 30);
}

// Writes records in their raw form into the chain-state database of the data directory.
void WriteRawRecords(const std::vector<std::pair<RawBytes, RawBytes>>& records)
{
    CDBWrapper db(GetDataDirectory() / "chainstate", kCache, false, false, true);
    for (const auto& r : records) ASSERT_TRUE(db.Write(r.first, r.second));
}

RawBytes Key(char prefix, const uint256& hash)
{
    RawBytes key{std::vector<unsigned char>(1 + hash.size())};
    key.bytes[0] = static_cast<unsigned char>(prefix);
    std::copy(hash.begin(), hash.end(), key.bytes.begin() + 1);
    return key;
}

RawBytes Hex(const std::string& hex) { return RawBytes{ParseHex(hex)}; }

TEST(CoinsDB, CursorWalksCoinRecordsInKeyOrderOnly)
{
    TempDataDir dir;
    WriteRawRecords({{Key('c', Hash(0x10)), Hex("00")}, {Hex("42"), RawBytes{std::vector<unsigned char>(32, 0xbb)}}});
    {
        CCoinsViewDB db(kCache);
        std::unique_ptr<CCoinsViewCursor> cursor = db.Cursor();
        EXPECT_FALSE(cursor->Valid()); // only 'B' and 'c' records
        COutPoint op;
        EXPECT_FALSE(cursor->GetKey(op));
        EXPECT_EQ(cursor->GetBestBlock(), uint256(std::vector<unsigned char>(32, 0xbb)));

        CCoinsMap map;
        for (const COutPoint& p : {COutPoint(Hash(0x30), 2), COutPoint(Hash(0x20), 1), COutPoint(Hash(0x20), 0)}) {
            map[p].coin = KeyHashCoin(7 + p.n, 3, false);
            map[p].flags = CCoinsCacheEntry::DIRTY;
        }
        ASSERT_TRUE(db.BatchWrite(map, uint256()));

        std::vector<COutPoint> seen;
        for (cursor = db.Cursor(); cursor->Valid(); cursor->Next()) {
            ASSERT_TRUE(cursor->GetKey(op));
            Coin coin;
            ASSERT_TRUE(cursor->GetValue(coin));
            EXPECT_EQ(coin.out.nValue, 7 + static_cast<CAmount>(op.n));
            EXPECT_EQ(cursor->GetValueSize(), 1u + 1u + 21u);
            seen.push_back(op);
        }
        EXPECT_EQ(seen, (std::vector<COutPoint>{COutPoint(Hash(0x20), 0), COutPoint(Hash(0x20), 1),
                                                COutPoint(Hash(0x30), 2)}));
    }
    // A malformed 'C' key (no index) ends the walk there.
    WriteRawRecords({{Key('C', Hash(0x25)), Hex("00")}});
    CCoinsViewDB db(kCache);
    size_t n = 0;
    for (std::unique_ptr<CCoinsViewCursor> cursor = db.Cursor(); cursor->Valid(); cursor->Next()) ++n;
    EXPECT_EQ(n, 2u);
}

// A chain-state table that fails its checksum: a walk of the coins (the set's statistics, its hash)
// stops with the database's error instead of counting a smaller set.
TEST(CoinsDB, ACursorOverADamagedTableThrows)
{
    TempDataDir dir;
    {
        CCoinsViewDB db(kCache);
        CCoinsMap map;
        for (uint8_t n = 0; n < 250; n++) {
            for (uint32_t i = 0; i < 8; i++) {
                map[COutPoint(Hash(n, 0), i)].coin = KeyHashCoin(1000 + i, 3, false);
                map[COutPoint(Hash(n, 0), i)].flags = CCoinsCacheEntry::DIRTY;
            }
        }
        ASSERT_TRUE(db.BatchWrite(map, Hash(0xbb)));
    }
    // Opened once more, the records lie in a table; damaged past its first 4 KiB block.
    { CCoinsViewDB db(kCache); }
    ASSERT_EQ(dbtest::DamageTables(GetDataDirectory() / "chainstate", 20000), 1);
    CCoinsViewDB db(kCache);
    LogCapture capture;
    size_t n = 0;
    try {
        for (std::unique_ptr<CCoinsViewCursor> cursor = db.Cursor(); cursor->Valid(); cursor->Next()) ++n;
        ADD_FAILURE() << n << " of 2000 coins walked without an error";
    } catch (const dbwrapper_error& e) {
        EXPECT_EQ(std::string(e.what()), "Database corrupted");
    }
}

// Several outputs of one transaction are answered as HaveCoin answers each of them: the caches
// first (a spent entry hides the record below it, nothing is loaded), then the transaction's
// records, which VARINT indexes do not keep in numeric order; records of neighbouring hashes and
// a malformed key of the same hash answer nothing.
TEST(CoinsDB, HaveAnyCoinAnswersAsHaveCoinForEachOutput)
{
    TempDataDir dir;
    const uint256 txid = Hash(0x40);
    WriteRawRecords({{Key('C', txid), Hex("00")}});
    CCoinsViewDB db(kCache);
    {
        CCoinsMap map;
        for (const COutPoint& p : {COutPoint(txid, 127), COutPoint(txid, 300), COutPoint(txid, 16512),
                                   COutPoint(Hash(0x40, 0x01), 0), COutPoint(Hash(0x40, 0x01), 1),
                                   COutPoint(Hash(0x3f), 5)}) {
            map[p].coin = KeyHashCoin(7, 3, false);
            map[p].flags = CCoinsCacheEntry::DIRTY;
        }
        ASSERT_TRUE(db.BatchWrite(map, Hash(0xbb)));
    }
    // The cache entries of the test, over the database: the one asked at once, and one for the
    // reference answer that HaveCoin loads entries into.
    struct Caches {
        InspectableCache tip;
        InspectableCache child;
        Caches(CCoinsView* db, const uint256& txid) : tip(db), child(&tip)
        {
            tip.Put(COutPoint(txid, 300), Coin(), CCoinsCacheEntry::DIRTY);
            tip.Put(COutPoint(txid, 7), KeyHashCoin(9, 4, false), CCoinsCacheEntry::DIRTY | CCoinsCacheEntry::FRESH);
            child.Put(COutPoint(txid, 8), KeyHashCoin(9, 4, false), CCoinsCacheEntry::DIRTY | CCoinsCacheEntry::FRESH);
        }
    };
    Caches asked(&db, txid);
    Caches reference(&db, txid);

    const struct {
        std::vector<uint32_t> outputs;
        bool fDatabase; // the database's own answer
        bool fCaches;   // the answer through both caches
    } cases[] = {
        {{}, false, false},
        {{0, 1, 2}, false, false},
        {{5}, false, false},
        {{127}, true, true},
        {{128, 16512}, true, true},
        {{16511, 16513}, false, false},
        {{300}, true, false},
        {{299, 300, 301}, true, false},
        {{7}, false, true},
        {{8, 9}, false, true},
        {{0, 300, 16511}, true, false},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> outputs = c.outputs;
        EXPECT_EQ(db.HaveAnyCoin(txid, outputs), c.fDatabase) << ::testing::PrintToString(c.outputs);
        outputs = c.outputs;
        EXPECT_EQ(asked.child.HaveAnyCoin(txid, outputs), c.fCaches) << ::testing::PrintToString(c.outputs);
        const bool fEach = std::any_of(c.outputs.begin(), c.outputs.end(),
                                       [&](uint32_t n) { return reference.child.HaveCoin(COutPoint(txid, n)); });
        EXPECT_EQ(fEach, c.fCaches) << ::testing::PrintToString(c.outputs);
    }
    EXPECT_EQ(asked.tip.GetCacheSize(), 2u);
    EXPECT_EQ(asked.child.GetCacheSize(), 1u);
}

// Connects handlers to the progress signals for the life of the object.
class ProgressRecorder
{
public:
    ProgressRecorder()
    {
        connections.push_back(uiInterface.ShowProgress.connect([this](const std::string& title, int percent) {
            titles.push_back(title);
            percents.push_back(percent);
            if (onProgress) onProgress();
        }));
        connections.push_back(uiInterface.SetProgressBreakAction.connect(
            [this](std::function<void()> action) { breakActions.push_back(static_cast<bool>(action)); }));
    }
    ~ProgressRecorder()
    {
        for (auto& c : connections) c.disconnect();
    }

    std::vector<std::string> titles;
    std::vector<int> percents;
    std::vector<bool> breakActions;
    std::function<void()> onProgress;

private:
    std::vector<boost::signals2::connection> connections;
};

TEST(CoinsDB, UpgradeOfEmptyDatabaseDoesNothing)
{
    CCoinsViewDB db(kCache, true);
    ProgressRecorder progress;
    LogCapture capture;
    EXPECT_TRUE(db.Upgrade());
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_TRUE(progress.titles.empty());
}

TEST(CoinsDB, UpgradeConvertsOldRecords)
{
    TempDataDir dir;
    const std::string keyHash = "00" + cointest::kHash20; // compressed pay-to-key-hash script
    // Hashes in key order; the first one's leading bytes 80 00 give 50 per cent.
    const uint256 tx1 = Hash(0x80, 0x00);
    const uint256 tx2 = Hash(0x90, 0x00);
    const uint256 tx3 = Hash(0xa0, 0x00);
    WriteRawRecords({
        // version 1, code 0a: output 0 unspent, output 1 spent, one non-zero mask byte expected:
        // 00 (outputs 2..9 spent, not counted), 04 (output 12 unspent); height 100.
        {Key('c', tx1), Hex("01" "0a" "00" "04" "09" + keyHash + "32" + keyHash + "64")},
        // code 07: coinbase, outputs 0 and 1 unspent, no mask byte; height 200 = VARINT 8048.
        {Key('c', tx2), Hex("01" "07" "09" + keyHash + "0a" + keyHash + "8048")},
        // code 04: output 1 only, an OP_RETURN script (plain form: length 1 + 6 = 07, 6a).
        {Key('c', tx3), Hex("01" "04" "09" "076a" "05")},
        {Hex("42"), RawBytes{std::vector<unsigned char>(tx3.begin(), tx3.end())}},
    });
    {
        CCoinsViewDB db(kCache);
        ProgressRecorder progress;
        LogCapture capture;
        EXPECT_TRUE(db.Upgrade());
        const std::string log = capture.Finish();
        EXPECT_NE(log.find("Upgrading utxo-set database...\n[0%]...[50%]...[DONE].\n"), std::string::npos) << log;
        ASSERT_EQ(progress.percents, (std::vector<int>{50}));
        EXPECT_EQ(progress.titles[0], "Upgrading UTXO database\n(press q to shutdown and continue later)\n");
        EXPECT_EQ(progress.breakActions, (std::vector<bool>{true, false}));

        Coin coin;
        ASSERT_TRUE(db.GetCoin(COutPoint(tx1, 0), coin));
        EXPECT_EQ(coin.out.nValue, 100000000);
        EXPECT_EQ(coin.nHeight, 100u);
        EXPECT_FALSE(coin.IsCoinBase());
        EXPECT_FALSE(db.HaveCoin(COutPoint(tx1, 1)));
        ASSERT_TRUE(db.GetCoin(COutPoint(tx1, 12), coin));
        EXPECT_EQ(coin.out.nValue, 5000000000); // compressed 32
        for (uint32_t n : {2u, 3u, 9u, 10u, 11u, 13u}) EXPECT_FALSE(db.HaveCoin(COutPoint(tx1, n))) << n;
        ASSERT_TRUE(db.GetCoin(COutPoint(tx2, 1), coin));
        EXPECT_EQ(coin.out.nValue, 1000000000); // compressed 0a
        EXPECT_EQ(coin.nHeight, 200u);
        EXPECT_TRUE(coin.IsCoinBase());
        EXPECT_FALSE(db.HaveCoin(COutPoint(tx3, 1)));
        EXPECT_EQ(db.GetBestBlock(), tx3);

        // Nothing left to convert.
        LogCapture again;
        EXPECT_TRUE(db.Upgrade());
        EXPECT_EQ(again.Finish(), "");
    }
    // No 'c' record is left.
    for (const auto& record : RecordsOf(dir.NetDir() / "chainstate")) EXPECT_NE(record.first.substr(0, 2), "63");
}

TEST(CoinsDB, UpgradeRefusesAnUnparsableRecord)
{
    TempDataDir dir;
    WriteRawRecords({{Key('c', Hash(0x01)), Hex("01" "02")}}); // output 0 announced, not present
    CCoinsViewDB db(kCache);
    ProgressRecorder progress;
    LogCapture capture;
    EXPECT_FALSE(db.Upgrade());
    EXPECT_NE(capture.Finish().find("ERROR: Upgrade: cannot parse CCoins record\n"), std::string::npos);
    EXPECT_FALSE(db.HaveCoin(COutPoint(Hash(0x01), 0)));
}

TEST(CoinsDB, UpgradeStoppedByShutdownLeavesTheRestForLater)
{
    TempDataDir dir;
    const std::string keyHash = "00" + cointest::kHash20;
    WriteRawRecords({
        {Key('c', Hash(0x01)), Hex("01" "02" "09" + keyHash + "01")},
        {Key('c', Hash(0x02)), Hex("01" "02" "09" + keyHash + "01")},
    });
    {
        CCoinsViewDB db(kCache);
        ProgressRecorder progress;
        progress.onProgress = [] { StartShutdown(); };
        LogCapture capture;
        EXPECT_FALSE(db.Upgrade());
        fRequestShutdown = false;
        EXPECT_NE(capture.Finish().find("[CANCELLED].\n"), std::string::npos);
        // The record being converted when the request came is complete; the next one is not begun.
        EXPECT_TRUE(db.HaveCoin(COutPoint(Hash(0x01), 0)));
        EXPECT_FALSE(db.HaveCoin(COutPoint(Hash(0x02), 0)));
    }
    CCoinsViewDB db(kCache);
    LogCapture capture;
    EXPECT_TRUE(db.Upgrade());
    EXPECT_TRUE(db.HaveCoin(COutPoint(Hash(0x02), 0)));
}

TEST(CoinsDB, SizeEstimateCountsCoinRecords)
{
    TempDataDir dir;
    {
        CCoinsViewDB db(kCache);
        EXPECT_EQ(db.EstimateSize(), 0u);
        CCoinsMap map;
        for (uint32_t n = 0; n < 5000; ++n) {
            map[COutPoint(Hash(0x40), n)].coin = KeyHashCoin(n + 1, 1, false);
            map[COutPoint(Hash(0x40), n)].flags = CCoinsCacheEntry::DIRTY;
        }
        ASSERT_TRUE(db.BatchWrite(map, Hash(0x01)));
    }
    // LevelDB counts only what has reached its table files, which reopening makes sure of.
    CCoinsViewDB db(kCache);
    EXPECT_GT(db.EstimateSize(), 5000u * 20);
}

} // namespace
