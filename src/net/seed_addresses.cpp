/*
 * Turns bare addresses into entries for the address manager, through one helper that sets the
 * port, the service flag and the last-seen time. A separate random draw per address spreads the
 * times within a batch.
 */
#include "net/seed_addresses.h"

#include "util/random.h"

namespace {
constexpr int64_t kOneDay = 24 * 60 * 60;
constexpr int64_t kOneWeek = 7 * kOneDay;

CPeerAddress FullNodeSeenAt(const CNetAddress& address, uint16_t port, int64_t nTime)
{
    // The full-node service is assumed here; no peer has reported it yet.
    CPeerAddress addr(CNetEndpoint(address, port), NODE_NETWORK);
    addr.nTime = static_cast<uint32_t>(nTime);
    return addr;
}
} // namespace

std::vector<CPeerAddress> FixedSeedAddresses(const std::vector<SeedSpec6>& seeds, int64_t nNow)
{
    std::vector<CPeerAddress> addresses;
    addresses.reserve(seeds.size());
    for (const SeedSpec6& seed : seeds) {
        CNetAddress address;
        address.SetRaw(NET_IPV6, seed.addr);
        // One fixed week plus a draw of up to another week: the age is 7 to 14 days, never fresher
        // than a week.
        addresses.push_back(FullNodeSeenAt(address, seed.port, nNow - kOneWeek - static_cast<int64_t>(GetRand(kOneWeek))));
    }
    return addresses;
}

std::vector<CPeerAddress> DnsSeedAddresses(const std::vector<CNetAddress>& addresses, uint16_t port, int64_t nNow)
{
    std::vector<CPeerAddress> result;
    result.reserve(addresses.size());
    for (const CNetAddress& address : addresses) {
        result.push_back(FullNodeSeenAt(address, port, nNow - 3 * kOneDay - static_cast<int64_t>(GetRand(4 * kOneDay))));
    }
    return result;
}
