/*
 * Prepares a test wallet and the mixing client for overview tests, with the masternode sync
 * reported as finished, and builds the Qt models over them on request. The constructor lends the
 * wallet to the global pwalletMain, through which the key counters are then read and set. The
 * destructor drops the models first, then releases that pointer without deleting the wallet.
 */
#include "overview_ground.h"

#include "qt/client_model.h"
#include "qt/options_model.h"
#include "qt/wallet_model.h"

#include "cloakpay/cloakpay.h"
#include "cloakpay/cloakpay_client.h"
#include "mining/masternode_mining_hooks.h"
#include "util/arguments.h"
#include "util/process_settings.h"
#include "util/sync.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/passphrase_calibration.h"
#include "wallet/wallet.h"

namespace {

class SyncedLayer : public CMasternodeMiningHooks
{
public:
    int GetSyncStage() const override { return MASTERNODE_SYNC_FINISHED; }
};

// Runs at both ends of a ground's life, so mode flags and a session changed by one test do not
// reach the next.
void ResetMixing()
{
    fLiteMode = false;
    fMasternodeMode = false;
    nWalletBackups = 10;
    mixingClientSettings.fEnableAutoMixing = false;
    mixingClientSettings.fAutoBackupWhenLow = true;
    LOCK(mixingClient.cs_nocmix);
    mixingClient.ResetSession();
}

} // namespace

OverviewGround::OverviewGround()
{
    // Has to come before the top-up below, which takes its pool size from this option.
    ForceSetArg("-keypool", "3");
    SetCalibrationClockForTests([] { return int64_t{0}; });
    // The denominations are shared by the whole process, so only the first ground fills them.
    if (vecDenominations.empty()) CCloakPay::InitDenominations();
    ownKey = wallet.AddKey();
    {
        LOCK(wallet.Wallet().cs_wallet);
        wallet.Wallet().TopUpKeyPool();
    }
    // Owned by the wallet ground: given back before it goes.
    pwalletMain.reset(&wallet.Wallet());
    SetMasternodeMiningHooks(std::make_shared<SyncedLayer>());
    ResetMixing();
}

OverviewGround::~OverviewGround()
{
    // Reverse of the order in Models(): the client and wallet models were given the options
    // pointer, so the options go last.
    client.reset();
    model.reset();
    options.reset();
    (void)pwalletMain.release();
    SetMasternodeMiningHooks(nullptr);
    ResetMixing();
    SetCalibrationClockForTests(nullptr);
}

void OverviewGround::Models()
{
    // Later calls keep the existing models, so pointers to them stay valid.
    if (model) return;
    options = std::make_unique<OptionsModel>();
    model = std::make_unique<WalletModel>(nullptr, &wallet.Wallet(), options.get());
    client = std::make_unique<ClientModel>(options.get());
}

void OverviewGround::SetKeysLeft(int64_t nKeys)
{
    LOCK(pwalletMain->cs_wallet);
    pwalletMain->nKeysLeftSinceAutoBackup = nKeys;
}

int64_t OverviewGround::KeysLeft()
{
    LOCK(pwalletMain->cs_wallet);
    return pwalletMain->nKeysLeftSinceAutoBackup;
}

void OverviewGround::SetSessionDenom(int nDenom)
{
    LOCK(mixingClient.cs_nocmix);
    mixingClient.nSessionDenom = nDenom;
}

// Needs a filled denomination list, which the constructor ensures; back() on an empty one is
// undefined.
CAmount OverviewGround::MixingMinimum() { return vecDenominations.back() + 400000; }
