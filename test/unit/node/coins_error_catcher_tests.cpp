/*
 * Checks that CCoinsViewErrorCatcher passes reads on to the view below it and ends the process
 * when such a read fails with a runtime error. StubView plays that lower view and throws what its
 * failure member selects. Ending at once matters because a failed read must not be taken for a
 * coin that does not exist.
 */
#include "node/coins_error_catcher.h"

#include "node/console_ui.h"
#include "primitives/coins.h"

#include "primitives/coin_test_util.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A base view with one coin, or one that fails the way a database does.
class StubView : public CCoinsView
{
public:
    enum Failure { NONE, RUNTIME_ERROR, LOGIC_ERROR };
    Failure failure = NONE;
    COutPoint known{uint256S("11"), 0};

    bool GetCoin(const COutPoint& outpoint, Coin& coin) const override
    {
        if (failure == RUNTIME_ERROR) throw std::runtime_error("bad block");
        if (failure == LOGIC_ERROR) throw std::logic_error("a bug");
        if (outpoint != known) return false;
        coin = Coin(CTxOut(5, cointest::KeyHashScript()), 7, false);
        return true;
    }
    uint256 GetBestBlock() const override { return uint256S("22"); }
};

TEST(CoinsViewErrorCatcher, ForwardsToItsBase)
{
    StubView base;
    CCoinsViewErrorCatcher catcher(&base);
    Coin coin;
    EXPECT_TRUE(catcher.GetCoin(base.known, coin));
    EXPECT_EQ(coin.nHeight, 7u);
    EXPECT_FALSE(catcher.GetCoin(COutPoint(uint256S("33"), 1), coin));
    EXPECT_TRUE(catcher.HaveCoin(base.known));
    EXPECT_EQ(catcher.GetBestBlock(), uint256S("22"));

    // A logic error is a mistake in the program, not a failed read, so it has to reach the caller
    // unchanged.
    base.failure = StubView::LOGIC_ERROR;
    EXPECT_THROW(catcher.GetCoin(base.known, coin), std::logic_error);
}

TEST(CoinsViewErrorCatcherDeathTest, AReadErrorEndsTheProcessAtOnce)
{
    // In this style the child process runs the test program anew instead of going on from a bare
    // fork, which is more dependable when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StubView base;
    base.failure = StubView::RUNTIME_ERROR;
    CCoinsViewErrorCatcher catcher(&base);
    Coin coin;
    // The statement runs in the child, so the console handlers are connected there and not in this
    // process. They print the message to standard error, where EXPECT_DEATH looks for it.
    EXPECT_DEATH(
        {
            ConnectConsoleUI();
            catcher.GetCoin(base.known, coin);
        },
        "Error: Error reading from database, shutting down\\.");
}

} // namespace
