// A wallet of its own for the wallet page tests: a file wallet in a temporary data directory on
// the selected network, with a small key pool, quick passphrase rounds, and the address-book
// notifications forwarded to a table model by queued calls, as the wallet model forwards them.
// It holds the signing context, as the node does while it runs. One per test; the destructor
// closes the wallet environment and the signing context and restores the settings.
#ifndef ZORVANE_TEST_QT_WALLET_GROUND_H
#define ZORVANE_TEST_QT_WALLET_GROUND_H

#include "script/standard.h"
#include "support/allocators.h"

#include <QString>
#include <QTemporaryDir>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <string>

class AddressTableModel;
class CWallet;
class ECCVerifyHandle;

class WalletGround
{
public:
    // A plain wallet whose external pool holds nPoolKeys keys.
    explicit WalletGround(unsigned int nPoolKeys = 2);
    ~WalletGround();
    WalletGround(const WalletGround&) = delete;
    WalletGround& operator=(const WalletGround&) = delete;

    CWallet& Wallet() const { return *wallet; }

    static const SecureString& Passphrase();
    // Encrypts with Passphrase(); the wallet ends locked with a fresh pool.
    void EncryptAndLock();
    // Draws every key of the external pool, so that a locked wallet has none left.
    void EmptyKeyPool();

    // A key the wallet holds, a script it only watches, and a destination it knows nothing of.
    CTxDestination OwnKey();
    CTxDestination WatchedScript();
    static CTxDestination Foreign();
    static QString Text(const CTxDestination& dest);

    // Writes the book entry as the wallet's own calls do (purpose empty: unchanged).
    void Label(const CTxDestination& dest, const std::string& label, const std::string& purpose);
    // Sets the entry's purpose in memory, also to the empty text that no call writes.
    void SetPurposeInMemory(const CTxDestination& dest, const std::string& purpose);

    // From now on every address-book notification becomes a queued updateEntry of model.
    void Forward(AddressTableModel* model);

private:
    QTemporaryDir dataDir;
    std::unique_ptr<ECCVerifyHandle> eccHandle;
    std::unique_ptr<CWallet> wallet;
    boost::signals2::scoped_connection forwarding;
};

#endif // ZORVANE_TEST_QT_WALLET_GROUND_H
