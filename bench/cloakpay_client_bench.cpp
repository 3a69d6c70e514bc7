// The mixing client's entry over a large wallet: choosing, locking and paying back to reserved keys
// the inputs of a session's denomination among 10,000 denominated coins, the time it holds
// cs_nocmix. Each run's coins and keys are given back outside the timing.
#include "confirmed_wallet_bench.h"
#include "wallet_bench_dir.h"

#include "cloakpay/cloakpay.h"
#include "cloakpay/cloakpay_client.h"
#include "util/arguments.h"
#include "wallet/wallet.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kCoins = 10000;
constexpr CAmount kDenomination = 10000100; // 0.100001
constexpr int kDenominationBits = 4;

void PrepareDenominateBench(benchmark::State& state)
{
    BenchWalletDir dir;
    ForceSetArg("-keypool", "100");
    CCloakPay::InitDenominations();
    ConfirmedPaymentsWallet w(kCoins, kDenomination, false, "mix.dat");
    if (!w.Wallet().TopUpKeyPool()) state.SkipWithError("top-up refused");
    w.SwapOwner(pwalletMain);
    {
        LOCK(mixingClient.cs_nocmix);
        mixingClient.nSessionDenom = kDenominationBits;
    }
    size_t nInputs = 0;
    for (auto _ : state) {
        std::string strError;
        std::vector<CMixTxIn> vecTxIn;
        std::vector<CTxOut> vecTxOut;
        LOCK(mixingClient.cs_nocmix);
        if (!mixingClient.PrepareDenominate(0, 2, strError, vecTxIn, vecTxOut)) {
            state.SkipWithError(strError.c_str());
            break;
        }
        state.PauseTiming();
        nInputs += vecTxIn.size();
        {
            LOCK(pwalletMain->cs_wallet);
            for (const CMixTxIn& txin : vecTxIn) pwalletMain->UnlockCoin(txin.prevout);
        }
        mixingClient.reservedKeys.ReturnAll();
        state.ResumeTiming();
    }
    {
        LOCK(mixingClient.cs_nocmix);
        mixingClient.ResetSession();
    }
    w.SwapOwner(pwalletMain);
    WipeArg("-keypool");
    state.counters["inputs"] = benchmark::Counter(static_cast<double>(nInputs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(PrepareDenominateBench)->Unit(benchmark::kMillisecond);

} // namespace
