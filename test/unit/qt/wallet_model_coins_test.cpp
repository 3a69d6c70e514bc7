// The wallet model's coin-control, abandon and stored-request helpers on a real wallet.
#include "qt_test_registry.h"

#include "wallet/armed_db_syncs.h"
#include "wallet_ground.h"

#include "qt/wallet_model.h"

#include "chain/chainstate_globals.h"
#include "mempool/txmempool.h"
#include "mempool/txmempool_entry.h"
#include "textforms/base58_address.h"
#include "util/datadir.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "wallet/coin_output.h"
#include "wallet/wallet.h"

#include <QTest>

#include <memory>

namespace {

constexpr CAmount QVX = PILTS_PER_COIN;

CTxDestination DestOf(const CKey& key) { return key.GetPubKey().GetID(); }

} // namespace

// QtTest builds one object of this class and calls its private slots. init and cleanup bracket
// each test slot, so every test gets its own wallet and model.
class WalletModelCoinsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        ground = std::make_unique<WalletGround>();
        model = std::make_unique<WalletModel>(nullptr, &ground->Wallet(), nullptr);
    }
    // Runs after a failed check too, since QVERIFY and QCOMPARE only return from the test slot.
    // The model was built over the ground's wallet and has to go first. The mempool is a
    // process-wide global outside the ground, so an entry a test added would otherwise stay for
    // the next one.
    void cleanup()
    {
        model.reset();
        ground.reset();
        LOCK(mempool.cs);
        mempool.Clear();
    }

    void getOutputsSkipsUnknownAndConflicted()
    {
        const CKey key = ground->AddKey();
        const CWalletTx& held = ground->Receive(WalletGround::ScriptOf(key), 2 * QVX);
        const CWalletTx& conflicted = ground->Receive(WalletGround::ScriptOf(key), 3 * QVX);
        {
            LOCK(ground->Wallet().cs_wallet);
            // Receive returns a const record, so the edit goes through the wallet's own map, under
            // its lock. The record keeps its block, but a position of -1 in it makes it count as
            // conflicted.
            ground->Wallet().mapWallet.at(conflicted.GetHash()).nPosInBlock = -1;
        }
        std::vector<COutput> outputs;
        uint256 unknown;
        *unknown.begin() = 0x42;
        model->getOutputs({COutPoint(held.GetHash(), 0), COutPoint(unknown, 0), COutPoint(conflicted.GetHash(), 0)},
                          outputs);
        QCOMPARE(outputs.size(), size_t(1));
        QCOMPARE(outputs[0].tx->GetHash(), held.GetHash());
        // Receive files into block 1 by default and the ground's chain has 20 blocks above
        // genesis, so the depth is 20 - 1 + 1 = 20.
        QCOMPARE(outputs[0].nDepth, 20);
        QVERIFY(outputs[0].fSpendable && outputs[0].fSolvable);
    }

    void listCoinsGroupsByFundingAddress()
    {
        CWallet& wallet = ground->Wallet();
        const CKey receiving = ground->AddKey();
        const CKey change1 = ground->AddKey();
        const CKey change2 = ground->AddKey();
        const CKey lone = ground->AddKey();
        CKey foreign;
        foreign.MakeNewKey(true);
        // Only the receiving key gets an address book entry. The two change keys have none, nor
        // does the lone key.
        QVERIFY(wallet.SetAddressBookEntry(DestOf(receiving), "salary", "receive"));

        // Received, then change spent into change: both lead back to the receiving address.
        const CWalletTx& funding = ground->Receive(WalletGround::ScriptOf(receiving), 10 * QVX);
        const CWalletTx& spend1 = ground->Spend({COutPoint(funding.GetHash(), 0)},
                                                {CTxOut(2 * QVX, WalletGround::ScriptOf(foreign)),
                                                 CTxOut(8 * QVX, WalletGround::ScriptOf(change1))});
        // Spends output 1 of spend1, the 8 QVX change. The 5 QVX left at change2 is traced from
        // spend2 to spend1 to the funding coin, and so is expected under the receiving address,
        // with no entry for change1 or change2.
        const CWalletTx& spend2 = ground->Spend({COutPoint(spend1.GetHash(), 1)},
                                                {CTxOut(3 * QVX, WalletGround::ScriptOf(foreign)),
                                                 CTxOut(5 * QVX, WalletGround::ScriptOf(change2))});
        // Change whose funding input belongs to another wallet stays under its own address.
        const CWalletTx& foreignFunded = ground->Receive(WalletGround::ScriptOf(lone), 4 * QVX);
        // A locked spendable coin is listed; a locked watch-only coin is not.
        QVERIFY(ground->Wallet().AddWatchOnly(WalletGround::ScriptOf(foreign)));
        // Watching this script also covers the 2 and 3 QVX outputs that spend1 and spend2 paid to
        // it. Those are not locked, so the expected map, which has no entry for this address,
        // covers unlocked watch-only coins as well.
        const CWalletTx& watched = ground->Receive(WalletGround::ScriptOf(foreign), 6 * QVX);
        const CWalletTx& locked = ground->Receive(WalletGround::ScriptOf(receiving), 7 * QVX);
        COutPoint lockedOut(locked.GetHash(), 0);
        COutPoint watchedOut(watched.GetHash(), 0);
        model->lockCoin(lockedOut);
        model->lockCoin(watchedOut);
        QVERIFY(model->isLockedCoin(locked.GetHash(), 0));

        std::map<QString, std::vector<COutput>> coins;
        model->listCoins(coins);
        // Reduced to sets of transaction hashes, so the comparison depends neither on the order of
        // the coins nor on their output index.
        std::map<QString, std::set<uint256>> byAddress;
        for (const auto& item : coins) {
            for (const COutput& out : item.second) byAddress[item.first].insert(out.tx->GetHash());
        }
        const std::map<QString, std::set<uint256>> expected = {
            {WalletGround::AddressOf(receiving), {spend2.GetHash(), locked.GetHash()}},
            {WalletGround::AddressOf(lone), {foreignFunded.GetHash()}},
        };
        QVERIFY(byAddress == expected);

        model->unlockCoin(lockedOut);
        QVERIFY(!model->isLockedCoin(locked.GetHash(), 0));
        std::vector<COutPoint> stillLocked;
        model->listLockedCoins(stillLocked);
        // Unlocking one coin must leave the other lock alone, and the watch-only lock is reported
        // here although listCoins left that coin out.
        QVERIFY(stillLocked == std::vector<COutPoint>{watchedOut});
        QVERIFY(model->isSpent(COutPoint(funding.GetHash(), 0)));
        QVERIFY(!model->isSpent(COutPoint(spend2.GetHash(), 1)));
    }

    void coinControlBalanceCountsOnlySpendableSelectedCoins()
    {
        const CKey key = ground->AddKey();
        const CWalletTx& a = ground->Receive(WalletGround::ScriptOf(key), 2 * QVX);
        ground->Receive(WalletGround::ScriptOf(key), 3 * QVX);
        CKey foreign;
        foreign.MakeNewKey(true);
        QVERIFY(ground->Wallet().AddWatchOnly(WalletGround::ScriptOf(foreign)));
        const CWalletTx& watched = ground->Receive(WalletGround::ScriptOf(foreign), 6 * QVX);
        CCoinControl coinControl;
        // Selections add up: the watched 6 QVX alone gives 0, and with coin a also selected the
        // balance is 2 QVX. Without coin control it is 2 + 3 = 5 QVX, again without the watched
        // coin.
        coinControl.Select(COutPoint(watched.GetHash(), 0));
        QCOMPARE(model->getBalance(&coinControl), CAmount(0));
        coinControl.Select(COutPoint(a.GetHash(), 0));
        QCOMPARE(model->getBalance(&coinControl), 2 * QVX);
        QCOMPARE(model->getBalance(), 5 * QVX);
    }

    void storedRequests()
    {
        const CKey key = ground->AddKey();
        const std::string address = WalletGround::AddressOf(key).toStdString();
        QVERIFY(model->saveReceiveRequest(address, 2, "two"));
        QVERIFY(model->saveReceiveRequest(address, 10, "ten"));
        QVERIFY(model->saveReceiveRequest(address, -3, "minus three"));
        {
            LOCK(ground->Wallet().cs_wallet);
            QVERIFY(ground->Wallet().AddDestData(DestOf(key), "rr", "bare prefix"));
            QVERIFY(ground->Wallet().AddDestData(DestOf(key), "other", "not a request"));
            // A request is stored under "rr" followed by its id in decimal, so id -3 becomes
            // "rr-3". The null pointer asks only whether the entry exists.
            QVERIFY(ground->Wallet().GetDestData(DestOf(key), "rr-3", nullptr));
        }
        std::vector<std::string> loaded;
        model->loadReceiveRequests(loaded);
        // The order is that of the keys as text, not of the ids: "rr-3", "rr10", "rr2". The bare
        // "rr" and the "other" entry are not returned.
        QVERIFY(loaded == std::vector<std::string>({"minus three", "ten", "two"}));

        // An empty request erases the stored one. Erasing it again fails because nothing is left
        // under that id.
        QVERIFY(model->saveReceiveRequest(address, 10, ""));
        QVERIFY(!model->saveReceiveRequest(address, 10, ""));
        QVERIFY(!model->saveReceiveRequest("not an address", 1, "lost"));
        loaded.clear();
        model->loadReceiveRequests(loaded);
        QVERIFY(loaded == std::vector<std::string>({"minus three", "two"}));
    }

    void abandonableTransactions()
    {
        const CKey key = ground->AddKey();
        const CWalletTx& confirmed = ground->Receive(WalletGround::ScriptOf(key), QVX);
        // Height -1 leaves this spend in no block, and it is not put in the mempool either, which
        // is what makes it abandonable.
        const CWalletTx& stuck = ground->Spend({COutPoint(confirmed.GetHash(), 0)},
                                               {CTxOut(QVX / 2, WalletGround::ScriptOf(key))}, -1);
        const CWalletTx& pooled = ground->Receive(WalletGround::ScriptOf(key), QVX, -1);
        {
            LOCK2(cs_main, mempool.cs);
            CTxMemPool::setEntries ancestors;
            // Entered directly, without the acceptance checks, because the transaction spends a
            // made-up foreign outpoint. Being in the pool is what rules out abandoning it, though
            // it is unconfirmed like the stuck one.
            mempool.AddUnchecked(pooled.GetHash(),
                                 CTxMemPoolEntry(pooled, 0, 0, 0, 1, true, 0, false, 0, LockPoints()), ancestors);
        }
        uint256 unknown;
        *unknown.begin() = 0x43;

        QVERIFY(!model->transactionCanBeAbandoned(confirmed.GetHash()));
        QVERIFY(!model->transactionCanBeAbandoned(pooled.GetHash()));
        QVERIFY(!model->transactionCanBeAbandoned(unknown));
        QVERIFY(model->transactionCanBeAbandoned(stuck.GetHash()));
        QVERIFY(model->abandonTransaction(stuck.GetHash()));
        // Abandoning is a one-time step: a transaction already abandoned no longer qualifies.
        QVERIFY(!model->transactionCanBeAbandoned(stuck.GetHash()));
        QVERIFY(!model->abandonTransaction(confirmed.GetHash()));

        // An abandon whose records could not be synced is reported as failed.
        const CWalletTx& unsynced = ground->Spend({COutPoint(pooled.GetHash(), 0)},
                                                  {CTxOut(QVX / 2, WalletGround::ScriptOf(key))}, -1);
        wallettest::ArmedDbSyncs failing(EIO);
        // Armed only after the spend has been filed, so that the failures hit the abandon and not
        // the setup.
        failing.Arm();
        QVERIFY(!model->abandonTransaction(unsynced.GetHash()));
        // Shows that a failing sync was really reached, so the false above did not come from an
        // earlier refusal.
        QVERIFY(failing.Count() >= 1);
        // The stop a failed sync requests is reported from a thread of its own.
        WaitForFailureReports();
        // The shutdown flag and the warning are process-wide and would carry over into later
        // tests. They are reset only after the wait, or a late report could set the warning again.
        fRequestShutdown = false;
        SetStatusWarning("");
    }

private:
    // Declared before the model, so that if the object is destroyed with both still set, the model
    // goes first, as in cleanup.
    std::unique_ptr<WalletGround> ground;
    std::unique_ptr<WalletModel> model;
};

ZORVANE_QT_TEST(WalletModelCoinsTests);
#include "wallet_model_coins_test.moc"
