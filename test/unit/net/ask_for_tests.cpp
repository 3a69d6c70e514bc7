#include "net/ask_for.h"
#include "net/node.h"
#include "net/poisson_send_time.h"
#include "serialize/arith_uint256.h"
#include "util/random.h"
#include "util/time.h"

#include "fixed_draw.h"
#include "node_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Microseconds, like the turns and retry intervals added to it.
constexpr int64_t NOW = 1700000000000000;

// A fresh item each call, so tests never share entries of the process-wide schedule.
CInv NewItem(int type = MSG_TX)
{
    return CInv(type, GetRandHash());
}

// All peers share one address, so only the id tells them apart in the schedule. The last argument
// is the inverse of fInbound.
std::unique_ptr<CNode> Peer(NodeId id, bool fInbound)
{
    return std::make_unique<CNode>(id, NODE_NETWORK, 100, INVALID_SOCKET, nodetest::PeerAt("1.2.3.4", 18444), "",
                                   fInbound, !fInbound);
}

// Searches by value because mapAskFor is ordered by time, not by item. A missing item fails the
// test without stopping it, so the 0 returned can cause further mismatches.
int64_t TurnOf(const CNode& node, const CInv& inv)
{
    for (const auto& [time, item] : node.mapAskFor) {
        if (item == inv) return time;
    }
    ADD_FAILURE() << "no request of " << inv.ToString();
    return 0;
}

class AskForTest : public testing::Test
{
protected:
    void SetUp() override { mapAskedForTimes.clear(); }
    void TearDown() override { mapAskedForTimes.clear(); }
};

TEST_F(AskForTest, TheFirstAnnouncerIsAskedAtOnceAndEachLaterOneAfterTheRetryOfTheOneBefore)
{
    struct Case {
        const char* what;
        int type;
        int64_t nRetry;
    };
    const Case cases[] = {
        {"transaction", MSG_TX, 5000000},
        {"governance vote", MSG_GOVERNANCE_OBJECT_VOTE, 5000000},
        {"lock request", MSG_TXLOCK_REQUEST, 2000000},
        {"lock vote", MSG_TXLOCK_VOTE, 2000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mapAskedForTimes.clear();
        EXPECT_EQ(AskForRetryMicros(c.type), c.nRetry);
        std::vector<std::unique_ptr<CNode>> peers;
        for (NodeId id = 1; id <= 3; ++id) peers.push_back(Peer(id, true));
        const CInv inv = NewItem(c.type);
        // Every peer announces at the same NOW, so any difference between turns comes from the
        // schedule. With a 5 s retry the second is due at NOW + 5 s and the third at NOW + 10 s.
        for (auto& peer : peers) peer->AskFor(inv, NOW);
        // A second in the past, so that the request is due at once.
        EXPECT_LE(TurnOf(*peers[0], inv), NOW - 1000000 + 10);
        EXPECT_EQ(TurnOf(*peers[1], inv), NOW + c.nRetry);
        EXPECT_EQ(TurnOf(*peers[2], inv), NOW + 2 * c.nRetry);

        // The same peer asks only once.
        peers[1]->AskFor(inv, NOW + 1);
        EXPECT_EQ(peers[1]->mapAskFor.size(), 1u);
        // A late announcer waits only for the turns still to come.
        auto late = Peer(4, true);
        // 60 s later even the longest queue, ending at NOW + 10 s, has passed, so nothing is left
        // to wait for.
        late->AskFor(inv, NOW + 60000000);
        EXPECT_LE(TurnOf(*late, inv), NOW + 60000000);
    }
}

TEST_F(AskForTest, OutboundAnnouncersQueueOnlyBehindTheFirstRequestAndEachOther)
{
    const CInv inv = NewItem();
    std::vector<std::unique_ptr<CNode>> peers;
    auto announce = [&](NodeId id, bool fInbound) {
        peers.push_back(Peer(id, fInbound));
        peers.back()->AskFor(inv, NOW);
        return TurnOf(*peers.back(), inv);
    };
    const int64_t r = ASK_FOR_RETRY_MICROS;
    EXPECT_LE(announce(1, true), NOW);
    EXPECT_EQ(announce(2, true), NOW + r);
    EXPECT_EQ(announce(3, true), NOW + 2 * r);
    // Inbound peers 2 and 3 already wait until NOW + 2r, yet outbound peer 4 is placed right
    // behind the first request. Peer 5 then queues behind 4. Inbound peer 6 waits behind them all,
    // while outbound peer 7 follows only 5, so both land on NOW + 3r.
    EXPECT_EQ(announce(4, false), NOW + r);
    EXPECT_EQ(announce(5, false), NOW + 2 * r);
    EXPECT_EQ(announce(6, true), NOW + 3 * r);
    EXPECT_EQ(announce(7, false), NOW + 3 * r);
}

TEST_F(AskForTest, TurnsStrictlyIncreaseInOrderOfArrival)
{
    auto node = nodetest::InboundNode();
    std::vector<CInv> items;
    for (int i = 0; i < 50; ++i) {
        items.push_back(NewItem());
        // The same time for all 50 items: without a step between turns they would tie.
        node->AskFor(items.back(), NOW);
    }
    std::vector<int64_t> times;
    for (const auto& [time, inv] : node->mapAskFor) times.push_back(time);
    ASSERT_EQ(times.size(), items.size());
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]);
    size_t i = 0;
    for (const auto& [time, inv] : node->mapAskFor) EXPECT_EQ(inv, items[i++]);
}

// The holder is the peer whose turn has come and is not yet followed by another's. At NOW + r + 1
// that is peer 2, so a release by peer 1 wakes nobody while one by peer 2 wakes peer 3.
TEST_F(AskForTest, AReleaseByTheHolderHandsTheTurnToTheNextAnnouncerInLine)
{
    struct Case {
        const char* what;
        NodeId releaser;
        int64_t nNow;
        std::vector<NodeId> refusing; // waiting peers that cannot take a turn (gone, or answered)
        NodeId woken;                 // 0: none
        bool fForgotten;              // the item's schedule is gone: the next announcer is asked at once
    };
    const int64_t r = ASK_FOR_RETRY_MICROS;
    // Peers 1, 2 and 3 announced at NOW: their turns are NOW - 1 s, NOW + r and NOW + 2r.
    const Case cases[] = {
        {"the first request ends", 1, NOW, {}, 2, false},
        {"the next one cannot take it", 1, NOW, {2}, 3, false},
        {"nobody can take it", 1, NOW, {2, 3}, 0, true},
        {"the second request ends in its turn", 2, NOW + r + 1, {}, 3, false},
        {"a request over already", 1, NOW + r + 1, {}, 0, false},
        {"a peer still waiting", 3, NOW, {}, 0, false},
        {"a peer that never announced", 9, NOW, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mapAskedForTimes.clear();
        const CInv inv = NewItem();
        int64_t nPrevious = 0;
        for (NodeId id = 1; id <= 3; ++id) mapAskedForTimes.Schedule(inv, id, false, NOW, nPrevious);
        // A copy, since Release may drop the whole item.
        const std::vector<ScheduledAsk> before = mapAskedForTimes.Find(inv.hash)->vAsks;

        std::vector<NodeId> offered;
        // Returning false refuses the turn, and Release goes on to the next waiting peer.
        mapAskedForTimes.Release(inv.hash, c.releaser, c.nNow, [&](const ScheduledAsk& ask) {
            offered.push_back(ask.nodeId);
            return std::find(c.refusing.begin(), c.refusing.end(), ask.nodeId) == c.refusing.end();
        });

        std::vector<NodeId> expectOffered = c.refusing;
        if (c.woken != 0) expectOffered.push_back(c.woken);
        EXPECT_EQ(offered, expectOffered);
        const AskedItem* item = mapAskedForTimes.Find(inv.hash);
        ASSERT_EQ(item == nullptr, c.fForgotten);
        if (item == nullptr) continue;
        for (const ScheduledAsk& ask : item->vAsks) {
            EXPECT_NE(ask.nodeId, c.releaser);
            if (ask.nodeId == c.woken) {
                // The woken peer's turn is brought forward to the moment of release.
                EXPECT_EQ(ask.nTimeMicros, c.nNow);
            }
        }
        // The releaser and each refusing peer leave the schedule: 3 - 1 - 1 = 1 when peer 2
        // refuses. Peer 9 was never in it, so the 1 is added back and all 3 remain.
        EXPECT_EQ(item->vAsks.size(), before.size() - 1 - c.refusing.size() + (c.releaser == 9 ? 1 : 0));
    }
}

TEST_F(AskForTest, TheOldestScheduleGoesWhenTheScheduleIsFull)
{
    AskedForTimes schedule(2);
    const CInv first = NewItem(), second = NewItem(), third = NewItem();
    int64_t nPrevious = 0;
    schedule.Schedule(first, 1, false, NOW, nPrevious);
    schedule.Schedule(second, 1, false, NOW, nPrevious);
    // An item announced again keeps its place.
    schedule.Schedule(first, 2, false, NOW, nPrevious);
    EXPECT_EQ(nPrevious, NOW + ASK_FOR_RETRY_MICROS);
    // Evicts first although it was announced most recently: age counts from an item's first
    // announcement.
    schedule.Schedule(third, 1, false, NOW, nPrevious);
    EXPECT_EQ(schedule.size(), 2u);
    EXPECT_EQ(schedule.Find(first.hash), nullptr);
    EXPECT_NE(schedule.Find(second.hash), nullptr);
    EXPECT_NE(schedule.Find(third.hash), nullptr);
    // An erased item is announced as a new one.
    schedule.erase(second.hash);
    schedule.Schedule(second, 3, false, NOW, nPrevious);
    EXPECT_EQ(nPrevious, 0);
}

TEST_F(AskForTest, AFullRequestMapDropsRequestsWithARateLimitedWarning)
{
    SetMockTime(1500000000);
    auto node = nodetest::InboundNode();
    // One entry above the cap, because the map counts as full only once its size exceeds it.
    for (size_t i = 0; i <= MAPASKFOR_MAX_SZ; ++i) node->mapAskFor.emplace(int64_t(i), CInv(MSG_TX, uint256()));
    EXPECT_TRUE(node->IsAskForFull());

    LogCapture capture;
    node->AskFor(NewItem());
    // Falls within the warning interval, so it is only counted. The call after the interval logs
    // that count as nSkipped = 1 and resets it, giving two warnings for three drops.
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

    // The hash set has a cap of its own.
    auto other = nodetest::InboundNode();
    for (size_t i = 0; i < SETASKFOR_MAX_SZ; ++i) other->setAskFor.insert(ArithToUint256(arith_uint256(i)));
    EXPECT_FALSE(other->IsAskForFull());
    other->setAskFor.insert(ArithToUint256(arith_uint256(SETASKFOR_MAX_SZ)));
    EXPECT_TRUE(other->IsAskForFull());
}

TEST_F(AskForTest, AnItemKeepsItsEarliestTurnsAndALaterAnnouncerStillGetsItsOwn)
{
    const CInv inv = NewItem();
    std::vector<std::unique_ptr<CNode>> peers;
    const size_t nInbound = ASKED_FOR_MAX_TURNS + 4;
    for (NodeId id = 1; id <= NodeId(nInbound); ++id) {
        peers.push_back(Peer(id, true));
        peers.back()->AskFor(inv, NOW);
    }
    const AskedItem* item = mapAskedForTimes.Find(inv.hash);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->vAsks.size(), ASKED_FOR_MAX_TURNS);
    for (size_t i = 0; i < ASKED_FOR_MAX_TURNS; ++i) EXPECT_EQ(item->vAsks[i].nodeId, NodeId(i + 1));
    // Unlisted, the last one is asked in its turn all the same.
    EXPECT_EQ(TurnOf(*peers.back(), inv), NOW + int64_t(nInbound - 1) * ASK_FOR_RETRY_MICROS);

    // An outbound announcer's earlier turn (with the second's) pushes the latest listed one out.
    peers.push_back(Peer(100, false));
    peers.back()->AskFor(inv, NOW);
    ASSERT_EQ(item->vAsks.size(), ASKED_FOR_MAX_TURNS);
    EXPECT_EQ(item->vAsks[2].nodeId, 100);
    EXPECT_EQ(item->vAsks[2].nTimeMicros, NOW + ASK_FOR_RETRY_MICROS);
    EXPECT_EQ(item->vAsks.back().nodeId, NodeId(ASKED_FOR_MAX_TURNS - 1));
}

TEST(AskForShareTest, TheBoundInAllIsSplitAmongItsHoldersWithOneMore)
{
    struct Case {
        size_t nHolders; // of the total, this one included when it holds any
        size_t nOwn;
        size_t nMaxInAll;
        size_t nShare;
    };
    const Case cases[] = {
        {0, 0, 100, 101}, // the first holder may take it all
        {1, 5, 100, 101},
        {1, 0, 100, 51}, // a newcomer splits it with the one holding it
        {2, 7, 100, 51},
        {3, 1, 100, 34},
        {4, 0, 100, 21},
        {200, 3, 100, 1}, // more holders than entries: each keeps one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nHolders << " holders, " << c.nOwn << " own");
        SharedCount count;
        count.nHolders = c.nHolders;
        EXPECT_EQ(AskForShare(count, c.nOwn, c.nMaxInAll), c.nShare);
        // Holders at their share are over the bound together, so the shares hold still.
        EXPECT_GT(c.nShare * std::max<size_t>(c.nHolders + (c.nOwn == 0 ? 1 : 0), 1), c.nMaxInAll);
    }
}

TEST_F(AskForTest, OverTheBoundInAllAPeerAtItsShareIsFullAndANewcomerIsNot)
{
    ASSERT_EQ(g_scheduledAskFor.nEntries, 0u) << "no other node holds requests";
    // One peer holds as much as all peers may together; it is not full on its own.
    auto holder = Peer(1, true);
    for (size_t i = 0; i < MAPASKFOR_MAX_SZ_IN_ALL; ++i) holder->AskFor(NewItem(), NOW);
    ASSERT_EQ(g_scheduledAskFor.nEntries, MAPASKFOR_MAX_SZ_IN_ALL);
    EXPECT_FALSE(holder->IsAskForFull());

    // One more anywhere puts all of them over: the holder is then at its share of two.
    auto newcomer = Peer(2, true);
    EXPECT_FALSE(newcomer->IsAskForFull());
    const CInv asked = NewItem();
    newcomer->AskFor(asked, NOW);
    EXPECT_EQ(newcomer->setAskFor.count(asked.hash), 1u);
    EXPECT_TRUE(holder->IsAskForFull());
    const CInv refused = NewItem();
    holder->AskFor(refused, NOW);
    EXPECT_EQ(holder->setAskFor.count(refused.hash), 0u);
    EXPECT_EQ(holder->mapAskFor.size(), MAPASKFOR_MAX_SZ_IN_ALL);
    EXPECT_FALSE(newcomer->IsAskForFull());

    // A holder that leaves gives its share back.
    holder.reset();
    EXPECT_EQ(g_scheduledAskFor.nEntries, 1u);
    EXPECT_EQ(g_pendingAskFor.nHolders, 1u);
}

TEST(PoissonSendTimeTest, IntervalsFollowTheDraw)
{
    const int64_t now = 1000000;
    FixedDraw draw(0);
    EXPECT_EQ(NextPoissonSendTime(now, 5), now);
    draw.Set(uint64_t{1} << 47); // u = 1/2: the median interval, mean x ln 2
    EXPECT_EQ(NextPoissonSendTime(now, 0), now);
    // The mean is in seconds and the result in microseconds, rounded to nearest: 10 x ln 2 =
    // 6.9314718 s gives 6931472.
    EXPECT_EQ(NextPoissonSendTime(now, 10), now + 6931472);
    EXPECT_EQ(NextPoissonSendTime(now, 1), now + 693147);
}

} // namespace
