#include "chain/retarget.h"

#include "chain/pow.h"
#include "chainparams/chainparams.h"

#include "chain/chain_test_util.h"
#include "chain/header_tree.h"
#include "chain/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using chaintest::Main;
using chaintest::Regtest;
using chaintest::Target;
using headertree::HeaderSpec;
using headertree::HeaderTree;
using headertree::MakeVersion;

namespace {


const int32_t SCRYPT = MakeVersion(0);
const int32_t SHA = MakeVersion(BLOCK_VERSION_SHA256D);
const int32_t X11 = MakeVersion(BLOCK_VERSION_X11);
const int32_t MERGED = chaintest::MERGED_VERSION;

HeaderSpec Spec(int32_t version, uint32_t bits = 0x1c0a0000) { return HeaderSpec().Version(version).Bits(bits); }

// ---- Per-algorithm scheme ----

// Expected bits computed for the X11 start bits 0x1b0d1b64 by an independent implementation of
// the scheme (exact integers), for the algorithm's last bits and d, the excess over the spacing.
struct PerAlgoCase {
    uint32_t lastBits;
    int64_t d;
    uint32_t expected;
};
const PerAlgoCase kPerAlgoCases[] = {
    {0x1a123456, 0, 0x1a123456},        {0x1a123456, 1, 0x1a123542},        {0x1a123456, -1, 0x1a123372},
    {0x1a123456, 3600, 0x1a2468ac},     {0x1a123456, -3600, 0x1a091a2b},    {0x1a123456, 1800, 0x1a19be26},
    {0x1a123456, -1800, 0x1a0cdf13},    {0x1a123456, 7200, 0x1a48d158},     {0x1a123456, 5000, 0x1a2fab83},
    {0x1a123456, -5000, 0x1a06f389},    {0x1a123456, 12345, 0x1b00c412},    {0x1a123456, -54321, 0x18223af2},
    {0x1a123456, 100000, 0x1b0d1b64},   {0x1a123456, 230400, 0x1b0d1b64},   {0x1a123456, 1000000, 0x1b0d1b64},
    {0x1a123456, -230400, 0x12123456},  {0x1a123456, -230401, 0x12123456},  {0x1a123456, -1000000, 0x12123456},
    {0x0f123456, 100000, 0x1300f9b6},   {0x0f123456, 230400, 0x17123456},   {0x0f123456, 230401, 0x17123456},
    {0x0f123456, 1000000, 0x17123456},  {0x0f123456, -1000000, 0x07123456}, {0x0f123456, 12345, 0x1000c412},
    {0x08123456, -230400, 0x01010000},  {0x08123456, -1000000, 0x01010000}, {0x08123456, -54321, 0x06223af2},
    // Bits easier than the start bits, or not a target at all, count as the start bits.
    {0x1c0fffff, 0, 0x1b0d1b64},        {0x00000000, -3600, 0x1b068db2},    {0x1a923456, -3600, 0x1b068db2},
};

// An X11 block with lastBits whose parent is d + spacing seconds older, then tail blocks of other
// algorithms; returns the tip.
CBlockIndex* PerAlgoChain(HeaderTree& tree, int rootHeight, uint32_t lastBits, int64_t d, int64_t spacing, int tail = 0)
{
    const uint32_t t0 = 1500000000;
    CBlockIndex* root = tree.Root(rootHeight, Spec(SCRYPT).Time(t0));
    // d is measured from the tip: the tail blocks share the last block's time.
    const uint32_t tLast = static_cast<uint32_t>(t0 + spacing + d);
    CBlockIndex* tip = tree.Add(root, Spec(X11, lastBits).Time(tLast));
    for (int i = 0; i < tail; i++) tip = tree.Add(tip, Spec(SCRYPT).Time(tLast));
    return tip;
}

TEST(PerAlgoRetargetTest, KnownAnswersBelowTheMergedMiningHeight)
{
    const Consensus::Params& main = Main();
    for (const PerAlgoCase& c : kPerAlgoCases) {
        HeaderTree tree;
        CBlockIndex* tip = PerAlgoChain(tree, main.nQVXOHeight + 100, c.lastBits, c.d, 120);
        EXPECT_EQ(GetNextWorkRequiredPerAlgo(tip, ALGO_X11, main), c.expected)
            << std::hex << c.lastBits << std::dec << " d=" << c.d;
        // Blocks of other algorithms after it change nothing but the time, which is the tip's.
        HeaderTree tailTree;
        CBlockIndex* tailTip = PerAlgoChain(tailTree, main.nQVXOHeight + 100, c.lastBits, c.d, 120, 3);
        EXPECT_EQ(GetNextWorkRequiredPerAlgo(tailTip, ALGO_X11, main), c.expected) << "tail, d=" << c.d;
    }
}

TEST(PerAlgoRetargetTest, SpacingIs160FromTheMergedMiningHeight)
{
    const Consensus::Params& main = Main();
    for (const PerAlgoCase& c : kPerAlgoCases) {
        HeaderTree tree;
        CBlockIndex* tip = PerAlgoChain(tree, main.nAuxPowAlgoHeight + 100, c.lastBits, c.d, 160);
        EXPECT_EQ(GetNextWorkRequiredPerAlgo(tip, ALGO_X11, main), c.expected) << "d=" << c.d;
    }
    // Regtest: the same from the first block; 120 seconds there is 40 too fast.
    HeaderTree a;
    EXPECT_EQ(GetNextWorkRequiredPerAlgo(PerAlgoChain(a, 0, 0x1d123456, 0, 160), ALGO_X11, Regtest()), 0x1d123456u);
    HeaderTree b;
    EXPECT_NE(GetNextWorkRequiredPerAlgo(PerAlgoChain(b, 0, 0x1d123456, 0, 120), ALGO_X11, Regtest()), 0x1d123456u);
}

TEST(PerAlgoRetargetTest, TracksTwoToThePowerOfDOverAnHour)
{
    const Consensus::Params& main = Main();
    const uint32_t lastBits = 0x0f123456;  // far from both bounds over the whole range of d
    const double last = Target(lastBits).getdouble();
    for (int64_t d = -230400; d <= 230400; d += 1997) {
        HeaderTree tree;
        CBlockIndex* tip = PerAlgoChain(tree, main.nQVXOHeight + 100, lastBits, d, 120);
        const double got = Target(GetNextWorkRequiredPerAlgo(tip, ALGO_X11, main)).getdouble();
        const double model = last * std::pow(2.0, static_cast<double>(d) / 3600.0);
        EXPECT_NEAR(got / model, 1.0, 3e-4) << "d=" << d;
    }
}

TEST(PerAlgoRetargetTest, StartBitsWithoutAnEarlierBlock)
{
    const Consensus::Params& main = Main();
    HeaderTree tree;
    CBlockIndex* tip = tree.Extend(tree.Root(main.nQVXOHeight + 10, Spec(SCRYPT)), 4, Spec(SCRYPT));
    EXPECT_EQ(GetNextWorkRequiredPerAlgo(tip, ALGO_SHA256D, main), 0x1a431b9bu);
    EXPECT_EQ(GetNextWorkRequiredPerAlgo(tip, ALGO_X11, main), 0x1b0d1b64u);
    EXPECT_EQ(GetNextWorkRequiredPerAlgo(tip, ALGO_AUXPOW, main), 0x1a431b9bu);  // never matches below the height
    // The only block of an algorithm without a parent does not count.
    EXPECT_EQ(GetNextWorkRequiredPerAlgo(tree.Root(main.nQVXOHeight + 50, Spec(X11, 0x1a123456)), ALGO_X11, main),
              0x1b0d1b64u);

    // Regtest: a genesis block of the algorithm does not count either.
    HeaderTree reg;
    CBlockIndex* g = reg.Genesis(Spec(X11, 0x1d123456));
    CBlockIndex* next = reg.Add(g, Spec(SCRYPT, 0x1d123456).Time(g->nTime + 160));
    EXPECT_EQ(GetNextWorkRequiredPerAlgo(next, ALGO_X11, Regtest()), 0x1e100000u);
    EXPECT_EQ(GetNextWorkRequiredPerAlgo(next, ALGO_SCRYPT, Regtest()), 0x1d123456u);
}

TEST(PerAlgoRetargetTest, MergedMiningCarriesOnFromTheOldSha256dHistory)
{
    const Consensus::Params& main = Main();
    const int aux = main.nAuxPowAlgoHeight;
    // aux - 5 scrypt, aux - 4 SHA256D (bits S), aux - 3 .. aux - 1 scrypt; 40 seconds apart.
    HeaderTree tree;
    CBlockIndex* root = tree.Root(aux - 5, Spec(SCRYPT));
    CBlockIndex* sha = tree.Add(root, Spec(SHA, 0x1a123456));
    CBlockIndex* prev = tree.Extend(sha, 3, Spec(SCRYPT));
    ASSERT_EQ(prev->nHeight, aux - 1);
    // d = (aux - 1's time) - (root's time) - 160 = 0: the old target unchanged.
    EXPECT_EQ(GetNextWorkRequiredPerAlgo(prev, ALGO_AUXPOW, main), 0x1a123456u);
    EXPECT_EQ(GetNextWorkRequiredPerAlgo(prev, ALGO_SHA256D, main), 0x1a431b9bu);  // afresh
    EXPECT_EQ(GetNextWorkRequiredPerAlgo(prev, ALGO_X11, main), 0x1b0d1b64u);
    // Below the height the old SHA256D history is SHA256D's own (spacing 120: d = 120 - 120).
    EXPECT_EQ(GetNextWorkRequiredPerAlgo(prev->pprev, ALGO_SHA256D, main), 0x1a123456u);
    EXPECT_EQ(GetNextWorkRequiredPerAlgo(prev->pprev->pprev, ALGO_SHA256D, main), 0x1a1210acu);  // d = -40

    // Above the height, plain and merged SHA256D each follow their own blocks.
    CBlockIndex* merged = tree.Add(prev, Spec(MERGED, 0x1a111111).Time(prev->nTime + 160));
    CBlockIndex* plain = tree.Add(merged, Spec(SHA, 0x1a222222).Time(merged->nTime + 160));
    CBlockIndex* tip = tree.Add(plain, Spec(SCRYPT).Time(plain->nTime));
    // Plain: d = tip - merged - 160 = 0. Merged: d = tip - (aux - 1) - 160 = 160.
    EXPECT_EQ(GetNextWorkRequiredPerAlgo(tip, ALGO_SHA256D, main), 0x1a222222u);
    EXPECT_EQ(GetNextWorkRequiredPerAlgo(tip, ALGO_AUXPOW, main), 0x1a119a10u);
}

// ---- Dispatcher ----

TEST(RetargetDispatchTest, SchemeByHeight)
{
    const Consensus::Params& main = Main();
    const uint32_t bits = 0x1c0a0000;
    const uint32_t x11Limit = main.bnProofOfWorkLimit[ALGO_X11].GetCompact();
    const auto nextAt = [&](int prevHeight, const CBlockHeader* header, int algo) {
        // Five scrypt blocks: the single retarget keeps the bits between boundaries, the
        // multi-algorithm one lacks its 30 ancestors, and the per-algorithm one has no X11 block.
        HeaderTree tree;
        CBlockIndex* tip = tree.Extend(tree.Root(prevHeight - 4, Spec(SCRYPT, bits)), 4, Spec(SCRYPT, bits));
        return GetNextWorkRequired(tip, header, algo, main);
    };
    EXPECT_EQ(nextAt(1027999, nullptr, ALGO_X11), bits);  // single retarget (1028000 is no boundary)
    EXPECT_EQ(nextAt(MULTI_ALGO_WORK_HEIGHT, nullptr, ALGO_X11), x11Limit);
    EXPECT_EQ(nextAt(main.nQVXOHeight - 2, nullptr, ALGO_X11), x11Limit);
    EXPECT_EQ(nextAt(main.nQVXOHeight - 1, nullptr, ALGO_X11), 0x1b0d1b64u);

    // From the fork a given header's own algorithm counts.
    CBlockHeader header;
    header.nVersion = X11;
    EXPECT_EQ(nextAt(main.nQVXOHeight - 1, &header, ALGO_SCRYPT), 0x1b0d1b64u);
    EXPECT_EQ(nextAt(main.nQVXOHeight - 2, &header, ALGO_SCRYPT), main.bnProofOfWorkLimit[ALGO_SCRYPT].GetCompact());

    // A merged-mining header asked for as SHA256D follows merged-mined history.
    HeaderTree reg;
    CBlockIndex* g = reg.Genesis(Spec(SCRYPT));
    CBlockIndex* m = reg.Add(g, Spec(MERGED, 0x1d111111).Time(g->nTime + 160));
    CBlockIndex* p = reg.Add(m, Spec(SHA, 0x1d222222).Time(m->nTime + 160));
    CBlockHeader mergedHeader;
    mergedHeader.nVersion = MERGED;
    const uint32_t forMerged = GetNextWorkRequired(p, &mergedHeader, ALGO_SHA256D, Regtest());
    EXPECT_EQ(forMerged, GetNextWorkRequiredPerAlgo(p, ALGO_AUXPOW, Regtest()));
    EXPECT_EQ(GetNextWorkRequired(p, nullptr, ALGO_SHA256D, Regtest()), 0x1d222222u);
    EXPECT_NE(forMerged, 0x1d222222u);
}

// ---- Single retarget ----

// The model: the previous target times the bounded span over T, capped at the limit.
uint32_t ModelV1(uint32_t prevBits, int64_t actual, int64_t T, int64_t lo, int64_t hi, const arith_uint256& limit)
{
    actual = std::clamp(actual, lo, hi);
    arith_uint256 t = Target(prevBits) * arith_uint256(static_cast<uint64_t>(actual)) /
                      arith_uint256(static_cast<uint64_t>(T));
    if (t > limit) t = limit;
    return t.GetCompact();
}

TEST(SingleRetargetTest, FirstBoundariesGoBackToGenesisAndAWholeInterval)
{
    const Consensus::Params& main = Main();
    const arith_uint256 limit = arith_uint256(1) << 236;
    const uint32_t bits = 0x1c0a0000;
    HeaderTree tree;
    tree.spacing = 20;
    const std::vector<CBlockIndex*> chain = tree.Chain(2159, Spec(SCRYPT, bits));
    // h = 1080: back 1079 blocks, to genesis.
    EXPECT_EQ(GetNextWorkRequiredV1(chain[1079], ALGO_SCRYPT, main), ModelV1(bits, 1079 * 20, 21600, 5400, 86400, limit));
    // h = 2160: back a whole 1080.
    EXPECT_EQ(GetNextWorkRequiredV1(chain[2159], ALGO_SCRYPT, main), ModelV1(bits, 1080 * 20, 21600, 5400, 86400, limit));
    EXPECT_NE(ModelV1(bits, 1080 * 20, 21600, 5400, 86400, limit), ModelV1(bits, 1079 * 20, 21600, 5400, 86400, limit));
    // Between boundaries the bits stay.
    EXPECT_EQ(GetNextWorkRequiredV1(chain[1500], ALGO_SCRYPT, main), bits);
    EXPECT_EQ(GetNextWorkRequiredV1(chain[1078], ALGO_SCRYPT, main), bits);
}

TEST(SingleRetargetTest, IntervalsAndBoundsByHeight)
{
    const Consensus::Params& main = Main();
    const arith_uint256 limit = arith_uint256(1) << 236;
    const uint32_t bits = 0x1c0a0000;
    const struct {
        int height;  // of the new block, a boundary
        int interval;
        int64_t T, lo, hi;
    } eras[] = {
        {108000, 1080, 21600, 5400, 86400},
        {477360, 1080, 21600, 10800, 43200},
        {524448, 108, 4320, 2160, 8640},
        {626400, 108, 4320, 3254, 5400},
    };
    for (const auto& era : eras) {
        // Spacings that land below, inside and above the bounds.
        for (uint32_t spacing : {1u, 5u, 20u, 40u, 100u, 400u}) {
            HeaderTree tree;
            tree.spacing = spacing;
            CBlockIndex* prev = tree.Extend(tree.Root(era.height - 1 - era.interval - 3, Spec(SCRYPT, bits)),
                                            era.interval + 3, Spec(SCRYPT, bits));
            ASSERT_EQ(prev->nHeight, era.height - 1);
            const int64_t actual = static_cast<int64_t>(era.interval) * spacing;
            EXPECT_EQ(GetNextWorkRequiredV1(prev, ALGO_SCRYPT, main), ModelV1(bits, actual, era.T, era.lo, era.hi, limit))
                << era.height << " spacing " << spacing;
            // One block later is no boundary.
            EXPECT_EQ(GetNextWorkRequiredV1(tree.Add(prev, Spec(SCRYPT, bits)), ALGO_SCRYPT, main), bits);
        }
    }
}

TEST(SingleRetargetTest, CappedAtTheAlgorithmLimitAndLogged)
{
    const Consensus::Params& main = Main();
    const uint32_t limitBits = main.bnProofOfWorkLimit[ALGO_X11].GetCompact();
    HeaderTree tree;
    tree.spacing = 400;  // four times too slow: the target would quadruple
    CBlockIndex* prev = tree.Extend(tree.Root(108000 - 1 - 1083, Spec(X11, limitBits)), 1083, Spec(X11, limitBits));
    LogCapture log;
    EXPECT_EQ(GetNextWorkRequiredV1(prev, ALGO_X11, main), limitBits);
    const std::string text = log.Take();
    EXPECT_NE(text.find("GetNextWorkRequired V1 RETARGET\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Before: 1e100000 0000100000000000"), std::string::npos) << text;
    EXPECT_NE(text.find("After: 1e100000 0000100000000000"), std::string::npos) << text;
}

// ---- Multi-algorithm retarget ----

// The model: prevAlgo's target times the damped, bounded median-time span over 1200, then the
// distance steps, capped at the limit.
uint32_t ModelMulti(uint32_t prevAlgoBits, int64_t mtpSpan, int adjustments, const arith_uint256& limit)
{
    int64_t actual = 1200 + (mtpSpan - 1200) / 6;
    actual = std::clamp<int64_t>(actual, 960, 1680);
    arith_uint256 t = Target(prevAlgoBits) * arith_uint256(static_cast<uint64_t>(actual)) / arith_uint256(1200);
    for (int i = 0; i < adjustments; i++) t = t / arith_uint256(140) * arith_uint256(100);
    for (int i = 0; i < -adjustments; i++) t = t * arith_uint256(140) / arith_uint256(100);
    if (t > limit) t = limit;
    return t.GetCompact();
}

// 50 blocks above the multi-algorithm height with times from timeOf(i), the last one the tip;
// the blocks the given distances below the tip (0 is the tip) are X11 with x11Bits, the others
// scrypt.
CBlockIndex* MultiChain(HeaderTree& tree, const std::function<uint32_t(int)>& timeOf, const std::vector<int>& x11Back,
                        uint32_t x11Bits)
{
    constexpr int N = 50;
    CBlockIndex* tip = nullptr;
    for (int i = 0; i < N; i++) {
        const bool isX11 = std::find(x11Back.begin(), x11Back.end(), N - 1 - i) != x11Back.end();
        const HeaderSpec spec = (isX11 ? Spec(X11, x11Bits) : Spec(SCRYPT)).Time(timeOf(i));
        tip = tip ? tree.Add(tip, spec) : tree.Root(MULTI_ALGO_WORK_HEIGHT + 100, spec);
    }
    return tip;
}

int64_t MedianTimeSpan(const CBlockIndex* tip)
{
    const CBlockIndex* first = tip;
    for (int i = 0; i < 30; i++) first = first->pprev;
    return tip->GetMedianTimePast() - first->GetMedianTimePast();
}

TEST(MultiAlgoRetargetTest, SpanDampingBoundsAndDistanceSteps)
{
    const Consensus::Params& main = Main();
    const arith_uint256 limit = arith_uint256(1) << 236;
    const uint32_t x11Bits = 0x1b0c0000;
    const uint32_t t0 = 1500000000;
    const struct {
        const char* name;
        int spacing;            // seconds between blocks (negative: each block earlier)
        std::vector<int> x11Back;  // distances of the X11 blocks below the tip
        int adjustments;
    } cases[] = {
        {"ideal span, X11 two back", 40, {2}, 0},
        {"X11 at the tip", 40, {0}, 2},
        {"X11 one back", 40, {1, 20}, 1},
        {"X11 five back", 40, {5}, -3},
        {"X11 long ago", 40, {45}, -43},
        {"fast blocks", 10, {2}, 0},
        {"slow blocks, upper bound", 200, {2}, 0},
        {"times going back, lower bound", -10, {2}, 0},
    };
    for (const auto& c : cases) {
        HeaderTree tree;
        CBlockIndex* tip =
            MultiChain(tree, [&](int i) { return static_cast<uint32_t>(t0 + int64_t{c.spacing} * i); }, c.x11Back, x11Bits);
        const int64_t span = MedianTimeSpan(tip);
        EXPECT_EQ(span, 30 * c.spacing) << c.name;
        EXPECT_EQ(GetNextWorkRequiredMultiAlgo(tip, ALGO_X11, main), ModelMulti(x11Bits, span, c.adjustments, limit))
            << c.name;
    }

    // A span of exactly 1200 and no distance steps leave the target as it was.
    HeaderTree tree;
    CBlockIndex* tip = MultiChain(tree, [&](int i) { return t0 + 40 * i; }, {2}, x11Bits);
    EXPECT_EQ(GetNextWorkRequiredMultiAlgo(tip, ALGO_X11, main), x11Bits);
}

TEST(MultiAlgoRetargetTest, LimitWithoutHistoryAndAsACap)
{
    const Consensus::Params& main = Main();
    const uint32_t limitBits = main.bnProofOfWorkLimit[ALGO_X11].GetCompact();
    HeaderTree tree;
    const std::vector<CBlockIndex*> chain = tree.Chain(40, Spec(X11, 0x1b0c0000));
    // Thirty steps back must exist: at height 29 the walk runs out.
    EXPECT_EQ(GetNextWorkRequiredMultiAlgo(chain[29], ALGO_X11, main), limitBits);
    EXPECT_NE(GetNextWorkRequiredMultiAlgo(chain[30], ALGO_X11, main), limitBits);
    // No block of the algorithm.
    EXPECT_EQ(GetNextWorkRequiredMultiAlgo(chain[40], ALGO_SCRYPT, main),
              main.bnProofOfWorkLimit[ALGO_SCRYPT].GetCompact());

    // Slow blocks at the limit stay at the limit, and the steps are logged.
    // (the only X11 block is the first: 38 steps easier)
    HeaderTree slow;
    slow.spacing = 400;
    CBlockIndex* slowTip = slow.Extend(slow.Genesis(Spec(X11, limitBits)), 40, Spec(SCRYPT, limitBits));
    LogCapture log;
    EXPECT_EQ(GetNextWorkRequiredMultiAlgo(slowTip, ALGO_X11, main), limitBits);
    const std::string text = log.Take();
    for (const char* line : {"Proof Of Work Limit For Algo 2, is ", "  nActualTimespan = 3000 before bounds\n",
                             "GetNextWorkRequired RETARGET\n", "nTargetTimespan = 4320    nActualTimespan = 1680\n",
                             "Before: 1e100000  0000100000", "After:  1e100000  0000100000"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

}  // namespace
