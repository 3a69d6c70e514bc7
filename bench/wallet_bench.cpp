// The wallet object: topping up the key pool with 1000 keys (HD children or random keys, each
// written to the wallet file), and the balance over 10,000 confirmed wallet transactions, from
// cold caches and from warm ones.
#include "start_ecc_once.h"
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
    StartEccOnce();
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

// A wallet of kWalletTransactions confirmed payments to its key, in one block at the tip (the
// tip the run had is put back at the end).
class BalanceWallet
{
public:
    BalanceWallet()
    {
        StartEccOnce();
        LOCK2(cs_main, wallet.cs_wallet);
        uint256 hashBlock;
        hashBlock.begin()[0] = 0xba;
        CBlockIndex* pindex = EmplaceBlockIndex(mapBlockIndex, hashBlock);
        pindex->nHeight = 0;
        pindexSavedTip = chainActive.Tip();
        chainActive.SetTip(pindex);

        CKey key;
        key.MakeNewKey(true);
        wallet.AddKey(key);
        const CScript script = GetScriptForDestination(key.GetPubKey().GetID());
        for (int i = 0; i < kWalletTransactions; ++i) {
            CMutableTransaction tx;
            uint256 prev;
            *reinterpret_cast<int*>(prev.begin()) = i + 1;
            tx.vin.emplace_back(COutPoint(prev, 0));
            tx.vout.emplace_back(1000 + i, script);
            CWalletTx wtx(&wallet, CTransaction(tx));
            wtx.hashInBlock = hashBlock;
            wtx.nPosInBlock = i + 1;
            wallet.AddToWallet(wtx, true, nullptr);
        }
    }
    ~BalanceWallet()
    {
        LOCK(cs_main);
        chainActive.SetTip(pindexSavedTip);
    }
    BalanceWallet(const BalanceWallet&) = delete;
    BalanceWallet& operator=(const BalanceWallet&) = delete;

    CWallet wallet;

private:
    CBlockIndex* pindexSavedTip = nullptr;
};

// range(0): 1 recomputes every transaction's amounts (caches cleared first), 0 sums the caches.
void WalletBalanceBench(benchmark::State& state)
{
    BalanceWallet w;
    const bool fCold = state.range(0) != 0;
    w.wallet.GetBalance();
    for (auto _ : state) {
        if (fCold) {
            state.PauseTiming();
            w.wallet.MarkAllDirty();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(w.wallet.GetBalance());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWalletTransactions);
}
BENCHMARK(WalletBalanceBench)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
