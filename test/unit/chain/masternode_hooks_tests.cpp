/*
 * Checks the answers the chain code gets about sporks, transaction locks and block payouts when no
 * masternode layer is installed, and how an installed one replaces them. The free functions under
 * test take no hooks argument: they answer from whichever implementation was installed last, so a
 * scoped object installs one and puts the defaults back. The mocked clock is shared in the same
 * way and the selected network is global too, so a test that depends on either sets it itself
 * before its first check.
 */
#include "chain/masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "chainparams/chainparams.h"
#include "hooks_test_util.h"
#include "primitives/block.h"
#include "serialize/uint256.h"
#include "tx_test_util.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using chaintest::FixedSporks;
using chaintest::MakeCoinbase;
using chaintest::ScopedMasternodeHooks;

namespace {

// The destructor sets the mock time to 0, not to an earlier value, so two of these must not
// overlap: the end of one would also end the time set by the other.
class MockTime
{
public:
    explicit MockTime(int64_t t) { SetMockTime(t); }
    ~MockTime() { SetMockTime(0); }
};

// The block holds nothing but its coinbase, so the amount given here is the whole payout that the
// value rule sees.
CBlock BlockPaying(CAmount value)
{
    CBlock block;
    block.vtx.emplace_back(MakeCoinbase(CScript() << OP_1 << OP_2, value));
    return block;
}

} // namespace

// A built-in value counts as active when it is below the clock, so at 2000000000 only values later
// than that stay off.
TEST(SporkDefaults, BuiltInValuesAgainstTheAdjustedClock)
{
    const MockTime now(2000000000);
    struct Case {
        int nSporkID;
        bool fActive;
    };
    const Case cases[] = {
        {SPORK_2_SWIFTLOCK_ENABLED, true},           {SPORK_3_SWIFTLOCK_BLOCK_FILTERING, true},
        {SPORK_5_SWIFTLOCK_MAX_VALUE, true},         {SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, false},
        {SPORK_9_SUPERBLOCKS_ENABLED, false},        {SPORK_10_MASTERNODE_PAY_UPDATED_NODES, false},
        {SPORK_12_RECONSIDER_BLOCKS, true},          {SPORK_13_OLD_SUPERBLOCK_FLAG, false},
        {SPORK_14_REQUIRE_VIGILOR_FLAG, false},      {10003, false}, // unknown ids count as off
        {0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nSporkID);
        EXPECT_EQ(IsSporkActive(c.nSporkID), c.fActive);
    }
    // The 7 shows that a failed lookup leaves the output argument as it was.
    int64_t nValue = 7;
    EXPECT_FALSE(GetBuiltInSporkValue(10010, nValue));
    EXPECT_EQ(nValue, 7);
}

TEST(SporkDefaults, ActiveOnlyOnceTheValueLiesInThePast)
{
    {
        // This clock sits in its own block so that its destructor runs before the next one is set;
        // otherwise the reset to 0 would undo the 1001.
        const MockTime now(1000);
        EXPECT_FALSE(IsSporkActive(SPORK_5_SWIFTLOCK_MAX_VALUE)); // 1000 < 1000 does not hold
    }
    const MockTime now(1001);
    EXPECT_TRUE(IsSporkActive(SPORK_5_SWIFTLOCK_MAX_VALUE));
}

TEST(MasternodeHooks, DefaultsKnowNoLockPayeeOrMasternode)
{
    uint256 txid;
    EXPECT_FALSE(GetLockedOutPointTxHash(COutPoint(chaintest::TestHash(1), 0), txid));
    EXPECT_FALSE(HasTxLockRequest(chaintest::TestHash(1)));
    EXPECT_FALSE(IsTxLockRequestValid(CTransaction()));
    CScript payee;
    EXPECT_FALSE(GetBlockPayeeScript(100, payee));
    int nProtocol = 0;
    EXPECT_FALSE(FindInfoByPayee(CScript() << OP_TRUE, nProtocol));
}

TEST(MasternodeHooks, InstalledImplementationAnswersUntilReset)
{
    struct Locks : CMasternodeLayerHooks {
        bool GetLockedOutPointTxHash(const COutPoint&, uint256& hashTxRet) const override
        {
            hashTxRet = chaintest::TestHash(42);
            return true;
        }
    };
    uint256 txid;
    {
        const ScopedMasternodeHooks hooks(std::make_shared<Locks>());
        EXPECT_TRUE(GetLockedOutPointTxHash(COutPoint(), txid));
        EXPECT_EQ(txid, chaintest::TestHash(42));
        EXPECT_FALSE(HasTxLockRequest(txid)); // not overridden: the default
    }
    // txid still holds the hash from the installed hooks, so only the return value tells that the
    // defaults are back.
    EXPECT_FALSE(GetLockedOutPointTxHash(COutPoint(), txid));
}

// The value rule gets the height and the block reward, here 100, and compares the coinbase with a
// limit that depends on the height. The suffix of the error text tells which branch refused: none
// for the plain reward rule, another for a height outside the budget window and two more from the
// superblock start on.
TEST(MasternodeHooks, BlockValueRulesOfAnUnsynchronisedNode)
{
    SelectParams("main");
    const int nQVXO = Params().GetConsensus().nQVXOHeight;
    const std::string prefix = "coinbase pays too much at height ";
    struct Case {
        int nHeight;
        CAmount nValue;
        bool fValid;
        std::string error;
    };
    const Case cases[] = {
        {nQVXO, 100, true, ""},
        {nQVXO, 101, false, prefix + std::to_string(nQVXO) + " (actual=101 vs limit=100)"},
        // Inside a budget window without budget data: anything goes.
        {3000000, 1000000, true, ""},
        {3000099, 1000000, true, ""},
        {3000100, 101, false, prefix + "3000100 (actual=101 vs limit=100), exceeded block reward, block is not in "
                                       "budget cycle window"},
        {3000100, 100, true, ""},
        // From the superblock start: superblock heights may pay the superblock limit (0 while the
        // spork is off), other heights only the reward.
        {3300000, 101, false, prefix + "3300000 (actual=101 vs limit=100), exceeded superblock max value"},
        {3300001, 101, false, prefix + "3300001 (actual=101 vs limit=100), exceeded block reward, only regular "
                                       "blocks are allowed at this height"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nHeight);
        // Starting from a non-empty text proves that a valid block clears the error instead of
        // leaving an old message in place.
        std::string error = "stale";
        EXPECT_EQ(IsBlockValueValid(BlockPaying(c.nValue), c.nHeight, 100, error), c.fValid);
        EXPECT_EQ(error, c.error);
        // The payee check passes at each of these heights, also where the value of the same
        // coinbase is refused: the two rules are independent.
        EXPECT_TRUE(IsBlockPayeeValid(BlockPaying(c.nValue).vtx[0], c.nHeight, 100));
    }
}

TEST(MasternodeHooks, SuperblockLimitFollowsTheSpork)
{
    SelectParams("main");
    const ScopedMasternodeHooks hooks(std::make_shared<FixedSporks>(std::set<int>{SPORK_9_SUPERBLOCKS_ENABLED}));
    // A tenth of the 5 QVX subsidy for each of the 50000 blocks of the cycle.
    const CAmount nLimit = 50000000LL * 50000;
    // The limit comes to 2500000000000 and is added to the reward of 100, so 2500000000100 is the
    // highest valid payout and one unit more fails.
    std::string error;
    EXPECT_TRUE(IsBlockValueValid(BlockPaying(100 + nLimit), 3300000, 100, error));
    EXPECT_EQ(error, "");
    EXPECT_FALSE(IsBlockValueValid(BlockPaying(101 + nLimit), 3300000, 100, error));
    EXPECT_NE(error.find("exceeded superblock max value"), std::string::npos);
}

TEST(MasternodeHooks, TestNetworksFollowTheRulesFromTheFork)
{
    // The main network lets a budget window pay any amount while budget data is absent; here the
    // first budget height already holds the coinbase to the reward.
    SelectParams("regtest");
    std::string error;
    EXPECT_TRUE(IsBlockValueValid(BlockPaying(100), 1000, 100, error)); // 1000 is regtest's budget start
    EXPECT_FALSE(IsBlockValueValid(BlockPaying(101), 1000, 100, error));
    EXPECT_EQ(error, "coinbase pays too much at height 1000 (actual=101 vs limit=100)");
}
