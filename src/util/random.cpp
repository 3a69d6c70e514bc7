#include "util/random.h"

#include "compat/endian.h"
#include "compat/entropy_source.h"
#include "support/cleanse.h"
#include "util/log.h"
#include "util/time.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <vector>

std::atomic<uint64_t> nFastRandWords{(static_cast<uint64_t>(FAST_RANDOM_FIXED_SEED) << 32) | FAST_RANDOM_FIXED_SEED};

namespace {

// Seconds of the last statistics seeding, and whether a failed query has been reported.
std::atomic<int64_t> nLastPerfmonSeed{0};
std::atomic<bool> fPerfmonWarned{false};

std::atomic<StrongRandomFunction> strongRandomFunction{nullptr};

constexpr size_t kStatisticsFirstSize = 250000;
constexpr size_t kStatisticsMaxSize = 10000000;

int DrawStrongBytes(unsigned char* buf, int num)
{
    const StrongRandomFunction f = strongRandomFunction.load(std::memory_order_acquire);
    return f ? f(buf, num) : RAND_bytes(buf, num);
}

// A strong random word that is neither 0 nor the word its step never leaves.
uint32_t DrawSeedWord(uint32_t stuck)
{
    for (;;) {
        unsigned char bytes[4];
        GetRandBytes(bytes, sizeof(bytes));
        const uint32_t word = ReadLE32(bytes);
        if (word != 0 && word != stuck) return word;
    }
}

// Runs before main, before any other OpenSSL use of this library: OpenSSL 3 locks its own
// state, so all that is left of the start-up set-up is to keep OpenSSL from reading a
// configuration file (no engines or providers are loaded behind our back) and a first seeding.
// It lives here rather than beside the other process helpers so that every program that draws
// random numbers links it.
struct CRandomStartup {
    CRandomStartup()
    {
        OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
        AddPerformanceCounterEntropy();
    }
} randomStartup;

} // namespace

void AddPerformanceCounterEntropy()
{
    uint64_t counter = 0;
    counter = GetSystemEntropySource().ReadPerformanceCounter();
    RAND_add(&counter, sizeof(counter), 1.5);
    CleanseMemory(&counter, sizeof(counter));
}

void RandAddSeedPerfmon()
{
    AddPerformanceCounterEntropy();

    if (GetTime() <= nLastPerfmonSeed.load() + 599) return;
    // Set before the query, so a failing query also waits out the next ten minutes.
    nLastPerfmonSeed.store(GetTime());

    std::vector<unsigned char> buffer(kStatisticsFirstSize, 0);
    CSystemEntropySource& source = GetSystemEntropySource();
    uint32_t size = 0;
    int ret;
    for (;;) {
        size = static_cast<uint32_t>(buffer.size());
        ret = source.QuerySystemStatistics(buffer.data(), size);
        if (ret != ENTROPY_ERROR_MORE_DATA || buffer.size() >= kStatisticsMaxSize) break;
        buffer.resize(std::max(buffer.size() * 3 / 2, kStatisticsMaxSize), 0);
    }

    if (ret == 0) {
        const size_t n = std::min<size_t>(size, buffer.size());
        RAND_add(buffer.data(), static_cast<int>(n), static_cast<double>(n) / 100.0);
        CleanseMemory(buffer.data(), n);
        LogPrint("rand", "%s: %lu bytes\n", "RandAddSeedPerfmon", n);
    } else if (!fPerfmonWarned.exchange(true)) {
        LogPrintf("%s: Warning: RegQueryValueExA(HKEY_PERFORMANCE_DATA) failed with code %i\n", "RandAddSeedPerfmon",
                  ret);
    }
}

void GetRandBytes(unsigned char* buf, int num)
{
    if (DrawStrongBytes(buf, num) != 1) GetRandBytesFailed();
}

void GetRandBytesFailed()
{
    const unsigned long err = ERR_get_error();
    LogPrintf("%s: OpenSSL RAND_bytes() failed with error: %s\n", "GetRandBytes", ERR_error_string(err, nullptr));
    assert(!"GetRandBytes: the strong random source failed");
    std::abort();  // also when assertions are compiled out
}

namespace {

// Uniform in [0, nMax) from the words nextWord gives, by rejection sampling; requires nMax >= 1.
template <typename NextWord>
uint64_t BelowByRejection(uint64_t nMax, NextWord nextWord)
{
    assert(nMax >= 1);
    // The largest multiple of nMax that fits; draws at or above it would bias the result.
    const uint64_t nRange = (UINT64_MAX / nMax) * nMax;
    uint64_t value;
    do {
        value = nextWord();
    } while (value >= nRange);
    return value % nMax;
}

// GetRandInt's reading of nMax, with below(n) drawing in [0, n).
template <typename Below>
int IntByBound(int nMax, Below below)
{
    const int64_t widened = nMax;
    if (widened == 0) return 0;
    return static_cast<int>(static_cast<uint32_t>(below(static_cast<uint64_t>(widened))));
}

} // namespace

uint64_t GetRandBelow(uint64_t nMax)
{
    return BelowByRejection(nMax, [] {
        unsigned char bytes[8];
        GetRandBytes(bytes, sizeof(bytes));
        return ReadLE64(bytes);
    });
}

uint64_t GetRand(uint64_t nMax)
{
    if (nMax == 0) return 0;
    return GetRandBelow(nMax);
}

int GetRandInt(int nMax)
{
    return IntByBound(nMax, GetRandBelow);
}

uint64_t CStrongRandomDraws::NextWord()
{
    if (nPos == vBytes.size()) {
        const size_t nWords = std::min(std::max<size_t>(nPlanned, 1), kMaxBlockWords);
        vBytes.resize(8 * nWords);
        GetRandBytes(vBytes.data(), static_cast<int>(vBytes.size()));
        nPos = 0;
    }
    const uint64_t word = ReadLE64(vBytes.data() + nPos);
    nPos += 8;
    return word;
}

uint64_t CStrongRandomDraws::Below(uint64_t nMax)
{
    const uint64_t value = BelowByRejection(nMax, [this] { return NextWord(); });
    if (nPlanned > 0) nPlanned--;
    return value;
}

int CStrongRandomDraws::Int(int nMax)
{
    return IntByBound(nMax, [this](uint64_t nBound) { return Below(nBound); });
}

uint256 GetRandHash()
{
    uint256 hash;
    GetRandBytes(hash.begin(), 32);
    return hash;
}

void SetStrongRandomFunctionForTesting(StrongRandomFunction function)
{
    strongRandomFunction.store(function, std::memory_order_release);
}

void SeedInsecureRandom(bool fFixedSeed)
{
    uint32_t z = FAST_RANDOM_FIXED_SEED;
    uint32_t w = FAST_RANDOM_FIXED_SEED;
    if (!fFixedSeed) {
        z = DrawSeedWord(FAST_RANDOM_STUCK_Z);
        w = DrawSeedWord(FAST_RANDOM_STUCK_W);
    }
    nFastRandWords.store((static_cast<uint64_t>(w) << 32) | z, std::memory_order_relaxed);
}

CFastRandomState::CFastRandomState(bool fFixedSeedIn)
    : nStateZ(FAST_RANDOM_FIXED_SEED), nStateW(FAST_RANDOM_FIXED_SEED), fFixedSeed(fFixedSeedIn)
{
    if (!fFixedSeed) {
        nStateZ = DrawSeedWord(FAST_RANDOM_STUCK_Z);
        nStateW = DrawSeedWord(FAST_RANDOM_STUCK_W);
    }
}

namespace {

// nDraws steps of one multiply-with-carry word x -> nMul * (x & 0xFFFF) + (x >> 16). Below the
// modulus nMul * 2^16 - 1 a step is the multiplication by nMul modulo it (nMul is the inverse of
// 2^16 there), and the words below it stay below it; a seed word above it gets below it or onto
// it (a fixed point) within two steps.
uint32_t SkipFastRandomWord(uint32_t x, uint32_t nMul, uint64_t nDraws)
{
    const uint64_t nMod = uint64_t{nMul} * 0x10000 - 1;
    while (nDraws > 0 && x > nMod) {
        x = nMul * (x & 0xFFFF) + (x >> 16);
        nDraws--;
    }
    if (nDraws == 0 || x == nMod) return x;
    uint64_t nResult = x;
    for (uint64_t nPower = nMul; nDraws > 0; nDraws >>= 1) {
        if (nDraws & 1) nResult = nResult * nPower % nMod;
        nPower = nPower * nPower % nMod;
    }
    return static_cast<uint32_t>(nResult);
}

} // namespace

void CFastRandomState::Skip(uint64_t nDraws)
{
    static_assert(StepFastRandomZ(0x12345678) == 36969u * 0x5678 + 0x1234, "the z word's multiplier");
    static_assert(StepFastRandomW(0x12345678) == 18000u * 0x5678 + 0x1234, "the w word's multiplier");
    nStateZ = SkipFastRandomWord(nStateZ, 36969, nDraws);
    nStateW = SkipFastRandomWord(nStateW, 18000, nDraws);
}

void CFastRandomState::LowBits(size_t nDraws, unsigned char* pBits)
{
    uint32_t z = nStateZ;
    for (size_t i = 0; i < nDraws; i++) {
        z = StepFastRandomZ(z);
        pBits[i] = static_cast<unsigned char>(z & 1);
    }
    nStateZ = z;
    nStateW = SkipFastRandomWord(nStateW, 18000, nDraws);
}
