// The debug console: showing a 1 MB reply (escaping it and appending the row to the view), and
// splitting a 100 kB command line into words.
#include "gui_application.h"

#include "qt/console_parser.h"
#include "qt/platform_style.h"
#include "qt/rpc_console.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kReplyBytes = 1000000;
constexpr int kLineBytes = 100000;

// A listing-like reply: JSON lines with quotes, markup characters and blanks to escape.
QString LargeReply()
{
    QString reply;
    reply.reserve(kReplyBytes + 100);
    for (int i = 0; reply.size() < kReplyBytes; ++i) {
        reply += QStringLiteral("  {\"txid\": \"%1\", \"note\": \"<a> & <b>\", \"n\": %2},\n")
                     .arg(QString::number(i * 7919ULL * 104729ULL, 16).repeated(4))
                     .arg(i);
    }
    return reply;
}

void ShowLargeReply(benchmark::State& state)
{
    EnsureGuiApplication();
    std::unique_ptr<const PlatformStyle> style(PlatformStyle::instantiate(QStringLiteral("other")));
    RPCConsole console(style.get());
    const QString reply = LargeReply();
    for (auto _ : state) {
        console.message(RPCConsole::CMD_REPLY, reply);
        state.PauseTiming();
        console.clear(false);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(ShowLargeReply)->Unit(benchmark::kMillisecond);

void ParseLongCommandLine(benchmark::State& state)
{
    std::string line = "sendmany \"\" '{";
    for (int i = 0; line.size() < kLineBytes; ++i) {
        line += "\"Xaddress" + std::to_string(i) + "\":0.0" + std::to_string(i % 10) + ",";
    }
    line += "}' 1 \"a \\\"quoted\\\" comment\" word\\ with\\ blanks";
    for (auto _ : state) {
        std::vector<std::string> words;
        benchmark::DoNotOptimize(parseConsoleCommandLine(words, line));
        benchmark::DoNotOptimize(words.data());
    }
    state.SetBytesProcessed(state.iterations() * line.size());
}
BENCHMARK(ParseLongCommandLine)->Unit(benchmark::kMicrosecond);

} // namespace
