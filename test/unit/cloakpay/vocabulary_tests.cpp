// The shared vocabulary of mixing: denomination bit sets and their texts, collateral values and
// the pool messages.
#include "cloakpay/cloakpay.h"
#include "cloakpay/mixing_seams.h"
#include "primitives/script.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Each value is a power of ten of coins plus one hundred-thousandth of itself: 10 * 100000000 +
// 10000 = 1000010000. Each is a tenth of the one before, and a round amount such as 100000000
// matches none of them.
constexpr CAmount DENOM_10 = 1000010000;
constexpr CAmount DENOM_1 = 100001000;
constexpr CAmount DENOM_01 = 10000100;
constexpr CAmount DENOM_001 = 1000010;

std::vector<CTxOut> Outputs(const std::vector<CAmount>& amounts)
{
    std::vector<CTxOut> outputs;
    for (CAmount nAmount : amounts) outputs.emplace_back(nAmount, CScript());
    return outputs;
}

class VocabularyTest : public testing::Test
{
protected:
    // The bit numbers used in the tests are positions in vecDenominations, so the list has to be
    // filled before any of them runs.
    void SetUp() override { CCloakPay::InitDenominations(); }
    // The installed hook captures this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { SetMixingDraws({}); }

    // The draws come from the list, in order.
    void DrawFrom(std::vector<int> draws)
    {
        // Assigning drops draws left over from an earlier list. The list must cover each draw the
        // code makes, because front() on an empty deque is undefined.
        queued.assign(draws.begin(), draws.end());
        SetMixingDraws([this](int) {
            const int n = queued.front();
            queued.pop_front();
            return n;
        });
    }
    std::deque<int> queued;
};

TEST_F(VocabularyTest, DenominationsLargestFirst)
{
    // Position gives the bit: index 0, the largest, is bit 0 (value 1), and index 3, the smallest,
    // is bit 3 (value 8).
    EXPECT_EQ(vecDenominations, (std::vector<CAmount>{DENOM_10, DENOM_1, DENOM_01, DENOM_001}));
    EXPECT_TRUE(CCloakPay::IsStandardDenomination(DENOM_001));
    EXPECT_FALSE(CCloakPay::IsStandardDenomination(100000000));
}

TEST_F(VocabularyTest, DecodeDenominationBits)
{
    struct Case {
        int nDenom;
        bool fResult;
        std::vector<int> bits;
    };
    // A marker that no decoding yields, so a case can tell a vector left alone from one that was
    // emptied. Values from 16 up are refused before the vector is touched, while 0 and -16 empty
    // it and then fail for want of a low bit. -1 has all four low bits set and decodes like 15.
    const std::vector<int> untouched{9, 9};
    const std::vector<Case> cases{
        {0, false, {}},      {16, false, untouched}, {5, true, {0, 2}},     {-1, true, {0, 1, 2, 3}},
        {15, true, {0, 1, 2, 3}}, {8, true, {3}},    {1 << 30, false, untouched}, {-16, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<int> bits = untouched;
        EXPECT_EQ(CCloakPay::DecodeDenominationBits(c.nDenom, bits), c.fResult) << c.nDenom;
        EXPECT_EQ(bits, c.bits) << c.nDenom;
    }
}

TEST_F(VocabularyTest, DenominationsText)
{
    // Parts are joined from bit 0 upwards, so 9 = 1 + 8 gives the largest and the smallest
    // denomination.
    const std::vector<std::pair<int, std::string>> cases{
        {0, "non-denom"},
        {16, "out-of-bounds"},
        {2, "1.00001"},
        {15, "10.0001+1.00001+0.100001+0.0100001"},
        {9, "10.0001+0.0100001"},
    };
    for (const auto& c : cases) EXPECT_EQ(CCloakPay::DenominationsText(c.first), c.second) << c.first;
}

TEST_F(VocabularyTest, BitsOfOutputs)
{
    // Index 1 and index 2 give 2 + 4 = 6. A repeated amount adds nothing, and a single amount
    // outside the list turns the whole result into 0.
    EXPECT_EQ(CCloakPay::DenominationBitsForOutputs(Outputs({DENOM_1, DENOM_01}), false), 6);
    EXPECT_EQ(CCloakPay::DenominationBitsForOutputs(Outputs({DENOM_1, DENOM_01, DENOM_01}), false), 6);
    EXPECT_EQ(CCloakPay::DenominationBitsForOutputs(Outputs({DENOM_1, DENOM_01, 100000000}), false), 0);
    EXPECT_EQ(CCloakPay::DenominationBitsForOutputs({}, false), 0);
    EXPECT_EQ(CCloakPay::DenominationBitsForOutputs(Outputs({DENOM_10, DENOM_001}), false), 9);
}

TEST_F(VocabularyTest, RandomSingleBitFollowsTheDraws)
{
    const std::vector<CTxOut> outputs = Outputs({DENOM_1, DENOM_01});
    // Bit 0 is not used, whatever its draw; bit 1 is, and its draw decides.
    DrawFrom({1, 1});
    // Draws are taken per denomination from bit 0 up and stop at the first used bit that draws 1.
    // With 0, 0, 1 bits 0 and 1 are passed over and bit 2 gives 4; with 1, 0, 0, 1 only the unused
    // bits 0 and 3 draw 1, so nothing is chosen.
    EXPECT_EQ(CCloakPay::DenominationBitsForOutputs(outputs, true), 2);
    DrawFrom({0, 0, 1});
    EXPECT_EQ(CCloakPay::DenominationBitsForOutputs(outputs, true), 4);
    DrawFrom({1, 0, 0, 1});
    EXPECT_EQ(CCloakPay::DenominationBitsForOutputs(outputs, true), 0) << "every output denominated, no bit drawn";
    // The amounts become outputs from the last one back.
    DrawFrom({0, 1});
    EXPECT_EQ(CCloakPay::DenominationBitsForAmounts({DENOM_01, DENOM_1}), 2);

    // With the hook removed the results vary, so only their form is checked: no bit, or exactly
    // one of the two used. A 6 would mean that both were kept.
    SetMixingDraws({});
    for (int i = 0; i < 50; ++i) {
        const int nBits = CCloakPay::DenominationBitsForOutputs(outputs, true);
        EXPECT_TRUE(nBits == 0 || nBits == 2 || nBits == 4) << nBits;
    }
}

TEST_F(VocabularyTest, CollateralValues)
{
    // Accepted are the whole multiples of 100000 from 2 to 4; 250000 lies within that range but is
    // no multiple.
    const std::vector<std::pair<CAmount, bool>> cases{
        {100000, false}, {200000, true}, {300000, true}, {400000, true}, {250000, false}, {500000, false}};
    for (const auto& c : cases) EXPECT_EQ(CCloakPay::IsCollateralValue(c.first), c.second) << c.first;
}

TEST_F(VocabularyTest, MessageTexts)
{
    EXPECT_EQ(CCloakPay::GetMessageByID(MSG_ALREADY_HAVE_INPUT), "Already have that input.");
    EXPECT_EQ(CCloakPay::GetMessageByID(MSG_QUEUE_FULL), "Masternode queue is full.");
    EXPECT_EQ(CCloakPay::GetMessageByID(MSG_ENTRIES_ADDED), "Your entries added successfully.");
    // Numbers outside the known messages, negative ones included, must fall back to the default
    // text.
    EXPECT_EQ(CCloakPay::GetMessageByID(static_cast<PoolMessage>(22)), "Unknown response.");
    EXPECT_EQ(CCloakPay::GetMessageByID(static_cast<PoolMessage>(-1)), "Unknown response.");
    // Pins the numeric values, so an enumerator inserted earlier in the list shows up here.
    EXPECT_EQ(static_cast<int>(MSG_INCOMPATIBLE_VERSION), 18);
    EXPECT_EQ(static_cast<int>(MSG_SUCCESS), 20);
}

} // namespace
