/*
 * Checks the desktop helpers against the real file system, settings store and URL dispatch, in
 * throwaway folders where files are involved. The autostart tests switch the entry on and off,
 * then look at the folder under XDG_CONFIG_HOME to see what was left there. The file opening test
 * points the data directory at a temporary folder and catches the open requests before they reach
 * the desktop. Arguments, the data directory cache, the URL handler and QSettings are shared by
 * the whole process, so a test that changes one has to account for what the next one finds.
 */
#include "qt_test_registry.h"

#include "qt/desktop_helpers.h"
#include "util/arguments.h"
#include "util/datadir.h"

#include <boost/filesystem/operations.hpp>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace fs = boost::filesystem;

namespace {

// Selects the chain flags the autostart entry is named after, for the life of the object.
struct ChainFlags {
    // Both flags are written out, the unset one as "0", because the Exec line expected below
    // carries -testnet and -regtest with their values on every network.
    ChainFlags(bool testnet, bool regtest)
    {
        ForceSetArg("-testnet", testnet ? "1" : "0");
        ForceSetArg("-regtest", regtest ? "1" : "0");
    }
    // Runs on an early return too, so a failed QVERIFY does not leave the next test on another
    // network.
    ~ChainFlags()
    {
        ForceRemoveArg("-testnet");
        ForceRemoveArg("-regtest");
    }
};

// XDG_CONFIG_HOME has to name a throwaway folder before the tests run, because cleanup deletes the
// autostart folder below it with everything inside. The variable is read at each call, not
// remembered.
QString AutostartDir()
{
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/autostart");
}

// Takes the place of the desktop's file opener and notes what it was asked to open.
class OpenRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    // Has to stay a slot with this name: setUrlHandler is given the method as the string "open"
    // and calls it through the meta-object.
    void open(const QUrl& url) { opened << url; }
};

} // namespace

class DesktopHelperTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test and each data row, also after a failed one, so every row
    // starts without an entry.
    void cleanup()
    {
        QDir(AutostartDir()).removeRecursively();
    }

    // With testnet true and regtest false, for example, the entry is zorvane-testnet.desktop and
    // its command ends in -testnet=1 -regtest=0. The arguments column begins with a blank because
    // it is appended straight to the closing quote of the program path.
    void autostart_entry_per_network_data()
    {
        QTest::addColumn<bool>("testnet");
        QTest::addColumn<bool>("regtest");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("arguments");
        QTest::newRow("main") << false << false << "zorvane.desktop" << " -min -testnet=0 -regtest=0";
        QTest::newRow("test") << true << false << "zorvane-testnet.desktop" << " -min -testnet=1 -regtest=0";
        QTest::newRow("regtest") << false << true << "zorvane-regtest.desktop" << " -min -testnet=0 -regtest=1";
    }
    void autostart_entry_per_network()
    {
        QFETCH(bool, testnet);
        QFETCH(bool, regtest);
        QFETCH(QString, file);
        QFETCH(QString, arguments);
        // Set before the first helper call, since the path depends on the flags.
        ChainFlags flags(testnet, regtest);
        const QString expected_path = AutostartDir() + QLatin1Char('/') + file;
        QCOMPARE(GUIUtil::pathToQString(GUIUtil::autostartShortcutPath()), expected_path);
        QVERIFY(!GUIUtil::getStartOnLogin());
        QVERIFY(GUIUtil::setStartOnLogin(true));
        QVERIFY(GUIUtil::getStartOnLogin());

        QFile entry(expected_path);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(entry.readAll());
        QVERIFY(content.startsWith(QStringLiteral("[Desktop Entry]\n")));
        // The closing newline is part of the match, so anything written after the last argument
        // fails the check.
        const QString exec = QStringLiteral("Exec=\"") + QCoreApplication::applicationFilePath() +
                             QLatin1Char('"') + arguments + QLatin1Char('\n');
        QVERIFY2(content.contains(exec), qPrintable(content));
    }

    void on_twice_leaves_one_entry_and_off_without_one_is_true()
    {
        ChainFlags flags(false, false);
        QVERIFY(GUIUtil::setStartOnLogin(true));
        QVERIFY(GUIUtil::setStartOnLogin(true));
        // Hidden and system files are listed as well, so a leftover under a dot name would be
        // counted too.
        QCOMPARE(QDir(AutostartDir()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
        QVERIFY(GUIUtil::setStartOnLogin(false));
        QVERIFY(!GUIUtil::getStartOnLogin());
        // Off is a state to reach, not a file to delete: with no entry there the call still
        // reports success.
        QVERIFY(GUIUtil::setStartOnLogin(false));
    }

    void unremovable_or_unwritable_entry_is_false()
    {
        ChainFlags flags(false, false);
        // A non-empty folder where the entry belongs cannot be removed, not even by root.
        const fs::path entry = GUIUtil::autostartShortcutPath();
        fs::create_directories(entry / "inside");
        QVERIFY(!GUIUtil::setStartOnLogin(true));
        QVERIFY(!GUIUtil::setStartOnLogin(false));
        // Frees the path of the autostart folder, which the blocking file below has to take.
        QDir(AutostartDir()).removeRecursively();
        // The autostart folder cannot be made: a file stands in its place.
        QFile blocker(AutostartDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!GUIUtil::setStartOnLogin(true));
        // Removed here because removeRecursively in cleanup works on folders and would leave a
        // plain file standing.
        QFile::remove(AutostartDir());
    }

    void files_open_only_when_present()
    {
        QTemporaryDir datadir;
        ForceSetArg("-datadir", datadir.path().toStdString());
        // The data directory is cached, so the cache is dropped after each change of -datadir,
        // here and at the end.
        ClearDataDirCache();
        OpenRecorder recorder;
        // File URLs now go to the recorder instead of a desktop program. The handler has to be
        // unset before the recorder goes out of scope.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
        GUIUtil::openConfigFile();
        GUIUtil::openDebugLog();
        QVERIFY(recorder.opened.isEmpty());
        // Asking for a missing config file must not create it either.
        QVERIFY(!QFile::exists(datadir.path() + QStringLiteral("/zorvane.conf")));

        QFile conf(datadir.path() + QStringLiteral("/zorvane.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.close();
        GUIUtil::openConfigFile();
        QCOMPARE(recorder.opened.size(), 1);
        QCOMPARE(recorder.opened.at(0), QUrl::fromLocalFile(conf.fileName()));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        ForceRemoveArg("-datadir");
        ClearDataDirCache();
    }

    void non_ascii_paths_survive()
    {
        QTemporaryDir dir;
        const QString name = dir.path() + QString::fromUtf8("/Z\xC3\xB6rvane \xC3\xBCn\xC3\xAF/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF");
        const fs::path path = GUIUtil::qstringToPath(name);
        QCOMPARE(GUIUtil::pathToQString(path), name);
        // Creating the folder through Boost and finding it through Qt proves both sides mean the
        // same name; a round trip alone would also pass if two wrong conversions cancelled out.
        fs::create_directories(path);
        QVERIFY(QDir(name).exists());
    }

    void migration_runs_once()
    {
        QSettings settings;
        // Clears the fMigrationDone121 mark as well, without which the first call below could
        // count as a repeat.
        settings.clear();
        settings.setValue(QStringLiteral("theme"), QStringLiteral("old"));
        settings.setValue(QStringLiteral("nWindowPos"), QPoint(1, 2));
        settings.setValue(QStringLiteral("nWindowSize"), QSize(3, 4));
        settings.setValue(QStringLiteral("digits"), 4);
        GUIUtil::migrateSettings();
        QVERIFY(!settings.contains(QStringLiteral("theme")));
        QVERIFY(!settings.contains(QStringLiteral("nWindowPos")));
        QVERIFY(!settings.contains(QStringLiteral("nWindowSize")));
        QCOMPARE(settings.value(QStringLiteral("digits")).toInt(), 4);
        QCOMPARE(settings.value(QStringLiteral("fMigrationDone121")).toBool(), true);
        // A value stored after the migration has to survive the second call, which shows that the
        // mark stops the removal from running again.
        settings.setValue(QStringLiteral("theme"), QStringLiteral("again"));
        GUIUtil::migrateSettings();
        QCOMPARE(settings.value(QStringLiteral("theme")).toString(), QStringLiteral("again"));
    }

    void theme_and_style_sheet_ignore_stored_theme()
    {
        QCOMPARE(GUIUtil::getThemeName(), QStringLiteral("mrvblue"));
        const QString sheet = GUIUtil::loadStyleSheet();
        QVERIFY(sheet.contains(QStringLiteral("QPushButton")));
        QSettings().setValue(QStringLiteral("theme"), QStringLiteral("other"));
        QCOMPARE(GUIUtil::getThemeName(), QStringLiteral("mrvblue"));
        // The same sheet as before the setting was stored, so the stored name has no influence on
        // the loaded text either.
        QCOMPARE(GUIUtil::loadStyleSheet(), sheet);
    }
};

ZORVANE_QT_TEST(DesktopHelperTests);
#include "desktop_helper_test.moc"
