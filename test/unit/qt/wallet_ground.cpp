#include "wallet_ground.h"

#include "key/key.h"
#include "key/pubkey.h"
#include "qt/address_table_model.h"
#include "textforms/base58_address.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "wallet/db_env.h"
#include "wallet/passphrase_calibration.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <QMetaObject>
#include <QPointer>

namespace {

const char* const WALLET_FILE = "wallet.dat";

void UseDataDir(const std::string& dir)
{
    std::vector<std::string> args{"zorvane-qt"};
    if (!dir.empty()) args.push_back("-datadir=" + dir);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    ClearDataDirCache();
}

} // namespace

WalletGround::WalletGround(unsigned int nPoolKeys)
{
    ECC_Start();
    eccHandle = std::make_unique<ECCVerifyHandle>();
    UseDataDir(dataDir.path().toStdString());
    ForceSetArg("-keypool", std::to_string(nPoolKeys));
    // Derivation rounds calibrated on a clock that never moves: quick trials.
    SetCalibrationClockForTests([] { return int64_t{0}; });
    {
        CWalletDB create(WALLET_FILE, "cr+");
    }
    wallet = std::make_unique<CWallet>(WALLET_FILE);
    wallet->TopUpKeyPool();
}

WalletGround::~WalletGround()
{
    forwarding.disconnect();
    wallet.reset();
    bitdb.EnvShutdown();
    bitdb.Reset();
    bitdb.mapFileUseCount.clear();
    bitdb.mapOpenDb.clear();
    SetCalibrationClockForTests(nullptr);
    WipeArg("-keypool");
    UseDataDir("");
    eccHandle.reset();
    ECC_Stop();
}

const SecureString& WalletGround::Passphrase()
{
    static const SecureString passphrase("correct horse");
    return passphrase;
}

void WalletGround::EncryptAndLock()
{
    wallet->EncryptWallet(Passphrase());
    wallet->Lock();
}

void WalletGround::EmptyKeyPool()
{
    CPubKey key;
    while (wallet->KeypoolCountExternalKeys() > 0) wallet->GetKeyFromPool(key, false);
}

CTxDestination WalletGround::OwnKey()
{
    CPubKey key;
    wallet->GetKeyFromPool(key, false);
    return key.GetID();
}

CTxDestination WalletGround::WatchedScript()
{
    CKey key;
    key.MakeNewKey(true);
    const CTxDestination dest = key.GetPubKey().GetID();
    LOCK(wallet->cs_wallet);
    wallet->AddWatchOnly(GetScriptForDestination(dest));
    return dest;
}

CTxDestination WalletGround::Foreign()
{
    CKey key;
    key.MakeNewKey(true);
    return key.GetPubKey().GetID();
}

QString WalletGround::Text(const CTxDestination& dest) { return QString::fromStdString(CFerroxAddress(dest).ToString()); }

void WalletGround::Label(const CTxDestination& dest, const std::string& label, const std::string& purpose)
{
    wallet->SetAddressBookEntry(dest, label, purpose);
}

void WalletGround::SetPurposeInMemory(const CTxDestination& dest, const std::string& purpose)
{
    LOCK(wallet->cs_wallet);
    wallet->mapAddressBook[dest].strPurpose = purpose;
}

void WalletGround::Forward(AddressTableModel* model)
{
    QPointer<AddressTableModel> target(model);
    forwarding = wallet->NotifyAddressBookChanged.connect(
        [target](CWallet*, const CTxDestination& address, const std::string& label, bool isMine,
                 const std::string& purpose, ChangeType status) {
            if (!target) return;
            QMetaObject::invokeMethod(target.data(), "updateEntry", Qt::QueuedConnection,
                                      Q_ARG(QString, WalletGround::Text(address)),
                                      Q_ARG(QString, QString::fromStdString(label)), Q_ARG(bool, isMine),
                                      Q_ARG(QString, QString::fromStdString(purpose)),
                                      Q_ARG(int, static_cast<int>(status)));
        });
}
