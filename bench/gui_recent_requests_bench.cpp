// The receive page's request list: building the model from 10,000 requests stored in the wallet
// (one address each), which the wallet model's creation does at every start, and the receive page
// opened on it (sorted by date, shown).
#include "gui_application.h"

#include "chainparams/chainparams.h"
#include "qt/options_model.h"
#include "qt/platform_style.h"
#include "qt/receive_coins_dialog.h"
#include "qt/recent_request_entry.h"
#include "qt/recent_requests_table_model.h"
#include "qt/wallet_model.h"
#include "textforms/base58_address.h"
#include "wallet/wallet.h"

#include <benchmark/benchmark.h>

#include <QStandardPaths>

#include <memory>
#include <string>
#include <vector>

namespace {

// Times two uses of the same stored data. FillStoredRequests puts serialized entries straight into
// a wallet's destination data, and each benchmark sets a WalletModel on that wallet before its
// loop. One loop builds and drops a request model and checks its row count; the other builds,
// shows and drops a whole page, with one wallet model serving all passes.
constexpr int kStoredRequests = 10000;

void FillStoredRequests(CWallet& wallet)
{
    LOCK(wallet.cs_wallet);
    for (int i = 1; i <= kStoredRequests; ++i) {
        // Two bytes of i keep the key ids distinct up to 65,535: i = 300 gives 0x2c, 0x01 and then
        // zeros.
        std::vector<unsigned char> keyId(20, 0);
        keyId[0] = i & 0xff;
        keyId[1] = (i >> 8) & 0xff;
        RecentRequestEntry entry;
        entry.id = i;
        entry.date = QDateTime::fromSecsSinceEpoch(1700000000 + i);
        entry.recipient.address = QString::fromStdString(CFerroxAddress(CKeyID(uint160(keyId))).ToString());
        entry.recipient.label = QStringLiteral("customer %1").arg(i);
        // The LL matters: 49 * 100,000,000 does not fit a 32-bit int. Every fiftieth request has
        // amount zero.
        entry.recipient.amount = 100000000LL * (i % 50);
        entry.recipient.message = QStringLiteral("invoice %1, thank you").arg(i);
        wallet.LoadDestData(CFerroxAddress(entry.recipient.address.toStdString()).Get(), "rr" + std::to_string(i),
                            SerializeRecentRequest(entry));
    }
}

void LoadStoredRequests(benchmark::State& state)
{
    SelectParams("regtest"); // the addresses' prefixes
    CWallet wallet;
    FillStoredRequests(wallet);
    WalletModel walletModel(nullptr, &wallet, nullptr);
    for (auto _ : state) {
        RecentRequestsTableModel model(&wallet, &walletModel);
        if (model.rowCount() != kStoredRequests) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError("the wallet model delivered fewer stored requests");
            break;
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kStoredRequests);
}

void OpenReceivePage(benchmark::State& state)
{
    EnsureGuiApplication();
    // Set before the models and the page exist, so that paths they take from QStandardPaths are
    // Qt's test locations, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    CWallet wallet;
    FillStoredRequests(wallet);
    OptionsModel options;
    WalletModel walletModel(nullptr, &wallet, &options);
    // Owned here and lent to each page as a raw pointer, so it has to outlive the loop.
    std::unique_ptr<const PlatformStyle> style(PlatformStyle::instantiate(QStringLiteral("other")));
    for (auto _ : state) {
        ReceiveCoinsDialog page(style.get());
        page.setModel(&walletModel);
        page.show();
        // show() leaves much of the layout and painting to events; handling them here keeps that
        // work inside the timed pass.
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kStoredRequests);
}

} // namespace

BENCHMARK(LoadStoredRequests)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenReceivePage)->Unit(benchmark::kMillisecond);
