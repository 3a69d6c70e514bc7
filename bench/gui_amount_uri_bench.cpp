// The graphical program's text forms of amounts and payment URIs: 1,000,000 amounts formatted
// and parsed back, and 100,000 URIs parsed.
#include "qt/ferrox_units.h"
#include "qt/payment_uri.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

namespace {

constexpr int kAmounts = 1000000;
constexpr int kUris = 100000;

void FormatAndParseAmounts(benchmark::State& state)
{
    for (auto _ : state) {
        CAmount sum = 0;
        for (int i = 0; i < kAmounts; ++i) {
            // The cast comes first so that the product is 64 bits wide: amounts step by
            // 79,245,433, which would overflow a 32-bit int from i = 28 on.
            const CAmount amount = CAmount(i) * 7919 * 10007;
            CAmount back = 0;
            FerroxUnits::parse(FerroxUnits::QVX, FerroxUnits::format(FerroxUnits::QVX, amount), &back);
            sum += back;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kAmounts);
}
BENCHMARK(FormatAndParseAmounts)->Unit(benchmark::kMillisecond);

void ParsePaymentUris(benchmark::State& state)
{
    QStringList uris;
    for (int i = 0; i < kUris; ++i) {
        // The chained arg calls fill the lowest-numbered marker each time, so exactly three leave
        // the escapes %20, %23 and %9C intact; a fourth would replace the %9. For i = 1234 the
        // amount is 234.00001234 and the label decodes to "Shop #1234".
        uris << QStringLiteral("zorvane:DBZqTCqzF1cBTyuzmdUGVkphUZmvVoFqUW?amount=%1.%2&label=Shop%20%23%3&message=Order%20%C3%9C%3&SL=1")
                    .arg(i % 1000)
                    .arg(i % 100000000, 8, 10, QLatin1Char('0'))
                    .arg(i);
    }
    for (auto _ : state) {
        int accepted = 0;
        for (const QString& uri : uris) {
            // A fresh recipient per URI keeps fields of the previous one from carrying over.
            SendCoinsRecipient recipient;
            accepted += GUIUtil::parseFerroxURI(uri, &recipient);
        }
        benchmark::DoNotOptimize(accepted);
    }
    // Counts URIs, not passes, so the reported rate is per URI.
    state.SetItemsProcessed(state.iterations() * kUris);
}
BENCHMARK(ParsePaymentUris)->Unit(benchmark::kMillisecond);

} // namespace
