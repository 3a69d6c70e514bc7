// "masternodelist full" over a list of 5,000 entries: the snapshot of the list, the summary line of
// each entry and the object of the answer.
#include "chainparams/chainparams.h"
#include "masternode/masternode_man.h"
#include "masternode/rpc_masternode_commands.h"
#include "util/adjusted_time.h"
#include "util/random.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int ENTRIES = 5000;

// Entries with collateral keys of random bytes (only their hash shows), pinged and paid.
void FillList()
{
    const int64_t nNow = GetNetworkAdjustedTime();
    for (int i = 0; i < ENTRIES; i++) {
        CMasternode mn;
        mn.vin = CTxIn(COutPoint(GetRandHash(), 0));
        const uint256 keyBytes = GetRandHash();
        std::vector<unsigned char> vchKey(keyBytes.begin(), keyBytes.end());
        vchKey.insert(vchKey.begin(), 0x02);
        mn.pubKeyCollateralAddress = CPubKey(vchKey);
        mn.pubKeyMasternode = mn.pubKeyCollateralAddress;
        mn.addr = CNetEndpoint(CNetAddress(), static_cast<uint16_t>(10000 + i % 50000));
        mn.nProtocolVersion = 70208;
        mn.sigTime = nNow - 5000;
        mn.lastPing.sigTime = nNow - 100;
        mn.nLastPaidTime = nNow - 3600;
        mn.nLastPaidHeight = i;
        mn.nState = MASTERNODE_ENABLED;
        masternodeRegistry.Add(mn);
    }
}

void MasternodeListFullOfFiveThousand(benchmark::State& state)
{
    SelectParams("regtest");
    FillList();
    UniValue params(UniValue::VARR);
    params.push_back("full");
    for (auto _ : state) {
        const UniValue result = masternodelist(params, false);
        benchmark::DoNotOptimize(result.size());
    }
    masternodeRegistry.ClearAll();
}

} // namespace

BENCHMARK(MasternodeListFullOfFiveThousand)->Unit(benchmark::kMillisecond);
