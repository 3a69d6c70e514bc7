// The masternode page's full table over a list of 5,000 masternodes: one rebuild (the snapshot of
// the list, the six texts of each entry, the rows inserted with sorting off and the sort after),
// without a filter and with one that keeps a tenth of the rows.
#include "gui_application.h"
#include "listed_masternodes.h"

#include "qt/masternode_list.h"

#include "masternode/masternode_man.h"
#include "util/time.h"

#include <benchmark/benchmark.h>

#include <QLabel>
#include <QLineEdit>

namespace {

constexpr int ENTRIES = 5000;

void RebuildFullTable(benchmark::State& state, const char* filter)
{
    EnsureGuiApplication();
    AddListedMasternodes(ENTRIES, 10);
    int64_t nTime = GetTimeSeconds();
    SetMockTime(nTime);
    {
        MasternodeList page(nullptr);
        page.findChild<QLineEdit*>(QStringLiteral("filterLineEdit"))->setText(QLatin1String(filter));
        auto* count = page.findChild<QLabel*>(QStringLiteral("countLabel"));
        for (auto _ : state) {
            // Past both waits, so that every call rebuilds.
            nTime += 16;
            SetMockTime(nTime);
            page.updateNodeList();
        }
        state.counters["rows"] = count->text().toDouble();
    }
    SetMockTime(0);
    masternodeRegistry.ClearAll();
}

void MasternodePageFullTableOfFiveThousand(benchmark::State& state) { RebuildFullTable(state, ""); }
void MasternodePageFilteredTableOfFiveThousand(benchmark::State& state) { RebuildFullTable(state, "70205 ENABLED"); }

} // namespace

BENCHMARK(MasternodePageFullTableOfFiveThousand)->Unit(benchmark::kMillisecond);
BENCHMARK(MasternodePageFilteredTableOfFiveThousand)->Unit(benchmark::kMillisecond);
