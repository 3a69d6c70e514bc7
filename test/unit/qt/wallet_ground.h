// A wallet of the node's real kind for the wallet model tests, in the test process: the
// regression-test network, a wallet file in a Berkeley DB environment of a temporary directory,
// keys added by the test, and a synthetic active chain whose blocks hold the records the test
// places in them. The destructor takes everything out again, so that each test starts afresh.
#ifndef ZORVANE_TEST_QT_WALLET_GROUND_H
#define ZORVANE_TEST_QT_WALLET_GROUND_H

#include "chain/chain_globals_test_util.h"

#include "key/key.h"
#include "primitives/transaction.h"
#include "script/standard.h"
#include "util/amount.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class CBlockIndex;
class CWallet;
class CWalletTx;

class WalletGround
{
public:
    // A chain of nHeight blocks on top of genesis is made the active chain.
    explicit WalletGround(int nHeight = 20);
    ~WalletGround();
    WalletGround(const WalletGround&) = delete;
    WalletGround& operator=(const WalletGround&) = delete;

    CWallet& Wallet() const { return *wallet; }
    // A fresh key the wallet holds.
    CKey AddKey();
    // The address text of a key, or of a key the wallet does not hold.
    static QString AddressOf(const CKey& key);
    static QString NewForeignAddress();
    static CScript ScriptOf(const CKey& key) { return GetScriptForDestination(key.GetPubKey().GetID()); }

    // A transaction from a foreign outpoint paying value to script, filed as the wallet files a
    // new one (written and notified), in the block at nBlockHeight (-1: unconfirmed).
    const CWalletTx& Receive(const CScript& script, CAmount value, int nBlockHeight = 1);
    // A transaction spending the outpoints into the outputs, filed the same way.
    const CWalletTx& Spend(const std::vector<COutPoint>& prevouts, const std::vector<CTxOut>& outputs,
                           int nBlockHeight = 1);
    // The active chain grows by n blocks.
    void Extend(int n);

    const std::vector<CBlockIndex*>& Blocks() const { return blocks; }
    QString Dir() const { return dataDir.path(); }

private:
    const CWalletTx& File(const CTransaction& tx, int nBlockHeight);

    QTemporaryDir dataDir;
    chaintest::ActiveChainFixture chain;
    std::vector<CBlockIndex*> blocks;
    std::unique_ptr<CWallet> wallet;
    uint32_t nextForeign = 1;
};

#endif // ZORVANE_TEST_QT_WALLET_GROUND_H
