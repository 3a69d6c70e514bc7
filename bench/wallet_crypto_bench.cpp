// Wallet encryption: one passphrase derivation at the default 25000 rounds (calibrated to about
// 100 ms when a passphrase is set), and unlocking a store of 1000 encrypted keys the first time
// (every key decrypted and checked) and later (only the first).
#include "start_ecc_once.h"

#include "key/key.h"
#include "wallet/crypter.h"
#include "wallet/crypto_keystore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The two unlock benchmarks share one set of encrypted keys, made on first use by Keys() before
// their timed loops start. NewStore fills a new key store from that set, so a benchmark chooses
// whether it times a store's first unlock or a repeat. A step that fails aborts the process, so no
// time is reported for work that did not succeed.
constexpr int KEY_COUNT = 1000;

// Makes Unlock public so the benchmarks can pass the master key directly, which keeps passphrase
// derivation out of the unlock times.
class BenchKeyStore : public CCryptoKeyStore
{
public:
    using CCryptoKeyStore::Unlock;
};

struct CryptedKeys {
    CryptedKeys() : master(32, 0x6b)
    {
        StartEccOnce();
        for (int i = 0; i < KEY_COUNT; ++i) {
            CKey key;
            key.MakeNewKey(true);
            const CPubKey pubkey = key.GetPubKey();
            std::vector<unsigned char> crypted;
            // The IV comes from the public key, so each ciphertext must stay paired with its own
            // key.
            if (!EncryptSecret(master, SecureVector(key.begin(), key.end()), CryptedKeyIV(pubkey), crypted)) {
                std::abort();
            }
            keys.emplace_back(pubkey, std::move(crypted));
        }
    }

    std::unique_ptr<BenchKeyStore> NewStore() const
    {
        auto store = std::make_unique<BenchKeyStore>();
        for (const auto& entry : keys) {
            if (!store->AddCryptedKey(entry.first, entry.second)) std::abort();
        }
        return store;
    }

    SecureVector master;
    std::vector<std::pair<CPubKey, std::vector<unsigned char>>> keys;
};

const CryptedKeys& Keys()
{
    // Built on the first call, so a run of the derivation benchmark alone does not make the keys.
    static const CryptedKeys keys;
    return keys;
}

void BM_CrypterDerive25000(benchmark::State& state)
{
    const SecureString passphrase = "a passphrase of ordinary length";
    const std::vector<unsigned char> salt(8, 0x5c);
    for (auto _ : state) {
        CCrypter crypter;
        if (!crypter.SetKeyFromPassphrase(passphrase, salt, 25000, 0)) std::abort();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CrypterDerive25000)->Unit(benchmark::kMillisecond);

void BM_FirstUnlock1000Keys(benchmark::State& state)
{
    const CryptedKeys& keys = Keys();
    std::unique_ptr<BenchKeyStore> store;
    for (auto _ : state) {
        state.PauseTiming();
        // The assignment also destroys the previous iteration's store, while the clock is stopped.
        store = keys.NewStore(); // a fresh store: its first unlock checks every key
        state.ResumeTiming();
        if (!store->Unlock(keys.master)) std::abort();
    }
}
BENCHMARK(BM_FirstUnlock1000Keys)->Unit(benchmark::kMillisecond);

void BM_LaterUnlock1000Keys(benchmark::State& state)
{
    const CryptedKeys& keys = Keys();
    const std::unique_ptr<BenchKeyStore> store = keys.NewStore();
    // Takes the full check before the loop, leaving only later unlocks to be timed.
    if (!store->Unlock(keys.master)) std::abort();
    for (auto _ : state) {
        // Lock is inside the timed region, so the result covers a Lock and Unlock pair.
        store->Lock();
        if (!store->Unlock(keys.master)) std::abort();
    }
}
BENCHMARK(BM_LaterUnlock1000Keys)->Unit(benchmark::kMicrosecond);

} // namespace
