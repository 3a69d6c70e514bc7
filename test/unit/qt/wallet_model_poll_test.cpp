// The wallet model's balance poll and its core notices, on a real wallet: busy locks put the
// check off, only real changes (or a completed lock) are emitted, the watch-only amounts follow
// the model's flag, and notices raised on other threads arrive on the GUI thread.
#include "qt_test_registry.h"

#include "wallet_ground.h"

#include "qt/wallet_model.h"

#include "chain/chainstate_globals.h"
#include "p2p/swiftlock_hooks.h"
#include "util/sync.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/wallet.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Drives the model's balance poll by hand and counts the signals it emits. Wallet notices are
// queued as events for the model, so a test decides when they take effect by running or dropping
// the posted events. Besides such notices, a new height, a changed count of completed locks and a
// changed number of mixing rounds each make the poll look at the amounts again. The lock hooks and
// the mixing settings are process-wide; init installs or saves them and cleanup puts them back.
// LockHolder supplies a core lock that is busy on another thread.
constexpr CAmount QVX = PILTS_PER_COIN;

// The completed-lock count of the SwiftLock layer, set by the test.
class CountingLockHooks : public CSwiftLockHooks
{
public:
    int CountCompletedLocks() const override { return nLocks; }
    // Atomic, so the count may be read on another thread while the test sets it.
    std::atomic<int> nLocks{0};
};

// Holds a lock on a thread of its own until released.
class LockHolder
{
public:
    // Returns once the other thread really owns cs, so a poll made after construction is certain
    // to find it busy. cs is captured by reference and must outlive the holder.
    explicit LockHolder(CCriticalSection& cs)
    {
        // Started in the body rather than in the initializer list: the thread uses the mutex, the
        // condition and the flags, which are declared after it and would not be constructed yet.
        thread = std::thread([this, &cs] {
            // Taken on a separate thread because a try-lock by the thread that already owns a
            // recursive lock would succeed.
            LOCK(cs);
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            changed.notify_all();
            // Waiting gives up the inner mutex, which lets the constructor and Release in, but
            // keeps cs until released is set.
            changed.wait(lock, [this] { return released; });
        });
        std::unique_lock<std::mutex> lock(mutex);
        // The flag covers the case where the thread has notified before this wait begins.
        changed.wait(lock, [this] { return held; });
    }
    ~LockHolder() { Release(); }
    // May be called again after the first time, as the destructor does: the flag stays set and a
    // joined thread is not joined twice. On return cs is free, since the thread has ended.
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }

private:
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
};

// Delivers the calls queued for objects of this thread, among them the model's wallet notices.
void RunPostedCalls() { QCoreApplication::processEvents(); }

} // namespace

class WalletModelPollTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Signal spies store arguments by their registered type name, and CAmount needs its own name
    // registered.
    void initTestCase() { qRegisterMetaType<CAmount>("CAmount"); }
    void init()
    {
        ground = std::make_unique<WalletGround>();
        key = ground->AddKey();
        lockHooks = std::make_shared<CountingLockHooks>();
        // Installed before any slot builds its model, so the model sees this counter, starting at
        // 0, from its first poll.
        SetSwiftLockHooks(lockHooks);
        savedRounds = mixingClientSettings.nRounds;
    }
    void cleanup()
    {
        // The model goes first, while the hooks and the wallet it works with are still there.
        model.reset();
        SetSwiftLockHooks(nullptr);
        mixingClientSettings.nRounds = savedRounds;
        ground.reset();
    }

    void busyLockPutsTheCheckOff_data()
    {
        QTest::addColumn<bool>("holdMain");
        QTest::newRow("cs_main") << true;
        QTest::newRow("cs_wallet") << false;
    }
    void busyLockPutsTheCheckOff()
    {
        QFETCH(bool, holdMain);
        model = std::make_unique<WalletModel>(nullptr, &ground->Wallet(), nullptr);
        // Received after the model was built, so the amount is news to it.
        ground->Receive(WalletGround::ScriptOf(key), 5 * QVX);
        QSignalSpy balances(model.get(), &WalletModel::balanceChanged);
        {
            LockHolder holder(holdMain ? cs_main : ground->Wallet().cs_wallet);
            // These calls return although the lock stays busy until the end of the scope; a poll
            // that waited for it would hang the test here.
            for (int i = 0; i < 3; ++i) model->pollBalanceChanged();
            QCOMPARE(balances.count(), 0);
        }
        // The check put off above is still due: one poll with the lock free emits the 5 QVX, and
        // the next finds nothing new.
        model->pollBalanceChanged();
        QCOMPARE(balances.count(), 1);
        QCOMPARE(balances[0][0].value<CAmount>(), 5 * QVX);
        model->pollBalanceChanged();
        QCOMPARE(balances.count(), 1);
    }

    void onlyRealChangesAreEmitted()
    {
        model = std::make_unique<WalletModel>(nullptr, &ground->Wallet(), nullptr);
        QSignalSpy balances(model.get(), &WalletModel::balanceChanged);
        // A new height forces a check; an empty wallet emits nothing.
        model->pollBalanceChanged();
        QCOMPARE(balances.count(), 0);

        // A transaction notice forces one check, which finds the amounts unchanged.
        ground->Wallet().NotifyTransactionChanged(&ground->Wallet(), uint256(), CT_UPDATED);
        // The notice reaches the model through the event queue, so it has to be delivered before
        // the poll can act on it.
        RunPostedCalls();
        model->pollBalanceChanged();
        QCOMPARE(balances.count(), 0);

        ground->Receive(WalletGround::ScriptOf(key), 2 * QVX);
        RunPostedCalls();
        model->pollBalanceChanged();
        QCOMPARE(balances.count(), 1);
        QCOMPARE(balances[0][0].value<CAmount>(), 2 * QVX);
        QCOMPARE(balances[0][1].value<CAmount>(), 0);
        model->pollBalanceChanged();
        QCOMPARE(balances.count(), 1);
    }

    void completedLockAloneEmitsOnce()
    {
        ground->Receive(WalletGround::ScriptOf(key), 3 * QVX);
        model = std::make_unique<WalletModel>(nullptr, &ground->Wallet(), nullptr);
        QSignalSpy balances(model.get(), &WalletModel::balanceChanged);
        // The first poll finds 3 QVX where the model had reported nothing, which accounts for the
        // first signal.
        model->pollBalanceChanged();
        QCOMPARE(balances.count(), 1);

        // The count goes from 0 to 4 in one step and yields one signal, not four: the poll reacts
        // to the count being different.
        lockHooks->nLocks = 4;
        model->pollBalanceChanged();
        QCOMPARE(balances.count(), 2);
        // All seven amounts are the same as in the first signal, so the completed locks alone
        // caused the second.
        for (int i = 0; i < 7; ++i) QCOMPARE(balances[1][i].value<CAmount>(), balances[0][i].value<CAmount>());
        model->pollBalanceChanged();
        model->pollBalanceChanged();
        QCOMPARE(balances.count(), 2);
    }

    void changedRoundsForceACheck()
    {
        model = std::make_unique<WalletModel>(nullptr, &ground->Wallet(), nullptr);
        QSignalSpy balances(model.get(), &WalletModel::balanceChanged);
        // Uses up the check owed to the new height, so that the later polls have no reason of
        // their own to look.
        model->pollBalanceChanged();
        // A coin the model hears nothing of: its notice is dropped before it runs.
        ground->Receive(WalletGround::ScriptOf(key), 7 * QVX);
        QCoreApplication::removePostedEvents(model.get());
        // The wallet holds 7 QVX by now, but height, lock count and rounds are unchanged and the
        // notice is gone, so the poll does not look.
        model->pollBalanceChanged();
        QCOMPARE(balances.count(), 0);

        // The changed setting forces the check, and the check then finds the coin missed above.
        // cleanup restores the saved number.
        mixingClientSettings.nRounds = mixingClientSettings.nRounds + 1;
        model->pollBalanceChanged();
        QCOMPARE(balances.count(), 1);
        QCOMPARE(balances[0][0].value<CAmount>(), 7 * QVX);
    }

    void watchOnlyAmountsFollowTheModelsFlag()
    {
        model = std::make_unique<WalletModel>(nullptr, &ground->Wallet(), nullptr);
        // The flag is false at construction because the wallet watches nothing yet; from then on
        // the notice changes it.
        QVERIFY(!model->haveWatchOnly());
        QSignalSpy balances(model.get(), &WalletModel::balanceChanged);
        QSignalSpy watchOnly(model.get(), &WalletModel::notifyWatchonlyChanged);
        CKey foreign;
        foreign.MakeNewKey(true);
        const CScript watched = WalletGround::ScriptOf(foreign);
        {
            LOCK(ground->Wallet().cs_wallet);
            QVERIFY(ground->Wallet().AddWatchOnly(watched));
        }
        ground->Receive(watched, 9 * QVX);
        ground->Receive(WalletGround::ScriptOf(key), 1 * QVX);
        // The wallet itself already counts the watched coin, so the zero below comes from the
        // model's flag.
        QCOMPARE(ground->Wallet().GetWatchOnlyBalance(), 9 * QVX);

        // Before the notice has run the model still reports no watch-only amounts.
        model->pollBalanceChanged();
        QCOMPARE(balances.count(), 1);
        QCOMPARE(balances[0][0].value<CAmount>(), 1 * QVX);
        // Argument 4 of balanceChanged is the watch-only balance, argument 0 the spendable one.
        QCOMPARE(balances[0][4].value<CAmount>(), 0);

        RunPostedCalls();
        QCOMPARE(watchOnly.count(), 1);
        QCOMPARE(watchOnly[0][0].toBool(), true);
        QVERIFY(model->haveWatchOnly());
        // Asks for a check outright, so the next poll reads the amounts again under the changed
        // flag.
        model->updateTransaction();
        model->pollBalanceChanged();
        // The last signal is taken because the number of signals is not what matters here.
        QCOMPARE(balances.last()[4].value<CAmount>(), 9 * QVX);
    }

    void noticesOfOtherThreadsArriveOnTheGuiThread()
    {
        model = std::make_unique<WalletModel>(nullptr, &ground->Wallet(), nullptr);
        QSignalSpy progress(model.get(), &WalletModel::showProgress);
        QThread* emittedOn = nullptr;
        connect(model.get(), &WalletModel::notifyWatchonlyChanged, this,
                [&emittedOn] { emittedOn = QThread::currentThread(); });
        CWallet* wallet = &ground->Wallet();
        std::thread core([wallet] {
            wallet->ShowProgress("Rescanning...", 42);
            wallet->NotifyWatchonlyChanged(true);
        });
        // Joined first, so both notices have certainly been raised before the counts are read.
        core.join();
        // A spy records a signal directly in the thread that emits it, so a count of 0 shows that
        // the core thread merely queued the call.
        QCOMPARE(progress.count(), 0);
        RunPostedCalls();
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress[0][0].toString(), QStringLiteral("Rescanning..."));
        QCOMPARE(progress[0][1].toInt(), 42);
        QCOMPARE(emittedOn, QThread::currentThread());
    }

    void addressBookNoticeIsLoggedAndHarmlessWithoutTable()
    {
        model = std::make_unique<WalletModel>(nullptr, &ground->Wallet(), nullptr);
        // A message handler is a plain function pointer and its lambda can capture nothing, so the
        // list has to be static. It outlives the call and is cleared before use.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
        QVERIFY(ground->Wallet().SetAddressBookEntry(key.GetPubKey().GetID(), "savings", "receive"));
        qInstallMessageHandler(previous);
        // The outer quotation marks belong to the text: Qt's debug stream puts them around a
        // QString.
        const QString expected = QStringLiteral("\"NotifyAddressBookChanged: %1 savings isMine=1 purpose=receive "
                                                "status=0\"")
                                     .arg(WalletGround::AddressOf(key));
        QVERIFY2(logged.contains(expected), qPrintable(logged.join('\n')));
        RunPostedCalls(); // no address table: the queued call does nothing
    }

    void destroyedModelHearsNoMore()
    {
        CWallet& wallet = ground->Wallet();
        model = std::make_unique<WalletModel>(nullptr, &wallet, nullptr);
        // Shows that the model was connected at all, without which the zeros below would prove
        // nothing.
        QCOMPARE(wallet.NotifyStatusChanged.num_slots(), size_t(1));
        QCOMPARE(wallet.NotifyAddressBookChanged.num_slots(), size_t(1));
        model.reset();
        QCOMPARE(wallet.NotifyStatusChanged.num_slots(), size_t(0));
        QCOMPARE(wallet.NotifyAddressBookChanged.num_slots(), size_t(0));
        // A slot left on one of these signals would call into a destroyed model at the wallet's
        // next notice.
        QCOMPARE(wallet.NotifyTransactionChanged.num_slots(), size_t(0));
        QCOMPARE(wallet.ShowProgress.num_slots(), size_t(0));
        QCOMPARE(wallet.NotifyWatchonlyChanged.num_slots(), size_t(0));
    }

private:
    std::unique_ptr<WalletGround> ground;
    std::unique_ptr<WalletModel> model;
    // Shared with the hook registry, so the test can change the count after installing it.
    std::shared_ptr<CountingLockHooks> lockHooks;
    CKey key;
    int savedRounds = 0;
};

ZORVANE_QT_TEST(WalletModelPollTests);
#include "wallet_model_poll_test.moc"
