// The wallet object: topping up the key pool with 1000 keys (HD children or random keys, each
// written to the wallet file), and the balance over 10,000 confirmed wallet transactions, from
// cold caches and from warm ones.
#include "confirmed_wallet_bench.h"
#include "signing_context.h"
#include "wallet_bench_dir.h"

#include "chain/block_map.h"
#include "chain/chainstate_globals.h"
#include "script/standard.h"
#include "util/arguments.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr unsigned int kPoolKeys = 1000;
constexpr int kWalletTransactions = 10000;

// range(0): 1 for an HD wallet (500 keys in each of its two pools), 0 for random keys (1000 in
// the one pool). Each iteration tops up a new wallet in a new file.
void KeyPoolTopUpBench(benchmark::State& state)
{
    StartSigningContextOnce();
    BenchWalletDir dir;
    const bool fHD = state.range(0) != 0;
    int nWallet = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string strFile = "pool" + std::to_string(nWallet++) + ".dat";
        { CWalletDB create(strFile, "cr+"); }
        CWallet wallet(strFile);
        LOCK(wallet.cs_wallet);
        if (fHD) {
            ForceSetArg("-hdseed", "000102030405060708090a0b0c0d0e0f");
            wallet.GenerateNewHDChain();
        }
        state.ResumeTiming();
        if (!wallet.TopUpKeyPool(fHD ? kPoolKeys / 2 : kPoolKeys)) state.SkipWithError("top-up refused");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPoolKeys);
}
BENCHMARK(KeyPoolTopUpBench)->ArgName("hd")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): 1 recomputes every transaction's amounts (caches cleared first), 0 sums the caches.
void WalletBalanceBench(benchmark::State& state)
{
    ConfirmedPaymentsWallet w(kWalletTransactions, 1000, true);
    CWallet& wallet = w.Wallet();
    const bool fCold = state.range(0) != 0;
    wallet.GetBalance();
    for (auto _ : state) {
        if (fCold) {
            state.PauseTiming();
            wallet.MarkAllDirty();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(wallet.GetBalance());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWalletTransactions);
}
BENCHMARK(WalletBalanceBench)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
