// The history page of the graphical program over a wallet of 10,000 confirmed payments: opening
// the page on the loaded history (its sorted proxy and view), sorting by the status column, as a
// click on the column header does, alternating the order so that every iteration reorders all
// rows, and the CSV export of every row with the export's columns.
#include "confirmed_wallet_bench.h"
#include "gui_application.h"

#include "qt/csv_model_writer.h"
#include "qt/platform_style.h"
#include "qt/transaction_filter_proxy.h"
#include "qt/transaction_table_model.h"
#include "qt/transaction_view.h"
#include "qt/wallet_model.h"

#include <QDir>
#include <QFile>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kTransactions = 10000;

// A wallet of 10,000 confirmed payments under a wallet model without options, and the style the
// history page is made with.
struct HistoryPageWallet {
    ConfirmedPaymentsWallet wallet{kTransactions, 100000, true};
    WalletModel walletModel{nullptr, &wallet.Wallet(), nullptr};
    std::unique_ptr<const PlatformStyle> style{PlatformStyle::instantiate(QStringLiteral("other"))};
};

void SortHistoryPageByStatus(benchmark::State& state)
{
    EnsureGuiApplication();
    HistoryPageWallet w;
    TransactionView page(w.style.get());
    page.setModel(&w.walletModel);
    bool fAscending = false;
    for (auto _ : state) {
        fAscending = !fAscending;
        page.table()->sortByColumn(TransactionTableModel::Status, fAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
        benchmark::DoNotOptimize(page.proxy()->index(0, 0).data(TransactionTableModel::TxHashRole));
    }
    state.SetItemsProcessed(state.iterations() * kTransactions);
}
BENCHMARK(SortHistoryPageByStatus)->Unit(benchmark::kMillisecond);

void OpenHistoryPage(benchmark::State& state)
{
    EnsureGuiApplication();
    HistoryPageWallet w;
    for (auto _ : state) {
        TransactionView page(w.style.get());
        page.setModel(&w.walletModel);
        page.show();
        QCoreApplication::processEvents();
        if (page.proxy()->rowCount() != kTransactions) state.SkipWithError("not every payment shown");
    }
    state.SetItemsProcessed(state.iterations() * kTransactions);
}
BENCHMARK(OpenHistoryPage)->Unit(benchmark::kMillisecond);

void ExportHistoryCsv(benchmark::State& state)
{
    EnsureGuiApplication();
    HistoryPageWallet w;
    TransactionView page(w.style.get());
    page.setModel(&w.walletModel);
    const QString filename = QDir::temp().filePath(QStringLiteral("zorvane-bench-history.csv"));
    for (auto _ : state) {
        // The columns the page's export writes.
        CSVModelWriter writer(filename);
        writer.setModel(page.proxy());
        writer.addColumn(QStringLiteral("Confirmed"), 0, TransactionTableModel::ConfirmedRole);
        writer.addColumn(QStringLiteral("Date"), 0, TransactionTableModel::DateRole);
        writer.addColumn(QStringLiteral("Type"), TransactionTableModel::Type, Qt::EditRole);
        writer.addColumn(QStringLiteral("Label"), 0, TransactionTableModel::LabelRole);
        writer.addColumn(QStringLiteral("Address"), 0, TransactionTableModel::AddressRole);
        writer.addColumn(QStringLiteral("Amount"), 0, TransactionTableModel::FormattedAmountRole);
        writer.addColumn(QStringLiteral("ID"), 0, TransactionTableModel::TxIDRole);
        if (!writer.write()) state.SkipWithError("the file could not be written");
    }
    QFile::remove(filename);
    state.SetItemsProcessed(state.iterations() * kTransactions);
}
BENCHMARK(ExportHistoryCsv)->Unit(benchmark::kMillisecond);

} // namespace
