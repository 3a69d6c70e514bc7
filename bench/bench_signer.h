// Pay-to-public-key-hash coins and their signed spends made with libsecp256k1 directly, for the
// benchmarks that verify many signatures: no signing context of the node is needed. Each spend
// also keeps its parsed signature, digest and key, so a benchmark can time the bare library
// verification of exactly the signatures it checks.
#ifndef ZORVANE_BENCH_BENCH_SIGNER_H
#define ZORVANE_BENCH_BENCH_SIGNER_H

#include "crypto/hash.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "script/script_flags.h"
#include "script/sighash.h"

#include <secp256k1.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

class BenchSigner
{
public:
    static constexpr int kHashType = SIGHASH_ALL | SIGHASH_FORKID;

    struct RawCheck {
        secp256k1_ecdsa_signature sig;
        uint256 digest;
        secp256k1_pubkey key;
    };

    BenchSigner() : ctx(secp256k1_context_create(SECP256K1_CONTEXT_NONE)) {}
    ~BenchSigner() { secp256k1_context_destroy(ctx); }
    BenchSigner(const BenchSigner&) = delete;
    BenchSigner& operator=(const BenchSigner&) = delete;

    // Key n (n distinct from every other key's) and its output script.
    CScript ScriptOf(uint32_t n) const { return PayToKeyHash(PubKey(n)); }

    // Signs every input of tx, input i with key keys[i], as spending outputs of ScriptOf(keys[i]).
    void SignAll(CMutableTransaction& tx, const std::vector<uint32_t>& keys)
    {
        for (size_t i = 0; i < tx.vin.size(); i++) {
            const std::vector<unsigned char> pub = PubKey(keys[i]);
            const uint256 digest = SignatureHash(PayToKeyHash(pub), CTransaction(tx), static_cast<unsigned int>(i),
                                                 kHashType, SCRIPT_ENABLE_SIGHASH_FORKID);
            RawCheck raw;
            raw.digest = digest;
            if (!secp256k1_ecdsa_sign(ctx, &raw.sig, digest.begin(), Secret(keys[i]).data(), nullptr, nullptr) ||
                !secp256k1_ec_pubkey_parse(ctx, &raw.key, pub.data(), pub.size())) {
                std::abort();
            }
            unsigned char der[72];
            size_t derlen = sizeof(der);
            secp256k1_ecdsa_signature_serialize_der(ctx, der, &derlen, &raw.sig);
            std::vector<unsigned char> vchSig(der, der + derlen);
            vchSig.push_back(static_cast<unsigned char>(kHashType));
            tx.vin[i].scriptSig = CScript() << vchSig << pub;
            raws.push_back(raw);
        }
    }

    // Whether one of the kept signatures verifies, by the bare library call.
    bool VerifyRaw(size_t k) const
    {
        const RawCheck& raw = raws[k % raws.size()];
        return secp256k1_ecdsa_verify(ctx, &raw.sig, raw.digest.begin(), &raw.key) == 1;
    }

    // Bare library verifications per second on this thread, over every kept signature thrice.
    double MeasureRawRate() const
    {
        const auto start = std::chrono::steady_clock::now();
        for (size_t k = 0; k < 3 * raws.size(); k++) {
            if (!VerifyRaw(k)) std::abort();
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return 3 * raws.size() / elapsed.count();
    }

    // Bare library verifications per second of the kept signatures on nThreads threads at once,
    // over about a quarter of a second: the machine's ceiling at the moment.
    double RawRateOnThreads(int nThreads) const
    {
        std::atomic<bool> fStop{false};
        std::atomic<uint64_t> nVerified{0};
        std::vector<std::thread> threads;
        const auto start = std::chrono::steady_clock::now();
        for (int t = 0; t < nThreads; t++) {
            threads.emplace_back([&, t] {
                uint64_t n = 0;
                for (size_t i = static_cast<size_t>(t) * 131; !fStop.load(std::memory_order_relaxed); i++, n++) {
                    if (!VerifyRaw(i)) std::abort();
                }
                nVerified.fetch_add(n);
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        fStop.store(true);
        for (std::thread& thread : threads) thread.join();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return static_cast<double>(nVerified.load()) / elapsed.count();
    }

    size_t SignatureCount() const { return raws.size(); }

private:
    static std::vector<unsigned char> Secret(uint32_t n)
    {
        std::vector<unsigned char> secret(32, 0);
        secret[0] = 1;
        std::memcpy(secret.data() + 28, &n, sizeof(n));
        return secret;
    }

    std::vector<unsigned char> PubKey(uint32_t n) const
    {
        secp256k1_pubkey pub;
        if (!secp256k1_ec_pubkey_create(ctx, &pub, Secret(n).data())) std::abort();
        unsigned char pub33[33];
        size_t publen = sizeof(pub33);
        secp256k1_ec_pubkey_serialize(ctx, pub33, &publen, &pub, SECP256K1_EC_COMPRESSED);
        return std::vector<unsigned char>(pub33, pub33 + publen);
    }

    static CScript PayToKeyHash(const std::vector<unsigned char>& pub)
    {
        const uint160 id = Hash160(pub.begin(), pub.end());
        return CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(id.begin(), id.end()) << OP_EQUALVERIFY
                         << OP_CHECKSIG;
    }

    secp256k1_context* ctx;
    std::vector<RawCheck> raws;
};

#endif // ZORVANE_BENCH_BENCH_SIGNER_H
