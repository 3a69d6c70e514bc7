#include "net/ask_for.h"
#include "net/node.h"
#include "net/poisson_send_time.h"
#include "util/random.h"
#include "util/time.h"

#include "fixed_draw.h"
#include "node_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A fresh item each call, so tests never share entries of the process-wide map.
CInv NewItem()
{
    return CInv(MSG_TX, GetRandHash());
}

std::vector<int64_t> RequestTimes(const CNode& node)
{
    std::vector<int64_t> times;
    for (const auto& [time, inv] : node.mapAskFor) times.push_back(time);
    return times;
}

TEST(AskForTest, TheFirstRequestIsDueAtOnceAndARetryWaitsTwoMinutes)
{
    auto first = nodetest::InboundNode();
    auto second = nodetest::InboundNode();
    const CInv inv = NewItem();

    const int64_t before = GetTimeMicroseconds();
    first->AskFor(inv);
    const int64_t after = GetTimeMicroseconds();
    ASSERT_EQ(first->mapAskFor.size(), 1u);
    const int64_t firstTime = first->mapAskFor.begin()->first;
    EXPECT_GE(firstTime, before - 1000000);
    EXPECT_LE(firstTime, after - 1000000 + 1000); // a second in the past, allowing for earlier calls
    EXPECT_EQ(mapAskedForTimes.find(inv.hash)->second, firstTime);

    // The same peer asks only once; another peer waits for the first request to time out.
    first->AskFor(inv);
    EXPECT_EQ(first->mapAskFor.size(), 1u);
    second->AskFor(inv);
    ASSERT_EQ(second->mapAskFor.size(), 1u);
    EXPECT_EQ(second->mapAskFor.begin()->first, firstTime + ASK_FOR_RETRY_MICROS);
    EXPECT_EQ(mapAskedForTimes.find(inv.hash)->second, firstTime + ASK_FOR_RETRY_MICROS);
}

TEST(AskForTest, RequestTimesStrictlyIncreaseInOrderOfArrival)
{
    auto node = nodetest::InboundNode();
    std::vector<CInv> items;
    for (int i = 0; i < 50; ++i) {
        items.push_back(NewItem());
        node->AskFor(items.back());
    }
    const std::vector<int64_t> times = RequestTimes(*node);
    ASSERT_EQ(times.size(), items.size());
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]);
    size_t i = 0;
    for (const auto& [time, inv] : node->mapAskFor) EXPECT_EQ(inv, items[i++]);
}

TEST(AskForTest, AFullRequestMapDropsRequestsWithARateLimitedWarning)
{
    SetMockTime(1500000000);
    auto node = nodetest::InboundNode();
    for (size_t i = 0; i <= MAPASKFOR_MAX_SZ; ++i) node->mapAskFor.emplace(int64_t(i), CInv(MSG_TX, uint256()));

    LogCapture capture;
    node->AskFor(NewItem());
    node->AskFor(NewItem());
    SetMockTime(1500000000 + ASK_FOR_WARNING_INTERVAL + 1);
    node->AskFor(NewItem());
    const std::string log = capture.Finish();
    SetMockTime(0);

    EXPECT_EQ(node->mapAskFor.size(), MAPASKFOR_MAX_SZ + 1);
    EXPECT_TRUE(node->setAskFor.empty());
    EXPECT_EQ(CountOf(log, "CNode::AskFor -- WARNING: inventory message dropped"), 2u) << log;
    EXPECT_NE(log.find("mapAskFor.size = 50001, setAskFor.size = 0, MAPASKFOR_MAX_SZ = 50000, "
                       "SETASKFOR_MAX_SZ = 100000, nSkipped = 1, peer=7"),
              std::string::npos)
        << log;
    EXPECT_EQ(node->nSkippedWarnings, 0);
}

TEST(PoissonSendTimeTest, IntervalsFollowTheDraw)
{
    const int64_t now = 1000000;
    FixedDraw draw(0);
    EXPECT_EQ(NextPoissonSendTime(now, 5), now);
    draw.Set(uint64_t{1} << 47); // u = 1/2: the median interval, mean x ln 2
    EXPECT_EQ(NextPoissonSendTime(now, 0), now);
    EXPECT_EQ(NextPoissonSendTime(now, 10), now + 6931472);
    EXPECT_EQ(NextPoissonSendTime(now, 1), now + 693147);
}

} // namespace
