// The masternode list's periodic work on a large list: the ranks of all entries for one block,
// and one upkeep run over the entries and a full set of seen records. The entries skip the
// collateral lookup (their check is not what is measured) and the chain is one of bare block
// entries.
#include "net/connman.h"

#include "large_masternode_list.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int ENTRIES = 5000;
constexpr int SEEN_RECORDS = 20000;
constexpr int CHAIN_HEIGHT = 20;

void MasternodeRanksOfFiveThousand(benchmark::State& state)
{
    const ScopedLargeList list(ENTRIES, CHAIN_HEIGHT);
    std::vector<std::pair<int, CMasternode>> vecRanks;
    for (auto _ : state) {
        if (!masternodeRegistry.GetMasternodeRanks(vecRanks, CHAIN_HEIGHT - 1, 0)) {
            state.SkipWithError("no ranks");
            break;
        }
        benchmark::DoNotOptimize(vecRanks.data());
    }
}
BENCHMARK(MasternodeRanksOfFiveThousand)->Unit(benchmark::kMillisecond);

// Seen records that all survive the run: a quarter each of announcements, pings and
// verifications, and the rest list requests.
void FillSeenRecords()
{
    LOCK(masternodeRegistry.cs);
    const int64_t nNow = GetNetworkAdjustedTime();
    for (int i = 0; i < SEEN_RECORDS / 4; i++) {
        masternodeRegistry.mapSeenAnnouncements[GetRandHash()] = {nNow, CMasternodeBroadcast()};
        CMasternodePing ping;
        ping.vin = CTxIn(COutPoint(GetRandHash(), 0));
        ping.sigTime = nNow;
        masternodeRegistry.mapSeenPings[ping.GetHash()] = ping;
        masternodeRegistry.mapSeenVerifications[GetRandHash()] =
            CMasternodeVerifyMessage(CNetEndpoint(), i, CHAIN_HEIGHT);
        CNetAddress address;
        address.SetRaw(NET_IPV4, reinterpret_cast<const uint8_t*>(&i));
        masternodeRegistry.mListRequestsIn[address] = nNow + 3600;
    }
}

void MasternodeUpkeepOfFiveThousand(benchmark::State& state)
{
    const ScopedLargeList list(ENTRIES, CHAIN_HEIGHT);
    FillSeenRecords();
    CConnman connman;
    for (auto _ : state) masternodeRegistry.CheckAndRemove(connman);
}
BENCHMARK(MasternodeUpkeepOfFiveThousand)->Unit(benchmark::kMillisecond);

} // namespace
