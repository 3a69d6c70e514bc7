// getnewaddress on a wallet file whose key pool is full: each call tops the pool up by the key the
// previous call took, hands out the oldest pool key and labels it in the address book, all on the
// disk before the call returns. Milliseconds per call, for a wallet of random keys and an HD one.
#include "signing_context.h"
#include "wallet_bench_dir.h"

#include "util/sync.h"
#include "util/arguments.h"
#include "wallet/rpc_wallet_commands.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <benchmark/benchmark.h>
#include <univalue.h>

#include <memory>
#include <string>

namespace {

constexpr unsigned int kPoolKeys = 100;

// range(0): 1 for an HD wallet, 0 for random keys.
void GetNewAddressBench(benchmark::State& state)
{
    StartSigningContextOnce();
    BenchWalletDir dir;
    const bool fHD = state.range(0) != 0;
    const std::string strFile = fHD ? "newaddress-hd.dat" : "newaddress.dat";
    { CWalletDB create(strFile, "cr+"); }
    // Until the directory goes, which resets every option.
    ForceSetArg("-keypool", std::to_string(kPoolKeys));
    std::unique_ptr<CWallet> wallet = std::make_unique<CWallet>(strFile);
    {
        LOCK(wallet->cs_wallet);
        if (fHD) {
            ForceSetArg("-hdseed", "000102030405060708090a0b0c0d0e0f");
            wallet->GenerateNewHDChain();
        }
        if (!wallet->TopUpKeyPool()) state.SkipWithError("top-up refused");
    }
    // Lent to the command for the run, given back (and released) before the directory goes.
    pwalletMain.swap(wallet);
    const UniValue params(UniValue::VARR);
    for (auto _ : state) {
        const UniValue address = getnewaddress(params, false);
        benchmark::DoNotOptimize(address);
    }
    pwalletMain.swap(wallet);
    wallet.reset();
}
BENCHMARK(GetNewAddressBench)->ArgName("hd")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
