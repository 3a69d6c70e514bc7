/*
 * Tests the state machine that moves a deployment from defined through started and locked in to
 * active, or to failed, one window of blocks at a time. BuildChain makes header chains with chosen
 * versions and times, and the tests then ask for the state of the block after a given one. The
 * ThresholdStateTest cases drive the rules through TestChecker with small windows; the
 * VersionBitsTest cases use the networks' real parameters and the cache kept per deployment. Since
 * caches are keyed by block index and remember results, nearly all cases build a new tree and
 * cache.
 */
#include "chain/versionbits.h"

#include "chain/chainstate_globals.h"

#include "chain/chain_test_util.h"
#include "chain/header_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using chaintest::Main;
using chaintest::Regtest;
using headertree::HeaderSpec;
using headertree::HeaderTree;

namespace {

// A checker whose window, threshold and times a test sets; blocks signal with bit 5.
class TestChecker : public AbstractThresholdConditionChecker
{
public:
    int period = 10;
    int threshold = 8;
    // By default the start has been reached from the first block and the timeout is out of reach,
    // so only signalling decides.
    int64_t begin = 0;
    int64_t end = 0x7fffffffffffffffLL;
    // Remembered states depend on the settings above, so a test must change those before its first
    // StateFor call. Public so that tests can look at the keys.
    ThresholdConditionCache cache;

    ThresholdState StateFor(const CBlockIndex* pindexPrev) { return GetStateFor(pindexPrev, Main(), cache); }

protected:
    bool Condition(const CBlockIndex* pindex, const Consensus::Params&) const override
    {
        // The top three bits must be exactly 001: 0x60000020 masks to 0x60000000 and does not
        // signal although bit 5 is set.
        return (pindex->nVersion & 0xE0000000) == 0x20000000 && (pindex->nVersion & 0x20) != 0;
    }
    int64_t BeginTime(const Consensus::Params&) const override { return begin; }
    int64_t EndTime(const Consensus::Params&) const override { return end; }
    int Period(const Consensus::Params&) const override { return period; }
    int Threshold(const Consensus::Params&) const override { return threshold; }
};

// A chain from genesis of `count` blocks; block h has the version versionAt(h) and time
// t0 + 40 h.
std::vector<CBlockIndex*> BuildChain(HeaderTree& tree, int count, const std::function<int32_t(int)>& versionAt,
                                     uint32_t t0 = 1500000000)
{
    std::vector<CBlockIndex*> chain;
    for (int h = 0; h < count; h++) {
        const HeaderSpec spec = HeaderSpec().Version(versionAt(h)).Time(t0 + 40 * h);
        // The first block has no parent; each later one extends the block before it, so chain[h]
        // is the block at height h.
        chain.push_back(h == 0 ? tree.Genesis(spec) : tree.Add(chain.back(), spec));
    }
    return chain;
}

// The state of window w (blocks w*P .. w*P+P-1): the state for the block after block w*P-1.
ThresholdState WindowState(TestChecker& checker, const std::vector<CBlockIndex*>& chain, int w)
{
    // Window 0 has no block before it, hence the null pointer. With a period of 10, window 2 asks
    // about chain[19], so the chain must hold at least w * period blocks.
    return checker.StateFor(w == 0 ? nullptr : chain[w * checker.period - 1]);
}

TEST(ThresholdStateTest, DefinedStartedLockedInActive)
{
    HeaderTree tree;
    TestChecker checker;
    // Window 1 (blocks 10..19) signals fully.
    const std::vector<CBlockIndex*> chain =
        BuildChain(tree, 60, [](int h) { return h >= 10 && h < 20 ? 0x20000020 : 0x20000000; });
    // The start time has been reached by the end of window 0, so window 1 is started. Its ten
    // signals meet the threshold of 8 and lock in window 2. Window 3 becomes active without any
    // signal in window 2, and the state then stays.
    EXPECT_EQ(WindowState(checker, chain, 0), THRESHOLD_DEFINED);
    EXPECT_EQ(WindowState(checker, chain, 1), THRESHOLD_STARTED);
    EXPECT_EQ(WindowState(checker, chain, 2), THRESHOLD_LOCKED_IN);
    EXPECT_EQ(WindowState(checker, chain, 3), THRESHOLD_ACTIVE);
    EXPECT_EQ(WindowState(checker, chain, 5), THRESHOLD_ACTIVE);

    // Every block of a window shares the window's state: the first window is DEFINED throughout.
    TestChecker fresh;
    // Stops at block 8, because asking after block 9 already asks about block 10, the first of
    // window 1.
    for (int h = 0; h < 9; h++) EXPECT_EQ(fresh.StateFor(chain[h]), THRESHOLD_DEFINED) << h;
    EXPECT_EQ(fresh.StateFor(chain[9]), THRESHOLD_STARTED);
    for (int h = 9; h < 19; h++) EXPECT_EQ(fresh.StateFor(chain[h]), THRESHOLD_STARTED) << h;
    for (int h = 19; h < 29; h++) EXPECT_EQ(fresh.StateFor(chain[h]), THRESHOLD_LOCKED_IN) << h;
    // Only window ends (and the null key) were cached.
    for (const auto& [key, state] : fresh.cache) {
        if (key) {
            // Queries from inside a window are taken back to the end of the window before: asking
            // after block 14 uses block 9, and (9 + 1) % 10 is 0.
            EXPECT_EQ((key->nHeight + 1) % 10, 0) << key->nHeight;
        }
    }
    EXPECT_EQ(fresh.cache.count(nullptr), 1u);
}

TEST(ThresholdStateTest, ThresholdExactlyLocksIn)
{
    // One short of the threshold, exactly at it, and a full window. With 7, blocks 10 to 16 signal
    // and window 2 merely stays started, as no timeout is near.
    for (int signalling : {7, 8, 10}) {
        HeaderTree tree;
        TestChecker checker;
        const std::vector<CBlockIndex*> chain = BuildChain(tree, 40, [&](int h) {
            return h >= 10 && h < 10 + signalling ? 0x20000020 : 0x20000000;
        });
        EXPECT_EQ(WindowState(checker, chain, 2), signalling >= 8 ? THRESHOLD_LOCKED_IN : THRESHOLD_STARTED)
            << signalling;
    }
}

TEST(ThresholdStateTest, OnlyVersionsWithTopBits001Signal)
{
    // The failing versions have top bits 011, 010, 101 and 000 with bit 5 set; the last one has
    // the right top bits but lacks bit 5.
    const struct {
        int32_t version;
        bool signals;
    } cases[] = {{0x20000020, true}, {0x3fffffff, true}, {0x60000020, false}, {0x40000020, false},
                 {static_cast<int32_t>(0xa0000020), false}, {0x00000020, false}, {0x20000000, false}};
    for (const auto& c : cases) {
        HeaderTree tree;
        TestChecker checker;
        // The whole window must signal, so a version locks in only if all ten of its blocks are
        // counted.
        checker.threshold = 10;
        const std::vector<CBlockIndex*> chain =
            BuildChain(tree, 30, [&](int h) { return h >= 10 && h < 20 ? c.version : 0x20000000; });
        EXPECT_EQ(WindowState(checker, chain, 2), c.signals ? THRESHOLD_LOCKED_IN : THRESHOLD_STARTED)
            << std::hex << c.version;
    }
}

TEST(ThresholdStateTest, StartTimeAndTimeout)
{
    const uint32_t t0 = 1500000000;
    // From block 10 on, block h has the median time past t0 + 40 (h - 5); block 9 has t0 + 200.
    {
        HeaderTree tree;
        TestChecker checker;
        // Only window ends matter: block 30's median, t0 + 40 * 25, already equals begin, but the
        // state is next worked out at block 39.
        checker.begin = t0 + 1000;  // first reached by the median time past of block 39
        const std::vector<CBlockIndex*> chain =
            BuildChain(tree, 60, [](int) { return 0x20000020; }, t0);
        EXPECT_EQ(WindowState(checker, chain, 1), THRESHOLD_DEFINED);
        EXPECT_EQ(WindowState(checker, chain, 3), THRESHOLD_DEFINED);   // block 29: median t0 + 960
        EXPECT_EQ(WindowState(checker, chain, 4), THRESHOLD_STARTED);   // block 39: median t0 + 1360
        // Window 4 is the first whose signals count; those in windows 1 to 3 were given while the
        // deployment was still defined.
        EXPECT_EQ(WindowState(checker, chain, 5), THRESHOLD_LOCKED_IN);
    }
    {
        // The timeout beats a fully signalled window.
        HeaderTree tree;
        TestChecker checker;
        // 40 * (19 - 5) = 560, so the median equals the end time exactly, and reaching it is
        // enough to time out.
        checker.end = t0 + 560;  // the median time past of block 19 is t0 + 560
        const std::vector<CBlockIndex*> chain = BuildChain(tree, 40, [](int) { return 0x20000020; }, t0);
        EXPECT_EQ(WindowState(checker, chain, 1), THRESHOLD_STARTED);
        EXPECT_EQ(WindowState(checker, chain, 2), THRESHOLD_FAILED);
        // Failed is final, whatever the later blocks signal.
        EXPECT_EQ(WindowState(checker, chain, 3), THRESHOLD_FAILED);
    }
    {
        // A deployment timed out before it started fails from DEFINED.
        HeaderTree tree;
        TestChecker checker;
        checker.begin = t0 + 100;
        // Block 9's median, t0 + 200, is past both times, so this shows that the timeout is
        // checked before the start.
        checker.end = t0 + 100;
        const std::vector<CBlockIndex*> chain = BuildChain(tree, 20, [](int) { return 0x20000020; }, t0);
        EXPECT_EQ(WindowState(checker, chain, 1), THRESHOLD_FAILED);
    }
}

TEST(VersionBitsTest, MasksAndDeploymentInfo)
{
    const Consensus::Params& main = Main();
    // A mask is 1 shifted by the deployment's bit: bit 28 here, bits 2 and 3 below.
    EXPECT_EQ(VersionBitsMask(main, Consensus::DEPLOYMENT_TESTDUMMY), 0x10000000u);
    EXPECT_EQ(VersionBitsMask(main, Consensus::DEPLOYMENT_CSV), 0x4u);
    EXPECT_EQ(VersionBitsMask(main, Consensus::DEPLOYMENT_MIP0001), 0x8u);
    // The info table is indexed by deployment number, so its entries must keep the order of the
    // enum.
    EXPECT_STREQ(VersionBitsDeploymentInfo[Consensus::DEPLOYMENT_TESTDUMMY].name, "testdummy");
    EXPECT_STREQ(VersionBitsDeploymentInfo[Consensus::DEPLOYMENT_CSV].name, "csv");
    EXPECT_STREQ(VersionBitsDeploymentInfo[Consensus::DEPLOYMENT_MIP0001].name, "mip0001");
    for (const VBDeploymentInfo& info : VersionBitsDeploymentInfo) EXPECT_TRUE(info.gbt_force) << info.name;
    EXPECT_FALSE(VersionBitsDeploymentInfo[Consensus::DEPLOYMENT_TESTDUMMY].check_mn_protocol);
    EXPECT_FALSE(VersionBitsDeploymentInfo[Consensus::DEPLOYMENT_CSV].check_mn_protocol);
    EXPECT_TRUE(VersionBitsDeploymentInfo[Consensus::DEPLOYMENT_MIP0001].check_mn_protocol);
    EXPECT_EQ(VERSIONBITS_TOP_BITS, 0x20000000);
}

TEST(VersionBitsTest, NetworkWindowWhenTheDeploymentSetsNone)
{
    // Regtest's csv: start 0, window 144 and threshold 108 from the network.
    const Consensus::Params& regtest = Regtest();
    // One below the threshold and exactly at it.
    for (int signalling : {107, 108}) {
        HeaderTree tree;
        VersionBitsCache cache;
        const std::vector<CBlockIndex*> chain = BuildChain(tree, 4 * 144, [&](int h) {
            return h >= 144 && h < 144 + signalling ? 0x20000004 : 0x20000000;
        });
        // Blocks 143, 287 and 431 end windows 0, 1 and 2, so these ask for the states of windows
        // 1, 2 and 3.
        EXPECT_EQ(VersionBitsState(chain[143], regtest, Consensus::DEPLOYMENT_CSV, cache), THRESHOLD_STARTED);
        EXPECT_EQ(VersionBitsState(chain[287], regtest, Consensus::DEPLOYMENT_CSV, cache),
                  signalling >= 108 ? THRESHOLD_LOCKED_IN : THRESHOLD_STARTED);
        // With 107 signals window 1 falls short and window 2 has none, so the count starts afresh
        // and the state is still started.
        EXPECT_EQ(VersionBitsState(chain[431], regtest, Consensus::DEPLOYMENT_CSV, cache),
                  signalling >= 108 ? THRESHOLD_ACTIVE : THRESHOLD_STARTED);
        // Other deployments keep their own state in their own cache.
        EXPECT_EQ(VersionBitsState(chain[287], regtest, Consensus::DEPLOYMENT_MIP0001, cache), THRESHOLD_STARTED);
        EXPECT_FALSE(cache.caches[Consensus::DEPLOYMENT_CSV].empty());
        cache.Clear();
        for (const ThresholdConditionCache& c : cache.caches) EXPECT_TRUE(c.empty());
    }
}

TEST(VersionBitsTest, Mip0001HasItsOwnWindowAndThresholdOnMain)
{
    const Consensus::Params& main = Main();
    // The chain lengths and signal counts below are written for these values, so the test stops at
    // once if the parameters differ.
    ASSERT_EQ(main.vDeployments[Consensus::DEPLOYMENT_MIP0001].nWindowSize, 4032);
    ASSERT_EQ(main.vDeployments[Consensus::DEPLOYMENT_MIP0001].nThreshold, 3226);
    // Blocks from after the start time, long before the timeout; 3226 of window 1 signal both csv
    // and mip0001.
    const uint32_t t0 = static_cast<uint32_t>(main.vDeployments[Consensus::DEPLOYMENT_MIP0001].nStartTime) + 100;
    for (int signalling : {3225, 3226}) {
        HeaderTree tree;
        VersionBitsCache cache;
        const std::vector<CBlockIndex*> chain = BuildChain(
            tree, 3 * 4032, [&](int h) { return h >= 4032 && h < 4032 + signalling ? 0x2000000c : 0x20000000; }, t0);
        // The threshold counts blocks of window 1, 4032 to 8063: with 3226 signals they run from
        // block 4032 to 7257.
        const ThresholdState expected = signalling >= 3226 ? THRESHOLD_LOCKED_IN : THRESHOLD_STARTED;
        EXPECT_EQ(VersionBitsState(chain[4031], main, Consensus::DEPLOYMENT_MIP0001, cache), THRESHOLD_STARTED);
        EXPECT_EQ(VersionBitsState(chain[8063], main, Consensus::DEPLOYMENT_MIP0001, cache), expected) << signalling;
        // Block 8000 lies inside window 1, so the answer is that window's own state, fixed at
        // block 4031, even though enough signals have already been seen.
        EXPECT_EQ(VersionBitsState(chain[8000], main, Consensus::DEPLOYMENT_MIP0001, cache), THRESHOLD_STARTED);
        // csv counts over the network's 2016-block windows: blocks 4032..6047 lock it in while
        // mip0001's longer window is still open.
        EXPECT_EQ(VersionBitsState(chain[4031], main, Consensus::DEPLOYMENT_CSV, cache), THRESHOLD_STARTED);
        // Block 6047 ends the third 2016-block window, as 3 * 2016 = 6048. Both signal counts
        // exceed 2016, so that window is full in either round.
        EXPECT_EQ(VersionBitsState(chain[6047], main, Consensus::DEPLOYMENT_CSV, cache), THRESHOLD_LOCKED_IN);
        EXPECT_EQ(VersionBitsState(chain[6047], main, Consensus::DEPLOYMENT_MIP0001, cache), THRESHOLD_STARTED);
    }
}

TEST(VersionBitsTest, TipStateReadsTheActiveChainAndTheNodeCache)
{
    // Held throughout because the test changes the node's global block index, active chain and
    // version bits cache.
    LOCK(cs_main);
    HeaderTree tree(mapBlockIndex);
    const std::vector<CBlockIndex*> chain =
        BuildChain(tree, 3 * 144, [](int h) { return h >= 144 && h < 288 ? 0x20000004 : 0x20000000; });
    EXPECT_EQ(VersionBitsTipState(Regtest(), Consensus::DEPLOYMENT_CSV), THRESHOLD_DEFINED);  // empty chain
    // Block 287 ends window 1, all of whose 144 blocks signal, so the next block is locked in.
    chainActive.SetTip(chain[287]);
    EXPECT_EQ(VersionBitsTipState(Regtest(), Consensus::DEPLOYMENT_CSV), THRESHOLD_LOCKED_IN);
    EXPECT_FALSE(versionbitscache.caches[Consensus::DEPLOYMENT_CSV].empty());
    // The tip and the cache keys point at this test's blocks and both are global, so they are
    // reset before the tree goes out of scope.
    chainActive.SetTip(nullptr);
    versionbitscache.Clear();
}

}  // namespace
