// "mncache.dat" of a large list: 5,000 masternodes and 20,000 seen records (10,000 announcements
// and 10,000 pings, each with signature-sized byte vectors), written through the envelope (one
// buffer, synced, renamed over) and read back with its checksum check.
#include "chainparams/chainparams.h"
#include "masternode/flat_file_cache.h"
#include "masternode/masternode_cache_files.h"
#include "masternode/masternode_man.h"
#include "util/random.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <memory>
#include <vector>

namespace {

constexpr int ENTRIES = 5000;
constexpr int SEEN_EACH = 10000;

// 33 bytes led by 0x02 have the form of a compressed public key. The rest is random, so the key
// has the right size but need not be a point on the curve.
CPubKey FakeKey()
{
    std::vector<unsigned char> bytes(33);
    GetRandBytes(bytes.data(), bytes.size());
    bytes[0] = 0x02;
    return CPubKey(bytes);
}

// 65 bytes is the length of a compact recoverable signature; the random content matters only for
// its size.
std::vector<unsigned char> FakeSignature()
{
    std::vector<unsigned char> sig(65);
    GetRandBytes(sig.data(), sig.size());
    return sig;
}

CMasternodePing FakePing(const CTxIn& vin)
{
    CMasternodePing ping;
    ping.vin = vin;
    ping.blockHash = GetRandHash();
    ping.sigTime = 1500000000;
    ping.vchSig = FakeSignature();
    return ping;
}

// An entry (or an announcement) with random keys, collateral and signatures.
void FillFake(CMasternode& mn)
{
    // The random outpoint keeps entries distinct, which the exact count in the read benchmark
    // relies on.
    mn.vin = CTxIn(COutPoint(GetRandHash(), 0));
    mn.pubKeyCollateralAddress = FakeKey();
    mn.pubKeyMasternode = FakeKey();
    mn.vchSig = FakeSignature();
    // Needs mn.vin set above, since the ping copies it.
    mn.lastPing = FakePing(mn.vin);
    mn.sigTime = 1500000000;
}

// The list, built once, and a file path in a directory of its own.
struct LargeList {
    CMasternodeMan man;
    boost::filesystem::path dir;
    std::unique_ptr<CFlatFileCache> file;

    LargeList()
    {
        SelectParams("regtest");
        for (int i = 0; i < ENTRIES; i++) {
            CMasternode mn;
            FillFake(mn);
            man.Add(mn);
        }
        // Each pass adds one announcement and one ping for the same collateral, filed under
        // unrelated random keys, not under their own hashes.
        for (int i = 0; i < SEEN_EACH; i++) {
            CMasternodeBroadcast mnb;
            FillFake(mnb);
            man.mapSeenAnnouncements[GetRandHash()] = {1500000000, mnb};
            man.mapSeenPings[GetRandHash()] = FakePing(mnb.vin);
        }
        // Each % becomes a random hex digit, so runs side by side get separate directories.
        dir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("zorvane-bench-%%%%-%%%%");
        boost::filesystem::create_directories(dir);
        file = std::make_unique<CFlatFileCache>(dir / "mncache.dat", "mncache.dat", "magicMasternodeCache");
    }
    ~LargeList() { boost::filesystem::remove_all(dir); }
};

// Built on the first call and shared by both benchmarks, which fetch it before their timed loops;
// the directory goes when the program exits.
LargeList& List()
{
    static LargeList list;
    return list;
}

void MasternodeCacheWrite(benchmark::State& state)
{
    LargeList& list = List();
    const CMasternodeListCache content(list.man);
    for (auto _ : state) {
        if (!list.file->Write(content)) state.SkipWithError("write failed");
    }
    // Every pass replaces the file, so this is the size of one write, not a sum.
    state.counters["bytes"] = static_cast<double>(boost::filesystem::file_size(list.file->GetPath()));
}
BENCHMARK(MasternodeCacheWrite)->Unit(benchmark::kMillisecond);

void MasternodeCacheRead(benchmark::State& state)
{
    LargeList& list = List();
    // Writes its own input, so this benchmark can run without the write benchmark.
    if (!list.file->Write(CMasternodeListCache(list.man))) state.SkipWithError("write failed");
    for (auto _ : state) {
        // A fresh list for each pass, so the count below reflects this read alone; building and
        // destroying it is timed too.
        CMasternodeMan loaded;
        CMasternodeListCache content(loaded);
        if (list.file->Read(content) != CACHE_READ_OK || loaded.EntryCount() != ENTRIES) {
            state.SkipWithError("read failed");
        }
    }
}
BENCHMARK(MasternodeCacheRead)->Unit(benchmark::kMillisecond);

} // namespace
