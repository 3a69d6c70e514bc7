// The data-directory chooser: when it is shown, what it stores and sets, the background check of
// typed paths and how its results are shown.
#include "modal_answer.h"
#include "qt_test_registry.h"

#include "qt/intro.h"
#include "ui_intro.h"

#include "util/arguments.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

// Accepts (and counts) any modal window while it lives, so that a wrongly shown chooser neither
// hangs the test nor ends the process.
class ModalWatch
{
public:
    // A modal dialog runs its own event loop inside the call that opened it, and this timer keeps
    // firing there. The watch must therefore exist before that call. Accepting hides the dialog,
    // so the next tick, 20 ms later, does not count it again.
    ModalWatch()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++shown;
                dialog->accept();
            }
        });
        timer.start(20);
    }
    int shown = 0;

private:
    // As a member, the timer dies with the watch, and its connection with it, so the lambda cannot
    // run on a watch that is gone.
    QTimer timer;
};

QPushButton* OkButton(Intro& intro)
{
    return intro.form()->buttonBox->button(QDialogButtonBox::Ok);
}

} // namespace

// The cases share one temporary home, the stored settings and the process's arguments. init and
// cleanup reset the last two around each case, while files made in the home stay until the end, so
// cases use different names or allow for a file that exists.
class IntroTests : public QObject
{
    Q_OBJECT

    QTemporaryDir home;
    QByteArray savedHome;

    QString Path(const QString& name) const { return home.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        savedHome = qgetenv("HOME");
        // Paths worked out from HOME now fall in the temporary directory, away from the home of
        // whoever runs the tests.
        qputenv("HOME", home.path().toUtf8());
    }
    void cleanupTestCase() { qputenv("HOME", savedHome); }
    // Each case starts like a first run, with no stored directory.
    void init() { QSettings().clear(); }
    void cleanup()
    {
        ForceRemoveArg("-datadir");
        ForceRemoveArg("-prune");
        ForceRemoveArg("-choosedatadir");
    }

    void datadirOnCommandLineAsksNothingAndStoresNothing()
    {
        ForceSetArg("-datadir", Path("given").toStdString());
        ModalWatch watch;
        Intro::selectDataDirectory();
        QCOMPARE(watch.shown, 0);
        QVERIFY(!QSettings().contains("strDataDir"));
        QVERIFY(!QSettings().contains("strDataDirDefault"));
        // The argument must come out as it went in: the chooser neither replaces nor drops it.
        QCOMPARE(QString::fromStdString(GetArgString("-datadir", "")), Path("given"));
    }

    void storedDirectoryIsUsedWithoutDialog()
    {
        // The stored directory has to exist for it to be taken without a question.
        QVERIFY(QDir().mkpath(Path("custom")));
        QSettings().setValue("strDataDir", Path("custom"));
        QSettings().setValue("strDataDirDefault", Intro::defaultDirectory());
        ModalWatch watch;
        Intro::selectDataDirectory();
        QCOMPARE(watch.shown, 0);
        // A stored directory other than the default is handed on as -datadir; the case below shows
        // that the default is not.
        QCOMPARE(QString::fromStdString(GetArgString("-datadir", "")), Path("custom"));
    }

    // A remembered directory whose existence cannot be checked (a name too long for the system)
    // shows the chooser; accepting the default stores it and sets no "-datadir".
    void uncheckableStoredDirectoryShowsChooser()
    {
        // A name of 300 characters exceeds the 255 that common file systems allow, so looking it
        // up fails with an error instead of answering that it does not exist.
        QSettings().setValue("strDataDir", Path(QString(300, QLatin1Char('a'))));
        QSettings().setValue("strDataDirDefault", Intro::defaultDirectory());
        ModalWatch watch;
        Intro::selectDataDirectory();
        // The watch accepts the chooser without changing anything, so what is stored afterwards is
        // the chooser's own preset, the default directory.
        QCOMPARE(watch.shown, 1);
        QCOMPARE(QSettings().value("strDataDir").toString(), Intro::defaultDirectory());
        QCOMPARE(QSettings().value("strDataDirDefault").toString(), Intro::defaultDirectory());
        QVERIFY(QFileInfo(Intro::defaultDirectory()).isDir());
        QVERIFY(!IsArgSet("-datadir"));
    }

    void firstRunPresetsTheDefault()
    {
        Intro intro;
        // The preset decides which radio button is on: the default path selects the default button
        // and locks the path field and its browse button, while a different path selects the
        // custom button and unlocks the field.
        intro.presetDirectory(Intro::defaultDirectory());
        QVERIFY(intro.form()->dataDirDefault->isChecked());
        QVERIFY(!intro.form()->dataDirectory->isEnabled());
        QVERIFY(!intro.form()->ellipsisButton->isEnabled());
        intro.presetDirectory(Path("elsewhere"));
        QVERIFY(intro.form()->dataDirCustom->isChecked());
        QVERIFY(intro.form()->dataDirectory->isEnabled());
    }

    void requiredSpaceFollowsPrune()
    {
        QCOMPARE(Intro::requiredSpaceGB(), 1);
        ForceSetArg("-prune", "550");
        QCOMPARE(Intro::requiredSpaceGB(), 2);
        // The warning text takes the required space when the chooser is built, so -prune must be
        // set before this line.
        Intro intro;
        QVERIFY(intro.form()->sizeWarningLabel->text().contains("At least 2GB"));
        // A negative value counts as no pruning and gives the same 1 GB as when the argument is
        // absent.
        ForceSetArg("-prune", "-5");
        QCOMPARE(Intro::requiredSpaceGB(), 1);
    }

    // okEnabled serves three checks: a path that passes has Ok enabled, no error style and a
    // free-space text, and one that fails has the reverse of all three.
    void checkResultsOfTypedPaths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("okEnabled");
        QTest::newRow("file") << "a-file" << "Error: Path already exists, and is not a directory." << false;
        QTest::newRow("directory") << "a-dir"
                                   << "Directory already exists. Add <code>/name</code> if you intend to create a new "
                                      "directory here."
                                   << true;
        QTest::newRow("two levels down") << "x/y" << "A new data directory will be created." << true;
    }
    void checkResultsOfTypedPaths()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(bool, okEnabled);
        // This runs once per row in the same home. Opening for writing accepts the file left by
        // the row before, and mkpath succeeds on a directory that is already there.
        QFile file(Path("a-file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QDir().mkpath(Path("a-dir")));

        Intro intro;
        intro.presetDirectory(Path(name));
        // The path is checked in another thread, and its result reaches the chooser through the
        // event loop, which has not run yet. Ok must be disabled until then.
        QVERIFY(!OkButton(intro)->isEnabled());
        // QTRY_COMPARE runs the event loop until the result arrives or its time is up. The plain
        // comparisons that follow rely on the message being there.
        QTRY_COMPARE(intro.form()->errorMessage->text(), message);
        QCOMPARE(OkButton(intro)->isEnabled(), okEnabled);
        QCOMPARE(intro.form()->errorMessage->styleSheet().isEmpty(), okEnabled);
        QCOMPARE(intro.form()->freeSpace->text().isEmpty(), !okEnabled);
    }

    void freeSpaceBelowTheNeedIsRed()
    {
        Intro intro;
        // A GB is 1,000,000,000 bytes here, rounded down: 999,999,999 shows as 0 GB and is below
        // the 1 GB needed, while 3,000,000,000 shows as 3 GB. The second call also has to take the
        // red style off again.
        intro.setStatus(0, "fine", 999999999);
        QCOMPARE(intro.form()->freeSpace->text(), QString("0 GB of free space available (of 1 GB needed)."));
        QCOMPARE(intro.form()->freeSpace->styleSheet(), QString("QLabel { color: #800000 }"));
        intro.setStatus(0, "fine", 3000000000ULL);
        QCOMPARE(intro.form()->freeSpace->text(), QString("3 GB of free space available."));
        QVERIFY(intro.form()->freeSpace->styleSheet().isEmpty());
    }

    // While the checker is busy, typing queues one check, which then works on the latest text.
    void fastTypingQueuesOneCheckOnTheLatestText()
    {
        QFile file(Path("latest-file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Intro intro;
        QThread* checkerThread = intro.findChild<QThread*>();
        QVERIFY(checkerThread);
        QSemaphore release;
        // The blocker has no parent, as moveToThread requires. Its queued call runs in the
        // checker's thread and holds it at the semaphore, so checks requested meanwhile have to
        // wait.
        auto* blocker = new QObject;
        blocker->moveToThread(checkerThread);
        QMetaObject::invokeMethod(
            blocker,
            [&release, blocker] {
                release.acquire();
                // The object belongs to the checker's thread, so it is deleted by that thread's
                // event loop and not from here.
                blocker->deleteLater();
            },
            Qt::QueuedConnection);

        QSignalSpy requests(&intro, &Intro::requestCheck);
        intro.form()->dataDirectory->setText(Path("l"));
        intro.form()->dataDirectory->setText(Path("la"));
        intro.form()->dataDirectory->setText(Path("latest-file"));
        // The first text asks for a check; the next two only replace the path it will read, since
        // that request is still waiting.
        QCOMPARE(requests.count(), 1);
        release.release();
        // Only "latest-file" exists as a file. A check of "l" or "la" would report a new
        // directory, so this message proves which text was used.
        QTRY_COMPARE(intro.form()->errorMessage->text(),
                     QString("Error: Path already exists, and is not a directory."));
        // The check took the path: the next text asks again.
        intro.form()->dataDirectory->setText(Path("later"));
        QCOMPARE(requests.count(), 2);
        QTRY_COMPARE(intro.form()->errorMessage->text(), QString("A new data directory will be created."));
    }

    // Ok on a path two levels below existing directories: the create error, then the chooser
    // again, whose next answer is stored and set.
    void uncreatableChoiceShowsErrorAndAsksAgain()
    {
        // Makes the chooser appear even without a stored directory that needs asking about.
        ForceSetArg("-choosedatadir", "1");
        const QString twoDown = Path("p/q");
        const QString usable = Path("usable");
        QString errorText;
        // selectDataDirectory blocks until the dialogs are answered, so the first answer is
        // arranged before the call and each later one from inside the answer before it. The
        // captured locals outlive them all, because the call returns only after the last.
        AnswerNextModal([&](QWidget* first) {
            auto* intro = qobject_cast<Intro*>(first);
            intro->form()->dataDirectory->setText(twoDown);
            // Accepting hides the chooser, so the answer arranged next meets the message box and
            // not this dialog again.
            intro->accept();
            AnswerNextModal([&](QWidget* box) {
                auto* message = qobject_cast<QMessageBox*>(box);
                // With some other dialog in its place the text stays empty, and the comparison at
                // the end fails instead of the cast crashing.
                if (message) errorText = message->text();
                box->close();
                AnswerNextModal([&](QWidget* again) {
                    auto* intro2 = qobject_cast<Intro*>(again);
                    if (intro2) intro2->form()->dataDirectory->setText(usable);
                    qobject_cast<QDialog*>(again)->accept();
                });
            });
        });
        Intro::selectDataDirectory();
        QCOMPARE(errorText, QString("Error: Specified data directory \"%1\" cannot be created.").arg(twoDown));
        // Only the second answer may leave traces: its directory is created, stored and set, and
        // the refused path appears nowhere but in the error text.
        QVERIFY(QFileInfo(usable).isDir());
        QCOMPARE(QSettings().value("strDataDir").toString(), usable);
        QCOMPARE(QString::fromStdString(GetArgString("-datadir", "")), usable);
    }
};

ZORVANE_QT_TEST(IntroTests);
#include "intro_test.moc"
