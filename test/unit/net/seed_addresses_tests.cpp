/*
 * Checks how built-in seeds and DNS answers become peer addresses: endpoint, services and a
 * last-seen time in the past. That time depends on a random draw, so FixedDraw pins it to the
 * lowest and highest value and the age can be checked to the second.
 */
#include "net/seed_addresses.h"

#include "fixed_draw.h"
#include "net_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using nettest::Addr;

constexpr int64_t NOW = 1500000000;
constexpr int64_t DAY = 24 * 60 * 60;

SeedSpec6 Seed(const std::string& hex, uint16_t port)
{
    SeedSpec6 seed{};
    const std::vector<unsigned char> bytes = ParseHex(hex);
    // The hex must decode to at least as many bytes as the address field holds, since that many
    // are copied.
    std::memcpy(seed.addr, bytes.data(), sizeof(seed.addr));
    seed.port = port;
    return seed;
}

TEST(SeedAddressesTest, FixedSeedsAreFullNodesSeenOneToTwoWeeksAgo)
{
    const std::vector<SeedSpec6> seeds{Seed("00000000000000000000ffff01020304", 8333),
                                       Seed("20010db8000000000000000000000001", 1)};
    // The age is 7 days plus the draw: 0 gives exactly 7 days, and 7 * DAY - 1 gives one second
    // less than 14.
    for (const auto& [draw, age] : {std::pair<uint64_t, int64_t>{0, 7 * DAY}, {7 * DAY - 1, 14 * DAY - 1}}) {
        FixedDraw fixed(draw);
        const std::vector<CPeerAddress> addresses = FixedSeedAddresses(seeds, NOW);
        ASSERT_EQ(addresses.size(), 2u);
        EXPECT_EQ(static_cast<const CNetEndpoint&>(addresses[0]), CNetEndpoint(Addr("1.2.3.4"), 8333));
        // The ffff prefix marks a mapped address, which must be recognised as IPv4.
        EXPECT_TRUE(addresses[0].IsIPv4());
        EXPECT_EQ(static_cast<const CNetEndpoint&>(addresses[1]), CNetEndpoint(Addr("2001:db8::1"), 1));
        for (const CPeerAddress& addr : addresses) {
            EXPECT_EQ(addr.nServices, NODE_NETWORK);
            EXPECT_EQ(addr.nTime, static_cast<uint32_t>(NOW - age)) << draw;
        }
    }
    EXPECT_TRUE(FixedSeedAddresses({}, NOW).empty());
}

TEST(SeedAddressesTest, DnsSeedAnswersAreFullNodesOnThePortSeenThreeToSevenDaysAgo)
{
    // Here the age is 3 days plus the draw, so the largest draw, 4 * DAY - 1, ends one second
    // short of 7 days.
    for (const auto& [draw, age] : {std::pair<uint64_t, int64_t>{0, 3 * DAY}, {4 * DAY - 1, 7 * DAY - 1}}) {
        FixedDraw fixed(draw);
        const std::vector<CPeerAddress> addresses = DnsSeedAddresses({Addr("1.2.3.4"), Addr("2001:db8::2")}, 18444, NOW);
        ASSERT_EQ(addresses.size(), 2u);
        EXPECT_EQ(static_cast<const CNetEndpoint&>(addresses[0]), CNetEndpoint(Addr("1.2.3.4"), 18444));
        EXPECT_EQ(static_cast<const CNetEndpoint&>(addresses[1]), CNetEndpoint(Addr("2001:db8::2"), 18444));
        for (const CPeerAddress& addr : addresses) {
            EXPECT_EQ(addr.nServices, NODE_NETWORK);
            EXPECT_EQ(addr.nTime, static_cast<uint32_t>(NOW - age)) << draw;
        }
    }
}

} // namespace
