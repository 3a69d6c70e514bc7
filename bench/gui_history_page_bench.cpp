// The history page of the graphical program: sorting a wallet of 10,000 confirmed payments by the
// status column, as a click on the column header does, alternating the order so that every
// iteration reorders all rows.
#include "confirmed_wallet_bench.h"
#include "gui_application.h"

#include "qt/platform_style.h"
#include "qt/transaction_filter_proxy.h"
#include "qt/transaction_table_model.h"
#include "qt/transaction_view.h"
#include "qt/wallet_model.h"

#include <QTableView>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kTransactions = 10000;

void SortHistoryPageByStatus(benchmark::State& state)
{
    EnsureGuiApplication();
    ConfirmedPaymentsWallet wallet(kTransactions, 100000, true);
    WalletModel walletModel(nullptr, &wallet.Wallet(), nullptr);
    std::unique_ptr<const PlatformStyle> style(PlatformStyle::instantiate(QStringLiteral("other")));
    TransactionView page(style.get());
    page.setModel(&walletModel);
    bool fAscending = false;
    for (auto _ : state) {
        fAscending = !fAscending;
        page.table()->sortByColumn(TransactionTableModel::Status, fAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
        benchmark::DoNotOptimize(page.proxy()->index(0, 0).data(TransactionTableModel::TxHashRole));
    }
    state.SetItemsProcessed(state.iterations() * kTransactions);
}
BENCHMARK(SortHistoryPageByStatus)->Unit(benchmark::kMillisecond);

} // namespace
