// The wallet's history in the graphical program: a wallet of 10,000 confirmed payments loaded into
// the history model, one change of the history filter's search text over all its rows, and the
// rows a view shows (30) refreshed after a new block.
#include "alternating_tip.h"
#include "confirmed_wallet_bench.h"
#include "gui_application.h"

#include "qt/transaction_filter_proxy.h"
#include "qt/transaction_table_model.h"
#include "qt/wallet_model.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kTransactions = 10000;
constexpr int kVisibleRows = 30;

// The history of a 10,000-payment wallet under a wallet model without options (display in QVX).
struct HistoryBench {
    HistoryBench() : wallet(kTransactions, 100000, true), walletModel(nullptr, &wallet.Wallet(), nullptr)
    {
        EnsureGuiApplication();
        model = std::make_unique<TransactionTableModel>(nullptr, &wallet.Wallet(), &walletModel);
    }
    ConfirmedPaymentsWallet wallet;
    WalletModel walletModel;
    std::unique_ptr<TransactionTableModel> model;
};

void LoadHistoryModel(benchmark::State& state)
{
    EnsureGuiApplication();
    HistoryBench bench;
    for (auto _ : state) {
        TransactionTableModel model(nullptr, &bench.wallet.Wallet(), &bench.walletModel);
        benchmark::DoNotOptimize(model.rowCount(QModelIndex()));
    }
    state.SetItemsProcessed(state.iterations() * kTransactions);
}
BENCHMARK(LoadHistoryModel)->Unit(benchmark::kMillisecond);

void ChangeHistoryFilter(benchmark::State& state)
{
    EnsureGuiApplication();
    HistoryBench bench;
    TransactionFilterProxy filter;
    filter.setSourceModel(bench.model.get());
    bool fSearch = false;
    for (auto _ : state) {
        fSearch = !fSearch;
        filter.setAddressPrefix(fSearch ? QStringLiteral("x") : QString());
        benchmark::DoNotOptimize(filter.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kTransactions);
}
BENCHMARK(ChangeHistoryFilter)->Unit(benchmark::kMillisecond);

void RefreshVisibleRowsAfterBlock(benchmark::State& state)
{
    EnsureGuiApplication();
    HistoryBench bench;
    TransactionFilterProxy filter;
    filter.setSourceModel(bench.model.get());
    filter.setSortRole(Qt::EditRole);
    filter.sort(TransactionTableModel::Status, Qt::DescendingOrder);
    AlternatingTip tip(0xbb);
    for (auto _ : state) {
        tip.Switch();
        bench.model->updateConfirmations();
        for (int row = 0; row < kVisibleRows; ++row) {
            benchmark::DoNotOptimize(filter.index(row, TransactionTableModel::Status).data(Qt::ToolTipRole));
        }
    }
    state.SetItemsProcessed(state.iterations() * kVisibleRows);
}
BENCHMARK(RefreshVisibleRowsAfterBlock)->Unit(benchmark::kMicrosecond);

} // namespace
