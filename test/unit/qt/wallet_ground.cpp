#include "wallet_ground.h"

#include "qt/options_model.h"
#include "qt/wallet_model.h"

#include "key/key.h"
#include "textforms/base58_address.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "wallet/db_env.h"
#include "wallet/passphrase_calibration.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

namespace {

const char* const WALLET_FILE = "wallet.dat";

// The signing context lives for the rest of the process once a ground needed it.
void StartSigning()
{
    static bool started = false;
    static std::unique_ptr<ECCVerifyHandle> verifyHandle;
    if (started) return;
    ECC_Start();
    verifyHandle = std::make_unique<ECCVerifyHandle>();
    started = true;
}

} // namespace

WalletGround::WalletGround()
{
    StartSigning();
    ForceSetArg("-keypool", "3");
    SetCalibrationClockForTests([] { return int64_t{0}; });
    ForceSetArg("-datadir", dataDir.path().toStdString());
    ClearDataDirCache();
    { CWalletDB create(WALLET_FILE, "cr+"); }
    pwalletMain = std::make_unique<CWallet>(WALLET_FILE);
    CKey key;
    key.MakeNewKey(true);
    ownKey = key.GetPubKey().GetID();
    {
        LOCK(pwalletMain->cs_wallet);
        pwalletMain->AddKeyPubKey(key, key.GetPubKey());
    }
    options = std::make_unique<OptionsModel>();
    model = std::make_unique<WalletModel>(nullptr, pwalletMain.get(), options.get());
}

WalletGround::~WalletGround()
{
    model.reset();
    options.reset();
    pwalletMain.reset();
    // The environment closes with its files, so that the next ground opens it afresh.
    bitdb.Flush(true);
    bitdb.EnvShutdown();
    bitdb.Reset();
    bitdb.mapFileUseCount.clear();
    bitdb.mapOpenDb.clear();
    ForceSetArg("-datadir", "");
    ClearDataDirCache();
    SetCalibrationClockForTests(nullptr);
}

CWallet& WalletGround::Wallet() const { return *pwalletMain; }

std::string WalletGround::OwnAddress() const { return CFerroxAddress(ownKey).ToString(); }

bool WalletGround::Encrypt(const std::string& passphrase) { return pwalletMain->EncryptWallet(Secure(passphrase)); }

int WalletGround::LockState() const
{
    if (!pwalletMain->IsCrypted()) return 0;
    if (pwalletMain->IsLocked(true)) return 1;
    return pwalletMain->IsLocked() ? 2 : 3;
}
