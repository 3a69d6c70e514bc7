/*
 * Builds the wallet, options and models of the dialog tests and takes them down in reverse.
 */
#include "dialog_ground.h"

#include "qt/options_model.h"
#include "qt/wallet_model.h"

#include "textforms/base58_address.h"
#include "util/arguments.h"
#include "wallet/passphrase_calibration.h"
#include "wallet/wallet.h"

DialogGround::DialogGround()
{
    ForceSetArg("-keypool", "3");
    SetCalibrationClockForTests([] { return int64_t{0}; });
    ownKey = wallet.AddKey().GetPubKey().GetID();
    // Owned by the wallet ground: given back before it goes.
    pwalletMain.reset(&wallet.Wallet());
    options = std::make_unique<OptionsModel>();
    model = std::make_unique<WalletModel>(nullptr, &wallet.Wallet(), options.get());
}

DialogGround::~DialogGround()
{
    // The model goes first, as it was built over the options and the wallet.
    model.reset();
    options.reset();
    (void)pwalletMain.release();
    SetCalibrationClockForTests(nullptr);
}

std::string DialogGround::OwnAddress() const { return CFerroxAddress(ownKey).ToString(); }

bool DialogGround::Encrypt(const std::string& passphrase) { return Wallet().EncryptWallet(Secure(passphrase)); }

int DialogGround::LockState() const
{
    const CWallet& w = Wallet();
    if (!w.IsCrypted()) return 0;
    // The stricter question comes first: a wallet open for mixing only answers false here but true
    // to the plain IsLocked, giving 2.
    if (w.IsLocked(true)) return 1;
    return w.IsLocked() ? 2 : 3;
}
