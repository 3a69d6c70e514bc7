// The core object's start-up, shutdown and restart over stand-in node calls; the program's Qt
// glue (catalogue choice, language, message handler) and the session end.
#include "qt_test_registry.h"
#include "stdout_capture.h"

#include "qt/application_glue.h"
#include "qt/ferrox_core.h"
#include "qt/win_shutdown_monitor.h"

#include "util/arguments.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/shutdown.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

namespace {

// Counts every node call; appInit answers with its field.
struct FakeNode {
    // Two ways to fail are kept apart: false is an ordinary failed start, reported as a result,
    // while initThrows lets an exception escape from the step.
    bool initAnswer = true;
    bool initThrows = false;
    int inits = 0, interrupts = 0, prepares = 0, shutdowns = 0;
    QList<QStringList> started;

    // The steps hold a pointer to this object, so it has to outlive the core. The tests declare
    // the node first, which destroys it last.
    CoreSteps Steps()
    {
        CoreSteps steps;
        steps.appInit = [this](boost::thread_group&, CScheduler&) {
            // Counted before the throw, so a broken start is still seen as a call.
            ++inits;
            if (initThrows) throw std::runtime_error("broken start");
            return initAnswer;
        };
        steps.interrupt = [this](boost::thread_group&) { ++interrupts; };
        steps.prepareShutdown = [this] { ++prepares; };
        steps.shutdown = [this] { ++shutdowns; };
        steps.startNewProcess = [this](const QStringList& args) { started << args; };
        return steps;
    }
};

QStringList Names(const std::vector<TranslationCatalogue>& catalogues)
{
    QStringList names;
    for (const TranslationCatalogue& c : catalogues) names << c.name;
    return names;
}

} // namespace

class FerroxCoreTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The shutdown request, the -lang argument and the language setting outlast a test, so they
    // are reset here even when a check failed halfway.
    void cleanup()
    {
        fRequestShutdown = false;
        ForceRemoveArg("-lang");
        QSettings().remove("language");
    }

    void initializeReportsTheStartUp()
    {
        for (const bool answer : {true, false}) {
            FakeNode node;
            node.initAnswer = answer;
            FerroxCore core(node.Steps());
            QSignalSpy results(&core, &FerroxCore::initializeResult);
            core.initialize();
            QCOMPARE(results.count(), 1);
            // The signal carries an int, not the bool of the step: true arrives as 1 and false as
            // 0.
            QCOMPARE(results.at(0).at(0).toInt(), answer ? 1 : 0);
        }
    }

    // The calls run in the test's own thread, so the counts and signals can be checked right after
    // shutdown() returns, without an event loop.
    void shutdownInterruptsThenShutsDown()
    {
        FakeNode node;
        FerroxCore core(node.Steps());
        QSignalSpy results(&core, &FerroxCore::shutdownResult);
        QVERIFY(!core.hasShutDown());
        core.shutdown();
        QCOMPARE(node.interrupts, 1);
        QCOMPARE(node.shutdowns, 1);
        QCOMPARE(results.count(), 1);
        QCOMPARE(results.at(0).at(0).toInt(), 1);
        QVERIFY(core.hasShutDown());
    }

    void restartBeforeInitializeDoesNothing()
    {
        FakeNode node;
        FerroxCore core(node.Steps());
        QSignalSpy results(&core, &FerroxCore::shutdownResult);
        // The core has not been initialized, so the request is dropped entirely: no preparation,
        // no new process and no result signal.
        core.restart({"-reindex"});
        QCOMPARE(node.prepares, 0);
        QVERIFY(node.started.isEmpty());
        QCOMPARE(results.count(), 0);
    }

    void onlyTheFirstRestartRuns()
    {
        FakeNode node;
        FerroxCore core(node.Steps());
        QSignalSpy results(&core, &FerroxCore::shutdownResult);
        core.initialize();
        core.restart({"-reindex"});
        // Dropped, because a restart is already under way: the list of started processes keeps the
        // one entry with -reindex.
        core.restart({"-second"});
        QCOMPARE(node.prepares, 1);
        // A restart goes through the prepare step and skips the interrupt step that an ordered
        // shutdown uses.
        QCOMPARE(node.interrupts, 0);
        QCOMPARE(node.started, QList<QStringList>{QStringList{"-reindex"}});
        QCOMPARE(results.count(), 1);
        // The restart's own result is not the end: the ordered shutdown still has to run.
        QVERIFY(!core.hasShutDown());
        core.shutdown();
        QCOMPARE(node.shutdowns, 1);
        QVERIFY(core.hasShutDown());
    }

    void escapingExceptionBecomesRunawayWithTheStatusWarning()
    {
        FakeNode node;
        node.initThrows = true;
        SetStatusWarning("disk trouble");
        FerroxCore core(node.Steps());
        QSignalSpy runaway(&core, &FerroxCore::runawayException);
        QSignalSpy results(&core, &FerroxCore::initializeResult);
        core.initialize();
        // Cleared before the checks, so a failing one does not leave the warning behind for later
        // tests.
        SetStatusWarning("");
        // An exception replaces the result: the receiver gets runawayException with the status
        // warning as its text, not "broken start", and no initializeResult.
        QCOMPARE(results.count(), 0);
        QCOMPARE(runaway.count(), 1);
        QCOMPARE(runaway.at(0).at(0).toString(), QString("disk trouble"));
    }

    // The order is Qt's base and territory catalogues, then the program's own two. The base is the
    // text before the last underscore, so zh_Hant_TW gives zh_Hant and not zh. Without an
    // underscore the base is empty, and "de" leaves the first and third names without a language.
    void cataloguesByLanguage_data()
    {
        QTest::addColumn<QString>("langTerritory");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("language only") << "de" << QStringList{"", "qt_de", "", "de"};
        QTest::newRow("with territory") << "de_DE" << QStringList{"qt_de", "qt_de_DE", "de", "de_DE"};
        QTest::newRow("last underscore") << "zh_Hant_TW" << QStringList{"qt_zh_Hant", "qt_zh_Hant_TW", "zh_Hant",
                                                                        "zh_Hant_TW"};
    }
    void cataloguesByLanguage()
    {
        QFETCH(QString, langTerritory);
        QFETCH(QStringList, names);
        const std::vector<TranslationCatalogue> catalogues = TranslationCatalogues(langTerritory);
        QCOMPARE(Names(catalogues), names);
        QCOMPARE(catalogues[3].directory, QString(":/translations/"));
        // Qt's own catalogues come from another directory than the program's, so the directory has
        // to travel with each name.
        QVERIFY(catalogues[0].directory != catalogues[3].directory);
    }

    void langOptionOverTheSetting()
    {
        QSettings().setValue("language", "fr_FR");
        QCOMPARE(GetLangTerritory(), QString("fr_FR"));
        // The setting stays at fr_FR while the option is given, so the answer "de" shows which of
        // the two wins.
        ForceSetArg("-lang", "de");
        QCOMPARE(GetLangTerritory(), QString("de"));
    }

    // Debug messages only with the "qt" category, everything else always.
    void messageHandlerCategories()
    {
        const bool savedConsole = fPrintToConsole;
        fPrintToConsole = true;
        const QMessageLogContext context;
        const QByteArray quiet = CapturedStdout([&] {
            DebugMessageHandler(QtDebugMsg, context, "hidden debug");
            DebugMessageHandler(QtWarningMsg, context, "shown warning");
            DebugMessageHandler(QtCriticalMsg, context, "shown critical");
        });
        QVERIFY(!quiet.contains("hidden debug"));
        QVERIFY(quiet.contains("GUI: shown warning\n"));
        QVERIFY(quiet.contains("GUI: shown critical\n"));

        // The category is named in -debug and the global switch is turned on as well before the
        // debug message is expected to pass.
        SetArgValues("-debug", {"qt"});
        fDebug = true;
        const QByteArray loud = CapturedStdout([&] { DebugMessageHandler(QtDebugMsg, context, "shown debug"); });
        fDebug = false;
        SetArgValues("-debug", {});
        LogCategoryEnabled("qt");
        // Put back before the last check, so that a failure there leaves the console setting as it
        // was found.
        fPrintToConsole = savedConsole;
        QVERIFY(loud.contains("GUI: shown debug\n"));
    }

    // Every session end asks for the shutdown and refuses the logout where that is allowed; a
    // second one does what the first did.
    void sessionEndRequestsShutdownEachTime()
    {
        int cancels = 0;
        WinShutdownMonitor::handleSessionEnd(true, [&cancels] { ++cancels; });
        QVERIFY(ShutdownRequested());
        // The flag is still set from the first call, so it is the cancel count of 2 that shows the
        // second call did its part.
        WinShutdownMonitor::handleSessionEnd(true, [&cancels] { ++cancels; });
        QVERIFY(ShutdownRequested());
        QCOMPARE(cancels, 2);
        // Cleared so that the next check proves the third call sets the flag by itself. With false
        // as first argument the logout is not refused, and the count stays at 2.
        fRequestShutdown = false;
        WinShutdownMonitor::handleSessionEnd(false, [&cancels] { ++cancels; });
        QVERIFY(ShutdownRequested());
        QCOMPARE(cancels, 2);
    }
};

ZORVANE_QT_TEST(FerroxCoreTests);
#include "ferrox_core_test.moc"
