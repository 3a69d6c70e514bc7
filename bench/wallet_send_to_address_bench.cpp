// One payment through the sendtoaddress command from a wallet of 9,620 confirmed coins and, as the
// anchor timed in turns in the same run, from a wallet of 100 coins of the same kind. The coins are
// worth 0.01 QVX and a little each and the payment 0.5 QVX, so no coin pays it alone and the subset
// search chooses. Nothing is broadcast; after each timed call the wallet forgets the payment, which
// gives its coins back, so every call chooses among the same coins. The counter ratio is the time of the
// large wallet's call over the small one's.
#include "confirmed_wallet_bench.h"
#include "wallet_bench_dir.h"

#include "textforms/base58_address.h"
#include "rpc/parameters.h"
#include "serialize/uint256.h"
#include "wallet/rpc_wallet_commands.h"
#include "wallet/wallet.h"

#include <benchmark/benchmark.h>
#include <univalue.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

constexpr int kLargeCoins = 9620;
constexpr int kSmallCoins = 100;
constexpr CAmount kCoinValue = PILTS_PER_COIN / 100;
constexpr CAmount kPayment = PILTS_PER_COIN / 2;

// A wallet on file with a filled key pool, for the command's change keys.
struct SendWallet {
    ConfirmedPaymentsWallet w;
    SendWallet(int nCoins, const std::string& strFile) : w(nCoins, kCoinValue, true, strFile)
    {
        w.Wallet().TopUpKeyPool();
    }
};

void SendToAddressLargeOverSmallWallet(benchmark::State& state)
{
    BenchWalletDir dir;
    SendWallet large(kLargeCoins, "send_large.dat");
    SendWallet small(kSmallCoins, "send_small.dat");
    CKey key;
    key.MakeNewKey(true);
    UniValue params(UniValue::VARR);
    params.push_back(CFerroxAddress(key.GetPubKey().GetID()).ToString());
    params.push_back(ValueFromAmount(kPayment));

    bool fFailed = false;
    // One timed call with the wallet lent to the command; the payment is then forgotten.
    const auto timeSend = [&](ConfirmedPaymentsWallet& w) {
        UniValue txid;
        double seconds = 0;
        {
            const LentToCommands lend(w);
            const auto start = std::chrono::steady_clock::now();
            try {
                txid = sendtoaddress(params, false);
            } catch (const UniValue& error) {
                state.SkipWithError(error["message"].get_str().c_str());
                fFailed = true;
                return 0.0;
            }
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        const uint256 hash = uint256S(txid.get_str());
        {
            LOCK(w.Wallet().cs_wallet);
            const auto it = w.Wallet().mapWallet.find(hash);
            if (it == w.Wallet().mapWallet.end() || it->second.vin.size() < 2) {
                state.SkipWithError("the payment was not made of several coins");
                fFailed = true;
            }
        }
        w.ForgetPayment(hash);
        return seconds;
    };
    double largeSeconds = 0, smallSeconds = 0;
    for (auto _ : state) {
        largeSeconds += timeSend(large.w);
        if (fFailed) break;
        smallSeconds += timeSend(small.w);
        if (fFailed) break;
    }
    const double nIterations = static_cast<double>(state.iterations());
    state.counters["large_ms"] = 1000 * largeSeconds / nIterations;
    state.counters["small_ms"] = 1000 * smallSeconds / nIterations;
    if (smallSeconds > 0) state.counters["ratio"] = largeSeconds / smallSeconds;
}
BENCHMARK(SendToAddressLargeOverSmallWallet)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
