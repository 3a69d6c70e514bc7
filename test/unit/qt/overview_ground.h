// The ground of the overview page tests: a clean settings store, the wallet model tests' wallet
// lent to the node as pwalletMain (key pool of 3), the standard denominations, a masternode layer
// whose synchronisation has finished, and the mixing client idle with its built-in settings,
// automatic backups on (10), neither lite nor masternode mode. Models() makes the options, wallet
// and client models once the test has filed its transactions. The destructor puts it all back.
// One at a time.
#ifndef ZORVANE_TEST_QT_OVERVIEW_GROUND_H
#define ZORVANE_TEST_QT_OVERVIEW_GROUND_H

#include "options_ground.h"
#include "wallet_ground.h"

#include "key/key.h"
#include "util/amount.h"

#include <memory>

class ClientModel;
class CWallet;
class OptionsModel;
class WalletModel;

class OverviewGround
{
public:
    OverviewGround();
    ~OverviewGround();
    OverviewGround(const OverviewGround&) = delete;
    OverviewGround& operator=(const OverviewGround&) = delete;

    WalletGround& Chain() { return wallet; }
    CWallet& Wallet() const { return wallet.Wallet(); }
    const CKey& OwnKey() const { return ownKey; }

    // Makes the three models (once).
    void Models();
    OptionsModel& Options() const { return *options; }
    WalletModel& Model() const { return *model; }
    ClientModel& Client() const { return *client; }

    // The wallet's counter of keys left since its latest automatic backup.
    static void SetKeysLeft(int64_t nKeys);
    static int64_t KeysLeft();
    // The mixing client's session denomination.
    static void SetSessionDenom(int nDenom);

    // The least spendable balance that lets mixing start.
    static CAmount MixingMinimum();

private:
    // Declared in this order: the settings are cleaned after the wallet is gone.
    OptionsGround settings;
    WalletGround wallet;
    CKey ownKey;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;
    std::unique_ptr<ClientModel> client;
};

#endif // ZORVANE_TEST_QT_OVERVIEW_GROUND_H
