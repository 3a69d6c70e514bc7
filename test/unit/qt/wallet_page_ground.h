// The ground of the wallet page tests: clean settings, a wallet of the node's kind (WalletGround),
// the options model and a platform style, and the wallet model over them, made once the test has
// filed what the history should load.
#ifndef ZORVANE_TEST_QT_WALLET_PAGE_GROUND_H
#define ZORVANE_TEST_QT_WALLET_PAGE_GROUND_H

#include "options_ground.h"
#include "wallet_ground.h"

#include <memory>

class OptionsModel;
class PlatformStyle;
class WalletModel;

class WalletPageGround
{
public:
    WalletPageGround();
    ~WalletPageGround();
    WalletPageGround(const WalletPageGround&) = delete;
    WalletPageGround& operator=(const WalletPageGround&) = delete;

    // The wallet model, made on the first call.
    WalletModel* Model();

    OptionsGround settings;
    WalletGround wallet;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<const PlatformStyle> style;

private:
    std::unique_ptr<WalletModel> model;
};

#endif // ZORVANE_TEST_QT_WALLET_PAGE_GROUND_H
