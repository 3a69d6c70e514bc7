#include "net/addrman.h"

#include "address_makers.h"
#include "network_data_dir.h"
#include "test_addrman.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace {

const CNetAddress SOURCE = Ip4(250, 1, 1, 1);

class AddrManTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMockTime(TEST_NOW);
        addrman = TestAddrMan::Make();
    }
    void TearDown() override { SetMockTime(0); }

    bool Add(const CNetAddress& addr, uint16_t port = 7899, const CNetAddress& source = SOURCE,
             uint32_t nTime = TEST_NOW)
    {
        return addrman->Add(Peer(addr, port, nTime), source);
    }
    PeersPayload Payload() const { return PeersPayload::Of(*addrman); }
    void ExpectConsistent() const { EXPECT_EQ(addrman->CheckInvariants(), ""); }

    std::unique_ptr<TestAddrMan> addrman;
};

// Where an address lands in the new table when source announces it.
std::pair<int, int> NewSlot(const CNetAddress& addr, const CNetAddress& source, uint16_t port = 7899)
{
    const CAddrManEntry entry(Peer(addr, port, TEST_NOW), source);
    const int bucket = entry.GetNewBucket(TestBucketKey(), source);
    return {bucket, entry.GetBucketPosition(TestBucketKey(), true, bucket)};
}

std::pair<int, int> TriedSlot(const CNetAddress& addr, uint16_t port = 7899)
{
    const CAddrManEntry entry(Peer(addr, port, TEST_NOW), SOURCE);
    const int bucket = entry.GetTriedBucket(TestBucketKey());
    return {bucket, entry.GetBucketPosition(TestBucketKey(), false, bucket)};
}

// Routable addresses spread over many /16 groups.
CNetAddress SpreadIp4(uint32_t k)
{
    return Ip4(static_cast<uint8_t>(24 + k % 150), static_cast<uint8_t>(k / 150), static_cast<uint8_t>(k / 38400), 7);
}

// The first routable address gen(0), gen(1), ... that pred accepts.
template <typename Gen, typename Pred>
CNetAddress SearchAddress(Gen gen, Pred pred)
{
    for (uint32_t k = 0; k < 1000000; ++k) {
        const CNetAddress candidate = gen(k);
        if (candidate.IsRoutable() && pred(candidate)) return candidate;
    }
    ADD_FAILURE() << "no colliding address found";
    return CNetAddress();
}

} // namespace

TEST_F(AddrManTest, EmptyManagerAnswersNothing)
{
    EXPECT_EQ(addrman->size(), 0u);
    for (bool fNewOnly : {false, true}) {
        const CAddrManEntry none = addrman->Select(fNewOnly);
        EXPECT_FALSE(none.IsValid());
        EXPECT_EQ(none.GetPort(), 0);
        EXPECT_EQ(none.nTime, 100000000u);
    }
    EXPECT_TRUE(addrman->GetAddresses().empty());
    ExpectConsistent();
}

TEST_F(AddrManTest, UnroutableAddressesAreRefused)
{
    for (const CNetAddress& addr : {Ip4(10, 0, 0, 1), Ip4(127, 0, 0, 1), Ip4(192, 168, 1, 1), Ip4(0, 0, 0, 0),
                                    Ip4(169, 254, 3, 4), Ip4(100, 64, 0, 1), Ip4(198, 51, 100, 7)}) {
        EXPECT_FALSE(Add(addr)) << addr.ToString();
    }
    EXPECT_EQ(addrman->size(), 0u);
    ExpectConsistent();
}

TEST_F(AddrManTest, EntriesAreKeyedByAddressAlone)
{
    const CNetAddress addr = Ip4(23, 1, 2, 3);
    ASSERT_TRUE(Add(addr, 7899));
    // Another port is the same entry: nothing new, and the stored port stays.
    EXPECT_FALSE(Add(addr, 7000, SOURCE, TEST_NOW + 100000));
    EXPECT_EQ(addrman->size(), 1u);
    EXPECT_EQ(addrman->Select().GetPort(), 7899);

    // Operations naming the other port change nothing.
    const CNetEndpoint other(addr, 7000);
    addrman->AttemptLocked(other, TEST_NOW);
    addrman->MarkGood(other, TEST_NOW);
    addrman->UpdateConnected(other, TEST_NOW + 100000);
    addrman->SetServices(other, NODE_BLOOMFILTER);
    const PeersPayload p = Payload();
    ASSERT_EQ(p.vNew.size(), 1u);
    EXPECT_EQ(p.nTried, 0);
    EXPECT_EQ(p.vNew[0].nAttemptCount, 0);
    EXPECT_EQ(p.vNew[0].nLastGoodTime, 0);
    EXPECT_EQ(p.vNew[0].nServices, NODE_NETWORK);
    // The second Add had a later time: the known entry's time moved to it.
    EXPECT_EQ(p.vNew[0].nTime, TEST_NOW + 100000);
    ExpectConsistent();
}

TEST_F(AddrManTest, KnownAddressUpdates)
{
    const CNetAddress addr = Ip4(23, 1, 2, 3);
    ASSERT_TRUE(addrman->Add(Peer(addr, 7899, TEST_NOW - 1000), SOURCE));

    // Time 0: only the services are merged.
    EXPECT_FALSE(addrman->Add(Peer(addr, 7899, 0, NODE_BLOOMFILTER), SOURCE));
    PeersPayload p = Payload();
    EXPECT_EQ(p.vNew[0].nServices, NODE_NETWORK | NODE_BLOOMFILTER);
    EXPECT_EQ(p.vNew[0].nTime, TEST_NOW - 1000);

    // Within the hourly refresh of an online address: the time stays.
    EXPECT_FALSE(addrman->Add(Peer(addr, 7899, TEST_NOW), SOURCE));
    EXPECT_EQ(Payload().vNew[0].nTime, TEST_NOW - 1000);
    // Beyond it, the time moves to the announced one less the penalty.
    EXPECT_FALSE(addrman->Add(Peer(addr, 7899, TEST_NOW + 7200), SOURCE, 600));
    EXPECT_EQ(Payload().vNew[0].nTime, TEST_NOW + 6600);

    // SetServices replaces; UpdateConnected refreshes only a time older than 20 minutes.
    addrman->SetServices(CNetEndpoint(addr, 7899), NODE_BLOOMFILTER);
    addrman->UpdateConnected(CNetEndpoint(addr, 7899), TEST_NOW + 6600 + 1200);
    p = Payload();
    EXPECT_EQ(p.vNew[0].nServices, NODE_BLOOMFILTER);
    EXPECT_EQ(p.vNew[0].nTime, TEST_NOW + 6600);
    addrman->UpdateConnected(CNetEndpoint(addr, 7899), TEST_NOW + 6600 + 1201);
    EXPECT_EQ(Payload().vNew[0].nTime, TEST_NOW + 6600 + 1201);
    ExpectConsistent();
}

TEST_F(AddrManTest, GoodAttemptAndSelect)
{
    const CNetAddress addr = Ip4(23, 1, 2, 3);
    const CNetEndpoint endpoint(addr, 7899);
    ASSERT_TRUE(Add(addr));
    addrman->AttemptLocked(endpoint, TEST_NOW - 50);
    addrman->AttemptLocked(endpoint, TEST_NOW - 40);
    EXPECT_EQ(Payload().vNew[0].nAttemptCount, 2);

    const CAddrManEntry fromNew = addrman->Select(true);
    EXPECT_EQ(static_cast<const CNetEndpoint&>(fromNew), endpoint);
    EXPECT_EQ(fromNew.nLastAttemptTime, TEST_NOW - 40);

    addrman->MarkGood(endpoint, TEST_NOW - 30);
    PeersPayload p = Payload();
    EXPECT_EQ(p.nNew, 0);
    ASSERT_EQ(p.nTried, 1);
    EXPECT_EQ(p.vTried[0].nLastGoodTime, TEST_NOW - 30);
    EXPECT_EQ(p.vTried[0].nAttemptCount, 0);
    EXPECT_EQ(p.vTried[0].nTime, TEST_NOW);  // last-seen time untouched
    ExpectConsistent();

    // Only tried entries: the new-only choice finds nothing, the other finds the entry.
    EXPECT_FALSE(addrman->Select(true).IsValid());
    const CAddrManEntry fromTried = addrman->Select();
    EXPECT_EQ(static_cast<const CNetEndpoint&>(fromTried), endpoint);
    EXPECT_TRUE(fromTried.fInTried);

    // Good again on a tried entry: only the times and the attempt count change.
    addrman->AttemptLocked(endpoint, TEST_NOW - 20);
    addrman->MarkGood(endpoint, TEST_NOW - 10);
    p = Payload();
    ASSERT_EQ(p.nTried, 1);
    EXPECT_EQ(p.vTried[0].nLastGoodTime, TEST_NOW - 10);
    EXPECT_EQ(p.vTried[0].nAttemptCount, 0);

    // A tried entry never gains a new-table reference.
    EXPECT_FALSE(addrman->Add(Peer(addr, 7899, TEST_NOW + 500000), Ip4(77, 7, 7, 7), 100));
    p = Payload();
    EXPECT_EQ(p.nNew, 0);
    EXPECT_EQ(p.nTried, 1);
    ExpectConsistent();
}

TEST_F(AddrManTest, SelectChoosesTheTableByACoinFlip)
{
    const CNetAddress tried = Ip4(23, 1, 2, 3);
    const CNetAddress fresh = Ip4(24, 1, 2, 3);
    ASSERT_TRUE(Add(tried));
    addrman->MarkGood(CNetEndpoint(tried, 7899), TEST_NOW - 3600);
    ASSERT_TRUE(Add(fresh));

    // The coin, then a bucket and slot; an entry never tried is accepted at the first chance draw.
    addrman->forced = {0};
    EXPECT_EQ(static_cast<const CNetAddress&>(addrman->Select()), tried);
    addrman->forced = {1};
    EXPECT_EQ(static_cast<const CNetAddress&>(addrman->Select()), fresh);
    // New only: no coin is flipped.
    addrman->bounds.clear();
    EXPECT_EQ(static_cast<const CNetAddress&>(addrman->Select(true)), fresh);
    EXPECT_EQ(addrman->bounds.front(), ADDRMAN_NEW_BUCKET_COUNT);
}

TEST_F(AddrManTest, SelectGrowsTheChanceUntilItAccepts)
{
    struct Case {
        const char* name;
        std::optional<int64_t> attemptAge; // seconds since the attempt
        int attempts;
        int rounds; // chance draws until accepted against the highest draw
    };
    // Accepted when (2^30 - 1) < chance x 1.2^k x 2^30.
    const Case cases[] = {
        {"never tried", std::nullopt, 0, 1},
        {"one attempt 601 s ago: 0.66", 601, 1, 4},
        {"one attempt 600 s ago: 0.66", 600, 1, 4},
        {"one attempt 599 s ago: 0.0066", 599, 1, 29},
        {"attempts stop counting at 8: 0.66^8", 601, 12, 20},
        {"an attempt in the future counts as recent", -100, 1, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addrman = TestAddrMan::Make();
        const CNetEndpoint endpoint(Ip4(23, 1, 2, 3), 7899);
        ASSERT_TRUE(Add(endpoint));
        for (int i = 0; i < c.attempts; ++i) addrman->AttemptLocked(endpoint, TEST_NOW - *c.attemptAge);
        addrman->rule = [](int nMax) { return nMax - 1; };
        addrman->bounds.clear();
        const CAddrManEntry chosen = addrman->Select(true);
        EXPECT_EQ(static_cast<const CNetEndpoint&>(chosen), endpoint);
        EXPECT_EQ(std::count(addrman->bounds.begin(), addrman->bounds.end(), 1 << 30), c.rounds);
    }
}

TEST(AddrManEntry, TerribleRules)
{
    struct Case {
        const char* name;
        uint32_t nTime;
        int64_t nLastAttempt;
        int64_t nLastGood;
        int nAttempts;
        bool terrible;
    };
    const int64_t now = TEST_NOW;
    const int64_t day = 86400;
    const Case cases[] = {
        {"fresh", now, 0, 0, 0, false},
        {"never seen", 0, 0, 0, 0, true},
        {"seen 601 s in the future", static_cast<uint32_t>(now + 601), 0, 0, 0, true},
        {"seen 600 s in the future", static_cast<uint32_t>(now + 600), 0, 0, 0, false},
        {"seen 30 days ago", static_cast<uint32_t>(now - 30 * day), 0, 0, 0, false},
        {"seen 30 days and 1 s ago", static_cast<uint32_t>(now - 30 * day - 1), 0, 0, 0, true},
        {"an attempt in the last minute protects", 0, now - 60, 0, 50, false},
        {"an attempt 61 s ago does not", 0, now - 61, 0, 0, true},
        {"3 failures and no success", now, now - 3600, 0, 3, true},
        {"2 failures and no success", now, now - 3600, 0, 2, false},
        {"10 failures, success 7 days and 1 s ago", now, now - 3600, now - 7 * day - 1, 10, true},
        {"10 failures, success 7 days ago", now, now - 3600, now - 7 * day, 10, false},
        {"9 failures, success long ago", now, now - 3600, now - 20 * day, 9, false},
    };
    for (const Case& c : cases) {
        CAddrManEntry entry(Peer(Ip4(23, 1, 2, 3), 7899, c.nTime), SOURCE);
        entry.nLastAttemptTime = c.nLastAttempt;
        entry.nLastGoodTime = c.nLastGood;
        entry.nAttemptCount = c.nAttempts;
        EXPECT_EQ(entry.IsTerrible(now), c.terrible) << c.name;
    }
}

TEST_F(AddrManTest, GetAddressesAnswersAShareOfTheHealthyEntries)
{
    for (uint32_t i = 0; i < 4; ++i) ASSERT_TRUE(Add(NthIp4(i << 16)));
    EXPECT_TRUE(addrman->GetAddresses().empty()); // 23 % of 4 is 0

    // 100 entries (fewer when two collide), 85 of them seen too far in the future: terrible,
    // never handed out.
    addrman = TestAddrMan::Make();
    for (uint32_t i = 0; i < 100; ++i) {
        Add(NthIp4(i << 16), 7899, NthIp4(i << 16), i < 15 ? TEST_NOW : TEST_NOW + 5000);
    }
    size_t nHealthy = 0;
    for (const CAddrManEntry& e : Payload().vNew) nHealthy += e.nTime == TEST_NOW ? 1 : 0;
    std::vector<CPeerAddress> answer = addrman->GetAddresses();
    EXPECT_EQ(answer.size(), std::min(nHealthy, 23 * addrman->size() / 100));
    EXPECT_GE(answer.size(), 14u);
    for (const CPeerAddress& a : answer) EXPECT_EQ(a.nTime, TEST_NOW);

    addrman = TestAddrMan::Make();
    for (uint32_t i = 0; i < 200; ++i) Add(NthIp4(i << 16), 7899, NthIp4(i << 16));
    ASSERT_GE(addrman->size(), 190u);
    answer = addrman->GetAddresses();
    EXPECT_EQ(answer.size(), 23 * addrman->size() / 100);
    const std::set<CNetAddress> distinct(answer.begin(), answer.end());
    EXPECT_EQ(distinct.size(), answer.size());
    ExpectConsistent();
}

TEST_F(AddrManTest, NewSlotCollisions)
{
    const CNetAddress a = NthIp4(1 << 16);
    const std::pair<int, int> slot = NewSlot(a, SOURCE);
    const CNetAddress b = SearchAddress(SpreadIp4, [&](const CNetAddress& x) { return x != a && NewSlot(x, SOURCE) == slot; });

    // A healthy occupant with one reference keeps its slot; the fresh address is dropped, yet
    // Add reports it new.
    ASSERT_TRUE(Add(a));
    EXPECT_TRUE(Add(b));
    EXPECT_EQ(addrman->size(), 1u);
    EXPECT_EQ(Payload().NewIndex(b), -1);
    ExpectConsistent();

    // A terrible occupant gives way, and is gone with its only reference.
    addrman = TestAddrMan::Make();
    ASSERT_TRUE(Add(a, 7899, SOURCE, TEST_NOW + 5000));
    EXPECT_TRUE(Add(b));
    EXPECT_EQ(addrman->size(), 1u);
    EXPECT_EQ(Payload().RefCount(b), 1);
    EXPECT_TRUE(Add(a)); // new again
    ExpectConsistent();

    // An occupant with two references gives one up to a fresh address.
    addrman = TestAddrMan::Make();
    ASSERT_TRUE(Add(a));
    addrman->forced = {0}; // the 1-in-2 draw for a second reference
    const CNetAddress otherSource = Ip4(251, 2, 2, 2);
    ASSERT_FALSE(Add(a, 7899, otherSource, TEST_NOW + 1));
    ASSERT_EQ(Payload().RefCount(a), 2);
    EXPECT_TRUE(Add(b));
    PeersPayload p = Payload();
    EXPECT_EQ(p.RefCount(a), 1);
    EXPECT_EQ(p.RefCount(b), 1);
    ExpectConsistent();
}

TEST_F(AddrManTest, AtMostEightReferences)
{
    const CNetAddress addr = Ip4(23, 1, 2, 3);
    addrman->rule = [](int) { return 0; }; // every extra reference is granted
    int nDistinctSlots = 0;
    std::set<std::pair<int, int>> slots;
    for (uint32_t i = 0; i < 40; ++i) {
        const CNetAddress source = NthIp4((i + 1) << 16);
        if (slots.insert(NewSlot(addr, source)).second) ++nDistinctSlots;
        Add(addr, 7899, source, TEST_NOW + i);
        ExpectConsistent();
    }
    ASSERT_GT(nDistinctSlots, 8);
    EXPECT_EQ(Payload().RefCount(addr), ADDRMAN_NEW_BUCKETS_PER_ADDRESS);

    // Without the rule, the n-th extra reference takes a 1-in-2^n draw.
    addrman = TestAddrMan::Make();
    Add(addr, 7899, NthIp4(1 << 16), TEST_NOW);
    addrman->bounds.clear();
    addrman->forced = {1};
    Add(addr, 7899, NthIp4(2 << 16), TEST_NOW + 1);
    EXPECT_EQ(addrman->bounds, std::vector<int>{2});
    EXPECT_EQ(Payload().RefCount(addr), 1);
}

TEST_F(AddrManTest, TriedCollisionSendsTheOccupantBack)
{
    // Three addresses: x and e share a tried slot; y takes x's new slot while x is tried.
    const CNetAddress x = NthIp4(5 << 16);
    // Tried buckets are shared within a group: search x's own /16.
    const CNetAddress e = SearchAddress([](uint32_t k) { return NthIp4((5 << 16) + 1 + k); },
                                        [&](const CNetAddress& c) { return TriedSlot(c) == TriedSlot(x); });
    const CNetAddress y = SearchAddress(
        SpreadIp4, [&](const CNetAddress& c) { return c != x && NewSlot(c, SOURCE) == NewSlot(x, SOURCE); });
    const CNetAddress sourceE = Ip4(252, 3, 3, 3);

    ASSERT_TRUE(Add(x));
    addrman->MarkGood(CNetEndpoint(x, 7899), TEST_NOW);
    ASSERT_TRUE(Add(y));
    ASSERT_TRUE(Add(e, 7899, sourceE));
    ASSERT_EQ(Payload().RefCount(y), 1);
    ExpectConsistent();

    addrman->MarkGood(CNetEndpoint(e, 7899), TEST_NOW);
    const PeersPayload p = Payload();
    EXPECT_TRUE(p.IsTried(e));
    EXPECT_FALSE(p.IsTried(x));
    EXPECT_EQ(p.RefCount(x), 1);
    // y held its slot's only reference and is gone.
    EXPECT_EQ(p.Find(y), nullptr);
    EXPECT_EQ(addrman->size(), 2u);
    EXPECT_EQ(p.nTried, 1);
    EXPECT_EQ(p.nNew, 1);
    ExpectConsistent();
}

TEST_F(AddrManTest, ClearForgetsEverything)
{
    for (uint32_t i = 0; i < 50; ++i) ASSERT_TRUE(Add(NthIp4(i << 16)));
    addrman->MarkGood(CNetEndpoint(NthIp4(0), 7899), TEST_NOW);
    const uint256 oldKey = Payload().key;
    addrman->Clear();
    EXPECT_EQ(addrman->size(), 0u);
    EXPECT_FALSE(addrman->Select().IsValid());
    EXPECT_NE(Payload().key, oldKey);
    EXPECT_TRUE(Add(NthIp4(0)));
    ExpectConsistent();
}

TEST_F(AddrManTest, LogsAddedAddresses)
{
    SetLogCategories({}, {"addrman"});
    LogCapture capture;
    Add(Ip4(23, 1, 2, 3));
    addrman->Add(std::vector<CPeerAddress>{Peer(Ip4(24, 1, 2, 3), 1, TEST_NOW), Peer(Ip4(25, 1, 2, 3), 2, TEST_NOW)},
                 SOURCE);
    addrman->MarkGood(CNetEndpoint(Ip4(23, 1, 2, 3), 7899), TEST_NOW);
    const std::string text = capture.Finish();
    SetLogCategories({}, {});
    EXPECT_NE(text.find("Added 23.1.2.3:7899 from 250.1.1.1: 0 tried, 1 new\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Added 2 addresses from 250.1.1.1: 0 tried, 3 new\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Moving 23.1.2.3:7899 to tried\n"), std::string::npos) << text;
}

// Random operations against a plain model of what the manager may hold: after each one the
// tables are consistent, every entry is an address once added, with the port it was first
// added with.
TEST_F(AddrManTest, RandomOperationsKeepTheInvariants)
{
    CFastRandomState rng(true);
    std::map<CNetAddress, uint16_t> firstPort;
    std::vector<CNetAddress> pool;
    for (uint32_t i = 0; i < 300; ++i) pool.push_back(NthIp4((i % 40) << 16 | (i * 7919 % 65536)));

    for (int step = 0; step < 4000; ++step) {
        const CNetAddress& addr = pool[rng.Rand32() % pool.size()];
        const uint16_t port = static_cast<uint16_t>(7890 + rng.Rand32() % 3);
        const CNetEndpoint endpoint(addr, port);
        const int64_t now = TEST_NOW + step;
        switch (rng.Rand32() % 8) {
        case 0:
        case 1:
        case 2: {
            const CNetAddress source = NthIp4((rng.Rand32() % 64) << 16);
            const uint32_t nTime = static_cast<uint32_t>(now - rng.Rand32() % 100000 + 700 * (rng.Rand32() % 2));
            // True means the address was not held: if it is kept, it is with this port.
            if (addrman->Add(Peer(addr, port, nTime), source, rng.Rand32() % 2 ? 7200 : 0)) firstPort[addr] = port;
            break;
        }
        case 3: addrman->MarkGood(endpoint, now); break;
        case 4: addrman->AttemptLocked(endpoint, now); break;
        case 5: addrman->UpdateConnected(endpoint, now); break;
        case 6: addrman->GetAddresses(); break;
        case 7: {
            const CAddrManEntry chosen = addrman->Select(rng.Rand32() % 2);
            if (addrman->size() == 0) {
                EXPECT_FALSE(chosen.IsValid());
            }
            break;
        }
        }
        if (step % 25 == 0) {
            ASSERT_EQ(addrman->CheckInvariants(), "") << "step " << step;
        }
    }
    ExpectConsistent();
    const PeersPayload p = Payload();
    EXPECT_GT(p.nTried, 0);
    EXPECT_GT(p.nNew, 0);
    for (const auto* v : {&p.vNew, &p.vTried}) {
        for (const CAddrManEntry& e : *v) {
            const auto it = firstPort.find(e);
            ASSERT_NE(it, firstPort.end());
            EXPECT_EQ(e.GetPort(), it->second);
        }
    }
}
