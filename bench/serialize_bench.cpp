// Serialization of a large vector of records through the memory stream and the size counter.
#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Shaped like a transaction output with its spending height: a fixed-width amount, a short script
// kept inline, a VARINT and a flag.
struct BenchRecord {
    int64_t nValue = 0;
    // The 25 bytes that MakeRecords stores fit within the 28 kept inline.
    InlineVector<28, unsigned char> script;
    uint32_t nHeight = 0;
    bool fCoinBase = false;

    ADD_SERIALIZE_METHODS;

    // One body serves writing, reading and size counting, so the three cannot disagree on the
    // layout. The order of the fields in READWRITE is their order in the stream.
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int /*nType*/, int /*nVersion*/)
    {
        READWRITE(nValue, script, VARINT(nHeight), fCoinBase);
    }
};

std::vector<BenchRecord> MakeRecords(size_t n)
{
    std::vector<BenchRecord> records(n);
    for (size_t i = 0; i < n; ++i) {
        // The cast comes before the multiplication, which keeps it in 64 bits: the last record
        // gets 9999 * 100000007 = 999900069993.
        records[i].nValue = static_cast<int64_t>(i) * 100000007;
        records[i].script.resize(25);
        // Wraps at 256: record 250 has 260 - 256 = 4 at j = 10.
        for (size_t j = 0; j < 25; ++j) records[i].script[j] = static_cast<unsigned char>(i + j);
        // Heights run from 0 to 129987, so the VARINT takes one byte up to record 9 (117), two
        // from record 10 (130) and three from record 1271 (16523).
        records[i].nHeight = static_cast<uint32_t>(i * 13);
        records[i].fCoinBase = i % 50 == 0;
    }
    return records;
}

constexpr size_t kRecords = 10000;

void SerializeRecords(benchmark::State& state)
{
    const std::vector<BenchRecord> records = MakeRecords(kRecords);
    CDataStream ds(SER_DISK, CLIENT_VERSION);
    for (auto _ : state) {
        // Without this the stream would grow with each pass, and ds.size() after the loop would no
        // longer be the bytes of one pass.
        ds.clear();
        ds << records;
        benchmark::DoNotOptimize(ds.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ds.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
}
BENCHMARK(SerializeRecords);

void UnserializeRecords(benchmark::State& state)
{
    CDataStream source(SER_DISK, CLIENT_VERSION);
    source << MakeRecords(kRecords);
    const size_t bytes = source.size();
    std::vector<BenchRecord> records;
    for (auto _ : state) {
        // Reading consumes a stream, so each pass needs its own copy of source; the time of that
        // copy is part of the figure.
        CDataStream ds(source);
        ds >> records;
        benchmark::DoNotOptimize(records.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
}
BENCHMARK(UnserializeRecords);

// Counts bytes without storing them, hence no byte rate. The type and version differ from the
// benchmarks above, but BenchRecord ignores both.
void SizeOfRecords(benchmark::State& state)
{
    const std::vector<BenchRecord> records = MakeRecords(kRecords);
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetSerializeSize(records, SER_NETWORK, PROTOCOL_VERSION));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
}
BENCHMARK(SizeOfRecords);

} // namespace
