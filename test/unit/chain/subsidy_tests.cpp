/*
 * Pins the amounts a block may pay: the subsidy by height, the part withheld for superblocks, the
 * masternode, bank and merged-mining shares, and the script the bank share goes to. The expected
 * values are literal numbers, since a difference of one unit would change which blocks are valid.
 * Subsidy tests pass the consensus parameters in, while the masternode payment follows the
 * globally selected network, so its test has to select one first. Superblock withholding also
 * depends on a spork, supplied through hooks that last for one scope.
 */
#include "chain/spork_defaults.h"
#include "chain/subsidy.h"
#include "chainparams/chainparams.h"
#include "hooks_test_util.h"
#include "primitives/script_ids.h"
#include "script/standard.h"
#include "textforms/base58_address.h"

#include <gtest/gtest.h>

#include <memory>

using chaintest::FixedSporks;
using chaintest::ScopedMasternodeHooks;

namespace {

// Fetches a network's rules by name without changing the selected network.
const Consensus::Params& ConsensusOf(const char* network)
{
    return Params(network).GetConsensus();
}

} // namespace

TEST(BlockSubsidy, ScheduleAndHalvingsByBlockHeight)
{
    // nPrevHeight is the height of the block before the one being paid, so a change at block 1080
    // shows in the row for 1079. Halvings apply on top of the height schedule: regtest row 1499
    // pays block 1500, whose base is 100000000, after 1500 / 150 = 10 halvings, and 100000000 >>
    // 10 is 97656 with the remainder dropped.
    struct Case {
        const char* network;
        int nPrevHeight;
        CAmount nSubsidy;
    };
    const Case cases[] = {
        {"main", -1, 200000000},        // the genesis block's own height 0
        {"main", 1078, 200000000},      {"main", 1079, 100000000},       {"main", 1080, 100000000},
        {"main", 2159, 200000000},      {"main", 3239, 500000000},       {"main", 4319, 800000000},
        {"main", 5399, 1100000000},     {"main", 6479, 1400000000},      {"main", 7559, 1700000000},
        {"main", 8639, 2000000000},     {"main", 523798, 2000000000},    {"main", 523799, 1500000000},
        {"main", 1027998, 1500000000},  {"main", 1027999, 500000000},    {"main", 4730398, 500000000},
        {"main", 4730399, 250000000},   {"main", 8728760, 250000000},    {"main", 9460799, 125000000},
        {"regtest", 148, 200000000},    {"regtest", 149, 100000000},     // first halving at 150
        {"regtest", 1499, 97656},       // 100000000 >> 10
        {"regtest", 9598, 0},           // 63 halvings shift every bit out
        {"regtest", 9599, 0},           // 64 halvings and beyond: 0, not an undefined shift
        {"regtest", 2000000000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.network << " previous height " << c.nPrevHeight);
        EXPECT_EQ(GetBlockSubsidy(0x1d00ffff, c.nPrevHeight, ConsensusOf(c.network)), c.nSubsidy);
        // The final argument asks for the superblock part instead, which is zero while the spork
        // is off.
        EXPECT_EQ(GetBlockSubsidy(0x1d00ffff, c.nPrevHeight, ConsensusOf(c.network), true), 0);
    }
}

TEST(BlockSubsidy, SuperblockShareNeedsTheSporkAndAHeightPastTheBudgetStart)
{
    const Consensus::Params& main = ConsensusOf("main");
    ASSERT_EQ(main.nBudgetPaymentsStartBlock, 3000000);
    {
        // The hooks end with this block, which the checks after it rely on to see the built-in
        // spork value again.
        const ScopedMasternodeHooks hooks(std::make_shared<FixedSporks>(std::set<int>{SPORK_9_SUPERBLOCKS_ENABLED}));
        // A tenth is withheld: 250000000 splits into 225000000 for the block and 25000000 for the
        // superblock budget, and the two calls together give the full subsidy.
        EXPECT_EQ(GetBlockSubsidy(0, 4730400, main), 225000000);
        EXPECT_EQ(GetBlockSubsidy(0, 4730400, main, true), 25000000);
        // At the start height itself nothing is withheld.
        EXPECT_EQ(GetBlockSubsidy(0, 3000000, main), 500000000);
        EXPECT_EQ(GetBlockSubsidy(0, 3000000, main, true), 0);
        EXPECT_EQ(GetBlockSubsidy(0, 3000001, main, true), 50000000);
    }
    // The built-in value keeps the spork off.
    EXPECT_EQ(GetBlockSubsidy(0, 4730400, main), 250000000);
    EXPECT_EQ(GetBlockSubsidy(0, 4730400, main, true), 0);
}

// The share climbs in steps of five points, from 25% up to height 3400000 to 50% from 3640001, and
// drops to nothing at nQVXOHeight. A double can't hold 0.35 exactly, so 1500000000 * 0.35 lands
// just under 525000000 and truncates to 524999999. Integer percentages would give a different,
// incompatible amount.
TEST(MasternodePayment, FractionByHeightTruncatedAfterDoubleMultiplication)
{
    SelectParams("main");
    const int nQVXOHeight = Params().GetConsensus().nQVXOHeight;
    struct Case {
        int nHeight;
        CAmount nValue;
        CAmount nPayment;
    };
    const Case cases[] = {
        {3400000, 1000000000, 250000000},    {3400001, 1000000000, 300000000},
        {3460000, 1000000000, 300000000},    {3460001, 1500000000, 524999999}, // not 525000000
        {3520001, 1000000000, 400000000},    {3580001, 1000000000, 450000000},
        {3640000, 1000000000, 450000000},    {3640001, 1000000000, 500000000},
        {nQVXOHeight - 1, 1000000000, 500000000}, {nQVXOHeight, 1000000000, 0},
        {nQVXOHeight + 100000, MAX_MONEY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nHeight);
        EXPECT_EQ(GetMasternodePayment(c.nHeight, c.nValue), c.nPayment);
    }
    SelectParams("regtest");
    EXPECT_EQ(GetMasternodePayment(0, 1000000000), 0);
    EXPECT_EQ(GetMasternodePayment(3400000, 1000000000), 0);
}

// The bank gets one hundredth and merged mining one half, both rounded down, so 199 gives 1 and 99
// gives 0.
TEST(PaymentShares, OzrBankAndMergedMiningShares)
{
    EXPECT_EQ(GetOzrBankPayment(250000000), 2500000);
    EXPECT_EQ(GetOzrBankPayment(199), 1);
    EXPECT_EQ(GetOzrBankPayment(99), 0);
    EXPECT_EQ(GetAuxPowSubsidyShare(250000001), 125000000);
    EXPECT_EQ(GetAuxPowSubsidyShare(250000000), 125000000);
    EXPECT_EQ(GetAuxPowSubsidyShare(1), 0);
}

TEST(OzrBankScript, StandardScriptOfTheNetworksAddress)
{
    SelectParams("main");
    const Consensus::Params& main = Params().GetConsensus();
    const CScript script = GetOzrBankScript(main);
    ASSERT_TRUE(script.IsPayToPublicKeyHash());
    CTxDestination dest;
    ASSERT_TRUE(ExtractDestination(script, dest));
    // Turning the script back into an address shows that it pays the configured one, not merely
    // some key hash.
    EXPECT_EQ(CFerroxAddress(dest).ToString(), main.strOzrBankAddress);

    Consensus::Params scriptHash = main;
    const CScriptID id(CScript() << OP_TRUE);
    scriptHash.strOzrBankAddress = CFerroxAddress(id).ToString();
    EXPECT_EQ(GetOzrBankScript(scriptHash), GetScriptForDestination(id));
    EXPECT_TRUE(GetOzrBankScript(scriptHash).IsPayToScriptHash());

    Consensus::Params broken = main;
    // Picks a character that differs from the present one, so the address is changed whatever it
    // holds. An address that does not decode gives an empty script, not an error.
    broken.strOzrBankAddress[5] = broken.strOzrBankAddress[5] == 'a' ? 'b' : 'a'; // checksum fails
    EXPECT_TRUE(GetOzrBankScript(broken).empty());

    SelectParams("test");
    EXPECT_TRUE(GetOzrBankScript(Params().GetConsensus()).empty());
    SelectParams("regtest");
    EXPECT_TRUE(GetOzrBankScript(Params().GetConsensus()).empty());
}
