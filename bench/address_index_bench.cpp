// "getaddressdeltas" over 100000 address-index records of one address, beside the block-tree
// database's read of them and a bare LevelDB range scan of the same records in a database of the
// same settings; all in memory.
#include "chain/block_tree_db.h"
#include "chain/chain_settings.h"
#include "chain/index_records.h"
#include "chainparams/chainparams.h"
#include "rpc/address_index.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "textforms/base58_address.h"

#include <benchmark/benchmark.h>

#include <leveldb/cache.h>
#include <leveldb/db.h>
#include <leveldb/filter_policy.h>
#include <leveldb/helpers/memenv.h>
#include <leveldb/write_batch.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kRecords = 100000;
// 64 MiB. BareDatabase gives half of it (32 MiB) to the block cache and a quarter (16 MiB) to the
// write buffer.
constexpr size_t kCacheBytes = 64 << 20;

// The one address of the benchmark. Writing the records, asking for them and building the scan
// prefix all take the hash from here, so they cannot disagree.
uint160 AddressHash()
{
    uint160 hash;
    std::memset(hash.begin(), 0x5a, hash.size());
    return hash;
}

// The records depend only on the loop index, so both databases receive identical data. Ten records
// share a height: 0 to 9 lie at height 1 with positions 0 to 9, and record 99999 lies at height
// 10000, position 9.
std::vector<std::pair<CAddressIndexKey, CAmount>> Records()
{
    std::vector<std::pair<CAddressIndexKey, CAmount>> records;
    records.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        uint256 txid;
        // The index fills the first four bytes, which makes each record's txid distinct; the last
        // byte keeps record 0 from having an all-zero one.
        std::memcpy(txid.begin(), &i, sizeof(i));
        txid.begin()[31] = 0x17;
        // Each third record is a spend with a negative amount: record 3 carries -1003, record 4
        // carries 1004.
        const bool spending = i % 3 == 0;
        records.emplace_back(CAddressIndexKey(ADDRESS_TYPE_KEY_HASH, AddressHash(), 1 + i / 10,
                                              static_cast<unsigned int>(i % 10), txid, i % 2, spending),
                             spending ? -1000 - i : 1000 + i);
    }
    return records;
}

// Keys, values and the scan prefix all go through this one encoding. The prefix comparison works
// on raw bytes, so a different stream type or version for one of them could break the match.
template <typename T>
std::string Serialized(const T& value)
{
    CDataStream stream(SER_DISK, CLIENT_VERSION);
    stream << value;
    return stream.str();
}

// The block-tree database with the records, installed as pblocktree with the index on.
void InstallBlockTree()
{
    // The static's initializer runs on the first call only, so the benchmarks that call this share
    // one filled database. If it throws, the static stays uninitialized and the next call tries
    // again.
    static const bool installed = [] {
        SelectParams("regtest");
        fAddressIndex = true;
        pblocktree = std::make_unique<CBlockTreeDB>(kCacheBytes, true);
        if (!pblocktree->WriteAddressIndex(Records())) throw std::runtime_error("the records were not written");
        return true;
    }();
    (void)installed;
}

// A plain LevelDB database in memory with the settings the node gives its own, holding the same
// keys and values.
class BareDatabase
{
public:
    BareDatabase()
        : env(leveldb::NewMemEnv(leveldb::Env::Default())), cache(leveldb::NewLRUCache(kCacheBytes / 2)),
          filter(leveldb::NewBloomFilterPolicy(10))
    {
        leveldb::Options options;
        options.env = env.get();
        options.block_cache = cache.get();
        options.filter_policy = filter.get();
        options.write_buffer_size = kCacheBytes / 4;
        options.compression = leveldb::kNoCompression;
        options.create_if_missing = true;
        leveldb::DB* raw = nullptr;
        leveldb::DB::Open(options, "bare", &raw);
        db.reset(raw);
        leveldb::WriteBatch batch;
        for (const auto& [key, amount] : Records()) {
            // The pair puts DB_ADDRESSINDEX in front of the index key, the same layout from which
            // the scan builds its prefix.
            batch.Put(Serialized(std::make_pair(DB_ADDRESSINDEX, key)), Serialized(amount));
        }
        db->Write(leveldb::WriteOptions(), &batch);
    }

    // Declared before db on purpose: members are destroyed in reverse order, so the database
    // closes while the environment, cache and filter it points to still exist.
    std::unique_ptr<leveldb::Env> env;
    std::unique_ptr<leveldb::Cache> cache;
    std::unique_ptr<const leveldb::FilterPolicy> filter;
    std::unique_ptr<leveldb::DB> db;
};

void BM_GetAddressDeltas(benchmark::State& state)
{
    // The database and the request are prepared before the loop, so only the call itself is timed.
    InstallBlockTree();
    UniValue addresses(UniValue::VARR);
    addresses.push_back(CFerroxAddress(CKeyID(AddressHash())).ToString());
    UniValue request(UniValue::VOBJ);
    request.pushKV("addresses", addresses);
    UniValue params(UniValue::VARR);
    params.push_back(request);

    size_t entries = 0;
    for (auto _ : state) {
        const UniValue deltas = getaddressdeltas(params, false);
        entries = deltas.size();
        benchmark::DoNotOptimize(entries);
    }
    // One delta is expected per record. A short answer would look fast, so it is reported as an
    // error instead of a result.
    if (entries != kRecords) state.SkipWithError("wrong number of deltas");
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_GetAddressDeltas)->Unit(benchmark::kMillisecond);

// The index read alone, without the JSON answer.
void BM_ReadAddressIndex(benchmark::State& state)
{
    InstallBlockTree();
    size_t entries = 0;
    for (auto _ : state) {
        // A fresh vector for each pass keeps the count at one read's worth and includes the
        // vector's growth in the time.
        std::vector<std::pair<CAddressIndexKey, CAmount>> records;
        pblocktree->ReadAddressIndex(AddressHash(), ADDRESS_TYPE_KEY_HASH, records);
        entries = records.size();
        benchmark::DoNotOptimize(records.data());
    }
    if (entries != kRecords) state.SkipWithError("wrong number of records");
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ReadAddressIndex)->Unit(benchmark::kMillisecond);

void BM_BareLevelDBAddressScan(benchmark::State& state)
{
    // Static, so the database is filled once even when the library calls this function several
    // times to settle the iteration count.
    static BareDatabase bare;
    // Holds the type and hash but no height, so it is the common beginning of the keys of all this
    // address's records.
    const std::string prefix = Serialized(std::make_pair(DB_ADDRESSINDEX, CAddressIndexIteratorKey(ADDRESS_TYPE_KEY_HASH, AddressHash())));
    leveldb::ReadOptions options;
    options.verify_checksums = true;
    options.fill_cache = false;

    size_t entries = 0;
    for (auto _ : state) {
        entries = 0;
        size_t bytes = 0;
        std::unique_ptr<leveldb::Iterator> it(bare.db->NewIterator(options));
        // Seek stops at the first key not below the prefix. Keys are sorted, so the address's
        // records are contiguous and the first key without the prefix ends the scan.
        for (it->Seek(prefix); it->Valid() && it->key().starts_with(prefix); it->Next()) {
            bytes += it->key().size() + it->value().size();
            ++entries;
        }
        benchmark::DoNotOptimize(bytes);
    }
    if (entries != kRecords) state.SkipWithError("wrong number of records");
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BareLevelDBAddressScan)->Unit(benchmark::kMillisecond);

} // namespace
