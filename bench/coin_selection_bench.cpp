// Coin selection and transaction creation: listing the candidates of 10,000 wallet transactions,
// choosing among 10,000 coins (alone and beside 100 coins), and building and signing a
// transaction of 100 inputs.
#include "confirmed_wallet_bench.h"
#include "wallet_bench_dir.h"

#include "wallet/reserve_key.h"
#include "wallet/wallet.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kCoins = 10000;
constexpr int kInputs = 100;

void AvailableCoinsBench(benchmark::State& state)
{
    ConfirmedPaymentsWallet w(kCoins, PILTS_PER_COIN, true);
    std::vector<COutput> coins;
    for (auto _ : state) {
        w.Wallet().AvailableCoins(coins);
        benchmark::DoNotOptimize(coins.data());
    }
    if (coins.size() != static_cast<size_t>(kCoins)) state.SkipWithError("not every coin listed");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCoins);
}
BENCHMARK(AvailableCoinsBench)->Unit(benchmark::kMillisecond);

// A target that no coin meets alone and that the subset search must reach (the coins have one
// confirmation).
void SelectCoinsMinConfBench(benchmark::State& state)
{
    ConfirmedPaymentsWallet w(kCoins, PILTS_PER_COIN / 1000, true);
    CWallet& wallet = w.Wallet();
    std::vector<COutput> coins;
    wallet.AvailableCoins(coins);
    LOCK2(cs_main, wallet.cs_wallet);
    for (auto _ : state) {
        CoinSelection selection;
        CAmount nValue = 0;
        if (!wallet.SelectCoinsMinConf(5 * PILTS_PER_COIN + 7, 1, 1, coins, selection, nValue)) {
            state.SkipWithError("no selection");
        }
        benchmark::DoNotOptimize(nValue);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCoins);
}
BENCHMARK(SelectCoinsMinConfBench)->Unit(benchmark::kMillisecond);

// One payment chosen from a wallet of 10,000 coins and, as the anchor timed in the same run, from
// a wallet of 100 coins of the same kind (0.01 QVX and a little, one confirmation), the two timed
// in turns. The counter ratio is the time of the large wallet's choice over the small one's.
void SelectCoinsLargeOverSmallWallet(benchmark::State& state)
{
    ConfirmedPaymentsWallet large(kCoins, PILTS_PER_COIN / 100, true);
    ConfirmedPaymentsWallet small(100, PILTS_PER_COIN / 100, true);
    std::vector<COutput> largeCoins, smallCoins;
    large.Wallet().AvailableCoins(largeCoins);
    small.Wallet().AvailableCoins(smallCoins);
    const CAmount nTarget = PILTS_PER_COIN / 2 + 7;
    const auto timeChoice = [&](CWallet& wallet, const std::vector<COutput>& coins) {
        LOCK2(cs_main, wallet.cs_wallet);
        const auto start = std::chrono::steady_clock::now();
        CoinSelection selection;
        CAmount nValue = 0;
        if (!wallet.SelectCoinsMinConf(nTarget, 1, 1, coins, selection, nValue)) state.SkipWithError("no selection");
        benchmark::DoNotOptimize(nValue);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double largeSeconds = 0, smallSeconds = 0;
    for (auto _ : state) {
        largeSeconds += timeChoice(large.Wallet(), largeCoins);
        smallSeconds += timeChoice(small.Wallet(), smallCoins);
    }
    const double nIterations = static_cast<double>(state.iterations());
    state.counters["large_ms"] = 1000 * largeSeconds / nIterations;
    state.counters["small_ms"] = 1000 * smallSeconds / nIterations;
    if (smallSeconds > 0) state.counters["ratio"] = largeSeconds / smallSeconds;
}
BENCHMARK(SelectCoinsLargeOverSmallWallet)->Unit(benchmark::kMillisecond);

void CreateSignedTransactionBench(benchmark::State& state)
{
    BenchWalletDir dir;
    ConfirmedPaymentsWallet w(kInputs, PILTS_PER_COIN, false, "send.dat");
    CWallet& wallet = w.Wallet();
    CCoinControl control;
    {
        LOCK(wallet.cs_wallet);
        for (const auto& item : wallet.mapWallet) control.Select(COutPoint(item.first, 0));
    }
    // The pool is filled once, outside the timing: each creation then only reserves a change key.
    if (!wallet.TopUpKeyPool()) state.SkipWithError("top-up refused");
    CKey key;
    key.MakeNewKey(true);
    const std::vector<CRecipient> vecSend{
        {GetScriptForDestination(key.GetPubKey().GetID()), kInputs * PILTS_PER_COIN / 2, false}};
    for (auto _ : state) {
        CWalletTx wtx;
        CReserveKey reservekey(&wallet);
        CAmount nFee = 0;
        int nChangePos = -1;
        std::string strReason;
        if (!wallet.CreateTransaction(vecSend, wtx, reservekey, nFee, nChangePos, strReason, &control) ||
            wtx.vin.size() != static_cast<size_t>(kInputs)) {
            state.SkipWithError(strReason.empty() ? "wrong input count" : strReason.c_str());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kInputs);
}
BENCHMARK(CreateSignedTransactionBench)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
