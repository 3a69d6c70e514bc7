// A wallet for the dialog tests, in the test process: a CWallet on a file of its own in a
// temporary data directory, installed as pwalletMain with one key of its own, the options model over a clean settings store, and the
// wallet model over both. Keys are signed and checked with the process's signing context, which
// the first ground starts. Passphrase derivations take the minimum rounds, quickly; the key pool
// holds 3 keys. One at a time.
#ifndef ZORVANE_TEST_QT_WALLET_GROUND_H
#define ZORVANE_TEST_QT_WALLET_GROUND_H

#include "options_ground.h"

#include "key/pubkey.h"
#include "support/allocators.h"

#include <QTemporaryDir>

#include <memory>
#include <string>

class CWallet;
class OptionsModel;
class WalletModel;

class WalletGround
{
public:
    WalletGround();
    ~WalletGround();
    WalletGround(const WalletGround&) = delete;
    WalletGround& operator=(const WalletGround&) = delete;

    CWallet& Wallet() const;
    WalletModel& Model() const { return *model; }
    OptionsModel& Options() const { return *options; }

    // The key the wallet holds from the start, and its address text.
    const CKeyID& OwnKey() const { return ownKey; }
    std::string OwnAddress() const;

    // Encrypts through the wallet itself (the model is not asked) and leaves it locked.
    bool Encrypt(const std::string& passphrase);
    // The wallet's own view: 0 unencrypted, 1 locked, 2 unlocked for mixing only, 3 unlocked.
    int LockState() const;

    static SecureString Secure(const std::string& text) { return SecureString(text.begin(), text.end()); }

private:
    QTemporaryDir dataDir;
    OptionsGround settings;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;
    CKeyID ownKey;
};

#endif // ZORVANE_TEST_QT_WALLET_GROUND_H
