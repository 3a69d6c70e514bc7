// One spork question as validation asks it, through the installed hooks to the spork manager:
// a spork this node never set (the built-in table) and one it set itself.
#include "chain/masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "masternode/spork_manager.h"
#include "masternode/sporks_and_sync.h"
#include "rpc/server.h"

#include <benchmark/benchmark.h>

namespace {

void IsSporkActiveBuiltIn(benchmark::State& state)
{
    // The install binds "spork" and "mnsync", which only a stopped RPC server takes; another
    // benchmark may have left it running.
    const bool fRPCWasRunning = IsRPCRunning();
    if (fRPCWasRunning) InterruptRPC();
    InstallSporksAndSync();
    if (fRPCWasRunning) StartRPC();
    for (auto _ : state) benchmark::DoNotOptimize(IsSporkActive(SPORK_9_SUPERBLOCKS_ENABLED));
}
BENCHMARK(IsSporkActiveBuiltIn);

void IsSporkActiveManagerDirect(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(sporkRegistry.IsSporkActive(SPORK_2_SWIFTLOCK_ENABLED));
}
BENCHMARK(IsSporkActiveManagerDirect);

} // namespace
