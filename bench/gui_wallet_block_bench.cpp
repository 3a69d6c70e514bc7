// What the graphical wallet of 10,000 confirmed coins does on the GUI thread when a new block
// comes: the wallet model's poll sees the new height, reads every balance, tells the overview page
// (shown) and refreshes the history's confirmations. The tip alternates between two blocks, so
// that every iteration is a new height.
#include "alternating_tip.h"
#include "gui_application.h"
#include "gui_wallet_model.h"
#include "wallet_bench_dir.h"

#include "qt/overview_page.h"
#include "qt/platform_style.h"

#include <benchmark/benchmark.h>

#include <QStandardPaths>

#include <memory>

namespace {

constexpr int kCoins = 10000;

void OverviewRefreshAfterBlock(benchmark::State& state)
{
    EnsureGuiApplication();
    QStandardPaths::setTestModeEnabled(true);
    // On file: the page tops the key pool up.
    BenchWalletDir dir;
    GuiWalletModel w(kCoins, PILTS_PER_COIN, "overview.dat");
    std::unique_ptr<const PlatformStyle> style(PlatformStyle::instantiate(QStringLiteral("other")));
    OverviewPage page(style.get());
    page.setWalletModel(&w.model);
    page.show();
    QCoreApplication::processEvents();
    AlternatingTip tip(0xbc);
    for (auto _ : state) {
        tip.Switch();
        w.model.pollBalanceChanged();
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kCoins);
}
BENCHMARK(OverviewRefreshAfterBlock)->Unit(benchmark::kMillisecond);

} // namespace
