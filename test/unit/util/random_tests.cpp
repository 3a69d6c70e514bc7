#include "util/random.h"

#include "compat/endian.h"
#include "compat/entropy_source.h"
#include "util/arguments.h"
#include "util/log.h"
#include "util/time.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <numeric>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

// A scripted stand-in for RAND_bytes: hands out queued bytes and counts the draws.
struct StrongScript {
    std::deque<unsigned char> bytes;
    int draws = 0;
    int bytesDrawn = 0;
};
StrongScript script;

int ScriptedBytes(unsigned char* buf, int num)
{
    ++script.draws;
    script.bytesDrawn += num;
    if (script.bytes.size() < static_cast<size_t>(num)) {
        ADD_FAILURE() << "draw of " << num << " bytes beyond the script";
        std::memset(buf, 0, num);
        return 1;
    }
    for (int i = 0; i < num; ++i) {
        buf[i] = script.bytes.front();
        script.bytes.pop_front();
    }
    return 1;
}

int FailingBytes(unsigned char*, int)
{
    return 0;
}

void Queue64(uint64_t v)
{
    unsigned char b[8];
    WriteLE64(b, v);
    script.bytes.insert(script.bytes.end(), b, b + 8);
}

void Queue32(uint32_t v)
{
    unsigned char b[4];
    WriteLE32(b, v);
    script.bytes.insert(script.bytes.end(), b, b + 4);
}

class ScriptedRandom : public testing::Test
{
protected:
    void SetUp() override
    {
        script = StrongScript();
        SetStrongRandomFunctionForTesting(&ScriptedBytes);
    }
    void TearDown() override
    {
        SetStrongRandomFunctionForTesting(nullptr);
        EXPECT_TRUE(script.bytes.empty()) << "unused script bytes: " << script.bytes.size();
    }
};

constexpr uint64_t kHalf = uint64_t{1} << 63;

} // namespace

TEST(FastRandom, FixedSeedKnownAnswers)
{
    SeedInsecureRandom(true);
    EXPECT_EQ(FastRand32(), 91632771u);
    EXPECT_EQ(FastRand32(), 1889679809u);

    CFastRandomState fixed(true);
    EXPECT_TRUE(fixed.IsFixedSeed());
    EXPECT_EQ(fixed.Rand32(), 91632771u);
    EXPECT_EQ(fixed.Rand32(), 1889679809u);

    // The process-wide words and an object step alike, for long runs too.
    SeedInsecureRandom(true);
    CFastRandomState twin(true);
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(FastRand32(), twin.Rand32()) << i;
}

// Skipping n draws leaves the state n calls of Rand32 leave, for fresh seeds (words above the
// multiply-with-carry modulus among them) and for states already stepped, short and long skips.
TEST(FastRandom, SkipEqualsThatManyDraws)
{
    for (int seed = 0; seed < 40; seed++) {
        CFastRandomState base(seed == 0);
        for (int warm = 0; warm < seed % 3; warm++) base.Rand32();
        for (uint64_t n : {0, 1, 2, 3, 17, 1000, 65537, 300001}) {
            CFastRandomState skipped = base;
            CFastRandomState drawn = base;
            skipped.Skip(n);
            for (uint64_t i = 0; i < n; i++) drawn.Rand32();
            for (int i = 0; i < 3; i++) ASSERT_EQ(skipped.Rand32(), drawn.Rand32()) << "seed " << seed << ", n " << n;
        }
        // The low bits of a run of draws, and the state after them.
        CFastRandomState bits = base;
        CFastRandomState drawn = base;
        std::vector<unsigned char> vBits(777, 2);
        bits.LowBits(vBits.size(), vBits.data());
        for (size_t i = 0; i < vBits.size(); i++) ASSERT_EQ(vBits[i], drawn.Rand32() & 1) << i;
        ASSERT_EQ(bits.Rand32(), drawn.Rand32());
    }
}

TEST(FastRandom, StuckWordsMapToThemselves)
{
    EXPECT_EQ(StepFastRandomZ(0), 0u);
    EXPECT_EQ(StepFastRandomW(0), 0u);
    EXPECT_EQ(StepFastRandomZ(FAST_RANDOM_STUCK_Z), FAST_RANDOM_STUCK_Z);
    EXPECT_EQ(StepFastRandomW(FAST_RANDOM_STUCK_W), FAST_RANDOM_STUCK_W);
}

TEST(FastRandom, ConcurrentDrawsStepBothWordsTogether)
{
    // Each draw must take exactly one step of the pair: the set of outputs of all threads is
    // the first N outputs of one generator.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 20000;
    SeedInsecureRandom(true);
    std::vector<std::vector<uint32_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < kPerThread; ++i) seen[t].push_back(FastRand32());
        });
    }
    for (std::thread& th : threads) th.join();
    std::multiset<uint32_t> got;
    for (const auto& v : seen) got.insert(v.begin(), v.end());
    CFastRandomState reference(true);
    std::multiset<uint32_t> expected;
    for (int i = 0; i < kThreads * kPerThread; ++i) expected.insert(reference.Rand32());
    EXPECT_TRUE(got == expected);
}

TEST_F(ScriptedRandom, SeedingSkipsZeroAndStuckWords)
{
    // z-words: 0 and its stuck word are drawn again; w's stuck word is a fine z (and back).
    const struct {
        std::vector<uint32_t> zDraws;
        std::vector<uint32_t> wDraws;
        uint32_t z;
        uint32_t w;
    } cases[] = {
        {{0, FAST_RANDOM_STUCK_Z, 5}, {0, FAST_RANDOM_STUCK_W, 7}, 5, 7},
        {{FAST_RANDOM_STUCK_W}, {FAST_RANDOM_STUCK_Z}, FAST_RANDOM_STUCK_W, FAST_RANDOM_STUCK_Z},
        {{0xFFFFFFFF}, {1}, 0xFFFFFFFF, 1},
    };
    for (const auto& c : cases) {
        for (bool object : {false, true}) {
            script = StrongScript();
            for (uint32_t v : c.zDraws) Queue32(v);
            for (uint32_t v : c.wDraws) Queue32(v);
            uint32_t first;
            if (object) {
                CFastRandomState state;
                EXPECT_FALSE(state.IsFixedSeed());
                first = state.Rand32();
            } else {
                SeedInsecureRandom(false);
                first = FastRand32();
            }
            EXPECT_EQ(first, FastRandomOutput(StepFastRandomZ(c.z), StepFastRandomW(c.w))) << c.z << " " << c.w;
            EXPECT_EQ(script.bytesDrawn, static_cast<int>(4 * (c.zDraws.size() + c.wDraws.size())));
        }
    }
}

TEST_F(ScriptedRandom, ZeroBoundsDrawNothing)
{
    EXPECT_EQ(GetRand(0), 0u);
    EXPECT_EQ(GetRandInt(0), 0);
    EXPECT_EQ(script.draws, 0);

    Queue64(0xDEADBEEFCAFEF00Dull);
    EXPECT_EQ(GetRand(1), 0u);  // bound 1 still draws its 8 bytes
    EXPECT_EQ(script.bytesDrawn, 8);
}

TEST_F(ScriptedRandom, RejectionSampling)
{
    const struct {
        uint64_t bound;
        std::vector<uint64_t> draws;
        uint64_t result;
    } cases[] = {
        // 2^64 - 1 rejects only the draw 2^64 - 1 and otherwise returns the draw itself.
        {UINT64_MAX, {UINT64_MAX, 12345}, 12345},
        {UINT64_MAX, {UINT64_MAX - 1}, UINT64_MAX - 1},
        // 2^63 + 1 rejects every draw of 2^63 + 1 or more.
        {kHalf + 1, {kHalf + 1, UINT64_MAX, kHalf}, kHalf},
        {kHalf + 1, {kHalf + 2, 3}, 3},
        // 10: the last full block of ten ends at ...609; ...610 to ...615 are rejected.
        {10, {18446744073709551610ull, 18446744073709551615ull, 18446744073709551609ull}, 9},
        {10, {1234567}, 7},
        {1, {UINT64_MAX - 1}, 0},
    };
    for (const auto& c : cases) {
        script = StrongScript();
        for (uint64_t d : c.draws) Queue64(d);
        EXPECT_EQ(GetRand(c.bound), c.result) << c.bound;
        EXPECT_EQ(script.draws, static_cast<int>(c.draws.size())) << c.bound;
        EXPECT_TRUE(script.bytes.empty());
    }
}

TEST_F(ScriptedRandom, GetRandIntWidensTheBoundWithItsSign)
{
    const struct {
        int bound;
        std::vector<uint64_t> draws;
        int result;
    } cases[] = {
        {7, {20}, 6},
        // -5 becomes the bound 2^64 - 5: draws from 2^64 - 5 up are rejected, others come back
        // as their low 32 bits, of either sign.
        {-5, {UINT64_MAX - 4, 0x00000001FFFFFFFEull}, -2},
        {-5, {0x0000000700000003ull}, 3},
        {INT_MIN, {0xFFFFFFFF80000000ull, 0x80000000ull}, INT_MIN},
        {INT_MAX, {uint64_t{INT_MAX} + 5}, 5},
    };
    for (const auto& c : cases) {
        script = StrongScript();
        for (uint64_t d : c.draws) Queue64(d);
        EXPECT_EQ(GetRandInt(c.bound), c.result) << c.bound;
        EXPECT_EQ(script.draws, static_cast<int>(c.draws.size())) << c.bound;
    }
}

// Draws taken in blocks against the single calls on the same scripted bytes: the same values, and
// exactly the same bytes taken from the pool, in far fewer draws. Bounds from 1 to 2^64 - 1
// (some that reject half the words), words the bound rejects, zero and negative GetRandInt
// bounds, plans shorter than the draws made and longer than one block.
TEST_F(ScriptedRandom, BlockDrawsMatchSingleDraws)
{
    std::mt19937_64 gen(94);
    for (const size_t nDraws : {size_t{0}, size_t{1}, size_t{7}, size_t{300}, size_t{4096}, size_t{9621}}) {
        SCOPED_TRACE(nDraws);
        // Each draw: an int bound (when fInt) or a 64-bit one, and the words that come before the
        // accepted one.
        struct Draw {
            bool fInt;
            uint64_t bound;
        };
        std::vector<Draw> draws;
        std::vector<uint64_t> words;
        size_t nDrawing = 0; // the draws that take bytes
        for (size_t k = 0; k < nDraws; k++) {
            Draw d{gen() % 2 == 0, 0};
            switch (gen() % 4) {
            case 0: d.bound = k + 1; break;
            case 1: d.bound = d.fInt ? static_cast<uint64_t>(static_cast<int>(gen())) : gen(); break;
            case 2: d.bound = d.fInt ? uint64_t{0} : kHalf + 1; break;
            default: d.bound = 1 + gen() % 1000; break;
            }
            draws.push_back(d);
            const uint64_t nBound = d.fInt ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int>(d.bound)))
                                           : d.bound;
            if (nBound == 0) continue; // GetRandInt(0) draws nothing
            nDrawing++;
            const uint64_t nRange = (UINT64_MAX / nBound) * nBound;
            if (gen() % 20 == 0) words.push_back(UINT64_MAX); // rejected by every bound
            uint64_t word;
            do {
                word = gen();
                words.push_back(word);
            } while (word >= nRange);
        }
        const auto queueWords = [&] {
            script = StrongScript();
            for (const uint64_t w : words) Queue64(w);
        };
        const auto single = [](const Draw& d) {
            return d.fInt ? static_cast<uint64_t>(GetRandInt(static_cast<int>(d.bound))) : GetRandBelow(d.bound);
        };

        queueWords();
        std::vector<uint64_t> expected;
        for (const Draw& d : draws) expected.push_back(single(d));
        ASSERT_TRUE(script.bytes.empty());

        // The plan exact, short by a few, and empty: the same values and bytes either way.
        for (const size_t nPlanned : {nDrawing, nDrawing / 2, size_t{0}}) {
            SCOPED_TRACE(nPlanned);
            queueWords();
            CStrongRandomDraws block(nPlanned);
            std::vector<uint64_t> got;
            for (const Draw& d : draws) {
                got.push_back(d.fInt ? static_cast<uint64_t>(block.Int(static_cast<int>(d.bound)))
                                     : block.Below(d.bound));
            }
            EXPECT_EQ(got, expected);
            EXPECT_TRUE(script.bytes.empty()) << "bytes left: " << script.bytes.size();
            EXPECT_EQ(script.bytesDrawn, static_cast<int>(8 * words.size()));
            if (nPlanned == nDrawing && nDrawing > 0) {
                // One block per 4096 planned words, and one more per rejected word at most.
                EXPECT_LE(script.draws, static_cast<int>((nDrawing + 4095) / 4096 + (words.size() - nDrawing)));
            }
        }
    }
    script = StrongScript();
}

TEST_F(ScriptedRandom, HashAndBytesComeStraightFromThePool)
{
    std::vector<unsigned char> want(32);
    std::iota(want.begin(), want.end(), 1);
    script.bytes.assign(want.begin(), want.end());
    const uint256 hash = GetRandHash();
    EXPECT_TRUE(std::equal(want.begin(), want.end(), hash.begin()));
    EXPECT_EQ(script.draws, 1);

    script.bytes.assign({9, 8, 7});
    unsigned char out[3] = {};
    GetRandBytes(out, 3);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[2], 7);
}

TEST(StrongRandomDeathTest, AFailedDrawStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto withFailingPool = [](auto draw) {
        SetStrongRandomFunctionForTesting(&FailingBytes);
        draw();
    };
    unsigned char buf[8];
    EXPECT_DEATH(withFailingPool([&] { GetRandBytes(buf, 8); }), "strong random source failed");
    EXPECT_DEATH(withFailingPool([] { (void)GetRand(100); }), "strong random source failed");
    EXPECT_DEATH(withFailingPool([] { (void)GetRandHash(); }), "strong random source failed");
    EXPECT_DEATH(withFailingPool([] { SeedInsecureRandom(false); }), "strong random source failed");
    EXPECT_DEATH(withFailingPool([] { CFastRandomState state; }), "strong random source failed");
}

TEST(StrongRandomDeathTest, TheFailureIsLoggedWithOpenSSLsText)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The log line goes to standard error here so the death test can see it.
    EXPECT_DEATH(
        {
            fPrintToConsole = true;
            fLogTimestamps = false;
            std::fflush(stdout);
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            SetStrongRandomFunctionForTesting(&FailingBytes);
            unsigned char b[1];
            GetRandBytes(b, 1);
        },
        "GetRandBytes: OpenSSL RAND_bytes\\(\\) failed with error: error:");
}

TEST(StrongRandom, RealPoolGivesUniformValues)
{
    EXPECT_NE(GetRandHash(), GetRandHash());
    std::vector<int> counts(10, 0);
    for (int i = 0; i < 2000; ++i) {
        const uint64_t v = GetRand(10);
        ASSERT_LT(v, 10u);
        ++counts[v];
    }
    for (int c : counts) EXPECT_GT(c, 100);  // expected 200 each; 100 is far out in the tail
    for (int i = 0; i < 100; ++i) {
        const int v = GetRandInt(3);
        EXPECT_TRUE(v >= 0 && v < 3);
    }
}

TEST(FastRandom, ShuffleFollowsTheNodesRule)
{
    // Fixed seed: draws 91632771 (odd) and 1889679809 (= 2 mod 3, 1 mod 4 ...).
    std::vector<int> v{0, 1, 2};
    CFastRandomState rng(true);
    ShuffleWithFastRandom(v.begin(), v.end(), rng);
    // i = 1: 91632771 % 2 = 1, no exchange; i = 2: 1889679809 % 3 = 2, no exchange.
    EXPECT_EQ(v, (std::vector<int>{0, 1, 2}));

    std::vector<int> w{0, 1, 2, 3};
    CFastRandomState rng2(true);
    const uint32_t d1 = rng2.Rand32(), d2 = rng2.Rand32(), d3 = rng2.Rand32();
    std::vector<int> expected{0, 1, 2, 3};
    std::swap(expected[1], expected[d1 % 2]);
    std::swap(expected[2], expected[d2 % 3]);
    std::swap(expected[3], expected[d3 % 4]);
    CFastRandomState rng3(true);
    ShuffleWithFastRandom(w.begin(), w.end(), rng3);
    EXPECT_EQ(w, expected);

    // Any length stays a permutation.
    std::vector<int> big(1000);
    std::iota(big.begin(), big.end(), 0);
    CFastRandomState rng4;
    ShuffleWithFastRandom(big.begin(), big.end(), rng4);
    std::vector<int> sorted = big;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(sorted[i], i);
    std::vector<int> none;
    ShuffleWithFastRandom(none.begin(), none.end(), rng4);
}

namespace {

// Counts the reads and answers the statistics query with a scripted list of codes.
class FakeEntropySource : public CSystemEntropySource
{
public:
    uint64_t ReadPerformanceCounter() override { return ++counterReads; }
    int QuerySystemStatistics(unsigned char* buffer, uint32_t& size) override
    {
        querySizes.push_back(size);
        const int code = codes.empty() ? 0 : codes.front();
        if (!codes.empty()) codes.pop_front();
        if (code == 0) {
            std::memset(buffer, 0x5A, reply);
            size = reply;
        }
        return code;
    }

    int counterReads = 0;
    std::vector<uint32_t> querySizes;
    std::deque<int> codes;
    uint32_t reply = 123;
};

// Seeding remembers its last time for the whole process; every test starts well past it.
int64_t FreshMockTime()
{
    static int64_t base = 4000000000;
    base += 100000;
    return base;
}

class PerfmonSeeding : public testing::Test
{
protected:
    void SetUp() override { SetSystemEntropySource(&fake); }
    void TearDown() override
    {
        SetSystemEntropySource(nullptr);
        SetMockTime(0);
    }
    FakeEntropySource fake;
};

} // namespace

TEST_F(PerfmonSeeding, StatisticsAtMostEveryTenMinutesOfTheMockClock)
{
    const int64_t t = FreshMockTime();
    const struct {
        int64_t at;
        int queries;
    } steps[] = {{t, 1}, {t + 1, 1}, {t + 599, 1}, {t + 600, 2}, {t + 1199, 2}, {t + 1200, 3}};
    int calls = 0;
    for (const auto& s : steps) {
        SetMockTime(s.at);
        RandAddSeedPerfmon();
        ++calls;
        EXPECT_EQ(fake.counterReads, calls) << "the counter is read on every call";
        EXPECT_EQ(static_cast<int>(fake.querySizes.size()), s.queries) << "at +" << (s.at - t);
    }
    AddPerformanceCounterEntropy();
    EXPECT_EQ(fake.counterReads, calls + 1);
}

TEST_F(PerfmonSeeding, GrowsOnceAndLogsTheByteCount)
{
    SetMockTime(FreshMockTime());
    fake.codes = {ENTROPY_ERROR_MORE_DATA, 0};
    fake.reply = 4321;
    ParseCommandLine(2, std::vector<const char*>{"zorvaned", "-debug=rand"}.data());
    fDebug = true;
    LogCapture capture;
    // Category sets are kept per thread: run on a new one so "-debug=rand" is read.
    std::thread([] { RandAddSeedPerfmon(); }).join();
    const std::string log = capture.Finish();
    fDebug = false;
    ParseCommandLine(1, std::vector<const char*>{"zorvaned"}.data());
    EXPECT_EQ(fake.querySizes, (std::vector<uint32_t>{250000, 10000000}));
    EXPECT_NE(log.find("RandAddSeedPerfmon: 4321 bytes\n"), std::string::npos) << log;
}

// The only test that makes the query fail: the warning is written once per process.
TEST_F(PerfmonSeeding, AFailingQueryIsReportedOnce)
{
    const int64_t t = FreshMockTime();
    fake.codes = {ENTROPY_ERROR_MORE_DATA, ENTROPY_ERROR_MORE_DATA, 5, ENTROPY_ERROR_MORE_DATA,
                  ENTROPY_ERROR_MORE_DATA};
    LogCapture capture;
    SetMockTime(t);
    RandAddSeedPerfmon();  // more data twice: 250000, then 10000000 bytes, then reported
    SetMockTime(t + 10);
    RandAddSeedPerfmon();  // within ten minutes of the failure: no query
    SetMockTime(t + 610);
    RandAddSeedPerfmon();  // another failure code: silent now
    SetMockTime(t + 1210);
    RandAddSeedPerfmon();
    const std::string log = capture.Finish();
    EXPECT_EQ(fake.querySizes, (std::vector<uint32_t>{250000, 10000000, 250000, 250000, 10000000}));
    // Once for the process: a repeated run of this test writes nothing more.
    static bool firstRun = true;
    EXPECT_EQ(log, firstRun ? "RandAddSeedPerfmon: Warning: RegQueryValueExA(HKEY_PERFORMANCE_DATA) failed with code 234\n"
                            : "");
    firstRun = false;
    EXPECT_EQ(fake.counterReads, 4);
}
