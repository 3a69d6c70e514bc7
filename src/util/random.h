// Random numbers of two strengths. The strong source is OpenSSL's pool: keys, salts, nonces and
// every uniform value below; any failure of it stops the process, so no caller ever sees a short
// or missing result. The fast generator is a two-word multiply-with-carry generator for choices
// that need no secrecy (sampling, coin flips, shuffles); it must never feed anything secret.
#ifndef ZORVANE_UTIL_RANDOM_H
#define ZORVANE_UTIL_RANDOM_H

#include "serialize/uint256.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <vector>

// ---- Strong source ----

// Mixes a high-resolution counter reading into the pool; cheap, called for every peer message.
void AddPerformanceCounterEntropy();
// AddPerformanceCounterEntropy, and at most once in 600 seconds of GetTime() (mock time
// included) a block of system statistics. A failing statistics query is logged once per process.
void RandAddSeedPerfmon();

// Fills buf[0, num) from the pool. Does not return on failure.
void GetRandBytes(unsigned char* buf, int num);
// Logs OpenSSL's oldest error and stops the process.
[[noreturn]] void GetRandBytesFailed();

// Uniform in [0, nMax) by rejection sampling; requires nMax >= 1.
uint64_t GetRandBelow(uint64_t nMax);
// 0 for nMax 0 (nothing is drawn), else GetRandBelow(nMax).
uint64_t GetRand(uint64_t nMax);
// 0 for 0 without a draw. Otherwise the bound is sign-extended to 64 bits and used as an
// unsigned bound, and the low 32 bits of the value are returned: a negative bound therefore gives
// an arbitrary 32-bit value of either sign.
int GetRandInt(int nMax);
// 32 strong random bytes.
uint256 GetRandHash();

// Draws as GetRandBelow and GetRandInt make them, from the same bytes of the pool in the same
// order, for a caller that knows how many draws it makes (nPlanned): the bytes are fetched in
// blocks no larger than the draws still planned, so the pool gives out exactly the bytes the
// single calls would have taken, in far fewer calls. Draws beyond the plan fetch their own bytes.
// For the one thread that made it.
class CStrongRandomDraws
{
public:
    explicit CStrongRandomDraws(size_t nPlannedIn) : nPlanned(nPlannedIn) {}
    CStrongRandomDraws(const CStrongRandomDraws&) = delete;
    CStrongRandomDraws& operator=(const CStrongRandomDraws&) = delete;

    // As GetRandBelow(nMax); requires nMax >= 1.
    uint64_t Below(uint64_t nMax);
    // As GetRandInt(nMax).
    int Int(int nMax);

private:
    uint64_t NextWord();

    static constexpr size_t kMaxBlockWords = 4096;
    std::vector<unsigned char> vBytes;
    size_t nPos = 0;
    size_t nPlanned; // draws still to be made, counting the one in progress
};

// Tests only: the function that stands in for RAND_bytes (1 on success, as RAND_bytes), or
// nullptr for RAND_bytes itself. Only while no other thread draws.
using StrongRandomFunction = int (*)(unsigned char* buf, int num);
void SetStrongRandomFunctionForTesting(StrongRandomFunction function);

// ---- Fast generator ----

inline constexpr uint32_t FAST_RANDOM_FIXED_SEED = 11;
// Words that map to themselves under their step; seeding never leaves a word on one of them
// (nor on 0).
inline constexpr uint32_t FAST_RANDOM_STUCK_Z = 0x9068FFFF;  // 36969 * 65536 - 1
inline constexpr uint32_t FAST_RANDOM_STUCK_W = 0x464FFFFF;  // 18000 * 65536 - 1

constexpr uint32_t StepFastRandomZ(uint32_t z) { return 36969u * (z & 0xFFFF) + (z >> 16); }
constexpr uint32_t StepFastRandomW(uint32_t w) { return 18000u * (w & 0xFFFF) + (w >> 16); }
constexpr uint32_t FastRandomOutput(uint32_t z, uint32_t w) { return (w << 16) + z; }

// The process-wide words, z in the low half and w in the high half, so one draw steps both
// together without a lock. Both start at the fixed seed.
extern std::atomic<uint64_t> nFastRandWords;

// Fixed seed: both words 11. Otherwise fresh words from the strong source, z first.
void SeedInsecureRandom(bool fFixedSeed = false);

// One step of the process-wide words; safe from any thread.
inline uint32_t FastRand32()
{
    uint64_t old = nFastRandWords.load(std::memory_order_relaxed);
    uint64_t next;
    do {
        const uint32_t z = StepFastRandomZ(static_cast<uint32_t>(old));
        const uint32_t w = StepFastRandomW(static_cast<uint32_t>(old >> 32));
        next = (static_cast<uint64_t>(w) << 32) | z;
    } while (!nFastRandWords.compare_exchange_weak(old, next, std::memory_order_relaxed));
    return FastRandomOutput(static_cast<uint32_t>(next), static_cast<uint32_t>(next >> 32));
}

// A fast generator of one's own, for the one thread that built it.
class CFastRandomState
{
public:
    // Fixed seed: both words 11. Otherwise drawn like SeedInsecureRandom's words.
    explicit CFastRandomState(bool fFixedSeedIn = false);

    uint32_t Rand32()
    {
        nStateZ = StepFastRandomZ(nStateZ);
        nStateW = StepFastRandomW(nStateW);
        return FastRandomOutput(nStateZ, nStateW);
    }
    // Advances the state exactly as nDraws calls of Rand32 would, in time logarithmic in nDraws.
    void Skip(uint64_t nDraws);
    // Writes the low bits of the next nDraws calls of Rand32 to pBits (0 or 1 each) and advances
    // the state as those calls would. The low bit comes from the z word alone.
    void LowBits(size_t nDraws, unsigned char* pBits);
    bool IsFixedSeed() const { return fFixedSeed; }

private:
    uint32_t nStateZ;
    uint32_t nStateW;
    bool fFixedSeed;
};

// The node's one shuffle: for each position i from 1 on, swap it with position Rand32() % (i + 1).
template <typename RandomIt>
void ShuffleWithFastRandom(RandomIt first, RandomIt last, CFastRandomState& rng)
{
    typedef typename std::iterator_traits<RandomIt>::difference_type Index;
    const Index n = std::distance(first, last);
    for (Index i = 1; i < n; ++i) {
        const Index j = static_cast<Index>(rng.Rand32() % static_cast<uint64_t>(i + 1));
        if (j != i) std::iter_swap(first + i, first + j);
    }
}

#endif // ZORVANE_UTIL_RANDOM_H
