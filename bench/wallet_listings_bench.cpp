// listtransactions "*" N over a wallet of 10,000 confirmed payments: a short page of recent history
// should cost a small fraction of the whole history.
#include "confirmed_wallet_bench.h"
#include "wallet_bench_dir.h"

#include "wallet/rpc_wallet_commands.h"
#include "wallet/wallet.h"

#include <benchmark/benchmark.h>
#include <univalue.h>

#include <cstdint>

namespace {

constexpr int kTransactions = 10000;

void ListTransactionsBench(benchmark::State& state)
{
    BenchWalletDir dir; // the regression-test network's parameters
    ConfirmedPaymentsWallet w(kTransactions, PILTS_PER_COIN, true);
    // Lent to the command for the run, given back before the fixture ends.
    struct Lend {
        ConfirmedPaymentsWallet& w;
        explicit Lend(ConfirmedPaymentsWallet& wIn) : w(wIn) { w.SwapOwner(pwalletMain); }
        ~Lend() { w.SwapOwner(pwalletMain); }
    } lend(w);
    UniValue params(UniValue::VARR);
    params.push_back("*");
    params.push_back(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const UniValue listed = listtransactions(params, false);
        if (static_cast<int64_t>(listed.size()) != state.range(0)) {
            state.SkipWithError("wrong number of entries");
            break;
        }
        benchmark::DoNotOptimize(listed);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(ListTransactionsBench)->Arg(10)->Arg(kTransactions)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
