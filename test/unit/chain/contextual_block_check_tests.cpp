/*
 * Runs ContextualCheckBlockHeader over a table of header changes, on both sides of the main
 * network's fork and on regtest, and checks how IsSuperMajority counts versions along a chain. For
 * each table entry the runner builds a fresh chain, moves its heights, sets the mock clock and
 * changes an otherwise valid header. The bits come last, because the retarget depends on the
 * algorithm the change may have chosen. The network parameters and the mock clock are global, so
 * both are set before a header is judged.
 */
#include "chain/contextual_block_check.h"
#include "chain/pow.h"
#include "chain/retarget.h"
#include "chain/validation_state.h"
#include "chain/log_capture.h"
#include "chainparams/chainparams.h"
#include "header_tree.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using headertree::HeaderSpec;
using headertree::HeaderTree;
using headertree::MakeVersion;

namespace {

// Moves a chain up so that its tip sits at nTipHeight. The skip pointers are dropped: the checks
// here only walk parents.
void RaiseHeights(const std::vector<CBlockIndex*>& chain, int nTipHeight)
{
    // The chain must not be empty. With 20 blocks at heights 0 to 19 and nTipHeight 99 the offset
    // is 80, so the blocks end up at 80 to 99.
    const int offset = nTipHeight - chain.back()->nHeight;
    for (CBlockIndex* pindex : chain) {
        pindex->nHeight += offset;
        pindex->pskip = nullptr;
    }
}

// Twenty blocks cycling through the three algorithms, then (for the streak) seven scrypt blocks.
std::vector<HeaderSpec> Specs(bool fStreak)
{
    const int32_t algos[] = {0, BLOCK_VERSION_SHA256D, BLOCK_VERSION_X11};
    std::vector<HeaderSpec> specs;
    // The last index gives 19 % 3 = 1, SHA256D, so the streak appended next is exactly seven
    // scrypt blocks long.
    for (int i = 0; i < 20; i++) specs.push_back(HeaderSpec().Version(MakeVersion(algos[i % 3])));
    if (fStreak) specs.insert(specs.end(), 7, HeaderSpec().Version(MakeVersion(0)));
    // Mixed chains end on SHA256D, so a scrypt header continues no streak.
    return specs;
}

// A change (possibly none) to a header that would otherwise pass, with the verdict expected on
// each side of the fork. nDoS is compared on rejection only, so its value has no effect where a
// case passes.
struct HeaderCase {
    const char* name;
    bool fStreak;
    std::function<void(CBlockHeader&, const CBlockIndex* parent)> change;
    const char* reasonBelow; // at the height before the fork; "" passes
    const char* reasonFrom;  // at the fork height and above
    int nDoS;
    bool fWrongBits = false; // otherwise the bits are the retarget's for the header's algorithm
};

const std::vector<HeaderCase>& HeaderCases()
{
    auto version = [](int32_t bits) {
        return [bits](CBlockHeader& h, const CBlockIndex*) { h.nVersion = MakeVersion(bits); };
    };
    // Built once, but the changes run per case: GetTime() is read under that case's mock clock.
    // With the clock at the parent's time plus 100, a header 900 s ahead has the parent's time
    // plus 1000.
    static const std::vector<HeaderCase> cases = {
        {"valid", false, [](CBlockHeader&, const CBlockIndex*) {}, "", "", 0},
        {"bits other than the retarget's", false, [](CBlockHeader&, const CBlockIndex*) {}, "", "bad-diffbits", 100,
         true},
        {"algorithm bits 0x200", false, version(0x200), "", "", 0},
        {"algorithm bits 0x400", false, version(0x400), "", "", 0},
        {"algorithm bits 0x600", false, version(0x600), "", "bad-algo", 100},
        {"algorithm bits 0x800", false, version(0x800), "", "bad-algo", 100},
        {"algorithm bits 0xA00", false, version(0xA00), "", "bad-algo", 100},
        {"algorithm bits 0xC00", false, version(0xC00), "", "bad-algo", 100},
        {"algorithm bits 0xE00", false, version(0xE00), "", "bad-algo", 100},
        {"900 s ahead", false, [](CBlockHeader& h, const CBlockIndex*) { h.nTime = GetTime() + 900; }, "", "", 0},
        {"901 s ahead", false, [](CBlockHeader& h, const CBlockIndex*) { h.nTime = GetTime() + 901; }, "",
         "time-too-new", 0},
        {"seventh scrypt block in a row", true, [](CBlockHeader&, const CBlockIndex*) {}, "", "too-many-same-algo",
         100},
        {"merged-mined", false,
         [](CBlockHeader& h, const CBlockIndex*) { h.nVersion = MakeVersion(BLOCK_VERSION_SHA256D, true); },
         "early-auxpow-block", "", 100},
        {"time at the parent's median time past", false,
         [](CBlockHeader& h, const CBlockIndex* parent) { h.nTime = parent->GetMedianTimePast(); }, "time-too-old",
         "time-too-old", 0},
        {"one second past it", false,
         [](CBlockHeader& h, const CBlockIndex* parent) { h.nTime = parent->GetMedianTimePast() + 1; }, "", "", 0},
    };
    return cases;
}

// Ends the mock time with its scope, so that a case left early by a failed ASSERT does not pass
// its clock on to the next test.
class MockTime
{
public:
    explicit MockTime(int64_t t) { SetMockTime(t); }
    ~MockTime() { SetMockTime(0); }
};

// Judges every case with the new header at nHeight (0 keeps the tree's own heights). Streak
// blocks below the fork do not count, so at the fork height itself the streak case passes.
void RunHeaderCases(const std::string& network, int nHeight, bool fBelowFork, bool fStreakCounts = true)
{
    SelectParams(network);
    const Consensus::Params& params = Params().GetConsensus();
    for (const HeaderCase& c : HeaderCases()) {
        SCOPED_TRACE(c.name);
        HeaderTree tree;
        const std::vector<HeaderSpec> specs = Specs(c.fStreak);
        std::vector<CBlockIndex*> chain{tree.Genesis(specs[0])};
        for (size_t i = 1; i < specs.size(); i++) chain.push_back(tree.Add(chain.back(), specs[i]));
        if (nHeight > 0) RaiseHeights(chain, nHeight - 1);
        const CBlockIndex* parent = chain.back();
        const MockTime now(parent->GetBlockTime() + 100);

        CBlockHeader header = tree.MakeHeader(parent, HeaderSpec().Version(MakeVersion(0)));
        c.change(header, parent);
        // Must follow the change: the merged-mined case, for example, switches to SHA256D, and
        // bits computed for scrypt would then be the wrong algorithm's.
        const int algo = GetAlgoOfHeader(header.nVersion, parent->nHeight + 1, params);
        header.nBits = GetNextWorkRequiredPerAlgo(parent, algo, params) - (c.fWrongBits ? 1 : 0);

        // With fStreakCounts false only the streak case falls back to reasonBelow; the other cases
        // still expect the rules of the fork.
        const std::string reason = fBelowFork || (c.fStreak && !fStreakCounts) ? c.reasonBelow : c.reasonFrom;
        CValidationState state;
        const bool ok = ContextualCheckBlockHeader(header, state, parent);
        EXPECT_EQ(ok, reason.empty());
        if (ok) continue;
        int nDoS = -1;
        ASSERT_TRUE(state.IsInvalid(nDoS));
        EXPECT_EQ(state.GetRejectReason(), reason);
        EXPECT_EQ(state.GetRejectCode(), REJECT_INVALID);
        EXPECT_EQ(nDoS, c.nDoS);
    }
}

} // namespace

TEST(ContextualCheckBlockHeader, MainBelowTheForkOnlyTheMedianTimeAndMergedMiningRulesApply)
{
    RunHeaderCases("main", Params("main").GetConsensus().nQVXOHeight - 1, true);
}

TEST(ContextualCheckBlockHeader, MainFromTheForkEveryRuleApplies)
{
    RunHeaderCases("main", Params("main").GetConsensus().nQVXOHeight, false, false);
    // The 27 blocks of the streak chain now lie 4973 to 4999 above the fork, so all seven scrypt
    // blocks count.
    RunHeaderCases("main", Params("main").GetConsensus().nQVXOHeight + 5000, false);
}

TEST(ContextualCheckBlockHeader, RegtestAppliesEveryRuleFromTheStart)
{
    RunHeaderCases("regtest", 0, false);
}

TEST(ContextualCheckBlockHeader, StreakErrorNamesTheAlgorithmByItsVersionBits)
{
    SelectParams("regtest");
    HeaderTree tree;
    // Eight X11 blocks after the genesis put the tip at height 8, hence the 9 in the expected
    // message.
    CBlockIndex* tip = tree.Extend(tree.Genesis(), 8, HeaderSpec().Version(MakeVersion(BLOCK_VERSION_X11)));
    const MockTime now(tip->GetBlockTime() + 100);
    CBlockHeader header = tree.MakeHeader(tip, HeaderSpec().Version(MakeVersion(BLOCK_VERSION_X11)));
    header.nBits = GetNextWorkRequiredPerAlgo(tip, ALGO_X11, Params().GetConsensus());
    LogCapture log;
    CValidationState state;
    EXPECT_FALSE(ContextualCheckBlockHeader(header, state, tip));
    EXPECT_NE(log.Take().find("ERROR: ContextualCheckBlockHeader: too many x11 blocks in a row at 9\n"),
              std::string::npos);
}

TEST(IsSuperMajority, CountsWithinTheWindowAndStopsAtTheChainsStart)
{
    SelectParams("main");
    const Consensus::Params& params = Params().GetConsensus(); // 750 of 1000
    HeaderTree tree;
    // 300 blocks of version 1, then 760 of version 2.
    CBlockIndex* tip = tree.Extend(tree.Genesis(HeaderSpec().Version(1)), 299, HeaderSpec().Version(1));
    tip = tree.Extend(tip, 760, HeaderSpec().Version(2));
    // The tip is at height 1059, so a window of 1000 covers 60 to 1059: 240 blocks of version 1
    // and 760 of version 2. A demand for 760 is just met.
    EXPECT_TRUE(IsSuperMajority(2, tip, 750, params));
    EXPECT_TRUE(IsSuperMajority(2, tip, 760, params));
    EXPECT_FALSE(IsSuperMajority(2, tip, 761, params));
    EXPECT_FALSE(IsSuperMajority(3, tip, 1, params));
    // 250 blocks further back only 750 - 240 of the window are version 2.
    EXPECT_FALSE(IsSuperMajority(2, tree.At(tip, tip->nHeight - 250), 750, params));
    // A short chain counts what it has.
    EXPECT_TRUE(IsSuperMajority(1, tree.At(tip, 9), 10, params));
    // Heights 0 to 9 are ten blocks, so a demand for 11 must fail at the genesis instead of
    // reading past it.
    EXPECT_FALSE(IsSuperMajority(1, tree.At(tip, 9), 11, params));
    EXPECT_FALSE(IsSuperMajority(1, nullptr, 1, params));
}
