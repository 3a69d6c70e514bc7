// The CloakPay denominations, the rounds of an output, the candidate coins and the choice among
// them, on a synthetic chain.
#include "chain/db_test_util.h"
#include "chain/log_capture.h"
#include "wallet_test_util.h"

#include "util/random.h"
#include "wallet/cloakpay_denominations.h"
#include "wallet/coin_subset.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace wallettest;

constexpr CAmount QVX = PILTS_PER_COIN;
const CAmount D10 = 10 * QVX + 10000;
const CAmount D1 = QVX + 1000;
const CAmount D01 = QVX / 10 + 100;

TEST(CloakPayDenominationsTest, DenominationsCollateralAndBits)
{
    EXPECT_EQ(GetStandardDenominations(), (std::vector<CAmount>{1000010000, 100001000, 10000100, 1000010}));
    EXPECT_EQ(GetSmallestDenomination(), 1000010);
    EXPECT_TRUE(IsStandardDenomination(100001000));
    EXPECT_FALSE(IsStandardDenomination(100000000));

    const std::vector<std::pair<CAmount, bool>> collateral{
        {100000, false}, {200000, true}, {300000, true}, {400000, true}, {500000, false}, {250000, false}, {0, false}};
    for (const auto& item : collateral) EXPECT_EQ(IsCollateralValue(item.first), item.second) << item.first;

    std::vector<int> indexes{7};
    EXPECT_FALSE(DecodeDenominationBits(0, indexes));
    EXPECT_TRUE(indexes.empty());
    EXPECT_TRUE(DecodeDenominationBits(0b1011, indexes));
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 3}));
    EXPECT_FALSE(DecodeDenominationBits(0b10001, indexes)); // bit 4: no such denomination
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 3})) << "an out-of-range set leaves the list alone";
    EXPECT_TRUE(DecodeDenominationBits(-1, indexes)); // read through its low four bits
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 3}));
}

// Tip at height 20; the wallet holds key a.
class CoinSelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LOCK2(cs_main, wallet.cs_wallet);
        chain = fixture.Activate(20);
        wallet.AddKey(a);
    }

    // A confirmed record of a payment from outside with the given outputs to key a; its depth is
    // 21 - nHeight.
    const CWalletTx& Receive(const std::vector<CAmount>& values, int nHeight = 10)
    {
        std::vector<CTxOut> outputs;
        for (const CAmount v : values) outputs.emplace_back(v, P2PKH(a));
        return Load(wallet, RecordIn(wallet, SpendTx({COutPoint(chaintest::TestHash(++nForeign), 0)}, outputs),
                                     nHeight < 0 ? nullptr : chain[nHeight]));
    }

    // A record of a spend of the given own outpoints into outputs to key a.
    const CWalletTx& Spend(const std::vector<COutPoint>& prevouts, const std::vector<CAmount>& values, int nHeight)
    {
        std::vector<CTxOut> outputs;
        for (const CAmount v : values) outputs.emplace_back(v, P2PKH(a));
        return Load(wallet, RecordIn(wallet, SpendTx(prevouts, outputs, ++nForeign), chain[nHeight]));
    }

    // Candidates of the given values, confirmed 6 times, from outside.
    std::vector<COutput> Candidates(const std::vector<CAmount>& values)
    {
        std::vector<COutput> coins;
        for (const CAmount v : values) coins.emplace_back(&Receive({v}, 15), 0, 6, true, true);
        return coins;
    }

    static std::multiset<CAmount> ValuesOf(const CoinSelection& selection)
    {
        std::multiset<CAmount> values;
        for (const auto& coin : selection) values.insert(coin.first->vout[coin.second].nValue);
        return values;
    }

    chaintest::ActiveChainFixture fixture;
    std::vector<CBlockIndex*> chain;
    CWallet wallet;
    const CKey a = NewKey(), foreign = NewKey();
    uint32_t nForeign = 0;
};

TEST_F(CoinSelectionTest, RoundsOfOutputs)
{
    LOCK2(cs_main, wallet.cs_wallet);
    // All outputs denominated, inputs not ours: 0; a mixing spend of it into denominations: 1.
    const CWalletTx& mixed0 = Receive({D1, D1, D01});
    const CWalletTx& mixed1 = Spend({COutPoint(mixed0.GetHash(), 0)}, {D01, D01}, 11);
    // One denominated and one other output.
    const CWalletTx& partly = Receive({D1, 5 * QVX});
    const CWalletTx& collateral = Receive({300000});

    // A chain of 20 mixing spends.
    COutPoint tip(Receive({D10}).GetHash(), 0);
    for (int i = 0; i < 20; i++) tip = COutPoint(Spend({tip}, {D10}, 12).GetHash(), 0);

    struct Case {
        COutPoint outpoint;
        int nReal;
        int nCapped;
    };
    const std::vector<Case> cases{
        {COutPoint(mixed0.GetHash(), 0), 0, 0},
        {COutPoint(mixed1.GetHash(), 1), 1, 1},
        {COutPoint(partly.GetHash(), 0), 0, 0},
        {COutPoint(partly.GetHash(), 1), -2, -2},
        {COutPoint(collateral.GetHash(), 0), -3, -3},
        {COutPoint(mixed0.GetHash(), 3), -4, -4},
        {COutPoint(chaintest::TestHash(999), 0), -1, -1},
        {tip, 16, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wallet.GetRealOutpointCloakPayRounds(c.outpoint), c.nReal) << c.outpoint.ToString();
        EXPECT_EQ(wallet.GetCappedOutpointCloakPayRounds(c.outpoint), c.nCapped) << c.outpoint.ToString();
    }
    // An unheld transaction answers by depth; out-of-range answers are never stored.
    EXPECT_EQ(wallet.GetRealOutpointCloakPayRounds(COutPoint(chaintest::TestHash(999), 0), 3), 2);
    EXPECT_EQ(wallet.GetRealOutpointCloakPayRounds(COutPoint(mixed0.GetHash(), 3)), -4);

    // The cap follows the configured rounds.
    mixingClientSettings.nRounds = 16;
    EXPECT_EQ(wallet.GetCappedOutpointCloakPayRounds(tip), 16);
    mixingClientSettings.nRounds = DEFAULT_MIXING_ROUNDS;
}

TEST_F(CoinSelectionTest, SelectionTable)
{
    LOCK2(cs_main, wallet.cs_wallet);
    struct Case {
        std::vector<CAmount> coins;
        CAmount nTarget;
        std::multiset<CAmount> expected;
    };
    const std::vector<Case> cases{
        // The smaller coins sum to exactly the target.
        {{QVX / 2, 3 * QVX / 10, 5 * QVX}, 8 * QVX / 10, {QVX / 2, 3 * QVX / 10}},
        // 0.9 leaves enough change and beats the 2 QVX coin.
        {{QVX / 2, 4 * QVX / 10, 2 * QVX}, 8 * QVX / 10, {QVX / 2, 4 * QVX / 10}},
        // 0.805 would leave dust change: the larger coin goes alone.
        {{QVX / 2, 305 * QVX / 1000, 2 * QVX}, 8 * QVX / 10, {2 * QVX}},
        // An exact coin alone, though smaller ones sum to it too.
        {{3 * QVX / 10, QVX / 2, 8 * QVX / 10}, 8 * QVX / 10, {8 * QVX / 10}},
        // Pass 1: an exact denomination.
        {{D1, D01}, D1, {D1}},
    };
    for (const Case& c : cases) {
        CoinSelection selection;
        CAmount nValue = -1;
        ASSERT_TRUE(wallet.SelectCoinsMinConf(c.nTarget, 1, 6, Candidates(c.coins), selection, nValue));
        EXPECT_EQ(ValuesOf(selection), c.expected) << c.nTarget;
        CAmount nSum = 0;
        for (const CAmount v : c.expected) nSum += v;
        EXPECT_EQ(nValue, nSum);
    }

    CoinSelection selection;
    CAmount nValue = 0;
    EXPECT_FALSE(wallet.SelectCoinsMinConf(3 * QVX, 1, 6, Candidates({QVX, QVX}), selection, nValue));
    EXPECT_TRUE(selection.empty());
    EXPECT_EQ(nValue, 0);
    // Confirmations: others' coins need nConfTheirs.
    EXPECT_FALSE(wallet.SelectCoinsMinConf(QVX, 1, 7, Candidates({QVX}), selection, nValue));
}

TEST_F(CoinSelectionTest, DenominationsAreTriedLast)
{
    LOCK2(cs_main, wallet.cs_wallet);
    dbtest::DebugCategories debug({"selectcoins"});
    LogCapture log;
    CoinSelection selection;
    CAmount nValue = 0;
    ASSERT_TRUE(wallet.SelectCoinsMinConf(D1 + D01, 1, 6, Candidates({D1, D01, D10}), selection, nValue));
    const std::string text = log.Take();
    const size_t nPass0 = text.find("tryDenom: 0\n");
    const size_t nPass1 = text.find("tryDenom: 1\n");
    ASSERT_NE(nPass0, std::string::npos);
    ASSERT_NE(nPass1, std::string::npos);
    EXPECT_LT(nPass0, nPass1);
    EXPECT_EQ(ValuesOf(selection), (std::multiset<CAmount>{D1, D01}));
}

TEST_F(CoinSelectionTest, SwiftLockLimitsAndDepth)
{
    LOCK2(cs_main, wallet.cs_wallet);
    // The spork's default limit is 1000 QVX: a coin of it is never the smallest larger coin.
    CoinSelection selection;
    CAmount nValue = 0;
    EXPECT_FALSE(wallet.SelectCoinsMinConf(8 * QVX / 10, 1, 6, Candidates({1000 * QVX, QVX / 2}), selection, nValue,
                                           true));
    EXPECT_TRUE(wallet.SelectCoinsMinConf(8 * QVX / 10, 1, 6, Candidates({1000 * QVX, QVX / 2}), selection, nValue,
                                          false));
    EXPECT_EQ(nValue, 1000 * QVX);

    // Coins of 5 confirmations are no candidates of a SwiftLock payment; 6 are.
    const CWalletTx& young = Receive({QVX}, 16);
    const CWalletTx& old = Receive({QVX}, 15);
    std::vector<COutput> coins;
    wallet.AvailableCoins(coins, true, nullptr, false, ALL_COINS, true);
    std::set<uint256> listed;
    for (const COutput& out : coins) listed.insert(out.tx->GetHash());
    EXPECT_EQ(listed.count(young.GetHash()), 0u);
    EXPECT_EQ(listed.count(old.GetHash()), 1u);

    // The subset search never lets a try pass the limit.
    CFastRandomState rng(true);
    std::vector<char> vfBest;
    CAmount nBest = 0;
    ApproximateBestSubset({600 * QVX, 500 * QVX, 300 * QVX}, 1400 * QVX, 800 * QVX, vfBest, nBest, true, 1000 * QVX,
                          rng);
    EXPECT_EQ(nBest, 800 * QVX);
    EXPECT_EQ(vfBest, (std::vector<char>{false, true, true}));
}

TEST_F(CoinSelectionTest, AvailableCoinsFilters)
{
    LOCK2(cs_main, wallet.cs_wallet);
    const CWalletTx& plain = Receive({QVX, 0, D1, 200000, 10000 * QVX});
    Receive({2 * QVX}, -1);                                        // unconfirmed, not in the pool
    Load(wallet, RecordIn(wallet, CoinbaseTx(P2PKH(a), 50 * QVX), chain[17])); // immature
    const CWalletTx& spent = Receive({3 * QVX});
    Spend({COutPoint(spent.GetHash(), 0)}, {QVX}, 12);
    const CWalletTx& foreignPay =
        Load(wallet, RecordIn(wallet, SpendTx({COutPoint(chaintest::TestHash(500), 0)}, {CTxOut(QVX, P2PKH(foreign)), CTxOut(4 * QVX, P2PKH(a))}), chain[10]));
    wallet.LockCoin(COutPoint(plain.GetHash(), 4));

    const auto values = [&](AvailableCoinsType type, const CCoinControl* control = nullptr, bool fZero = false) {
        std::vector<COutput> coins;
        wallet.AvailableCoins(coins, true, control, fZero, type);
        std::multiset<CAmount> result;
        for (const COutput& out : coins) result.insert(out.tx->vout[out.i].nValue);
        return result;
    };
    EXPECT_EQ(values(ALL_COINS), (std::multiset<CAmount>{QVX, D1, 200000, QVX, 4 * QVX}));
    EXPECT_EQ(values(ALL_COINS, nullptr, true), (std::multiset<CAmount>{QVX, 0, D1, 200000, QVX, 4 * QVX}));
    EXPECT_EQ(values(ONLY_DENOMINATED), (std::multiset<CAmount>{D1}));
    EXPECT_EQ(values(ONLY_NONDENOMINATED), (std::multiset<CAmount>{QVX, QVX, 4 * QVX}));
    EXPECT_EQ(values(ONLY_CLOAKPAY_COLLATERAL), (std::multiset<CAmount>{200000}));
    // The locked masternode collateral is listed under its own type only.
    EXPECT_EQ(values(ONLY_MASTERNODE_COLLATERAL), (std::multiset<CAmount>{10000 * QVX}));

    CCoinControl control;
    control.Select(COutPoint(foreignPay.GetHash(), 1));
    EXPECT_EQ(values(ALL_COINS, &control), (std::multiset<CAmount>{4 * QVX}));
    control.fAllowOtherInputs = true;
    EXPECT_EQ(values(ALL_COINS, &control).size(), 5u);
}

TEST_F(CoinSelectionTest, CoinControl)
{
    LOCK2(cs_main, wallet.cs_wallet);
    const CWalletTx& own = Receive({QVX, 2 * QVX});
    const COutPoint unheld(chaintest::TestHash(777), 0);

    // Without other inputs only the listed candidates count; an unheld outpoint is not one.
    CCoinControl control;
    control.Select(unheld);
    control.Select(COutPoint(own.GetHash(), 0));
    CoinSelection selection;
    CAmount nValue = 0;
    EXPECT_TRUE(wallet.SelectCoins(QVX / 2, selection, nValue, &control));
    EXPECT_EQ(ValuesOf(selection), (std::multiset<CAmount>{QVX}));
    nValue = 0;
    EXPECT_FALSE(wallet.SelectCoins(3 * QVX / 2, selection, nValue, &control));

    // With other inputs allowed every listed outpoint must be the wallet's.
    control.fAllowOtherInputs = true;
    selection.clear();
    nValue = 0;
    EXPECT_FALSE(wallet.SelectCoins(QVX / 2, selection, nValue, &control));
    CCoinControl out;
    out.fAllowOtherInputs = true;
    out.Select(COutPoint(own.GetHash(), 5));
    EXPECT_FALSE(wallet.SelectCoins(QVX / 2, selection, nValue, &out));

    // A listed coin is always taken, and what it lacks is selected beside it.
    CCoinControl preset;
    preset.fAllowOtherInputs = true;
    preset.Select(COutPoint(own.GetHash(), 0));
    selection.clear();
    nValue = 0;
    EXPECT_TRUE(wallet.SelectCoins(2 * QVX + QVX / 2, selection, nValue, &preset));
    EXPECT_EQ(ValuesOf(selection), (std::multiset<CAmount>{QVX, 2 * QVX}));
    EXPECT_EQ(nValue, 3 * QVX);
}

TEST_F(CoinSelectionTest, DenominatedSelection)
{
    LOCK2(cs_main, wallet.cs_wallet);
    // Two rounds behind each coin of the mixing chain's last spend.
    const CWalletTx& r0 = Receive({D1, D1, D01, D01, D01});
    const CWalletTx& r1 = Spend({COutPoint(r0.GetHash(), 0), COutPoint(r0.GetHash(), 2)}, {D1, D01, D01}, 11);
    const CWalletTx& r2 = Spend({COutPoint(r1.GetHash(), 0), COutPoint(r1.GetHash(), 1)}, {D1, D01, D01}, 12);
    const CWalletTx& unmixed = Receive({D1});

    CoinSelection selection;
    CAmount nValue = 0;
    // Whole denominations of enough rounds, at most one smallest denomination over the target.
    ASSERT_TRUE(wallet.SelectCoins(D1 + D01 - 1, selection, nValue, nullptr, ONLY_DENOMINATED));
    EXPECT_EQ(nValue, D1 + D01);
    for (const auto& coin : selection) EXPECT_EQ(coin.first, &r2);
    EXPECT_FALSE(wallet.SelectCoins(3 * D1, selection, nValue = 0, nullptr, ONLY_DENOMINATED));

    // Coin control that allows other inputs does not force its coins in: the walk decides.
    CCoinControl control;
    control.fAllowOtherInputs = true;
    control.Select(COutPoint(unmixed.GetHash(), 0));
    selection.clear();
    nValue = 0;
    ASSERT_TRUE(wallet.SelectCoins(D01, selection, nValue, &control, ONLY_DENOMINATED));
    EXPECT_EQ(selection.count(std::make_pair(&unmixed, 0u)), 0u);
}

TEST(CoinOutputTest, MixingPriorityAndText)
{
    CWallet wallet;
    const CKey key = NewKey();
    const CWalletTx wtx(&wallet, SpendTx({COutPoint(chaintest::TestHash(1), 0)},
                                         {CTxOut(D1, P2PKH(key)), CTxOut(25 * QVX + 5, P2PKH(key)),
                                          CTxOut(QVX - 1, P2PKH(key))}));
    EXPECT_EQ(COutput(&wtx, 0, 3, true, true).GetMixingPriority(), 10000);
    EXPECT_EQ(COutput(&wtx, 1, 3, true, true).GetMixingPriority(), -25);
    EXPECT_EQ(COutput(&wtx, 2, 3, true, true).GetMixingPriority(), 20000);
    EXPECT_EQ(COutput(&wtx, 1, 3, true, true).ToString(),
              "COutput(" + wtx.GetHash().ToString() + ", 1, 3) [25.00000005]");
}

} // namespace
