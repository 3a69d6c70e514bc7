// The wallet's passphrase and mixing work at scale: encrypting a wallet of 10,000 random keys
// (each key encrypted and written, the key pool renewed, the file rewritten) and the first unlock
// of such a wallet (each key decrypted and checked); and the per-destination coin grouping for
// mixing over 10,000 coins of one key, walked afresh (cold) and read from its cache.
#include "confirmed_wallet_bench.h"
#include "signing_context.h"
#include "wallet_bench_dir.h"

#include "chain/chainstate_globals.h"
#include "util/arguments.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kWalletKeys = 10000;
constexpr int kCoins = 10000;
const SecureString kPassphrase = "a passphrase of ordinary length";

typedef std::vector<std::pair<CPubKey, std::vector<unsigned char>>> CryptedKeys;

// The "ckey" records of the file, read with a cursor as the loader reads them.
CryptedKeys ReadCryptedKeys(const std::string& strFile)
{
    CryptedKeys keys;
    CDB db(strFile, "r");
    Dbc* pcursor = db.GetCursor();
    if (!pcursor) return keys;
    while (true) {
        CDataStream ssKey(SER_DISK, CLIENT_VERSION);
        CDataStream ssValue(SER_DISK, CLIENT_VERSION);
        if (db.ReadAtCursor(pcursor, ssKey, ssValue) != 0) break;
        std::string strType;
        ssKey >> strType;
        if (strType != "ckey") continue;
        CPubKey pubkey;
        std::vector<unsigned char> secret;
        ssKey >> pubkey;
        ssValue >> secret;
        keys.emplace_back(pubkey, secret);
    }
    pcursor->close();
    return keys;
}

// A plain wallet of kWalletKeys random keys in a new file.
std::unique_ptr<CWallet> NewPlainWallet(const std::string& strFile)
{
    { CWalletDB create(strFile, "cr+"); }
    auto wallet = std::make_unique<CWallet>(strFile);
    LOCK(wallet->cs_wallet);
    for (int i = 0; i < kWalletKeys; ++i) {
        CKey key;
        key.MakeNewKey(true);
        wallet->AddKey(key);
    }
    return wallet;
}

void EncryptWalletBench(benchmark::State& state)
{
    StartSigningContextOnce();
    BenchWalletDir dir;
    ForceSetArg("-keypool", "100");
    int nWallet = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CWallet> wallet = NewPlainWallet("crypt" + std::to_string(nWallet++) + ".dat");
        state.ResumeTiming();
        if (!wallet->EncryptWallet(kPassphrase)) state.SkipWithError("encryption refused");
        state.PauseTiming();
        wallet.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWalletKeys);
}
BENCHMARK(EncryptWalletBench)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration unlocks a new wallet object given the encrypted keys as the loader would: the
// passphrase derivation (calibrated rounds) and the check of every key.
void FirstUnlockBench(benchmark::State& state)
{
    StartSigningContextOnce();
    BenchWalletDir dir;
    ForceSetArg("-keypool", "100");
    const std::string strFile = "unlock.dat";
    std::unique_ptr<CWallet> source = NewPlainWallet(strFile);
    if (!source->EncryptWallet(kPassphrase)) {
        state.SkipWithError("encryption refused");
        return;
    }
    const CryptedKeys keys = ReadCryptedKeys(strFile);
    if (keys.size() < static_cast<size_t>(kWalletKeys)) {
        state.SkipWithError("keys missing from the file");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto wallet = std::make_unique<CWallet>(strFile);
        {
            LOCK2(source->cs_wallet, wallet->cs_wallet);
            wallet->mapMasterKeyRecords = source->mapMasterKeyRecords;
            wallet->nLastMasterKeyId = source->nLastMasterKeyId;
            for (const auto& entry : keys) wallet->LoadCryptedKey(entry.first, entry.second);
        }
        state.ResumeTiming();
        if (!wallet->Unlock(kPassphrase)) state.SkipWithError("unlock refused");
        state.PauseTiming();
        wallet.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWalletKeys);
}
BENCHMARK(FirstUnlockBench)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// kCoins confirmed payments of about 2 QVX, its own unspent outputs listed as start-up lists them.
class CoinsWallet : public ConfirmedPaymentsWallet
{
public:
    CoinsWallet() : ConfirmedPaymentsWallet(kCoins, 2 * PILTS_PER_COIN, true) { ListOwnUnspent(); }
};

// range(0): 1 walks every coin (caches cleared first), 0 copies the cached grouping.
void CoinGroupingBench(benchmark::State& state)
{
    CoinsWallet w;
    const bool fCold = state.range(0) != 0;
    std::vector<CAddressTallyItem> vecTally;
    if (!w.Wallet().SelectCoinsGrouppedByAddresses(vecTally, true, true, true)) {
        state.SkipWithError("nothing grouped");
        return;
    }
    for (auto _ : state) {
        if (fCold) {
            state.PauseTiming();
            w.Wallet().MarkAllDirty();
            state.ResumeTiming();
        }
        w.Wallet().SelectCoinsGrouppedByAddresses(vecTally, true, true, true);
        benchmark::DoNotOptimize(vecTally.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCoins);
}
BENCHMARK(CoinGroupingBench)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
