/*
 * Checks how a validation state moves between valid, invalid and error, and which of its score,
 * code, texts and corruption flag each call replaces. DoS and Invalid hand back their first
 * boolean argument, or false in the calls shown, so callers can return them directly. Error mode,
 * once entered, is not left by a later DoS.
 */
#include "chain/validation_state.h"

#include <gtest/gtest.h>

TEST(ValidationState, FreshStateIsValidAndFormatsEmptyReasonWithCodeZero)
{
    const CValidationState state;
    EXPECT_TRUE(state.IsValid());
    EXPECT_FALSE(state.IsInvalid());
    EXPECT_FALSE(state.IsError());
    EXPECT_FALSE(state.CorruptionPossible());
    EXPECT_EQ(state.GetRejectCode(), 0u);
    EXPECT_EQ(FormatStateMessage(state), " (code 0)");
}

TEST(ValidationState, DoSAccumulatesScoreAndTakesTheLatestReason)
{
    CValidationState state;
    EXPECT_FALSE(state.DoS(10, false, REJECT_INVALID, "first"));
    // The true returned is the second argument passed through; the state is invalid all the same.
    EXPECT_TRUE(state.DoS(5, true, REJECT_NONSTANDARD, "second", true, "detail"));
    int nDoS = -1;
    ASSERT_TRUE(state.IsInvalid(nDoS));
    // 10 + 5: scores add up, while code, reason and detail are replaced.
    EXPECT_EQ(nDoS, 15);
    EXPECT_EQ(state.GetRejectCode(), REJECT_NONSTANDARD);
    EXPECT_EQ(state.GetRejectReason(), "second");
    EXPECT_TRUE(state.CorruptionPossible());
    EXPECT_EQ(FormatStateMessage(state), "second, detail (code 64)");
}

TEST(ValidationState, InvalidCarriesNoScoreAndClearsTheCorruptionFlag)
{
    CValidationState state;
    // Sets the corruption flag with a zero score, so that the clearing by Invalid can be seen.
    state.DoS(0, false, REJECT_INVALID, "x", true);
    EXPECT_FALSE(state.Invalid(false, REJECT_INVALID, "bad-txns-premature-spend-of-coinbase", "depth 4"));
    int nDoS = -1;
    ASSERT_TRUE(state.IsInvalid(nDoS));
    EXPECT_EQ(nDoS, 0);
    EXPECT_FALSE(state.CorruptionPossible());
    EXPECT_EQ(state.GetDebugMessage(), "depth 4");
}

TEST(ValidationState, ErrorModeKeepsScoreAndModeButTakesNewTexts)
{
    CValidationState state;
    state.DoS(20, false, REJECT_INVALID, "before");
    EXPECT_FALSE(state.Error("disk failure"));
    // The reason given while invalid stays: Error only records one while the state is valid.
    EXPECT_EQ(state.GetRejectReason(), "before");
    EXPECT_TRUE(state.IsError());

    state.DoS(100, false, REJECT_NONSTANDARD, "after", false, "more");
    EXPECT_TRUE(state.IsError());
    int nDoS = -1;
    EXPECT_FALSE(state.IsInvalid(nDoS));
    // Outside the invalid mode the output argument is left untouched.
    EXPECT_EQ(nDoS, -1);
    EXPECT_EQ(state.GetRejectCode(), REJECT_NONSTANDARD);
    EXPECT_EQ(state.GetRejectReason(), "after");
    EXPECT_EQ(state.GetDebugMessage(), "more");

    CValidationState fresh;
    fresh.Error("first");
    fresh.Error("second");
    EXPECT_EQ(fresh.GetRejectReason(), "first");
}
