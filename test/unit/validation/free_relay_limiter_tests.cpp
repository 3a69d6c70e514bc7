// The byte budget of transactions below the relay fee.
#include "validation/free_relay_limiter.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(FreeRelayLimiter, AdmitsWhileTheCountBeforeTheTransactionIsBelowTheLimit)
{
    CFreeRelayLimiter limiter;
    const double dLimit = 15 * 10 * 1000;
    EXPECT_TRUE(limiter.Admit(100000, 1000, dLimit));
    // The count is still below the limit: this one crosses it and gets through.
    EXPECT_TRUE(limiter.Admit(60000, 1000, dLimit));
    EXPECT_DOUBLE_EQ(limiter.FreeCount(), 160000);
    EXPECT_FALSE(limiter.Admit(1, 1000, dLimit));
    EXPECT_DOUBLE_EQ(limiter.FreeCount(), 160000);

    // Ten minutes later about 37 % is left, and room again.
    EXPECT_TRUE(limiter.Admit(1000, 1600, dLimit));
    EXPECT_NEAR(limiter.FreeCount(), 160000 * std::pow(1 - 1.0 / 600, 600) + 1000, 1e-6);
    EXPECT_NEAR(std::pow(1 - 1.0 / 600, 600), 0.3676, 1e-4);

    limiter.Reset();
    EXPECT_EQ(limiter.FreeCount(), 0);
    EXPECT_FALSE(limiter.Admit(1, 2000, 0)); // no budget at all
}
