// The cost of log lines. A line whose category is off: the hot paths of networking and validation
// write many of them, and they must cost only the category test. A line written whatever the
// categories say: its site's quota is asked before it is formatted and charged after it is written,
// and a site whose lines are suppressed must cost less than formatting one.
#include "util/arguments.h"
#include "util/log.h"
#include "util/log_quota.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

const std::string PEER = "203.0.113.7:7999";

void LogPrintCategoryOffBench(benchmark::State& state)
{
    fDebug = state.range(0) != 0;  // 0: category logging off; 1: on, but "net" is not asked for
    const char* argv[] = {"zorvaned", "-debug=mempool"};
    ParseCommandLine(2, argv);
    for (auto _ : state) {
        benchmark::DoNotOptimize(LogPrint("net", "received block inventory from peer %s, height %d\n", PEER, 123456));
    }
    fDebug = false;
    ParseCommandLine(1, argv);
}
BENCHMARK(LogPrintCategoryOffBench)->Arg(0)->Arg(1);

// Arg 0: the site's quota never runs out; 1: the site's lines are suppressed. The log goes nowhere,
// so what is measured is the logging core itself.
void LogPrintfQuotaBench(benchmark::State& state)
{
    const bool fSuppressed = state.range(0) != 0;
    const bool fConsole = fPrintToConsole;
    const bool fDebugLog = fPrintToDebugLog;
    fPrintToConsole = false;
    fPrintToDebugLog = false;
    fDebug = false;
    LogQuota quota(fSuppressed ? 0 : UINT64_MAX, LogQuota::DEFAULT_WINDOW_MICROS, LogQuota::DEFAULT_MAX_SITES,
                   [] { return int64_t{1}; }, [](const std::string&, FILE*) {});
    SetLogQuotaForTest(&quota);
    for (auto _ : state) {
        benchmark::DoNotOptimize(LogPrintf("ProcessMessages(%s, %u bytes) FAILED peer=%d\n", "inv", 1u, 7));
    }
    SetLogQuotaForTest(nullptr);
    fPrintToConsole = fConsole;
    fPrintToDebugLog = fDebugLog;
}
BENCHMARK(LogPrintfQuotaBench)->Arg(0)->Arg(1);

} // namespace
