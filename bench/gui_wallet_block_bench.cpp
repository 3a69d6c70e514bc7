// What the graphical wallet of 10,000 confirmed coins does on the GUI thread when a new block
// comes: the wallet model's poll sees the new height, reads every balance, tells the overview page
// (shown) and refreshes the history's confirmations. The tip alternates between two blocks, so
// that every iteration is a new height.
#include "confirmed_wallet_bench.h"
#include "gui_application.h"
#include "wallet_bench_dir.h"

#include "qt/options_model.h"
#include "qt/overview_page.h"
#include "qt/platform_style.h"
#include "qt/wallet_model.h"

#include "chain/block_map.h"
#include "chain/chainstate_globals.h"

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
    ConfirmedPaymentsWallet wallet(kCoins, PILTS_PER_COIN, true, "overview.dat");
    OptionsModel options;
    WalletModel model(nullptr, &wallet.Wallet(), &options);
    std::unique_ptr<const PlatformStyle> style(PlatformStyle::instantiate(QStringLiteral("other")));
    OverviewPage page(style.get());
    page.setWalletModel(&model);
    page.show();
    QCoreApplication::processEvents();
    CBlockIndex* base = nullptr;
    CBlockIndex* next = nullptr;
    uint256 hash;
    hash.begin()[0] = 0xbc;
    {
        LOCK(cs_main);
        base = chainActive.Tip();
        next = EmplaceBlockIndex(mapBlockIndex, hash);
        next->pprev = base;
        next->nHeight = base->nHeight + 1;
    }
    bool fGrown = false;
    for (auto _ : state) {
        fGrown = !fGrown;
        {
            LOCK(cs_main);
            chainActive.SetTip(fGrown ? next : base);
        }
        model.pollBalanceChanged();
        QCoreApplication::processEvents();
    }
    LOCK(cs_main);
    chainActive.SetTip(base);
    mapBlockIndex.erase(hash);
    state.SetItemsProcessed(state.iterations() * kCoins);
}
BENCHMARK(OverviewRefreshAfterBlock)->Unit(benchmark::kMillisecond);

} // namespace
