// Paying 1000 new addresses in one transaction: through the sendmany command (parameters parsed,
// account balance checked) and through CreateTransaction + CommitTransaction of the same
// recipients alone. Each iteration spends one of the wallet's confirmed coins; nothing is broadcast.
#include "confirmed_wallet_bench.h"
#include "wallet_bench_dir.h"

#include "rpc/parameters.h"
#include "script/standard.h"
#include "textforms/base58_address.h"
#include "wallet/reserve_key.h"
#include "wallet/rpc_wallet_commands.h"
#include "wallet/wallet.h"

#include <benchmark/benchmark.h>
#include <univalue.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRecipients = 1000;
constexpr int kCoins = 1000;
constexpr CAmount kCoinValue = 200 * PILTS_PER_COIN;
constexpr CAmount kPayment = PILTS_PER_COIN / 10;

// The wallet on file with a filled key pool, and the recipients as parameters and as outputs.
struct SendManyFixture {
    BenchWalletDir dir;
    ConfirmedPaymentsWallet w{kCoins, kCoinValue, false, "sendmany.dat"};
    UniValue params{UniValue::VARR};
    std::vector<CRecipient> vecSend;

    SendManyFixture()
    {
        w.Wallet().TopUpKeyPool();
        UniValue amounts(UniValue::VOBJ);
        for (int i = 0; i < kRecipients; ++i) {
            CKey key;
            key.MakeNewKey(true);
            const CKeyID id = key.GetPubKey().GetID();
            amounts.pushKV(CFerroxAddress(id).ToString(), ValueFromAmount(kPayment));
            vecSend.push_back({GetScriptForDestination(id), kPayment, false});
        }
        params.push_back("");
        params.push_back(amounts);
    }
};

void SendManyCommandBench(benchmark::State& state)
{
    SendManyFixture f;
    // Lent to the command for the run, given back before the fixture ends.
    const LentToCommands lend(f.w);
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(sendmany(f.params, false));
        } catch (const UniValue& error) {
            state.SkipWithError(error["message"].get_str().c_str());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecipients);
}
BENCHMARK(SendManyCommandBench)->Unit(benchmark::kMillisecond)->UseRealTime();

void CreateCommitManyBench(benchmark::State& state)
{
    SendManyFixture f;
    CWallet& wallet = f.w.Wallet();
    for (auto _ : state) {
        CWalletTx wtx;
        CReserveKey reservekey(&wallet);
        CAmount nFee = 0;
        int nChangePos = -1;
        std::string strReason;
        if (!wallet.CreateTransaction(f.vecSend, wtx, reservekey, nFee, nChangePos, strReason) ||
            wallet.CommitTransaction(wtx, reservekey, nullptr, "tx") != CommitResult::COMMITTED) {
            state.SkipWithError(strReason.empty() ? "commit failed" : strReason.c_str());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecipients);
}
BENCHMARK(CreateCommitManyBench)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
