// The main window over the test process's node objects (regtest, a connection manager with
// socketless peers, the fixture's headers): titles, menus, shortcuts, the status-bar indicators,
// the synchronisation display, messages, progress, drops, the tray option, closing and
// minimising, restarts, and the quit of a stop that a failure forced.
#include "qt_test_registry.h"

#include "modal_answer.h"
#include "node_ground.h"
#include "window_keys.h"

#include "qt/client_model.h"
#include "qt/ferrox_gui.h"
#include "qt/ferrox_units.h"
#include "qt/modal_overlay.h"
#include "qt/network_style.h"
#include "qt/options_model.h"
#include "qt/platform_style.h"
#include "qt/rpc_console.h"
#include "qt/unit_display_control.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "masternode/masternode_sync.h"
#include "mining/masternode_mining_hooks.h"
#include "net/connman.h"
#include "util/arguments.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/time.h"
#include "util/ui_interface.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace {

// "&File: Open &URI... | ... | - | E&xit", one text per menu of the bar.
QStringList MenuTexts(QMainWindow& window)
{
    // Each action of the bar must carry a menu, since menu() is followed without a null check.
    // Mnemonic ampersands stay in the texts, so a moved shortcut letter fails the comparison as
    // well.
    QStringList menus;
    for (QAction* top : window.menuBar()->actions()) {
        QStringList entries;
        for (QAction* entry : top->menu()->actions()) entries << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
        menus << top->text() + QStringLiteral(": ") + entries.join(QStringLiteral(" | "));
    }
    return menus;
}

// For "&Overview" and "&Encrypt Wallet..." the condition demands a checkable action, so a plain
// action with the same text is passed over. For other texts the right side collapses to
// isCheckable() itself and the first action with that text wins. Gives null when nothing matches;
// the callers use the result unchecked, so a renamed action ends the test in a crash, not a failed
// comparison.
QAction* ActionNamed(QObject& window, const QString& text)
{
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->text() == text && action->isCheckable() == (text == QLatin1String("&Overview") ||
                                                                  text == QLatin1String("&Encrypt Wallet...") ||
                                                                  action->isCheckable())) {
            return action;
        }
    }
    return nullptr;
}

// Reads the dynamic property "iconName" of the label with the given object name, because a pixmap
// cannot be compared by name. The label must exist; if the property was not set, the result is an
// empty string.
QString IconName(QWidget& window, const char* indicator)
{
    return window.findChild<QLabel*>(QLatin1String(indicator))->property("iconName").toString();
}

QString ProgressLabel(QWidget& window)
{
    return window.findChild<QLabel*>(QStringLiteral("progressLabel"))->text();
}

// Finds the bar by object name among the window's descendants. The pointer stays owned by the
// window and is null when there is no such child.
QProgressBar* SyncBar(QWidget& window)
{
    return window.findChild<QProgressBar*>(QStringLiteral("syncProgressBar"));
}

int DebugTab(FerroxGUI& window)
{
    return window.debugWindow()->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->currentIndex();
}

// The message boxes answered with Ok, in the order they came, with how many message boxes were
// shown at the time of each.
struct AnsweredBoxes {
    // The three lists grow together, one entry per answered box, so the same index in each speaks
    // of the same box.
    QStringList texts;
    QList<int> boxesShown;
    QList<QMessageBox::StandardButtons> buttons;
};

// Arms one answer, which arms the next one itself: n = 3 answers a box, goes on with 2, then 1,
// and stops. A modal that is not a message box is closed and ends the chain early. The struct is
// held by reference across event loop turns, so it must outlive the last answer.
void AnswerBoxesWithOk(AnsweredBoxes& seen, int n)
{
    AnswerNextModal([&seen, n](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            modal->close();
            return;
        }
        // The box being answered is itself visible and counted, so 1 means that it stands alone
        // and 2 would mean that boxes overlap.
        int shown = 0;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(window) && window->isVisible()) ++shown;
        }
        // The box is read before the click, which closes it. The next answer is armed after the
        // click, so that it is meant for the box that follows and not for this one.
        seen.texts << box->text();
        seen.boxesShown << shown;
        seen.buttons << box->standardButtons();
        box->button(QMessageBox::Ok)->click();
        if (n > 1) AnswerBoxesWithOk(seen, n - 1);
    });
}

// Straight to the window's handler, as the drag manager delivers a drop.
void Deliver(QObject& window, QDropEvent& drop)
{
    // The parameter is a QObject because event() is public there and protected in QWidget; with a
    // widget type this call would not compile.
    window.event(&drop);
}

// Counts back from the real clock, not from mock time. The header test, which sets mock time,
// takes its times from the header instead.
QDateTime SecondsAgo(qint64 secs)
{
    return QDateTime::currentDateTime().addSecs(-secs);
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. The node ground and the two styles last for the
// whole class, while options, client model and window are new for each run. A test makes its own
// window, since settings and arguments have to be in place first.
class MainWindowTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test. The styles are handed to each window as raw pointers, so
    // they have to outlive the windows made later.
    void initTestCase()
    {
        ground = std::make_unique<NodeGround>();
        platformStyle.reset(PlatformStyle::instantiate(QStringLiteral("other")));
        networkStyle.reset(NetworkStyle::instantiate(QStringLiteral("regtest")));
    }
    // Runs before each test and again before each data row, so that no row sees the settings,
    // arguments or sync stage left by the one before. No window is made here: the test first
    // chooses the wallet mode and whatever else must be set beforehand.
    void init()
    {
        // The store is emptied before the options model is constructed, so that the model starts
        // without values a former test has saved.
        QSettings().clear();
        ForceRemoveArg("-disablewallet");
        ForceRemoveArg("-windowtitle");
        syncTracker.Reset();
        options = std::make_unique<OptionsModel>();
        model = std::make_unique<ClientModel>(options.get());
    }
    // Runs after a failed test too, since a failing check merely returns from the test. That is
    // why shared state is put back here and not at the end of the tests.
    void cleanup()
    {
        // The window lets go of the client model before either is destroyed, then the objects go
        // in the reverse order of their making: the client model was built on a raw pointer to the
        // options. A test without a window of its own leaves the pointer null, hence the check.
        if (window) window->setClientModel(nullptr);
        window.reset();
        model.reset();
        options.reset();
        // The list holds plain pointers that came from the ground. They are handed back there one
        // by one, and the list is emptied so that the next cleanup does not hand them back again.
        for (CNode* peer : peers) ground->RemovePeer(peer);
        peers.clear();
        // Clock, sync tracker and shutdown flags belong to the process, not to the window. A
        // termination flag left set would make the next window ask to quit and suppress its
        // message boxes.
        SetMockTime(0);
        syncTracker.Reset();
        fRequestShutdown = false;
        fTerminationRequested = false;
    }
    void cleanupTestCase() { ground.reset(); }

    void titles_data()
    {
        QTest::addColumn<bool>("wallet");
        QTest::addColumn<QString>("userTitle");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wallet") << true << "" << "Zorvane Core - Wallet";
        QTest::newRow("node") << false << "" << "Zorvane Core - Node";
        QTest::newRow("-windowtitle") << true << "Cold store" << "Zorvane Core - Wallet - Cold store";
        QTest::newRow("node and -windowtitle") << false << "Relay" << "Zorvane Core - Node - Relay";
    }
    // The expected text is the part before the network's own addition. For the last row the whole
    // title is "Zorvane Core - Node - Relay", a space, and the style's title text.
    void titles()
    {
        QFETCH(bool, wallet);
        QFETCH(QString, userTitle);
        QFETCH(QString, expected);
        // Set before the window is made, because the title is compared right after construction. A
        // row without a user title leaves the argument absent, which is a different case from an
        // empty one.
        if (!userTitle.isEmpty()) ForceSetArg("-windowtitle", userTitle.toStdString());
        makeWindow(wallet);
        QCOMPARE(window->windowTitle(), expected + QLatin1Char(' ') + networkStyle->getTitleAddText());
        QCOMPARE(window->systemTrayIcon()->toolTip(), QStringLiteral("Zorvane client ") + networkStyle->getTitleAddText());
    }

    // Here the argument is present but empty. The title must be the same as with no argument,
    // without a dangling " - " before the network's text.
    void anEmptyWindowTitleAddsNothing()
    {
        ForceSetArg("-windowtitle", "");
        makeWindow(true);
        QCOMPARE(window->windowTitle(), QStringLiteral("Zorvane Core - Wallet ") + networkStyle->getTitleAddText());
    }

    // Follows one window through its states in order: just made, shown, with a client model, and
    // with the model taken away. The checks depend on that order, as showing the window and
    // setting the model change what is enabled and what the tray menu holds.
    void walletModeMenus()
    {
        makeWindow(true);
        // The whole bar is compared, with order, separators and ampersands, so an entry added or
        // moved in the window has to be entered here as well.
        QCOMPARE(MenuTexts(*window),
                 QStringList({"&File: Open &URI... | &Backup Wallet... | Sign &message... | &Verify message... | - | "
                              "&Sending addresses... | &Receiving addresses... | - | E&xit",
                              "&Settings: &Encrypt Wallet... | &Change Passphrase... | &Unlock Wallet... | &Lock Wallet "
                              "| - | &Options...",
                              "T&ools: &Information | &Debug console | &Network Monitor | &Peers list | Wallet &Repair | "
                              "- | Open Wallet &Configuration File | Open &Masternode Configuration File | Show "
                              "Automatic &Backups",
                              "&Help: &Command-line options | - | &About Zorvane Core | About &Qt"}));
        QToolBar* toolbar = window->findChild<QToolBar*>();
        QVERIFY(toolbar);
        QCOMPARE(toolbar->windowTitle(), QStringLiteral("Tabs toolbar"));
        QVERIFY(!toolbar->isMovable());
        QStringList tabs;
        for (QAction* action : toolbar->actions()) tabs << action->text();
        QCOMPARE(tabs, QStringList({"&Overview", "&Send", "&Receive", "&Transactions", "&Masternodes"}));
        // The first page is marked as current although its action is still disabled, as the loop
        // after this shows.
        QVERIFY(toolbar->actions().first()->isChecked());
        // Nothing of the wallet is usable without one, nor the tools before the window was shown.
        for (QAction* action : toolbar->actions()) QVERIFY(!action->isEnabled());
        QVERIFY(!ActionNamed(*window, QStringLiteral("&Debug console"))->isEnabled());
        window->show();
        QVERIFY(ActionNamed(*window, QStringLiteral("&Debug console"))->isEnabled());
        QVERIFY(ActionNamed(*window, QStringLiteral("&About Zorvane Core"))->isEnabled());
        // Both calls must report failure: the wallet model given is null, so no wallet gets
        // registered under the default name and there is none to switch to.
        QVERIFY(!window->addWallet(FerroxGUI::defaultWalletName, nullptr));
        QVERIFY(!window->setCurrentWallet(FerroxGUI::defaultWalletName));

        // The tray menu is filled once the model is set.
        window->setClientModel(model.get());
        QStringList tray;
        for (QAction* entry : window->systemTrayIcon()->contextMenu()->actions()) {
            tray << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
        }
        QCOMPARE(tray.join(QStringLiteral(" | ")),
                 QStringLiteral("&Show / Hide | - | &Send | &Receive | - | Sign &message... | &Verify message... | - | "
                                "&Options... | &Information | &Debug console | &Network Monitor | &Peers list | Wallet "
                                "&Repair | - | Open Wallet &Configuration File | Open &Masternode Configuration File | "
                                "Show Automatic &Backups | - | E&xit"));
        // Taking the model away empties the tray menu again, so that no entry remains that would
        // act on a model about to be destroyed.
        window->setClientModel(nullptr);
        QVERIFY(window->systemTrayIcon()->contextMenu()->actions().isEmpty());
    }

    // With the wallet off there is no page to switch to: the toolbar is missing altogether, and
    // the debug window takes the centre instead of being a window apart.
    void nodeOnlyMenus()
    {
        makeWindow(false);
        QCOMPARE(MenuTexts(*window), QStringList({"&File: E&xit", "&Settings: &Options...",
                                                  "&Help: &Command-line options | - | &About Zorvane Core | About &Qt"}));
        QVERIFY(!window->findChild<QToolBar*>());
        // QCOMPARE wants both sides to have the same type, hence the cast to the base class that
        // centralWidget() returns.
        QCOMPARE(window->centralWidget(), static_cast<QWidget*>(window->debugWindow()));
    }

    void pageShortcutsFollowTheMasternodesSetting_data()
    {
        QTest::addColumn<bool>("masternodes");
        QTest::newRow("masternodes tab") << true;
        QTest::newRow("no masternodes tab") << false;
    }
    // The setting goes straight into the store, after init() emptied it and before the window is
    // made, since the pages are expected to be right without a later change.
    void pageShortcutsFollowTheMasternodesSetting()
    {
        QFETCH(bool, masternodes);
        QSettings().setValue(QStringLiteral("fShowMasternodesTab"), masternodes);
        makeWindow(true);
        QStringList byKey;
        // Key_1 to Key_5 are consecutive codes, so the loop tries Alt+1 to Alt+5. A key without an
        // action adds an empty string, which is what the fifth place expects when the masternodes
        // page is off.
        for (int key = Qt::Key_1; key <= Qt::Key_5; ++key) {
            QString found;
            for (QAction* action : window->findChildren<QAction*>()) {
                if (action->shortcut() == QKeySequence(Qt::ALT + key)) found = action->text();
            }
            byKey << found;
        }
        QStringList expected{"&Overview", "&Send", "&Receive", "&Transactions", masternodes ? "&Masternodes" : ""};
        QCOMPARE(byKey, expected);
        // Checking a page unchecks the others.
        QAction* history = nullptr;
        for (QAction* action : window->findChildren<QAction*>()) {
            if (action->shortcut() == QKeySequence(Qt::ALT + Qt::Key_4)) history = action;
        }
        // Enabled by hand, because without a wallet the page actions start disabled. The trigger
        // then checks the fourth page, and the first one, checked from the start, has to lose its
        // mark.
        history->setEnabled(true);
        history->trigger();
        QVERIFY(history->isChecked());
        QVERIFY(!window->findChild<QToolBar*>()->actions().first()->isChecked());
    }

    // The debug window is part of the main window in this mode, so Ctrl+Shift keys sent to the
    // main window have to turn its tabs.
    void debugTabShortcutsInNodeOnlyMode()
    {
        makeWindow(false);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The key for tab 0 comes last on purpose: by then tab 4 is current, so arriving at 0
        // proves that the key worked and was not merely the starting position.
        const std::pair<Qt::Key, int> keys[] = {{Qt::Key_C, 1}, {Qt::Key_G, 2}, {Qt::Key_P, 3}, {Qt::Key_R, 4},
                                                {Qt::Key_I, 0}};
        for (const auto& [key, tab] : keys) {
            QTest::keyClick(window.get(), key, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(DebugTab(*window), tab);
        }
    }

    // The rows sit on the edges of the steps: 3 peers still give icon 1 and 4 give icon 2, while 9
    // give icon 3 and 10 give icon 4.
    void connectionIcons_data()
    {
        QTest::addColumn<int>("peers");
        QTest::addColumn<QString>("icon");
        QTest::newRow("0") << 0 << "connect_0";
        QTest::newRow("3") << 3 << "connect_1";
        QTest::newRow("4") << 4 << "connect_2";
        QTest::newRow("9") << 9 << "connect_3";
        QTest::newRow("10") << 10 << "connect_4";
    }
    void connectionIcons()
    {
        QFETCH(int, peers);
        QFETCH(QString, icon);
        makeWindow(true);
        window->setClientModel(model.get());
        // The peers are really added to the ground before the window is told their number, so the
        // model and the number passed in agree whichever of them the display is taken from.
        for (int i = 0; i < peers; ++i) addPeer(i);
        window->setNumConnections(peers);
        QCOMPARE(IconName(*window, "connectionsIndicator"), icon);
        const QString tip = window->findChild<QLabel*>(QStringLiteral("connectionsIndicator"))->toolTip();
        QVERIFY2(tip.contains(QStringLiteral(" to Zorvane network")), qPrintable(tip));
        QVERIFY2(tip.startsWith(QString::number(peers) + QLatin1Char(' ')), qPrintable(tip));
        // The model is told first and the window second, so that the window, when it redraws,
        // finds the model already inactive. The peers are still there, and the disabled icon has
        // to win over their number.
        model->setNetworkActive(false);
        window->setNetworkActive(false);
        QCOMPARE(IconName(*window, "connectionsIndicator"), QStringLiteral("network_disabled"));
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("connectionsIndicator"))->toolTip(),
                 QStringLiteral("Network activity disabled"));
        // The ground with its node objects outlives this test, so the network is switched on again
        // before the next one.
        model->setNetworkActive(true);
    }

    // The limit for an old tip is 1500 seconds: 1499 counts as recent here, while the next test
    // uses 1500 and gets the overlay. Once hidden this way it must stay away, even for a following
    // block whose time is 3000 seconds back.
    void aRecentTipHidesTheOverlayForGood()
    {
        makeWindow(true);
        window->setClientModel(model.get());
        window->setNumBlocks(10, SecondsAgo(1499), 0.5, false);
        QVERIFY(window->syncOverlay()->isForeverHidden());
        QVERIFY(!window->syncOverlay()->isLayerVisible());
        window->setNumBlocks(11, SecondsAgo(3000), 0.5, false);
        QVERIFY(!window->syncOverlay()->isLayerVisible());
    }

    // The counterpart at exactly 1500 seconds. The progress of 0.5 is shown on a bar that runs to
    // 1000000000, so its value must be 500000000.
    void anOldTipAsksTheOverlayAndFillsTheBar()
    {
        makeWindow(true);
        window->setClientModel(model.get());
        window->setNumBlocks(10, SecondsAgo(1500), 0.5, false);
        QVERIFY(window->syncOverlay()->isLayerVisible());
        QVERIFY(!window->syncOverlay()->isForeverHidden());
        QCOMPARE(SyncBar(*window)->maximum(), 1000000000);
        QCOMPARE(SyncBar(*window)->value(), 500000000);
        QVERIFY(SyncBar(*window)->format().endsWith(QStringLiteral(" behind")));
        // No peer was added in this test, so the label speaks of connecting although a block has
        // just been reported.
        QCOMPARE(ProgressLabel(*window), QStringLiteral("Connecting to peers..."));
        const QString tip = SyncBar(*window)->toolTip();
        // Both forms are accepted because Qt leaves "block(s)" as written in the source when no
        // translation with plural forms is loaded, and puts "blocks" when one is.
        QVERIFY2(tip.startsWith(QStringLiteral("<nobr>Catching up...<br>Processed 10 block(s)")) ||
                     tip.startsWith(QStringLiteral("<nobr>Catching up...<br>Processed 10 blocks")),
                 qPrintable(tip));
        QVERIFY(tip.endsWith(QStringLiteral("<br>Transactions after this will not yet be visible.</nobr>")));
        // A click on the bar toggles the overlay away; the user closed it.
        window->findChild<QProgressBar*>(QStringLiteral("syncProgressBar"))->setVisible(true);
        // The slot is called by its name through the meta-object. Renaming it still compiles, but
        // the call then fails at run time and the overlay stays.
        QMetaObject::invokeMethod(window.get(), "showModalOverlay");
        QVERIFY(!window->syncOverlay()->isLayerVisible());
        QVERIFY(window->syncOverlay()->isUserClosed());
    }

    // The spinner shows that blocks are arriving, so reporting 20 twice must leave the frame alone
    // and 21 must move it by one.
    void theSpinnerTurnsOncePerCount()
    {
        makeWindow(true);
        window->setClientModel(model.get());
        window->setNumBlocks(20, SecondsAgo(5000), 0.1, false);
        const QString first = IconName(*window, "blocksIndicator");
        QVERIFY(first.startsWith(QStringLiteral("spinner-")));
        window->setNumBlocks(20, SecondsAgo(5000), 0.1, false);
        QCOMPARE(IconName(*window, "blocksIndicator"), first);
        window->setNumBlocks(21, SecondsAgo(5000), 0.1, false);
        // "spinner-" has eight characters, so mid(8) is the frame number. There are 36 frames with
        // three digits each: after spinner-007 comes spinner-008, and after spinner-035 the
        // remainder of 36 by 36 leads back to spinner-000.
        const int next = (first.mid(8).toInt() + 1) % 36;
        QCOMPARE(IconName(*window, "blocksIndicator"), QStringLiteral("spinner-%1").arg(next, 3, 10, QLatin1Char('0')));
    }

    // The percentage is the share of headers held in those expected: with 5 held and 25 still to
    // come, 5 / 30 is 16.7%. At 24 behind the text is not touched.
    void headerSyncTextFrom25HeadersBehind_data()
    {
        QTest::addColumn<int>("behind");
        QTest::addColumn<QString>("label");
        QTest::newRow("24") << 24 << "unchanged";
        QTest::newRow("25") << 25 << "Syncing Headers (16.7%)...";
    }
    void headerSyncTextFrom25HeadersBehind()
    {
        QFETCH(int, behind);
        QFETCH(QString, label);
        // The ground keeps ownership of the headers; the test borrows the last of the six, at
        // index 5.
        const auto& headers = ground->Headers(6);
        {
            // The best header is a global guarded by cs_main. The lock has a scope of its own, so
            // it is released again before the window is made and called.
            LOCK(cs_main);
            pindexBestHeader = headers[5].get();
        }
        addPeer(0); // the blocks come from the network
        makeWindow(true);
        window->setClientModel(model.get());
        // A marker text: if it is still there afterwards, the window did not write to the label at
        // all.
        window->findChild<QLabel*>(QStringLiteral("progressLabel"))->setText(QStringLiteral("unchanged"));
        // Puts the clock the wanted number of block intervals after the header. The extra second
        // keeps a whole-number division from falling one short: 25 intervals and one second,
        // divided by the interval, still give 25.
        SetMockTime(headers[5]->GetBlockTime() + behind * Params().GetConsensus().nPowTargetSpacing + 1);
        window->setNumBlocks(5, QDateTime::fromSecsSinceEpoch(headers[5]->GetBlockTime()), 0.9, true);
        QCOMPARE(ProgressLabel(*window), label);
        {
            // The global pointed at a header that belongs to the ground, so it is cleared before
            // other tests run.
            LOCK(cs_main);
            pindexBestHeader = nullptr;
        }
    }

    // The last argument marks the report as one about headers. As a block report, a tip 10 seconds
    // old would hide the overlay for good; as a header report it must not, because the blocks
    // themselves may still be far behind.
    void headerNoticeWithoutPeersChangesOnlyTheOverlay()
    {
        makeWindow(true);
        window->setClientModel(model.get());
        window->findChild<QLabel*>(QStringLiteral("progressLabel"))->setText(QStringLiteral("kept"));
        window->setNumBlocks(900, SecondsAgo(10), 0.9, true);
        QCOMPARE(ProgressLabel(*window), QStringLiteral("kept"));
        QVERIFY(!window->syncOverlay()->isForeverHidden());
    }

    // Walks the tracker from its reset state to the end, one switch at a time: one to WAITING,
    // three through the stages with a text, and a fifth to FINISHED. The window reads the stage
    // from the tracker, so each switch has to come before the call that displays it.
    void additionalDataStages()
    {
        makeWindow(true);
        window->setClientModel(model.get());
        window->findChild<QLabel*>(QStringLiteral("progressLabel"))->setText(QStringLiteral("before"));
        window->setAdditionalDataSyncProgress(0.5); // stage INITIAL: nothing
        QCOMPARE(ProgressLabel(*window), QStringLiteral("before"));
        syncTracker.SwitchToNextAsset();
        window->setAdditionalDataSyncProgress(0.5); // WAITING: nothing
        QCOMPARE(ProgressLabel(*window), QStringLiteral("before"));

        const std::pair<const char*, double> stages[] = {{"Synchronizing masternodes...", 0.25},
                                                         {"Synchronizing masternode payments...", 0.5},
                                                         {"Synchronizing governance objects...", 0.75}};
        // Kept so that each pass can be compared with the one before. Unlike the block count,
        // where an unchanged number leaves the spinner still, this display turns on each call.
        QString previousIcon = IconName(*window, "blocksIndicator");
        for (const auto& [text, progress] : stages) {
            syncTracker.SwitchToNextAsset();
            window->setAdditionalDataSyncProgress(progress);
            QCOMPARE(ProgressLabel(*window), QString::fromLatin1(text));
            QCOMPARE(SyncBar(*window)->format(), QStringLiteral("Synchronizing additional data: %p%"));
            // The cast cuts off decimals, so 0.5 is added to round to the nearest whole number: a
            // progress of 0.25 expects 250000000.
            QCOMPARE(SyncBar(*window)->value(), int(progress * 1000000000 + 0.5));
            QVERIFY(IconName(*window, "blocksIndicator") != previousIcon); // a turn on every call
            previousIcon = IconName(*window, "blocksIndicator");
            QVERIFY(SyncBar(*window)->toolTip().startsWith(QStringLiteral("<nobr>") + text + QStringLiteral("<br>Up to date.<br>")));
        }
        syncTracker.SwitchToNextAsset();
        QCOMPARE(syncTracker.GetStage(), int(MASTERNODE_SYNC_FINISHED));
        // Shown before the last step, because the children of a window that was not shown yet
        // report isHidden() anyway, and the checks below would then prove nothing.
        window->show();
        window->setAdditionalDataSyncProgress(1.0);
        QCOMPARE(ProgressLabel(*window), QStringLiteral("Synchronization finished"));
        QVERIFY(window->findChild<QLabel*>(QStringLiteral("progressLabel"))->isHidden());
        QVERIFY(SyncBar(*window)->isHidden());
        QCOMPARE(IconName(*window, "blocksIndicator"), QStringLiteral("synced"));
    }

    // The tracker's notices, raised on a core thread as the maintenance thread and the RPC worker
    // raise them, reach the window through the client model: finished shows "synced" with the bar
    // and label hidden; a reset ("mnsync reset") brings the catching-up display back.
    void trackerNoticesFromACoreThreadReachTheWindow()
    {
        makeWindow(true);
        window->setClientModel(model.get());
        window->show();
        // The tracker is global, so the lambda captures nothing. Four switches after the reset
        // lead through WAITING, the masternode list and the payments to GOVERNANCE. Joining at
        // once means that the switches are done, not that the window has heard of them.
        std::thread([] {
            for (int i = 0; i < 4; ++i) syncTracker.SwitchToNextAsset(); // to GOVERNANCE
        }).join();
        QVERIFY(!SyncBar(*window)->isHidden()); // catching up until the tracker says more
        std::thread([] { syncTracker.SwitchToNextAsset(); }).join(); // GOVERNANCE -> FINISHED
        // The notice crosses from another thread and is delivered by the event loop, which this
        // macro keeps running while it waits. A plain comparison could look before the delivery.
        QTRY_COMPARE(IconName(*window, "blocksIndicator"), QStringLiteral("synced"));
        QVERIFY(SyncBar(*window)->isHidden());
        QVERIFY(window->findChild<QLabel*>(QStringLiteral("progressLabel"))->isHidden());
        QVERIFY(SyncBar(*window)->toolTip().contains(QStringLiteral("Up to date")));

        // A reset after the finish has to undo it: bar and label come back, and the texts change
        // from up to date to catching up.
        std::thread([] { syncTracker.Reset(); }).join();
        QTRY_VERIFY(!SyncBar(*window)->isHidden());
        QVERIFY(SyncBar(*window)->format().endsWith(QStringLiteral(" behind")));
        QVERIFY(!window->findChild<QLabel*>(QStringLiteral("progressLabel"))->isHidden());
        QVERIFY(SyncBar(*window)->toolTip().contains(QStringLiteral("Catching up...")));
    }

    // Nothing to show before a model: the label and the bar's frame stay hidden.
    void theSyncDisplayStartsHidden()
    {
        // The window is shown without a client model, so hidden here means that the window itself
        // hid the two widgets, not that its children have yet to appear.
        makeWindow(true);
        window->show();
        QVERIFY(SyncBar(*window)->isHidden());
        QVERIFY(window->findChild<QLabel*>(QStringLiteral("progressLabel"))->isHidden());
    }

    // The tracker raises its notices only when it moves. One that moved before the window listened
    // (a finish during start-up, a stage on the way) is shown once the model is connected, and a
    // later block keeps the display.
    void theTrackersStageIsShownOnConnect_data()
    {
        // The number of switches counts from the reset in init(): five end at FINISHED, four at
        // GOVERNANCE.
        QTest::addColumn<int>("switches");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("barShown");
        QTest::newRow("finished") << 5 << "Synchronization finished" << false;
        QTest::newRow("governance") << 4 << "Synchronizing governance objects..." << true;
    }
    void theTrackersStageIsShownOnConnect()
    {
        QFETCH(int, switches);
        QFETCH(QString, label);
        QFETCH(bool, barShown);
        // All switches happen before the window exists, so it cannot have heard a notice and has
        // to ask for the current stage when the model is set.
        for (int i = 0; i < switches; ++i) syncTracker.SwitchToNextAsset();
        QCoreApplication::sendPostedEvents(); // the notices reach the model, which no window hears yet
        makeWindow(true);
        window->show();
        window->setClientModel(model.get());
        QCOMPARE(ProgressLabel(*window), label);
        QCOMPARE(SyncBar(*window)->isHidden(), !barShown);
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("progressLabel"))->isHidden(), !barShown);
        QVERIFY(SyncBar(*window)->toolTip().contains(QStringLiteral("Up to date")));
        if (barShown) {
            QCOMPARE(SyncBar(*window)->format(), QStringLiteral("Synchronizing additional data: %p%"));
            // No progress is passed in by the test here. The value comes from the tracker by way
            // of the model: 0.75 of the bar's 1000000000 at the governance stage.
            QCOMPARE(SyncBar(*window)->value(), 750000000);
            return;
        }
        QCOMPARE(IconName(*window, "blocksIndicator"), QStringLiteral("synced"));
        // One more than the model's own count makes this a new block, with a recent time. After
        // the finish it must not bring bar and label back.
        window->setNumBlocks(model->getNumBlocks() + 1, SecondsAgo(10), 1.0, false);
        QVERIFY(SyncBar(*window)->isHidden());
        QVERIFY(window->findChild<QLabel*>(QStringLiteral("progressLabel"))->isHidden());
        QCOMPARE(IconName(*window, "blocksIndicator"), QStringLiteral("synced"));
    }

    // Each row gives the title and style passed in, the button to press, and what the box has to
    // look like. The answer is true for Ok alone: the rows that press Yes and Abort expect false.
    void messageTitlesIconsAndAnswers_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<uint>("style");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("answer");
        // Qt Test wants a value of exactly the column's type in each cell, so the style flags
        // become uint and the Qt enumerations int.
        const uint modal = CClientUIInterface::STYLE_MODAL;
        QTest::newRow("warning, no title") << "" << uint(CClientUIInterface::MSG_WARNING) << int(QMessageBox::Ok)
                                           << "Zorvane - Warning" << int(QMessageBox::Warning) << int(QMessageBox::Ok)
                                           << true;
        QTest::newRow("error, no title") << "" << uint(CClientUIInterface::MSG_ERROR) << int(QMessageBox::Ok)
                                         << "Zorvane - Error" << int(QMessageBox::Critical) << int(QMessageBox::Ok)
                                         << true;
        QTest::newRow("a title wins") << "Disk" << uint(CClientUIInterface::MSG_ERROR) << int(QMessageBox::Ok)
                                      << "Zorvane - Disk" << int(QMessageBox::Critical) << int(QMessageBox::Ok) << true;
        QTest::newRow("another style, no title") << "" << (modal | 0x3u) << int(QMessageBox::Ok) << "Zorvane"
                                                 << int(QMessageBox::Critical) << int(QMessageBox::Ok) << true;
        QTest::newRow("modal information") << "" << modal << int(QMessageBox::Ok) << "Zorvane"
                                           << int(QMessageBox::Information) << int(QMessageBox::Ok) << true;
        // The button bits of a style have the values of QMessageBox's own buttons, so 0x4000 with
        // 0x10000 must show Yes and No. A style without button bits, as in the row before, shows
        // Ok.
        QTest::newRow("yes is not ok") << "" << (modal | 0x4000u | 0x10000u) << int(QMessageBox::Yes) << "Zorvane"
                                       << int(QMessageBox::Information) << int(QMessageBox::Yes | QMessageBox::No)
                                       << false;
        QTest::newRow("abort") << "Rebuild" << (modal | 0x1u | 0x400u | 0x40000u) << int(QMessageBox::Abort)
                               << "Zorvane - Rebuild" << int(QMessageBox::Warning)
                               << int(QMessageBox::Ok | QMessageBox::Abort) << false;
    }
    void messageTitlesIconsAndAnswers()
    {
        QFETCH(QString, title);
        QFETCH(uint, style);
        QFETCH(int, clicked);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(bool, answer);
        makeWindow(true);
        window->setClientModel(model.get());
        SeenMessageBox seen;
        // Armed before message() is called, because that call comes back only after the modal box
        // has been answered.
        AnswerNextMessageBox(seen, QMessageBox::StandardButton(clicked));
        // Starts as the opposite of what is expected, so a call that leaves it untouched fails the
        // last comparison.
        bool ret = !answer;
        window->message(title, QStringLiteral("The text"), style, &ret);
        QCOMPARE(seen.title, caption);
        QCOMPARE(seen.text, QStringLiteral("The text"));
        QCOMPARE(int(seen.icon), icon);
        QCOMPARE(int(seen.buttons), buttons);
        QCOMPARE(ret, answer);
    }

    void coreMessagesFromAnyThread()
    {
        makeWindow(true);
        window->setClientModel(model.get());
        // From another thread: the thread waits for the answer; the secure bit never arrives.
        SeenMessageBox seen;
        AnswerNextMessageBox(seen, QMessageBox::Ok);
        // Minus one means not answered yet. The variable is atomic because the other thread writes
        // it while this one keeps reading it.
        std::atomic<int> answer{-1};
        std::thread core([&answer] {
            answer = uiInterface.ShowMessageBox("Wallet file damaged", "",
                                                CClientUIInterface::MSG_ERROR | CClientUIInterface::STYLE_SECURE)
                         ? 1
                         : 0;
        });
        // Waits by running the event loop, which is what lets the box open and be answered.
        // Joining first would block both threads: this one on the join, the other on a box that
        // cannot appear.
        QTRY_VERIFY_WITH_TIMEOUT(answer != -1, 10000);
        core.join();
        QCOMPARE(answer.load(), 1);
        QCOMPARE(seen.title, QStringLiteral("Zorvane - Error"));
        QCOMPARE(seen.text, QStringLiteral("Wallet file damaged"));

        // A question shows its message, never the non-interactive variant.
        SeenMessageBox question;
        AnswerNextMessageBox(question, QMessageBox::Ok);
        // Asked from the GUI thread itself, so the box opens inside this call. The first text is
        // the question, the second the one for cases in which no answer can be waited for.
        QVERIFY(uiInterface.AskQuestion("Rebuild the block database?", "Rebuild needed, stopping", "Caption",
                                        CClientUIInterface::MSG_WARNING));
        QCOMPARE(question.text, QStringLiteral("Rebuild the block database?"));
        QCOMPARE(question.title, QStringLiteral("Zorvane - Caption"));

        // A notification answers false at once.
        QVERIFY(!uiInterface.ShowMessageBox("Passing note", "", CClientUIInterface::MSG_INFORMATION));
        // Lets events raised by the notification run while this window still exists, so they do
        // not spill into the next test.
        QCoreApplication::processEvents();
    }

    // A thread that holds a lock the GUI thread may be waiting for (cs_main) is not kept waiting: it
    // goes on while the GUI thread runs no event at all. Its boxes come once the GUI thread runs
    // again, after the boxes raised before them, one at a time: the reason of a forced stop first,
    // held as a pending report until answered. A question that cannot wait for its answer shows
    // its non-interactive text with Ok alone, and the answer is false.
    void coreBoxesComeInTurnAndALockedThreadGoesOn()
    {
        makeWindow(true);
        window->setClientModel(model.get());
        // Carries both answers out at once, so the future becomes ready only after the thread has
        // passed both calls.
        std::promise<std::pair<bool, bool>> lockedAnswers;
        std::thread locked([&lockedAnswers] {
            // Held to the end of the lambda, and so across both box calls. Were one of them to
            // wait for the GUI thread, the wait below would run out.
            LOCK(cs_main);
            BeginFailureReport();
            StartFailureShutdown();
            const bool fShown = uiInterface.ShowMessageBox("Disk space is low!", "", CClientUIInterface::MSG_ERROR);
            EndFailureReport();
            const bool fAsked = uiInterface.AskQuestion(
                "Rebuild the block database?", "Please restart with -reindex to recover.", "",
                CClientUIInterface::MSG_ERROR | CClientUIInterface::STYLE_BUTTON_ABORT);
            lockedAnswers.set_value({fShown, fAsked});
        });
        std::future<std::pair<bool, bool>> lockedDone = lockedAnswers.get_future();
        // This blocks the GUI thread without running events. If the future is ready within the 30
        // seconds, the other thread got through with no help from here.
        const bool fWentOn = lockedDone.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        // Taken before a box could be answered. The thread has already ended its own report, so
        // whatever is pending now is held by the box still waiting to be shown.
        const bool fReportHeld = FailureReportsPending();
        // A thread that holds no lock waits for its answer, after the boxes before it.
        std::atomic<int> waitingAnswer{-1};
        std::thread waiting([&waitingAnswer] {
            waitingAnswer = uiInterface.ShowMessageBox("Wallet file damaged", "", CClientUIInterface::MSG_ERROR);
        });
        AnsweredBoxes seen;
        // Three boxes are due: two from the thread with the lock and one from the thread without.
        AnswerBoxesWithOk(seen, 3);
        // Both threads through before they are joined: a box still to come needs the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(
            waitingAnswer != -1 && lockedDone.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 30000);
        locked.join();
        waiting.join();

        // The checks come after the joins because a failing one returns from the test, and
        // destroying a std::thread that was not joined ends the whole process.
        QVERIFY(fWentOn);
        QVERIFY(fReportHeld);
        QVERIFY(!FailureReportsPending());
        // Both are false, since neither call waited for its box. The Ok pressed later comes too
        // late to count as an answer.
        QCOMPARE(lockedDone.get(), std::make_pair(false, false));
        QCOMPARE(waitingAnswer.load(), 1);
        QCOMPARE(seen.texts, (QStringList{QStringLiteral("Disk space is low!"),
                                          QStringLiteral("Please restart with -reindex to recover."),
                                          QStringLiteral("Wallet file damaged")}));
        QCOMPARE(seen.boxesShown, (QList<int>{1, 1, 1}));
        // The question was raised with an Abort button, but its caller has long gone on, so Abort
        // would have no effect and must not be offered.
        QCOMPARE(int(seen.buttons[1]), int(QMessageBox::Ok));
    }

    // A termination signal ends the program without waiting for the user: the quit comes while the
    // reason of a forced stop is still to be read, no box is shown any more, and an open one closes
    // unanswered.
    void aTerminationSignalWaitsForNobody()
    {
        makeWindow(true);
        window->setClientModel(model.get());
        QSignalSpy quit(window.get(), &FerroxGUI::quitRequested);
        {
            // The reason of the stop is still to be read (pending until this scope ends).
            struct PendingReport {
                // A guard object, so that the report is ended even when one of the comparisons
                // below fails and returns early.
                PendingReport() { BeginFailureReport(); }
                ~PendingReport() { EndFailureReport(); }
            } pending;
            StartFailureShutdown();
            window->detectShutdown();
            // A stop is requested, but its reason is still unread, so the quit has to wait. With
            // the termination flag set, the same call quits at once although the report is still
            // pending.
            QCOMPARE(quit.count(), 0);
            fTerminationRequested = true;
            window->detectShutdown();
            QCOMPARE(quit.count(), 1);
        }

        SeenMessageBox seen;
        // Set to false as soon as message() is back, before the second half opens a box of its
        // own, which this answer must not press.
        auto live = std::make_shared<bool>(true);
        AnswerNextMessageBoxWhile(seen, QMessageBox::Ok, live);
        // Starts as true so that the refusal has to be written: with no box shown, the caller must
        // still receive false.
        bool ret = true;
        window->message(QString(), QStringLiteral("Disk space is low!"), CClientUIInterface::MSG_ERROR, &ret);
        *live = false;
        QVERIFY(seen.text.isEmpty());
        QVERIFY(!ret);

        // Cleared so that the next box can open at all. The flag is then raised from inside the
        // answer, with the box already on screen.
        fTerminationRequested = false;
        bool fLeftOpen = false;
        AnswerNextModal([&fLeftOpen](QWidget* box) {
            fTerminationRequested = true;
            // Closed here only when the signal did not close it.
            QTimer::singleShot(10000, box, [box, &fLeftOpen] {
                fLeftOpen = true;
                box->close();
            });
        });
        // message() comes back only when the box is closed, either by the flag or by the fallback
        // timer. The timer records that it had to step in, which fails the check below instead of
        // hanging the test.
        ret = true;
        window->message(QString(), QStringLiteral("Disk space is low!"), CClientUIInterface::MSG_ERROR, &ret);
        QVERIFY(!fLeftOpen);
        QVERIFY(!ret);
    }

    // Offscreen no tray shows balloons: a passing critical message becomes a box, others vanish.
    void notificationsWithoutBalloons()
    {
        makeWindow(true);
        window->setClientModel(model.get());
        bool anyModal = false;
        // This answer is expected not to run while the two notices pass. Should a box appear, it
        // is closed so that the test can go on and report it.
        AnswerNextModal([&anyModal](QWidget* modal) {
            anyModal = true;
            modal->close();
        });
        window->incomingTransaction(QStringLiteral("today"), FerroxUnits::QVX, 100, QStringLiteral("Received with"),
                                    QStringLiteral("Xaddr"), QString());
        window->message(QString(), QStringLiteral("Low disk"), CClientUIInterface::STYLE_ICON_WARNING);
        // Gives a box that should not come the time to appear, with the event loop running.
        QTest::qWait(100);
        QVERIFY(!anyModal);
        SeenMessageBox seen;
        AnswerNextMessageBox(seen, QMessageBox::Ok);
        // The style has the error icon but no modal bit. That is what sets it apart from the
        // warning above, which is dropped when no balloon can be shown.
        window->message(QString(), QStringLiteral("Disk failed"), CClientUIInterface::STYLE_ICON_ERROR);
        QCOMPARE(seen.title, QStringLiteral("Zorvane"));
        QCOMPARE(seen.text, QStringLiteral("Disk failed"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
    }

    // A label takes precedence over the address, and with neither the text ends after the type
    // line. The sign of the amount picks the title: -5 is sent, while zero counts as incoming.
    void transactionNotices_data()
    {
        QTest::addColumn<qlonglong>("amount");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("last");
        QTest::newRow("label wins") << 150000000LL << "Xaddr" << "Rent" << "Incoming transaction" << "Label: Rent\n";
        QTest::newRow("address") << -5LL << "Xaddr" << "" << "Sent transaction" << "Address: Xaddr\n";
        QTest::newRow("neither, zero") << 0LL << "" << "" << "Incoming transaction" << "";
    }
    // Both functions are static, so the texts are checked without making a window.
    void transactionNotices()
    {
        QFETCH(qlonglong, amount);
        QFETCH(QString, address);
        QFETCH(QString, label);
        QFETCH(QString, title);
        QFETCH(QString, last);
        const QString text = FerroxGUI::transactionNoticeText(QStringLiteral("2026-12-19 21:00"), FerroxUnits::QVX,
                                                              amount, QStringLiteral("Received with"), address, label);
        QCOMPARE(text, QStringLiteral("Date: 2026-12-19 21:00\nAmount: ") +
                           FerroxUnits::formatWithUnit(FerroxUnits::QVX, amount, true) +
                           QStringLiteral("\nType: Received with\n") + last);
        QCOMPARE(FerroxGUI::transactionNoticeTitle(amount), title);
    }

    // The number is a percentage that also steers the dialog: 0 opens a new one, 100 closes it,
    // and values between move the one that is open or are ignored when there is none.
    void progressDialogOpensMovesAndCloses()
    {
        makeWindow(true);
        window->showProgress(QStringLiteral("Rescanning..."), 50); // nothing open: ignored
        QVERIFY(!window->currentProgressDialog());
        window->showProgress(QStringLiteral("Rescanning..."), 0);
        // A QPointer turns null when the dialog is deleted, so the test can later tell a dialog
        // that was destroyed from one merely replaced and left behind.
        QPointer<QProgressDialog> first = window->currentProgressDialog();
        QVERIFY(first);
        QCOMPARE(first->labelText(), QStringLiteral("Rescanning..."));
        QCOMPARE(first->maximum(), 100);
        QCOMPARE(first->windowModality(), Qt::ApplicationModal);
        window->showProgress(QStringLiteral("Rescanning..."), 50);
        QCOMPARE(first->value(), 50);
        // A new start replaces the open one.
        window->showProgress(QStringLiteral("Verifying..."), 0);
        QVERIFY(window->currentProgressDialog() != first.data());
        // Waits with the event loop running, so that a deletion put off until then also counts.
        QTRY_VERIFY(!first);
        window->showProgress(QStringLiteral("Verifying..."), 100);
        QVERIFY(!window->currentProgressDialog());
        // A late step after the end must not open a dialog again, since nothing would follow to
        // close it.
        window->showProgress(QStringLiteral("Verifying..."), 50);
        QVERIFY(!window->currentProgressDialog());
    }

    void droppedUrlsBecomeUris()
    {
        makeWindow(true);
        QSignalSpy uris(window.get(), &FerroxGUI::receivedURI);
        // The drop event stores just a pointer to this object, so it has to live until the event
        // has been handled.
        QMimeData data;
        data.setUrls({QUrl(QStringLiteral("zorvane:Xa?amount=1")), QUrl(QStringLiteral("zorvane:Xb")),
                      QUrl::fromLocalFile(QStringLiteral("/tmp/request.zorvanepaymentrequest"))});
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        Deliver(*window, drop);
        // One signal per dropped address, in the order of the list. The local file arrives as a
        // file URL and not as a bare path.
        QCOMPARE(uris.count(), 3);
        QCOMPARE(uris[0][0].toString(), QStringLiteral("zorvane:Xa?amount=1"));
        QCOMPARE(uris[1][0].toString(), QStringLiteral("zorvane:Xb"));
        QCOMPARE(uris[2][0].toString(), QStringLiteral("file:///tmp/request.zorvanepaymentrequest"));

        QMimeData text;
        text.setText(QStringLiteral("zorvane:Xc"));
        QDropEvent plain(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        Deliver(*window, plain);
        // Still three: a drop that carries plain text without URLs raises no signal, even if the
        // text looks like a payment address.
        QCOMPARE(uris.count(), 3);
    }

    // The option is set once before the window exists, to cover the starting state, and then
    // switched both ways through the model, which the window hears of after setClientModel().
    void hiddenTrayOption()
    {
        options->setData(options->index(OptionsModel::HideTrayIcon), true);
        makeWindow(true);
        window->setClientModel(model.get());
        QVERIFY(!window->systemTrayIcon()->isVisible());
        options->setData(options->index(OptionsModel::HideTrayIcon), false);
        QVERIFY(window->systemTrayIcon()->isVisible());
        options->setData(options->index(OptionsModel::HideTrayIcon), true);
        QVERIFY(!window->systemTrayIcon()->isVisible());
    }

    // The states are numbered 0 unencrypted, 1 locked, 2 unlocked for mixing only and 3 unlocked.
    // State 2 offers both entries, because the wallet can still be unlocked fully or be locked
    // again.
    void encryptionStatusTable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("unlockVisible");
        QTest::addColumn<bool>("lockVisible");
        QTest::newRow("unencrypted") << 0 << false << "" << "" << false << false;
        QTest::newRow("locked") << 1 << true << "lock_closed" << "Wallet is <b>encrypted</b> and currently <b>locked</b>"
                                << true << false;
        QTest::newRow("mixing only") << 2 << true << "lock_open"
                                     << "Wallet is <b>encrypted</b> and currently <b>unlocked</b> for mixing only"
                                     << true << true;
        QTest::newRow("unlocked") << 3 << true << "lock_open"
                                  << "Wallet is <b>encrypted</b> and currently <b>unlocked</b>" << false << true;
    }
    void encryptionStatusTable()
    {
        QFETCH(int, status);
        QFETCH(bool, shown);
        QFETCH(QString, icon);
        QFETCH(QString, tip);
        QFETCH(bool, unlockVisible);
        QFETCH(bool, lockVisible);
        makeWindow(true);
        // isVisible() of a child is false as long as its window is not shown, so without this the
        // indicator would look hidden in each state.
        window->show();
        window->setEncryptionStatus(status);
        auto* indicator = window->findChild<QLabel*>(QStringLiteral("encryptionIndicator"));
        QCOMPARE(indicator->isVisible(), shown);
        if (shown) {
            QCOMPARE(IconName(*window, "encryptionIndicator"), icon);
            QCOMPARE(indicator->toolTip(), tip);
        }
        QAction* encrypt = ActionNamed(*window, QStringLiteral("&Encrypt Wallet..."));
        // For an encrypted wallet the entry is a mark and not a command: checked, and disabled so
        // that it cannot be chosen again.
        QCOMPARE(encrypt->isChecked(), shown);
        QCOMPARE(encrypt->isEnabled(), !shown);
        QCOMPARE(ActionNamed(*window, QStringLiteral("&Change Passphrase..."))->isEnabled(), shown);
        QCOMPARE(ActionNamed(*window, QStringLiteral("&Unlock Wallet..."))->isVisible(), unlockVisible);
        QCOMPARE(ActionNamed(*window, QStringLiteral("&Lock Wallet"))->isVisible(), lockVisible);
        // Any other value changes nothing.
        window->setEncryptionStatus(7);
        QCOMPARE(indicator->isVisible(), shown);
        QCOMPARE(ActionNamed(*window, QStringLiteral("&Lock Wallet"))->isVisible(), lockVisible);
    }

    // Goes from enabled to disabled on one window, so that icon, tip and the label's enabled state
    // are all seen to change together.
    void hdStatus()
    {
        makeWindow(true);
        auto* indicator = window->findChild<QLabel*>(QStringLiteral("hdIndicator"));
        window->setHDStatus(1);
        QCOMPARE(IconName(*window, "hdIndicator"), QStringLiteral("hd_enabled"));
        QCOMPARE(indicator->toolTip(), QStringLiteral("HD key generation is <b>enabled</b>"));
        QVERIFY(indicator->isEnabled());
        window->setHDStatus(0);
        QCOMPARE(IconName(*window, "hdIndicator"), QStringLiteral("hd_disabled"));
        QCOMPARE(indicator->toolTip(), QStringLiteral("HD key generation is <b>disabled</b>"));
        QVERIFY(!indicator->isEnabled());
    }

    // Closing hides the window in the first two rows, but quits only in the first. Without a tray
    // a hidden window could not be brought back, so the third row expects it to be minimised
    // instead.
    void closeAndMinimise_data()
    {
        QTest::addColumn<bool>("minimizeOnClose");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("quits");
        QTest::addColumn<bool>("hiddenAfterClose");
        QTest::newRow("close quits") << false << true << true << true;
        QTest::newRow("close hides to the tray") << true << true << false << true;
        QTest::newRow("no tray: close minimises") << true << false << false << false;
    }
    void closeAndMinimise()
    {
        QFETCH(bool, minimizeOnClose);
        QFETCH(bool, tray);
        QFETCH(bool, quits);
        QFETCH(bool, hiddenAfterClose);
        // Option and tray state are both set before the window is connected and shown, so the
        // close below meets them in place.
        options->setData(options->index(OptionsModel::MinimizeOnClose), minimizeOnClose);
        makeWindow(true);
        window->setSystemTrayAvailable(tray);
        window->setClientModel(model.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QSignalSpy quit(window.get(), &FerroxGUI::quitRequested);
        window->close();
        // Runs what the close left in the event queue before the quit signals are counted.
        QCoreApplication::processEvents();
        QCOMPARE(quit.count(), quits ? 1 : 0);
        QCOMPARE(window->isHidden(), hiddenAfterClose);
        // Waits, because a window system may report the minimised state a little later than the
        // request.
        if (!hiddenAfterClose) QTRY_VERIFY(window->isMinimized());
    }

    void minimiseToTray_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("with a tray: hidden") << true;
        QTest::newRow("without a tray: minimised") << false;
    }
    void minimiseToTray()
    {
        QFETCH(bool, tray);
        options->setData(options->index(OptionsModel::MinimizeToTray), true);
        makeWindow(true);
        window->setSystemTrayAvailable(tray);
        window->setClientModel(model.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->setWindowState(Qt::WindowMinimized);
        // Hiding may follow the change of state by a turn of the event loop, so the test pauses
        // before it looks.
        QTest::qWait(50);
        QCOMPARE(window->isHidden(), tray);
        // The tray's Show / Hide brings it back.
        window->systemTrayIcon()->contextMenu()->actions().first()->trigger();
        // A minimised window counts as visible too, so it is the row with a tray that really shows
        // the window coming back.
        QVERIFY(window->isVisible());
    }

    // Uses the control by itself, without a main window. A choice has to travel to the options
    // model and back into the label.
    void unitSelectorFollowsTheOptionsModel()
    {
        UnitDisplayStatusBarControl selector(platformStyle.get());
        QStringList units;
        for (QAction* action : selector.unitMenu()->actions()) units << action->text();
        QCOMPARE(units.size(), FerroxUnits::availableUnits().size());
        QCOMPARE(units.first(), FerroxUnits::name(FerroxUnits::availableUnits().first()));
        QVERIFY(selector.styleSheet().startsWith(QStringLiteral("QLabel { color : #")));
        // Before a model the choice is ignored.
        selector.onMenuSelection(selector.unitMenu()->actions().last());
        // The label stays empty because the unit comes from the options model. A choice made
        // before there is one must neither crash nor be remembered.
        QVERIFY(selector.text().isEmpty());
        selector.setOptionsModel(nullptr);
        selector.setOptionsModel(options.get());
        QCOMPARE(selector.text(), FerroxUnits::name(options->getDisplayUnit()));
        selector.onMenuSelection(selector.unitMenu()->actions().last());
        QCOMPARE(options->getDisplayUnit(), FerroxUnits::availableUnits().last());
        QCOMPARE(selector.text(), units.last());
        // A null action must be tolerated and leave the unit as it was.
        selector.onMenuSelection(nullptr);
        QCOMPARE(selector.text(), units.last());
    }

    void statusTipsDoNotCoverTheSyncDisplay()
    {
        makeWindow(true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->setClientModel(model.get());
        window->setNumBlocks(10, SecondsAgo(5000), 0.1, false); // catching up: the display shows
        // sendEvent() does not take ownership, so one event on the stack serves for both
        // deliveries.
        QStatusTipEvent tip(QStringLiteral("Hover text"));
        QCoreApplication::sendEvent(window.get(), &tip);
        // The tip is held back while the sync display is visible, because a status bar message
        // would cover it. With label and bar hidden, the same event gets through.
        QVERIFY(window->statusBar()->currentMessage().isEmpty());
        window->findChild<QLabel*>(QStringLiteral("progressLabel"))->hide();
        SyncBar(*window)->hide();
        QCoreApplication::sendEvent(window.get(), &tip);
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Hover text"));
    }

    // Without a wallet the debug window is the window's own: each of its tabs with the menus, every
    // key leads to one place.
    void everyKeyOfTheNodeWindowLeadsToOnePlace()
    {
        makeWindow(false);
        window->setClientModel(model.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* tabs = window->debugWindow()->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        // Widgets on a tab that is not in front are hidden, so each tab has to be opened in turn
        // for its keys to be checked along with the menus. The failure text names the tab.
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // Lets the change of page finish before the keys are collected.
            QCoreApplication::processEvents();
            const QStringList clashes = KeyClashes(*window);
            QVERIFY2(clashes.isEmpty(), qPrintable(tabs->tabText(i) + ": " + clashes.join(QStringLiteral("; "))));
        }
    }

    void restartRefusedAfterAShutdownRequest()
    {
        makeWindow(true);
        QSignalSpy restarts(window.get(), &FerroxGUI::requestedRestart);
        const QStringList args{QStringLiteral("-rescan")};
        // Raises the debug window's signal directly, as signals are public, which spares the test
        // the repair buttons that would send it.
        Q_EMIT window->debugWindow()->handleRestart(args);
        QCOMPARE(restarts.count(), 1);
        QCOMPARE(restarts[0][0].toStringList(), args);
        QSignalSpy quit(window.get(), &FerroxGUI::quitRequested);
        window->detectShutdown();
        QCOMPARE(quit.count(), 0);
        // From here on a stop is under way: a second restart request must not be passed on, so the
        // count stays at 1, and the next look at the flags asks to quit.
        StartShutdown();
        Q_EMIT window->debugWindow()->handleRestart(args);
        QCOMPARE(restarts.count(), 1);
        window->detectShutdown();
        QCOMPARE(quit.count(), 1);
    }

    void aStopForcedByAFailureQuitsOnlyOnceItsReasonWasRead()
    {
        makeWindow(true);
        QSignalSpy quit(window.get(), &FerroxGUI::quitRequested);
        // The reason's box is still to come, or open.
        BeginFailureReport();
        StartFailureShutdown();
        window->detectShutdown();
        QCOMPARE(quit.count(), 0);
        EndFailureReport();
        // A box still open over the window (a payment that was not sent) holds the quit as well.
        int quitsWhileOpen = -1;
        // The lambda runs inside the modal call below, so the locals it refers to are still alive.
        // The counter starts at -1 to tell a lambda that did not run from one that saw no quit.
        AnswerNextModal([&](QWidget* box) {
            window->detectShutdown();
            quitsWhileOpen = quit.count();
            box->close();
        });
        QMessageBox::critical(window.get(), QStringLiteral("Send Coins"), QStringLiteral("not sent"));
        QCOMPARE(quitsWhileOpen, 0);
        // Asked again once the box is closed. The refusals before were a delay and not a
        // cancellation, as the request is still set.
        window->detectShutdown();
        QCOMPARE(quit.count(), 1);
    }

private:
    // Forces the wallet argument to a definite value before the window reads it: true gives "0",
    // the wallet mode, and false gives "1", the node-only mode. The window comes back hidden and
    // without a client model, so tests can check that state first.
    void makeWindow(bool wallet)
    {
        ForceSetArg("-disablewallet", wallet ? "0" : "1");
        window = std::make_unique<FerroxGUI>(platformStyle.get(), networkStyle.get());
    }
    void addPeer(int i)
    {
        peers.push_back(ground->AddPeer("10.0.1." + std::to_string(i + 1), 9999));
    }

    // Members are destroyed from the last to the first, so the window goes before the models it
    // shows, the models before the styles, and the ground last.
    std::unique_ptr<NodeGround> ground;
    std::unique_ptr<const PlatformStyle> platformStyle;
    std::unique_ptr<const NetworkStyle> networkStyle;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<ClientModel> model;
    std::unique_ptr<FerroxGUI> window;
    std::vector<CNode*> peers;
};

// The moc file is included at the end because a class with Q_OBJECT that is defined in a .cpp has
// its meta-object code generated for that file, and it needs the full class before it.
ZORVANE_QT_TEST(MainWindowTests);
#include "main_window_test.moc"
