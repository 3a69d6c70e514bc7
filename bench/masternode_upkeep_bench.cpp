// The masternode list's periodic work on a large list: the ranks of all entries for one block,
// and one upkeep run over the entries and a full set of seen records. The entries skip the
// collateral lookup (their check is not what is measured) and the chain is one of bare block
// entries.
#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "masternode/masternode_man.h"
#include "mining/masternode_mining_hooks.h"
#include "net/connman.h"
#include "util/adjusted_time.h"
#include "util/random.h"

#include "bare_chain.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int ENTRIES = 5000;
constexpr int SEEN_RECORDS = 20000;
constexpr int CHAIN_HEIGHT = 20;

class FinishedSync : public CMasternodeMiningHooks
{
public:
    int GetSyncStage() const override { return MASTERNODE_SYNC_FINISHED; }
};

// Makes pindex the active tip; returns the one before.
CBlockIndex* SwapTip(CBlockIndex* pindex)
{
    LOCK(cs_main);
    CBlockIndex* pindexBefore = chainActive.Tip();
    chainActive.SetTip(pindex);
    return pindexBefore;
}

// A bare chain at the tip and a list of ENTRIES enabled entries for the scope of the object.
class ScopedLargeList
{
public:
    ScopedLargeList()
    {
        SelectParams("regtest");
        pindexTipBefore = SwapTip(chain.Tip());
        SetMasternodeMiningHooks(std::make_shared<FinishedSync>());
        masternodeRegistry.nCachedBlockHeight = CHAIN_HEIGHT;
        const int64_t nNow = GetNetworkAdjustedTime();
        for (int i = 0; i < ENTRIES; i++) {
            CMasternode mn;
            mn.vin = CTxIn(COutPoint(GetRandHash(), 0));
            mn.nProtocolVersion = MASTERNODE_PROTOCOL_CURRENT;
            mn.sigTime = nNow - 5000;
            mn.lastPing.vin = mn.vin;
            mn.lastPing.sigTime = nNow - 100;
            mn.hashCollateralConfirmedBlock = GetRandHash();
            mn.fSkipCollateralCheck = true;
            mn.nState = MASTERNODE_ENABLED;
            masternodeRegistry.Add(mn);
        }
    }
    ~ScopedLargeList()
    {
        masternodeRegistry.ClearAll();
        SetMasternodeMiningHooks(nullptr);
        SwapTip(pindexTipBefore);
    }
    ScopedLargeList(const ScopedLargeList&) = delete;
    ScopedLargeList& operator=(const ScopedLargeList&) = delete;

private:
    BareChain chain{CHAIN_HEIGHT, 0};
    CBlockIndex* pindexTipBefore = nullptr;
};

void MasternodeRanksOfFiveThousand(benchmark::State& state)
{
    const ScopedLargeList list;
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
    const ScopedLargeList list;
    FillSeenRecords();
    CConnman connman;
    for (auto _ : state) masternodeRegistry.CheckAndRemove(connman);
}
BENCHMARK(MasternodeUpkeepOfFiveThousand)->Unit(benchmark::kMillisecond);

} // namespace
