// The wallet of the dialog tests: the wallet model tests' wallet (regression-test network, a
// wallet file of its own) with one key of its own, lent to the node as pwalletMain (so that the
// signmessage command signs with it), the options model over a clean settings store, and the
// wallet model over both. Passphrase derivations take the minimum rounds, quickly; the key pool
// holds 3 keys. One at a time.
#ifndef ZORVANE_TEST_QT_DIALOG_GROUND_H
#define ZORVANE_TEST_QT_DIALOG_GROUND_H

#include "options_ground.h"
#include "wallet_ground.h"

#include "key/pubkey.h"
#include "support/allocators.h"

#include <memory>
#include <string>

class CWallet;
class OptionsModel;
class WalletModel;

class DialogGround
{
public:
    DialogGround();
    ~DialogGround();
    DialogGround(const DialogGround&) = delete;
    DialogGround& operator=(const DialogGround&) = delete;

    CWallet& Wallet() const { return wallet.Wallet(); }
    WalletGround& Ground() { return wallet; }
    WalletModel& Model() const { return *model; }
    OptionsModel& Options() const { return *options; }

    // The address of the key the wallet holds from the start.
    std::string OwnAddress() const;

    // Encrypts through the wallet itself (the model is not asked) and leaves it locked.
    bool Encrypt(const std::string& passphrase);
    // The wallet's own view: 0 unencrypted, 1 locked, 2 unlocked for mixing only, 3 unlocked.
    int LockState() const;

    static SecureString Secure(const std::string& text) { return SecureString(text.begin(), text.end()); }

private:
    // Declared in this order: the settings are cleaned after the wallet is gone.
    OptionsGround settings;
    WalletGround wallet;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;
    CKeyID ownKey;
};

#endif // ZORVANE_TEST_QT_DIALOG_GROUND_H
