// The cost of a log line whose category is off: the hot paths of networking and validation
// write many of them, and they must cost only the category test.
#include "util/arguments.h"
#include "util/log.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void LogPrintCategoryOffBench(benchmark::State& state)
{
    fDebug = state.range(0) != 0;  // 0: category logging off; 1: on, but "net" is not asked for
    const char* argv[] = {"zorvaned", "-debug=mempool"};
    ParseCommandLine(2, argv);
    const std::string peer = "203.0.113.7:7999";
    for (auto _ : state) {
        benchmark::DoNotOptimize(LogPrint("net", "received block inventory from peer %s, height %d\n", peer, 123456));
    }
    fDebug = false;
    ParseCommandLine(1, argv);
}
BENCHMARK(LogPrintCategoryOffBench)->Arg(0)->Arg(1);

} // namespace
