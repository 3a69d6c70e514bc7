// The masternode page's full table over a list of 5,000 masternodes: one rebuild (the snapshot of
// the list, the six texts of each entry, the rows inserted with sorting off and the sort after),
// without a filter and with one that keeps a tenth of the rows.
#include "gui_application.h"

#include "qt/masternode_list.h"

#include "masternode/masternode_man.h"
#include "util/adjusted_time.h"
#include "util/random.h"
#include "util/time.h"

#include <benchmark/benchmark.h>

#include <QLabel>
#include <QLineEdit>

#include <vector>

namespace {

constexpr int ENTRIES = 5000;

// Enabled entries with collateral keys of random bytes, ten protocol versions, pinged.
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
        mn.addr = CNetEndpoint(CNetAddress(), static_cast<uint16_t>(10000 + i));
        mn.nProtocolVersion = 70200 + i % 10;
        mn.sigTime = nNow - 5000;
        mn.lastPing.sigTime = nNow - 100;
        mn.nState = MASTERNODE_ENABLED;
        masternodeRegistry.Add(mn);
    }
}

void RebuildFullTable(benchmark::State& state, const char* filter)
{
    EnsureGuiApplication();
    FillList();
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
void MasternodePageFilteredTableOfFiveThousand(benchmark::State& state) { RebuildFullTable(state, "70203 ENABLED"); }

} // namespace

BENCHMARK(MasternodePageFullTableOfFiveThousand)->Unit(benchmark::kMillisecond);
BENCHMARK(MasternodePageFilteredTableOfFiveThousand)->Unit(benchmark::kMillisecond);
