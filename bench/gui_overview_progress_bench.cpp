// The overview page's mixing completion over a wallet of 10,000 denominated coins: what one refresh
// reads of the wallet (the anonymizable balance, the denominated balances, the normalized mixed
// balance and the average rounds) and the figure made of them.
#include "confirmed_wallet_bench.h"

#include "qt/mixing_progress.h"

#include "chainparams/chainparams.h"
#include "cloakpay/cloakpay.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kCoins = 10000;

void OverviewMixingProgressBench(benchmark::State& state)
{
    SelectParams("regtest");
    if (vecDenominations.empty()) CCloakPay::InitDenominations();
    // The second largest denomination, 1.00001 coins: 10,000 of them.
    ConfirmedPaymentsWallet w(kCoins, vecDenominations.at(1), false);
    const CAmount nTarget = 1000 * PILTS_PER_COIN;
    MixingBalances seen;
    ReadCompletionBalances(w.Wallet(), seen);
    if (seen.nDenominated != kCoins * vecDenominations.at(1)) state.SkipWithError("the coins are not denominated");
    for (auto _ : state) {
        const CAmount nMaxToMix = AmountToMix(ReadAnonymizableBalance(w.Wallet()), 0, nTarget);
        MixingBalances balances;
        ReadCompletionBalances(w.Wallet(), balances);
        const MixingProgress progress =
            ComputeMixingProgress(balances.nDenominated, balances.nNormalizedAnonymized, 0, nMaxToMix, 2);
        benchmark::DoNotOptimize(progress.overall);
    }
    state.counters["coins"] = kCoins;
}
BENCHMARK(OverviewMixingProgressBench)->Unit(benchmark::kMillisecond);

} // namespace
