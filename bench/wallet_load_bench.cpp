// Loading a wallet file of 10,000 keys, with the check values that let the load trust each key
// pair and without them (every pair verified by deriving its public key again).
#include "signing_context.h"
#include "wallet_bench_dir.h"

#include "key/key.h"
#include "wallet/key_metadata.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int KEYS = 10000;

// range(0): whether the records carry check values.
void WalletLoadKeysBench(benchmark::State& state)
{
    StartSigningContextOnce();
    BenchWalletDir dir;
    const bool fCheckValues = state.range(0) != 0;
    {
        CWalletDB db("wallet.dat", "cr+");
        for (int i = 0; i < KEYS; i += 500) {
            db.TxnBegin();
            for (int j = i; j < i + 500; ++j) {
                CKey key;
                key.MakeNewKey(true);
                const CPubKey pubkey = key.GetPubKey();
                const bool fWritten =
                    fCheckValues ? db.WriteKey(pubkey, key.GetPrivKey(), CKeyMetadata(1000))
                                 : db.Write(std::make_pair(std::string("keymeta"), pubkey), CKeyMetadata(1000)) &&
                                       db.Write(std::make_pair(std::string("key"), pubkey), key.GetPrivKey());
                if (!fWritten) throw std::runtime_error("the benchmark's keys were not written");
            }
            if (!db.TxnCommit()) throw std::runtime_error("the benchmark's keys were not committed");
        }
    }
    for (auto _ : state) {
        auto wallet = std::make_unique<CWallet>("wallet.dat");
        if (CWalletDB("wallet.dat").LoadWallet(*wallet) != LOAD_OK) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(wallet.get());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * KEYS);
}
BENCHMARK(WalletLoadKeysBench)->ArgName("checkvalues")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
