// The splash screen: its font sizes, the cancel key, the close that only asks for a shutdown, and
// the core's progress texts reaching it as queued calls.
#include "qt_test_registry.h"

#include "qt/splash_screen.h"

#include "util/shutdown.h"
#include "util/ui_interface.h"

#include <QPointer>
#include <QTest>

// Each test makes its own splash, but the shutdown flag and uiInterface are process-wide.
class SplashScreenTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Queued calls copy their arguments through the meta-type system, so the break action's type
    // must be registered before a test sends one.
    void initTestCase() { qRegisterMetaType<std::function<void(void)>>("std::function<void(void)>"); }
    // Closing a splash raises the global flag; clearing it keeps one test from affecting the next.
    void cleanup() { fRequestShutdown = false; }

    // The switch lies between 160 and 161. The smaller sizes are three quarters, rounded down: 28
    // gives 21, 15 gives 11, 10 gives 7.
    void wideTitleSwitchesToTheSmallerFonts()
    {
        const SplashFontSizes wide = splashFontSizes(161);
        QCOMPARE(wide.title, 21);
        QCOMPARE(wide.version, 11);
        QCOMPARE(wide.attribution, 7);
        const SplashFontSizes narrow = splashFontSizes(160);
        QCOMPARE(narrow.title, 28);
        QCOMPARE(narrow.version, 15);
        QCOMPARE(narrow.attribution, 10);
    }

    void imageIsTheWindowSize()
    {
        SplashScreen splash(Qt::WindowFlags(), nullptr);
        QVERIFY(!splash.image().isNull());
        QCOMPARE(splash.size(), splash.image().size());
    }

    void onlyLowerCaseQRunsTheBreakAction()
    {
        SplashScreen splash(Qt::WindowFlags(), nullptr);
        // Pressed before an action is set, the key must do nothing.
        QTest::keyClick(&splash, 'q');
        int runs = 0;
        splash.setBreakAction([&runs] { ++runs; });
        QTest::keyClick(&splash, 'Q');
        QCOMPARE(runs, 0);
        QTest::keyClick(&splash, 'q');
        QCOMPARE(runs, 1);
        splash.setBreakAction(std::function<void(void)>());
        QTest::keyClick(&splash, 'q');
        QCOMPARE(runs, 1);
    }

    void closeRequestsShutdownAndStays()
    {
        SplashScreen splash(Qt::WindowFlags(), nullptr);
        splash.show();
        // QWidget::close returns false when the widget ignores the close event.
        QVERIFY(!splash.close());
        QVERIFY(splash.isVisible());
        QVERIFY(ShutdownRequested());
    }

    void coreTextsArriveQueued()
    {
        SplashScreen splash(Qt::WindowFlags(), nullptr);
        uiInterface.ShowProgress("Rescanning...", 100);
        // Still empty, because the text arrives once the event loop runs; QTRY_COMPARE then spins
        // that loop.
        QVERIFY(splash.currentMessage().isEmpty());
        QTRY_COMPARE(splash.currentMessage(), QString("Rescanning...100%"));
        uiInterface.InitMessage("Loading block index...");
        QTRY_COMPARE(splash.currentMessage(), QString("Loading block index..."));

        int runs = 0;
        uiInterface.SetProgressBreakAction([&runs] { ++runs; });
        // The action is queued too, so the key is clicked again on each poll until a click finds
        // it installed.
        QTRY_VERIFY_WITH_TIMEOUT((QTest::keyClick(&splash, 'q'), runs > 0), 2000);
    }

    // After slotFinish the splash is gone, and core texts no longer reach it.
    void finishedSplashFollowsNoSignal()
    {
        QPointer<SplashScreen> splash = new SplashScreen(Qt::WindowFlags(), nullptr);
        splash->show();
        splash->slotFinish(nullptr);
        QVERIFY(!splash->isVisible());
        // QPointer turns null once the splash is deleted, which happens while events are
        // processed.
        QTRY_VERIFY(splash.isNull());
        uiInterface.InitMessage("after");
        uiInterface.ShowProgress("after", 1);
        // Runs the event loop so that a call still queued for the deleted splash would show up
        // here.
        QTest::qWait(10);
    }
};

ZORVANE_QT_TEST(SplashScreenTests);
#include "splash_screen_test.moc"
