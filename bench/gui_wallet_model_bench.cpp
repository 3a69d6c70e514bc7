// The graphical wallet's model: grouping 10,000 confirmed coins by the address that funded them for
// the coin-control tree (one wallet-wide listing, then the owner of each coin).
#include "confirmed_wallet_bench.h"

#include "qt/wallet_model.h"

#include "chainparams/chainparams.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <map>
#include <vector>

namespace {

constexpr int kCoins = 10000;

void EnsureCoreApplication()
{
    // Never destroyed: at exit Qt's own statics may be gone before ours.
    static QCoreApplication* app = nullptr;
    if (app || QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "zorvane-bench";
    static char* argv[] = {name, nullptr};
    app = new QCoreApplication(argc, argv);
}

void WalletModelListCoinsBench(benchmark::State& state)
{
    EnsureCoreApplication();
    SelectParams("regtest");
    ConfirmedPaymentsWallet w(kCoins, PILTS_PER_COIN, true);
    WalletModel model(nullptr, &w.Wallet(), nullptr);
    std::map<QString, std::vector<COutput>> coins;
    for (auto _ : state) {
        coins.clear();
        model.listCoins(coins);
        benchmark::DoNotOptimize(coins.size());
    }
    if (coins.size() != 1 || coins.begin()->second.size() != static_cast<size_t>(kCoins)) {
        state.SkipWithError("not every coin listed under its address");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCoins);
}
BENCHMARK(WalletModelListCoinsBench)->Unit(benchmark::kMillisecond);

} // namespace
