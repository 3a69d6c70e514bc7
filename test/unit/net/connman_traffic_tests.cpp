#include "net/connman.h"

#include "net/larger_blocks.h"
#include "util/time.h"

#include "../util/log_capture.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kStart = 1700000000;
constexpr uint64_t kDay = 86400;

class ConnmanTrafficTest : public testing::Test
{
protected:
    void SetUp() override { SetMockTime(kStart); }
    void TearDown() override
    {
        SetMockTime(0);
        fLargerBlocksActive = false;
    }
    CConnman connman;
};

TEST_F(ConnmanTrafficTest, NoTargetMeansNoLimit)
{
    connman.RecordBytesSent(5000000000ULL);
    EXPECT_FALSE(connman.IsUploadTargetReached(false));
    EXPECT_FALSE(connman.IsUploadTargetReached(true));
    EXPECT_EQ(connman.UploadBytesLeft(), 0u);
    EXPECT_EQ(connman.UploadCycleTimeLeft(), 0u);
    EXPECT_EQ(connman.UploadTargetTimeframe(), kDay);
}

TEST_F(ConnmanTrafficTest, TotalsCountEveryByte)
{
    connman.RecordBytesReceived(10);
    connman.RecordBytesReceived(5);
    connman.RecordBytesSent(7);
    SetMockTime(kStart + 2 * kDay); // a new cycle does not touch the total
    connman.RecordBytesSent(8);
    EXPECT_EQ(connman.TotalBytesReceived(), 15u);
    EXPECT_EQ(connman.TotalBytesSent(), 15u);
    connman.ApplyOptions(CConnmanOptions());
    EXPECT_EQ(connman.TotalBytesReceived(), 0u);
    EXPECT_EQ(connman.TotalBytesSent(), 0u);
}

TEST_F(ConnmanTrafficTest, SmallTargetsAreKeptWithAWarning)
{
    const struct {
        uint64_t target;
        bool warned;
    } cases[] = {
        {0, false},
        {100ULL * 1048576, true}, // below 144 x 2000000
        {287999999, true},
        {288000000, false},
    };
    for (const auto& c : cases) {
        LogCapture log;
        connman.SetUploadTarget(c.target);
        const std::string text = log.Finish();
        EXPECT_EQ(connman.UploadTarget(), c.target);
        EXPECT_EQ(text.find("Max outbound target is very small") != std::string::npos, c.warned) << text;
        if (c.target == 100ULL * 1048576) {
            EXPECT_EQ(text, "Max outbound target is very small (104857600 bytes) and will be overshot. Recommended "
                            "minimum is 288000000 bytes.\n");
        }
    }
}

TEST_F(ConnmanTrafficTest, CycleTimeAndBytesLeft)
{
    connman.SetUploadTarget(500000000);
    EXPECT_EQ(connman.UploadCycleTimeLeft(), kDay); // no byte sent yet
    EXPECT_EQ(connman.UploadBytesLeft(), 500000000u);

    connman.RecordBytesSent(1000);
    SetMockTime(kStart + 3600);
    EXPECT_EQ(connman.UploadCycleTimeLeft(), kDay - 3600);
    EXPECT_EQ(connman.UploadBytesLeft(), 500000000u - 1000);
    SetMockTime(kStart + kDay);
    EXPECT_EQ(connman.UploadCycleTimeLeft(), 0u);
    SetMockTime(kStart + kDay + 1); // the cycle is over but no byte has opened the next one
    EXPECT_EQ(connman.UploadCycleTimeLeft(), 0u);
    EXPECT_EQ(connman.UploadBytesLeft(), 500000000u - 1000);

    // The first byte after the cycle opens a new one and is counted in it.
    connman.RecordBytesSent(1);
    EXPECT_EQ(connman.UploadBytesLeft(), 500000000u - 1);
    EXPECT_EQ(connman.UploadCycleTimeLeft(), kDay);

    // A changed timeframe restarts the cycle now; setting the same one does not.
    SetMockTime(kStart + kDay + 100);
    connman.SetUploadTargetTimeframe(kDay);
    EXPECT_EQ(connman.UploadCycleTimeLeft(), kDay - 99);
    connman.SetUploadTargetTimeframe(3600);
    EXPECT_EQ(connman.UploadCycleTimeLeft(), 3600u);
    EXPECT_EQ(connman.UploadTargetTimeframe(), 3600u);
}

TEST_F(ConnmanTrafficTest, TargetReachedKeepsAReserveForNewBlocks)
{
    struct Case {
        uint64_t target;
        uint64_t sent;
        uint64_t secondsLeft; // in the cycle the bytes opened
        bool largerBlocks;
        bool historical;
        bool reached;
    };
    const Case cases[] = {
        // Anything but an old block: reached once the cycle's bytes equal the target.
        {10000000, 9999999, 600, false, false, false},
        {10000000, 10000000, 600, false, false, true},
        // Ten minutes left keep one largest block back from old blocks...
        {10000000, 8999999, 600, false, true, false},
        {10000000, 9000000, 600, false, true, true},
        {10000000, 7999999, 600, true, true, false},
        {10000000, 8000000, 600, true, true, true},
        {10000000, 8000000, 1199, true, true, true},
        {10000000, 5999999, 1200, true, true, false},
        {10000000, 6000000, 1200, true, true, true},
        {10000000, 6000000, 1200, false, true, false},
        {10000000, 8000000, 1200, false, true, true},
        // ... nine minutes keep none.
        {10000000, 9999999, 540, false, true, false},
        {10000000, 10000000, 540, false, true, true},
        // A reserve as large as the target stops old blocks at once.
        {1000000, 1, 600, false, true, true},
        {1000000, 1, 540, false, true, false},
    };
    for (const Case& c : cases) {
        CConnman manager;
        {
            LogCapture quiet;
            manager.SetUploadTarget(c.target);
        }
        fLargerBlocksActive = c.largerBlocks;
        SetMockTime(kStart);
        manager.RecordBytesSent(c.sent);
        SetMockTime(kStart + static_cast<int64_t>(kDay - c.secondsLeft));
        ASSERT_EQ(manager.UploadCycleTimeLeft(), c.secondsLeft);
        EXPECT_EQ(manager.IsUploadTargetReached(c.historical), c.reached)
            << c.target << " " << c.sent << " " << c.secondsLeft << " " << c.largerBlocks << " " << c.historical;
    }
}

} // namespace
