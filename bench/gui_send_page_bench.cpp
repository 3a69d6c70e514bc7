// The send page over a wallet of 10,000 confirmed coins of about one coin each: a click on Send
// for a payment of 100 coins, up to the confirmation question (answered Cancel). The preparation
// (the coin selection) runs on a worker thread, so the CPU column is the GUI thread's part and the
// wall time the wait for the question; longest_gap_ms is the longest the GUI thread went without
// serving its 1 ms timer during a click (how long the window did not answer).
#include "gui_application.h"
#include "gui_wallet_model.h"
#include "wallet_bench_dir.h"

#include "qt/platform_style.h"
#include "qt/send_coins_dialog.h"
#include "qt/send_coins_entry.h"
#include "qt/send_coins_recipient.h"
#include "qt/send_confirmation_box.h"

#include "cloakpay/cloakpay.h"
#include "key/key.h"
#include "textforms/base58_address.h"

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr int kCoins = 10000;

void SendUpToQuestion(benchmark::State& state)
{
    EnsureGuiApplication();
    QStandardPaths::setTestModeEnabled(true);
    if (vecDenominations.empty()) CCloakPay::InitDenominations();
    // On file: the page tops the key pool up.
    BenchWalletDir dir;
    GuiWalletModel w(kCoins, PILTS_PER_COIN, "send.dat");
    std::unique_ptr<const PlatformStyle> style(PlatformStyle::instantiate(QStringLiteral("other")));
    SendCoinsDialog page(style.get());
    page.setModel(&w.model);
    page.findChild<QCheckBox*>("checkUseCloakPay")->setChecked(false);
    CKey payee;
    payee.MakeNewKey(true);
    SendCoinsRecipient recipient;
    recipient.address = QString::fromStdString(CFerroxAddress(payee.GetPubKey().GetID()).ToString());
    recipient.amount = 100 * PILTS_PER_COIN;
    page.findChild<SendCoinsEntry*>()->setValue(recipient);

    int nAsked = 0;
    QElapsedTimer sinceTick;
    qint64 nLongestGap = 0;
    QTimer answer;
    answer.setInterval(1);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        nLongestGap = std::max(nLongestGap, sinceTick.restart());
        if (auto* box = qobject_cast<SendConfirmationBox*>(QApplication::activeModalWidget())) {
            ++nAsked;
            box->reject();
        }
    });
    answer.start();
    QPushButton* send = page.findChild<QPushButton*>("sendButton");
    for (auto _ : state) {
        sinceTick.start();
        send->click();
    }
    state.counters["longest_gap_ms"] = static_cast<double>(nLongestGap);
    if (nAsked != static_cast<int>(state.iterations())) state.SkipWithError("the question was not asked");
}
BENCHMARK(SendUpToQuestion)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
