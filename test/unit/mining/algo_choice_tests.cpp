// The algorithm a block built now may use under the same-algorithm streak rule, on the committed
// regtest chain: heights 66 to 71 are six SHA256D blocks after the scrypt block at 65, 160 s apart.
#include "validation/node_fixture.h"

#include "chain/pow.h"
#include "mining/algo_choice.h"

#include <gtest/gtest.h>

using nodetest::FixtureBlocks;

namespace {

class AlgoChoiceTest : public nodetest::NodeTest
{
};

} // namespace

TEST_F(AlgoChoiceTest, TheConfiguredAlgorithmUnlessTheStreakRefusesItThenTheNextAllowed)
{
    LoadFixture(71);
    const Consensus::Params& consensus = Params().GetConsensus();
    // The hour of quiet after the block before the streak ends at this time.
    const int64_t nQuiet = FixtureBlocks()[65].nTime + 3600;
    const struct {
        int64_t nTime;
        int preferred;
        int chosen;
    } cases[] = {
        {nQuiet - 1, ALGO_SHA256D, ALGO_X11},
        {nQuiet - 1, ALGO_X11, ALGO_X11},
        {nQuiet - 1, ALGO_SCRYPT, ALGO_SCRYPT},
        {nQuiet, ALGO_SHA256D, ALGO_SHA256D},
    };
    for (const auto& c : cases) {
        SetMockTime(c.nTime);
        LOCK(cs_main);
        const CBlockIndex* pindexTip = chainActive.Tip();
        EXPECT_EQ(ChooseAllowedAlgo(pindexTip, c.preferred, consensus), c.chosen) << c.nTime << " " << c.preferred;
        // The same judgement as the header check's rule at the time the block would carry.
        EXPECT_EQ(StreakRefusesAlgo(pindexTip, c.preferred, consensus),
                  TooManySameAlgoBlocks(pindexTip, c.preferred, c.nTime, consensus));
        EXPECT_EQ(StreakRefusesAlgo(pindexTip, c.preferred, consensus), c.chosen != c.preferred);
    }
}

TEST_F(AlgoChoiceTest, FiveInARowNeverRefuse)
{
    LoadFixture(70);
    SetMockTime(FixtureBlocks()[70].nTime + 1);
    LOCK(cs_main);
    EXPECT_FALSE(StreakRefusesAlgo(chainActive.Tip(), ALGO_SHA256D, Params().GetConsensus()));
    EXPECT_EQ(ChooseAllowedAlgo(chainActive.Tip(), ALGO_SHA256D, Params().GetConsensus()), ALGO_SHA256D);
}
