// "masternodelist full" over a list of 5,000 entries: the snapshot of the list, the summary line of
// each entry and the object of the answer.
#include "listed_masternodes.h"

#include "chainparams/chainparams.h"
#include "masternode/masternode_man.h"
#include "masternode/rpc_masternode_commands.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int ENTRIES = 5000;

void MasternodeListFullOfFiveThousand(benchmark::State& state)
{
    SelectParams("regtest");
    AddListedMasternodes(ENTRIES);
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
