// The address book model: reading a book of 10,000 entries into its sorted cache, and 1,000 new
// entries arriving one notification at a time in a model of that size, and the address book page
// opened on that model (its filtered, sorted proxy and view).
#include "gui_application.h"

#include "qt/address_book_page.h"
#include "qt/address_table_model.h"
#include "qt/platform_style.h"

#include "chainparams/chainparams.h"
#include "textforms/base58_address.h"
#include "util/ui_interface.h"
#include "wallet/wallet.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <memory>
#include <vector>

namespace {

constexpr int kEntries = 10000;
constexpr int kArrivals = 1000;

CKeyID KeyIdOf(uint32_t n)
{
    uint160 id;
    for (int i = 0; i < 4; ++i) id.begin()[i] = static_cast<unsigned char>(n >> (8 * i));
    id.begin()[19] = 0x5a;
    return CKeyID(id);
}

// A wallet without file whose book holds kEntries destinations of the usual purposes.
void FillBook(CWallet& wallet)
{
    SelectParams("main");
    static const char* const purposes[] = {"send", "receive", "unknown", "refund"};
    LOCK(wallet.cs_wallet);
    for (uint32_t n = 0; n < kEntries; ++n) {
        CAddressBookEntry& entry = wallet.mapAddressBook[KeyIdOf(n)];
        entry.strLabel = "label " + std::to_string(n % 997);
        entry.strPurpose = purposes[n % 4];
    }
}

void AddressBookLoad10000(benchmark::State& state)
{
    CWallet wallet;
    FillBook(wallet);
    for (auto _ : state) {
        AddressTableModel model(&wallet, nullptr);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(AddressBookLoad10000)->Unit(benchmark::kMillisecond);

void AddressBookArrivalsInto10000(benchmark::State& state)
{
    CWallet wallet;
    FillBook(wallet);
    std::vector<QString> arrivals;
    for (uint32_t n = 0; n < kArrivals; ++n) {
        arrivals.push_back(QString::fromStdString(CFerroxAddress(KeyIdOf(kEntries + n)).ToString()));
    }
    for (auto _ : state) {
        state.PauseTiming();
        AddressTableModel model(&wallet, nullptr);
        state.ResumeTiming();
        for (const QString& address : arrivals) {
            model.updateEntry(address, QStringLiteral("new"), false, QStringLiteral("send"), CT_NEW);
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(AddressBookArrivalsInto10000)->Unit(benchmark::kMillisecond);

void OpenAddressBookPage10000(benchmark::State& state, AddressBookPage::Tab tab)
{
    EnsureGuiApplication();
    CWallet wallet;
    FillBook(wallet);
    AddressTableModel model(&wallet, nullptr);
    std::unique_ptr<const PlatformStyle> style(PlatformStyle::instantiate(QStringLiteral("other")));
    for (auto _ : state) {
        AddressBookPage page(style.get(), AddressBookPage::ForEditing, tab);
        page.setModel(&model);
        page.show();
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK_CAPTURE(OpenAddressBookPage10000, sending, AddressBookPage::SendingTab)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenAddressBookPage10000, receiving, AddressBookPage::ReceivingTab)->Unit(benchmark::kMillisecond);

} // namespace
