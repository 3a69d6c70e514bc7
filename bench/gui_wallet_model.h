// A wallet of confirmed coins under a wallet model with its options model, as the graphical
// benchmarks' pages and dialogs get it (in memory, or on file where a page tops the key pool up).
#ifndef ZORVANE_BENCH_GUI_WALLET_MODEL_H
#define ZORVANE_BENCH_GUI_WALLET_MODEL_H

#include "confirmed_wallet_bench.h"

#include "qt/options_model.h"
#include "qt/wallet_model.h"

#include <string>

struct GuiWalletModel {
    // nCoins distinct payments of about nValue each (see ConfirmedPaymentsWallet).
    GuiWalletModel(int nCoins, CAmount nValue, const std::string& strFile = "")
        : wallet(nCoins, nValue, true, strFile), model(nullptr, &wallet.Wallet(), &options)
    {
    }
    CWallet& Wallet() { return wallet.Wallet(); }

    ConfirmedPaymentsWallet wallet;
    OptionsModel options;
    WalletModel model;
};

#endif // ZORVANE_BENCH_GUI_WALLET_MODEL_H
