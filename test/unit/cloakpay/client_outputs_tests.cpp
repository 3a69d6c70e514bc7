// The mixing client's own outputs: denominations per address group (the collateral output, 11 per
// pass, the skipped denominations and the second pass, the keys of a failed group) and collateral
// outputs (a lone denomination only on the second try).
#include "cloakpay/cloakpay_client.h"
#include "wallet/address_tally_item.h"
#include "wallet/mixing_client_hooks.h"

#include "mixing_wallet_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Each denomination is a round amount plus a hundred-thousandth of it (1000000 + 10), and each is
// ten times the one before.
constexpr CAmount D1 = 1000010;
constexpr CAmount D10 = 10000100;
constexpr CAmount D100 = 100001000;

// FundGroup comes first: it sets the script and transaction that the other helpers look up. Each
// call replaces both, so the helpers answer for the latest group only.
class ClientOutputsTest : public cptest::MixingWalletTest
{
protected:
    // Denominates the group of the funded address; the outputs it paid besides the change.
    std::vector<CAmount> DenominateGroup(bool fCollateral, bool fExpected = true)
    {
        const CAddressTallyItem group = FundedGroup(true);
        LOCK(mixingClient.cs_nocmix);
        EXPECT_EQ(mixingClient.CreateDenominated(group, fCollateral, connman), fExpected);
        return SpentAmounts();
    }
    // The tally covers the whole wallet, so the group is picked out by its script. With
    // fSkipDenominated set, denominated coins are left out, so a group holding nothing else has to
    // be asked for with false.
    CAddressTallyItem FundedGroup(bool fSkipDenominated) const
    {
        std::vector<CAddressTallyItem> groups;
        pwalletMain->SelectCoinsGrouppedByAddresses(groups, fSkipDenominated, true, true);
        for (const CAddressTallyItem& item : groups) {
            if (GetScriptForDestination(item.txdest) == groupScript) return item;
        }
        ADD_FAILURE() << "no group of the funded address";
        return CAddressTallyItem();
    }
    std::vector<CAmount> SpentAmounts()
    {
        const std::vector<uint256> spends = SpendsOf(funding);
        // No spend and several spends both give an empty list, so a comparison with a non-empty
        // list also proves that exactly one transaction spent the funding.
        if (spends.size() != 1) return {};
        return SentAmounts(spends[0], groupScript);
    }
    // Mines the group's spend, so that the next group is on its own.
    void ConfirmSpend()
    {
        const std::vector<uint256> spends = SpendsOf(funding);
        ASSERT_EQ(spends.size(), 1u);
        CTransaction tx;
        {
            // The transaction is copied out under the lock, which is released before the block is
            // made.
            LOCK(pwalletMain->cs_wallet);
            tx = pwalletMain->mapWallet.at(spends[0]);
        }
        ConfirmInWallet({tx});
    }
    void FundGroup(const std::vector<CAmount>& amounts)
    {
        // A new script for each group keeps its coins apart from those of earlier rounds in the
        // same wallet.
        groupScript = NewWalletScript();
        funding = Pay(groupScript, amounts);
    }

    CScript groupScript;
    CTransaction funding;
};

TEST_F(ClientOutputsTest, GroupWithCollateralPaysItAndTheSmallestDenominations)
{
    FundGroup({5000000});
    const std::vector<CAmount> sent = DenominateGroup(true);
    // Four denominations take 4000040 of the 5000000. The 999960 left is less than a fifth one
    // even before the collateral output is paid from it.
    EXPECT_EQ(sent, (std::vector<CAmount>{CLOAKPAY_MAX_COLLATERAL, D1, D1, D1, D1}));
    const std::vector<uint256> spends = SpendsOf(funding);
    ASSERT_EQ(spends.size(), 1u);
    {
        LOCK(pwalletMain->cs_wallet);
        const CTransaction tx = pwalletMain->mapWallet.at(spends[0]);
        CAmount nChange = 0;
        for (const CTxOut& out : tx.vout) {
            if (out.scriptPubKey == groupScript) nChange += out.nValue;
        }
        EXPECT_GT(nChange, 0) << "the rest returns to the group's address";
        // The bound is strict because the fee also comes out of the change: equality would mean
        // that none was paid.
        EXPECT_LT(nChange, 5000000 - CLOAKPAY_MAX_COLLATERAL - 4 * D1);
    }
    // A successful send records the cached block height.
    EXPECT_EQ(mixingClient.nLastSuccessHeight, mixingClient.nCachedBlockHeight.load());
}

TEST_F(ClientOutputsTest, PassesOfDenominations)
{
    struct Case {
        const char* name;
        CAmount nGroup;
        std::vector<CAmount> sent;
    };
    // In the second case eleven of D1 take 11000110 of the 30000000 and leave 18999890. That holds
    // one D10 but not two, so the list ends there, although the 8999790 left would still hold more
    // of D1.
    const std::vector<Case> cases = {
        {"a denomination and the room stops at once", D1 + CLOAKPAY_COLLATERAL, {D1}},
        {"eleven of one denomination per pass, the rest to the next", 30000000,
         {D1, D1, D1, D1, D1, D1, D1, D1, D1, D1, D1, D10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FundGroup({c.nGroup});
        EXPECT_EQ(DenominateGroup(false), c.sent);
        ConfirmSpend();
    }
}

TEST_F(ClientOutputsTest, FailedGroupReturnsItsKeys)
{
    // A group whose coin the wallet does not hold: the creation fails after the keys of the
    // collateral and four denominations were reserved.
    CAddressTallyItem group;
    group.txdest = CKeyID(uint160());
    group.nAmount = 5000000;
    // A random outpoint matches no coin of the wallet, while the amount is still enough for the
    // outputs to be planned and their keys reserved.
    group.vecTxIn.emplace_back(COutPoint(GetRandHash(), 0));
    const std::set<int64_t> poolBefore = ExternalPool();
    {
        LOCK(mixingClient.cs_nocmix);
        EXPECT_FALSE(mixingClient.CreateDenominated(group, true, connman));
    }
    const std::set<int64_t> poolAfter = ExternalPool();
    // The test is for inclusion, not equality: the pool may have gained keys meanwhile, but none
    // it had before may be missing. The sets are ordered, as std::includes requires.
    EXPECT_TRUE(std::includes(poolAfter.begin(), poolAfter.end(), poolBefore.begin(), poolBefore.end()))
        << "every key went back";
    // A failure must not be recorded as a success, so the height keeps its initial zero.
    EXPECT_EQ(mixingClient.nLastSuccessHeight, 0);
}

TEST_F(ClientOutputsTest, TooManyOfADenominationIsSkippedThenUsedOnTheSecondPass)
{
    for (const int nHeld : {100, 101}) {
        SCOPED_TRACE(nHeld);
        // The client is shared by both rounds, so the skipped list and the status are emptied for
        // each round to start alike.
        mixingClient.ClearSkippedDenominations();
        mixingClient.strMixingStatus.clear();
        Pay(NewWalletScript(), std::vector<CAmount>(static_cast<size_t>(nHeld), D1));
        FundGroup({5000000});
        {
            LOCK(mixingClient.cs_nocmix);
            // This overload is given no group and finds one itself, so the spend is looked up
            // afterwards through the funding transaction.
            EXPECT_TRUE(mixingClient.CreateDenominated(connman));
        }
        const bool fSkipped = nHeld > 100;
        EXPECT_EQ(mixingClient.IsSkippedDenomination(D1), fSkipped);
        EXPECT_EQ(mixingClient.strMixingStatus, fSkipped ? "Too many 0.010000 denominations, removing." : "");
        // Nothing else fits: the second pass pays the skipped one after all. The first round made
        // the collateral output the second one has.
        const std::vector<CAmount> denoms{D1, D1, D1, D1};
        std::vector<CAmount> expected = denoms;
        // Only the first round expects the collateral output, in front of the denominations. The
        // four of D1 fit in 5000000 either way.
        if (!fSkipped) expected.insert(expected.begin(), CLOAKPAY_MAX_COLLATERAL);
        EXPECT_EQ(SpentAmounts(), expected);
        ConfirmSpend();
    }
    // The last round left D1 on the list, so with D10 added the call below has two entries to
    // clear.
    mixingClient.AddSkippedDenomination(D10);
    ClearSkippedDenominations();
    EXPECT_FALSE(mixingClient.IsSkippedDenomination(D1)) << "a denominated send clears the list";
    EXPECT_FALSE(mixingClient.IsSkippedDenomination(D10));
}

TEST_F(ClientOutputsTest, CollateralFromAnyGroupButALoneDenominationFirst)
{
    FundGroup({D100});
    LOCK(mixingClient.cs_nocmix);
    // The funded coin is itself a denomination, so the tally is asked to include denominated
    // coins. With false as its second argument the call refuses such a group, and nothing may have
    // been spent by then.
    EXPECT_FALSE(mixingClient.MakeCollateralAmounts(FundedGroup(false), false, connman));
    EXPECT_TRUE(SpendsOf(funding).empty());
    EXPECT_TRUE(mixingClient.MakeCollateralAmounts(connman)) << "the second try spends it";
    // A non-empty result also shows that the refused attempt sent nothing, since two spends would
    // give an empty list.
    const std::vector<CAmount> sent = SpentAmounts();
    EXPECT_EQ(sent, (std::vector<CAmount>{CLOAKPAY_MAX_COLLATERAL}));
}

TEST_F(ClientOutputsTest, CollateralOfAPlainGroup)
{
    FundGroup({3000000});
    LOCK(mixingClient.cs_nocmix);
    // 3000000 is no denomination, so the group needs no special permission to be spent.
    EXPECT_TRUE(mixingClient.MakeCollateralAmounts(connman));
    EXPECT_EQ(SpentAmounts(), (std::vector<CAmount>{CLOAKPAY_MAX_COLLATERAL}));
    EXPECT_EQ(mixingClient.nLastSuccessHeight, mixingClient.nCachedBlockHeight.load());
}

} // namespace
