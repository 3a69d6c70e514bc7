// The coin selection of the send page over a wallet of 10,000 confirmed coins: building the
// dialog's list (flat and as a tree under the funding address, each with its figures), (un)select
// all, a click on a column header, and the estimate of a selection of 500 inputs that the send
// page runs on every change of an amount.
#include "gui_application.h"
#include "gui_wallet_model.h"

#include "qt/coin_control_dialog.h"
#include "qt/coin_control_estimate.h"

#include "wallet/coin_control.h"
#include "wallet/coin_output.h"

#include <benchmark/benchmark.h>

#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTreeWidget>

#include <map>
#include <vector>

namespace {

constexpr int kCoins = 10000;
constexpr int kSelected = 500;

// The options model and the dialog keep their settings in the test store, not the user's.
void EnsureBenchGui()
{
    EnsureGuiApplication();
    QStandardPaths::setTestModeEnabled(true);
}

// The dialog's list (flat) or tree mode, as its radio buttons choose it.
void ChooseMode(CoinControlDialog& dialog, bool treeMode)
{
    dialog.findChild<QRadioButton*>(treeMode ? "radioTreeMode" : "radioListMode")->setChecked(true);
}

int CountOutputs(QTreeWidget* tree)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::NoChildren); *it; ++it) ++n;
    return n;
}

void CoinControlListBench(benchmark::State& state, bool treeMode)
{
    EnsureBenchGui();
    GuiWalletModel w(kCoins, PILTS_PER_COIN);
    CoinControlDialog dialog(nullptr);
    ChooseMode(dialog, treeMode);
    for (auto _ : state) {
        dialog.setModel(&w.model);
    }
    if (CountOutputs(dialog.findChild<QTreeWidget*>("treeWidget")) != kCoins) {
        state.SkipWithError("not every coin listed");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCoins);
}
BENCHMARK_CAPTURE(CoinControlListBench, list, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoinControlListBench, tree, true)->Unit(benchmark::kMillisecond);

// "(un)select all" over the 10,000 coins: one press ticks them all, the next clears them (the
// window must answer within half a second for each).
void CoinControlSelectAllBench(benchmark::State& state, bool treeMode)
{
    EnsureBenchGui();
    GuiWalletModel w(kCoins, PILTS_PER_COIN);
    CoinControlDialog dialog(nullptr);
    ChooseMode(dialog, treeMode);
    dialog.setModel(&w.model);
    // Non-anonymized coins under CloakPay would ask a question per press.
    CoinControlDialog::coinControl->fUseCloakPay = false;
    QPushButton* selectAll = dialog.findChild<QPushButton*>("pushButtonSelectAll");
    for (auto _ : state) {
        selectAll->click();
        if (!CoinControlDialog::coinControl->HasSelected()) state.SkipWithError("nothing selected");
        selectAll->click();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2 * kCoins);
}
BENCHMARK_CAPTURE(CoinControlSelectAllBench, list, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoinControlSelectAllBench, tree, true)->Unit(benchmark::kMillisecond);

// A click on a column header of the dialog over the 10,000 coins: each press reverses the order,
// so that every iteration reorders all rows (by amount, then by date).
void CoinControlSortBench(benchmark::State& state, bool treeMode)
{
    EnsureBenchGui();
    GuiWalletModel w(kCoins, PILTS_PER_COIN);
    CoinControlDialog dialog(nullptr);
    ChooseMode(dialog, treeMode);
    dialog.setModel(&w.model);
    QHeaderView* header = dialog.findChild<QTreeWidget*>("treeWidget")->header();
    for (auto _ : state) {
        Q_EMIT header->sectionClicked(CoinControlDialog::COLUMN_AMOUNT);
        Q_EMIT header->sectionClicked(CoinControlDialog::COLUMN_DATE);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2 * kCoins);
}
BENCHMARK_CAPTURE(CoinControlSortBench, list, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoinControlSortBench, tree, true)->Unit(benchmark::kMillisecond);

void CoinControlEstimateBench(benchmark::State& state)
{
    EnsureBenchGui();
    GuiWalletModel w(kSelected, PILTS_PER_COIN);
    CCoinControl coinControl;
    coinControl.fUseCloakPay = false;
    {
        LOCK(w.Wallet().cs_wallet);
        for (const auto& item : w.Wallet().mapWallet) coinControl.Select(COutPoint(item.first, 0));
    }
    CoinControlEstimate e;
    for (auto _ : state) {
        e = estimateCoinControl(w.model, coinControl, {PILTS_PER_COIN}, false);
        benchmark::DoNotOptimize(e.nBytes);
    }
    if (e.nQuantity != kSelected) state.SkipWithError("not every selected input counted");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSelected);
}
BENCHMARK(CoinControlEstimateBench)->Unit(benchmark::kMillisecond);

} // namespace
