// The main window over a running regtest node in the test process: the fixture's old tips keep
// the sync overlay up. Screenshots of both modes, the overlay, the about and help dialogs and the
// shutdown notice; "stop" typed in the console ends the application's loop at the next poll.
#include "qt_test_registry.h"

#include "console_rows.h"
#include "in_process_node.h"
#include "screenshot.h"

#include "qt/client_model.h"
#include "qt/ferrox_gui.h"
#include "qt/help_message_dialog.h"
#include "qt/modal_overlay.h"
#include "qt/network_style.h"
#include "qt/options_model.h"
#include "qt/platform_style.h"
#include "qt/rpc_console.h"

#include "util/arguments.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Chain height that initTestCase waits for, for up to a minute, before it builds the models.
constexpr int FIXTURE_HEIGHT = 150;

} // namespace

// Qt Test runs the slots in the order they are declared, and later ones use windows that earlier
// ones built: walletModeWithTheSyncOverlay makes walletWindow for aboutAndHelp and shutdownNotice,
// and nodeOnlyModeShowsTheDebugWindow makes nodeWindow for the stop test. Keep that order when
// adding a slot.
class MainWindowNodeTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(node.Start(1, error), qPrintable(error));
        QVERIFY(node.WaitForChainHeight(FIXTURE_HEIGHT, 60000));
        platformStyle.reset(PlatformStyle::instantiate(QStringLiteral("other")));
        networkStyle.reset(NetworkStyle::instantiate(QStringLiteral("regtest")));
        options = std::make_unique<OptionsModel>();
        model = std::make_unique<ClientModel>(options.get());
    }
    void cleanupTestCase()
    {
        // Either window may be null here if its slot failed early or did not run. The model is
        // detached from both before anything is destroyed, so no window keeps a pointer to a
        // deleted model.
        for (auto* window : {walletWindow.get(), nodeWindow.get()}) {
            if (window) window->setClientModel(nullptr);
        }
        walletWindow.reset();
        nodeWindow.reset();
        model.reset();
        options.reset();
        node.Stop();
    }

    void walletModeWithTheSyncOverlay()
    {
        walletWindow = makeWindow(true);
        QVERIFY(walletWindow->syncOverlay()->isLayerVisible());
        QTest::qWait(500); // the slide
        QVERIFY(SaveScreenshot(*walletWindow, QStringLiteral("sync-overlay")));
        walletWindow->syncOverlay()->closeClicked();
        QTest::qWait(500);
        QVERIFY(!walletWindow->syncOverlay()->isLayerVisible());
        QVERIFY(SaveScreenshot(*walletWindow, QStringLiteral("main-wallet")));
    }

    void aboutAndHelp()
    {
        HelpMessageDialog about(walletWindow.get(), HelpMessageDialog::about);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QVERIFY(SaveScreenshot(about, QStringLiteral("about")));
        HelpMessageDialog help(walletWindow.get(), HelpMessageDialog::cmdline);
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        QVERIFY(SaveScreenshot(help, QStringLiteral("help")));
    }

    void shutdownNotice()
    {
        // The test owns the returned widget, so the notice is deleted at the end of the slot,
        // before its wallet window.
        std::unique_ptr<QWidget> notice(ShutdownWindow::showCentredOn(walletWindow.get()));
        QVERIFY(notice);
        QVERIFY(QTest::qWaitForWindowExposed(notice.get()));
        QVERIFY(SaveScreenshot(*notice, QStringLiteral("shutdown")));
    }

    void nodeOnlyModeShowsTheDebugWindow()
    {
        nodeWindow = makeWindow(false);
        // The cast gives both sides of QCOMPARE the same pointer type.
        QCOMPARE(nodeWindow->centralWidget(), static_cast<QWidget*>(nodeWindow->debugWindow()));
        QVERIFY(SaveScreenshot(*nodeWindow, QStringLiteral("main-node")));
    }

    // Last: the node shuts down.
    void stopInTheConsoleEndsTheLoopAtTheNextPoll()
    {
        // The timer stands in for the application's own poll. It is local, so polling ends with
        // the slot.
        QTimer poll;
        connect(&poll, &QTimer::timeout, nodeWindow.get(), &FerroxGUI::detectShutdown);
        poll.start(200);
        QSignalSpy quit(nodeWindow.get(), &FerroxGUI::quitRequested);
        nodeWindow->debugWindow()->setTabFocus(RPCConsole::TAB_CONSOLE);
        TypeConsoleLine(*nodeWindow->debugWindow(), QStringLiteral("stop"));
        // At least one, not exactly one: the poll keeps firing every 200 ms and may ask for the
        // quit again before the count is read.
        QTRY_VERIFY_WITH_TIMEOUT(quit.count() >= 1, 10000);
        QVERIFY(nodeWindow->debugWindow()->isHidden());
    }

private:
    // Builds, fills and shows a window for the given mode. Returns null when the window is not
    // exposed in time. The argument goes back to "1" straight after construction, so the running
    // node sees its own setting again.
    std::unique_ptr<FerroxGUI> makeWindow(bool wallet)
    {
        // The node runs with -disablewallet; the mode is read at construction only.
        ForceSetArg("-disablewallet", wallet ? "0" : "1");
        auto window = std::make_unique<FerroxGUI>(platformStyle.get(), networkStyle.get());
        ForceSetArg("-disablewallet", "1");
        window->resize(900, 600);
        window->setClientModel(model.get());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
        QTest::qWait(300); // the first model notices
        return window;
    }

    // Members are destroyed in reverse order, so the node, declared first, outlives the models and
    // windows even if cleanupTestCase did not finish.
    InProcessNode node;
    std::unique_ptr<const PlatformStyle> platformStyle;
    std::unique_ptr<const NetworkStyle> networkStyle;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<ClientModel> model;
    std::unique_ptr<FerroxGUI> walletWindow;
    std::unique_ptr<FerroxGUI> nodeWindow;
};

ZORVANE_QT_TEST(MainWindowNodeTests);
#include "main_window_node_test.moc"
