// Draws from the fast generator (process-wide and per object), the strong uniform draw, the
// per-message seeding call, and a scheduler round trip.
#include "util/random.h"
#include "util/scheduler.h"

#include <benchmark/benchmark.h>

#include <boost/chrono/system_clocks.hpp>

namespace {

void FastRand32Bench(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(FastRand32());
}
BENCHMARK(FastRand32Bench);

void FastRandomStateBench(benchmark::State& state)
{
    CFastRandomState rng(true);
    for (auto _ : state) benchmark::DoNotOptimize(rng.Rand32());
}
BENCHMARK(FastRandomStateBench);

void GetRandBench(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(GetRand(1000));
}
BENCHMARK(GetRandBench);

void AddPerformanceCounterEntropyBench(benchmark::State& state)
{
    for (auto _ : state) AddPerformanceCounterEntropy();
}
BENCHMARK(AddPerformanceCounterEntropyBench);

// Queue a due task and run it on the calling thread (stop-when-empty ends the loop).
void SchedulerRoundTripBench(benchmark::State& state)
{
    for (auto _ : state) {
        CScheduler s;
        int runs = 0;
        for (int i = 0; i < 100; ++i) s.Schedule([&runs] { ++runs; }, boost::chrono::system_clock::now());
        s.Stop(true);
        s.ServiceQueue();
        benchmark::DoNotOptimize(runs);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(SchedulerRoundTripBench);

} // namespace
