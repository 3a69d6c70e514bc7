// The wallet file: one record written through a short-lived handle, as the wallet writes each
// change (with and without the checkpoint at close), and a cursor pass over 100,000 records.
#include "wallet_bench_dir.h"

#include "wallet/walletdb.h"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One "name" record per iteration, each through its own handle; range(0) says whether the handle
// checkpoints when it closes.
void WalletRecordWriteBench(benchmark::State& state)
{
    BenchWalletDir dir;
    const bool fFlush = state.range(0) != 0;
    { CWalletDB create("wallet.dat", "cr+"); }
    const std::string label(40, 'l');
    uint64_t n = 0;
    for (auto _ : state) {
        CWalletDB db("wallet.dat", "r+", fFlush);
        if (!db.WriteName("addr" + std::to_string(n++), label)) state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(WalletRecordWriteBench)->ArgName("checkpoint")->Arg(0)->Arg(1)->UseRealTime();

// A walk over every record of a file of 100,000 "name" records, as loading the wallet does.
void WalletCursorPassBench(benchmark::State& state)
{
    constexpr int RECORDS = 100000;
    BenchWalletDir dir;
    {
        CWalletDB db("wallet.dat", "cr+");
        const std::string label(40, 'l');
        for (int i = 0; i < RECORDS; i += 1000) {
            bool fWritten = db.TxnBegin();
            for (int j = i; j < i + 1000; ++j) fWritten = db.WriteName("addr" + std::to_string(j), label) && fWritten;
            if (!db.TxnCommit() || !fWritten) throw std::runtime_error("the benchmark's records were not written");
        }
    }
    CWalletDB db("wallet.dat", "r");
    for (auto _ : state) {
        Dbc* pcursor = db.GetCursor();
        int nRecords = 0;
        while (true) {
            CDataStream ssKey(SER_DISK, CLIENT_VERSION);
            CDataStream ssValue(SER_DISK, CLIENT_VERSION);
            if (db.ReadAtCursor(pcursor, ssKey, ssValue) != 0) break;
            ++nRecords;
        }
        pcursor->close();
        if (nRecords != RECORDS + 1) state.SkipWithError("records missing");
        benchmark::DoNotOptimize(nRecords);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (RECORDS + 1));
}
BENCHMARK(WalletCursorPassBench)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
