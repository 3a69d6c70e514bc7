// The hashes asked of peers: taken once per peer asked, by that peer alone, while its request is
// open; bounded per peer and in all, and gone with their peer.
#include "governance/requested_hashes.h"

#include "serialize/arith_uint256.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t TIMEOUT = 120;

uint256 Hash(int n) { return ArithToUint256(arith_uint256(n)); }

TEST(RequestedHashes, ARequestIsTakenOnceAndOnlyWhileOpen)
{
    CRequestedHashes requests(0, 0, TIMEOUT);
    struct Case {
        const char* name;
        int64_t nTakenAt;
        bool fTaken;
    };
    const Case cases[] = {
        {"at once", 100, true},
        {"at the deadline", 100 + TIMEOUT, true},
        {"a second after it", 101 + TIMEOUT, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const uint256 hash = Hash(++n);
        EXPECT_TRUE(requests.Insert(hash, 1, 100)) << c.name;
        EXPECT_EQ(requests.Take(hash, 1, c.nTakenAt), c.fTaken) << c.name;
        EXPECT_FALSE(requests.Take(hash, 1, 100)) << c.name << ": taken already";
        EXPECT_EQ(requests.Size(), 0u) << c.name;
    }
    // Asked again while open it is not new; once lapsed it is, and the new request counts.
    EXPECT_TRUE(requests.Insert(Hash(9), 1, 100));
    EXPECT_FALSE(requests.Insert(Hash(9), 2, 150));
    EXPECT_TRUE(requests.Insert(Hash(9), 2, 151 + TIMEOUT));
    EXPECT_TRUE(requests.Take(Hash(9), 2, 151 + 2 * TIMEOUT));
}

TEST(RequestedHashes, ACopyFromAPeerThatWasNotAskedTakesNothing)
{
    CRequestedHashes requests(0, 0, TIMEOUT);
    requests.Insert(Hash(1), 1, 100);
    EXPECT_FALSE(requests.Take(Hash(1), 2, 100)) << "not asked of peer 2";
    EXPECT_TRUE(requests.Contains(Hash(1)));
    EXPECT_TRUE(requests.Take(Hash(1), 1, 101)) << "the asked peer's answer";
    EXPECT_FALSE(requests.Contains(Hash(1)));

    // Asked of two peers: each answer is taken once, whichever comes first, and the other waits.
    requests.Insert(Hash(2), 1, 100);
    requests.Insert(Hash(2), 2, 105);
    EXPECT_EQ(requests.Size(), 2u);
    EXPECT_TRUE(requests.Take(Hash(2), 2, 106));
    EXPECT_FALSE(requests.Take(Hash(2), 2, 106));
    EXPECT_TRUE(requests.Contains(Hash(2)));
    EXPECT_TRUE(requests.Take(Hash(2), 1, 107));
    EXPECT_EQ(requests.Size(), 0u);
}

TEST(RequestedHashes, APeerHoldsItsShareOnlyWhileConnected)
{
    CRequestedHashes requests(0, 3, TIMEOUT);
    for (int n = 1; n <= 4; n++) requests.Insert(Hash(n), 1, 100 + n);
    EXPECT_FALSE(requests.Contains(Hash(1))) << "the peer's oldest gives way";
    EXPECT_EQ(requests.PeerSize(1), 3u);
    requests.Insert(Hash(5), 2, 110);
    // A hash asked again of another peer is asked of both.
    requests.Insert(Hash(4), 2, 111);
    EXPECT_EQ(requests.PeerSize(1), 3u);
    EXPECT_EQ(requests.PeerSize(2), 2u);

    requests.ForgetPeer(1);
    EXPECT_FALSE(requests.Contains(Hash(2)));
    EXPECT_FALSE(requests.Contains(Hash(3)));
    EXPECT_TRUE(requests.Contains(Hash(4)));
    EXPECT_TRUE(requests.Contains(Hash(5)));
    EXPECT_EQ(requests.Size(), 2u);
    requests.ForgetPeer(7);
    EXPECT_EQ(requests.Size(), 2u);
}

TEST(RequestedHashes, BeyondTheCapacityThePeerHoldingTheMostGivesWay)
{
    CRequestedHashes requests(4, 0, TIMEOUT);
    for (int n = 1; n <= 3; n++) requests.Insert(Hash(n), 1, 100 + n);
    requests.Insert(Hash(10), 2, 110);
    requests.Insert(Hash(11), 2, 111);
    EXPECT_EQ(requests.Size(), 4u);
    EXPECT_FALSE(requests.Contains(Hash(1)));
    EXPECT_EQ(requests.PeerSize(1), 2u);
    EXPECT_EQ(requests.PeerSize(2), 2u);
    EXPECT_TRUE(requests.Take(Hash(10), 2, 120)) << "a small share is kept";
}

TEST(RequestedHashes, ExpiryDropsTheLapsedRequestsOfEveryPeer)
{
    CRequestedHashes requests(0, 0, TIMEOUT);
    requests.Insert(Hash(1), 1, 100);
    requests.Insert(Hash(2), 1, 150);
    requests.Insert(Hash(3), 2, 100);
    requests.Expire(101 + TIMEOUT);
    EXPECT_EQ(requests.Size(), 1u);
    EXPECT_TRUE(requests.Contains(Hash(2)));
    EXPECT_EQ(requests.PeerSize(2), 0u);
    // A peer's next request drops its own lapsed ones first.
    requests.Insert(Hash(4), 1, 151 + TIMEOUT);
    EXPECT_FALSE(requests.Contains(Hash(2)));
    EXPECT_EQ(requests.PeerSize(1), 1u);
}

} // namespace
