// The debug window's console half without a node: rows, history, keys, clearing and font size.
#include "qt_test_registry.h"

#include "console_rows.h"

#include "qt/platform_style.h"
#include "qt/rpc_console.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {

// Exercises the console tab of an RPCConsole that has no client model, so typed lines are echoed
// and signalled but nothing answers them. Tests put lines in through the command line or
// message(), then read the result back as parsed rows of the output view, as the history list or
// as the text of the line edit. init() gives every test a fresh window with no stored font size,
// because that setting outlives a window. Tests that depend on layout, focus or shortcuts must
// show the window first; the others work on a hidden one.
QLineEdit& CommandLine(QWidget& window) { return *window.findChild<QLineEdit*>(QStringLiteral("lineEdit")); }

// Enough rows that the view scrolls.
void FillRows(RPCConsole& console, int rows)
{
    // These rows come after whatever the view already holds, so a count of rows also includes the
    // welcome text.
    for (int i = 0; i < rows; ++i) console.message(RPCConsole::CMD_REPLY, QStringLiteral("row %1").arg(i));
}

// The window shown on its console tab, so that the view is laid out and the buttons can be reached.
void ShowConsoleTab(RPCConsole& console)
{
    console.setTabFocus(RPCConsole::TAB_CONSOLE);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
}

} // namespace

// Qt Test calls the private slots as tests, with init() before and cleanup() after each one. A
// slot whose name ends in _data supplies the table for the test of the same name and is not a test
// itself.
class RPCConsoleTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The constructor reads this setting, so it has to go before the window is made; otherwise
        // a size stored by an earlier test would carry over.
        QSettings().remove(QStringLiteral("consoleFontSize"));
        style.reset(PlatformStyle::instantiate(QStringLiteral("other")));
        console = std::make_unique<RPCConsole>(style.get());
        console->resize(700, 400);
    }
    // The window was built on a raw pointer to the style, so it goes here, before the next init()
    // replaces the style.
    void cleanup() { console.reset(); }

    void rowsCarryTheirClassAndEscapedText()
    {
        // A new window already holds one row, the welcome text, styled as a reply. Rows added by a
        // test therefore start at index 1.
        QList<ConsoleRow> rows = ConsoleRows(ConsoleView(*console));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].styleClass, QStringLiteral("cmd-reply"));
        QVERIFY(rows[0].text.startsWith(QStringLiteral("Welcome to the Zorvane Core RPC console.")));

        // Without the third argument the text is plain: markup, quotes and the double blank must
        // come back exactly as given.
        console->message(RPCConsole::CMD_ERROR, QStringLiteral("<b>peer</b> & \"x\"  y"));
        // With true the text is taken as HTML, so the tags format the row and the text read back
        // is just "bold".
        console->message(RPCConsole::CMD_REQUEST, QStringLiteral("<b>bold</b>"), true);
        console->message(RPCConsole::MC_DEBUG, QStringLiteral("other"));
        rows = ConsoleRows(ConsoleView(*console));
        QCOMPARE(rows[1].styleClass, QStringLiteral("cmd-error"));
        QCOMPARE(rows[1].text, QStringLiteral("<b>peer</b> & \"x\"  y"));
        QCOMPARE(rows[2].text, QStringLiteral("bold"));
        QCOMPARE(rows[3].styleClass, QStringLiteral("misc"));
        // Categories without a style of their own, negative ones included, fall back to "misc"
        // rather than failing.
        for (int category : {0, 1, 5, -1}) QCOMPARE(RPCConsole::categoryStyleClass(category), QStringLiteral("misc"));
    }

    void historyKeepsFiftyDistinctLinesInMemory()
    {
        // Typing cmd0 to cmd54 makes 55 lines, and the limit of 50 drops the oldest five, leaving
        // cmd5 to cmd54. Typing cmd10 again moves it to the end instead of adding a copy, so the
        // size stays 50, cmd5 is still first and cmd54 is next to last.
        for (int i = 0; i < 55; ++i) TypeConsoleLine(*console, QStringLiteral("cmd%1").arg(i));
        TypeConsoleLine(*console, QStringLiteral("cmd10"));
        TypeConsoleLine(*console, QString()); // an empty line is nothing
        // This has to be a reference to the live list: the check after the unparsable line reads
        // it again, and a copy would still end in cmd10.
        const QStringList& history = console->commandHistory();
        QCOMPARE(history.size(), 50);
        QCOMPARE(history.first(), QStringLiteral("cmd5"));
        QCOMPARE(history.last(), QStringLiteral("cmd10"));
        QCOMPARE(history.count(QStringLiteral("cmd10")), 1);
        QCOMPARE(history.at(history.size() - 2), QStringLiteral("cmd54"));
        // 56 echoes and the welcome text; nothing ran them (no model).
        QCOMPARE(ConsoleRows(ConsoleView(*console)).size(), 57);
        // Unparsable lines are kept too.
        TypeConsoleLine(*console, QStringLiteral("help \"open"));
        QCOMPARE(history.last(), QStringLiteral("help \"open"));
    }

    // The rows fall into three groups: lines with a secret argument, masked and not kept; lines
    // that name or reveal a secret, shown as typed but still not kept; and lines of the same
    // commands without a secret, shown and kept.
    void secretLinesRunMaskedAndStayOutOfHistory_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("echo");
        QTest::addColumn<bool>("kept");
        const QString m = QStringLiteral("********");
        // The mask replaces the whole argument with its quotes, while the timeout after it stays
        // readable.
        QTest::newRow("walletpassphrase") << "walletpassphrase \"correct horse\" 60"
                                          << "walletpassphrase " + m + " 60" << false;
        QTest::newRow("walletpassphrasechange") << "walletpassphrasechange old 'new one'"
                                                << "walletpassphrasechange " + m + " " + m << false;
        QTest::newRow("encryptwallet") << "encryptwallet s3cret" << "encryptwallet " + m << false;
        QTest::newRow("importprivkey") << "importprivkey 5Kb8kLf9zgWQnogidDA76Mz mine false"
                                       << "importprivkey " + m + " mine false" << false;
        // Just the key array is masked; the arguments before and after it are echoed as typed.
        QTest::newRow("signrawtransaction keys") << "signrawtransaction 0100 [] [\"5Kb8kLf9\"] ALL"
                                                 << "signrawtransaction 0100 [] " + m + " ALL" << false;
        QTest::newRow("keepass setpassphrase") << "keepass setpassphrase hunter2"
                                               << "keepass setpassphrase " + m << false;
        QTest::newRow("any letter case") << "WalletPassphrase x 1" << "WalletPassphrase " + m + " 1" << false;
        // The unclosed argument runs to the end of the line, so all of it is masked even though
        // the line cannot be parsed.
        QTest::newRow("an unclosed quote") << "walletpassphrase \"no end" << "walletpassphrase " + m << false;
        QTest::newRow("help names one") << "help walletpassphrase" << "help walletpassphrase" << false;
        QTest::newRow("dumpprivkey shows one") << "dumpprivkey Xaddr" << "dumpprivkey Xaddr" << false;
        QTest::newRow("signrawtransaction without keys") << "signrawtransaction 0100 []"
                                                         << "signrawtransaction 0100 []" << true;
        QTest::newRow("keepass genkey") << "keepass genkey" << "keepass genkey" << true;
        QTest::newRow("keepass no passphrase") << "keepass setpassphrase" << "keepass setpassphrase" << true;
    }
    void secretLinesRunMaskedAndStayOutOfHistory()
    {
        QFETCH(QString, line);
        QFETCH(QString, echo);
        QFETCH(bool, kept);
        // The spy has to exist before the first line is typed, or that request would be missing
        // from the count.
        QSignalSpy requests(console.get(), &RPCConsole::cmdRequest);
        // A harmless line goes first so that the history has an entry below the tested one for Up
        // to reach.
        TypeConsoleLine(*console, QStringLiteral("getinfo"));
        TypeConsoleLine(*console, line);
        // The command runs as typed; only its echo is masked.
        QCOMPARE(requests.count(), 2);
        QCOMPARE(requests.at(1).at(0).toString(), line);
        const QList<ConsoleRow> rows = ConsoleRows(ConsoleView(*console));
        // The welcome text and two echoes; with no model attached there are no replies.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[2].text, echo);
        QCOMPARE(console->commandHistory().contains(line), kept);
        // Up recalls only what was kept.
        QTest::keyClick(&CommandLine(*console), Qt::Key_Up);
        // For a kept line the first Up shows it and the second shows getinfo. For a dropped line
        // the first Up already shows getinfo, and the second stays there because it is the oldest
        // entry.
        QCOMPARE(CommandLine(*console).text(), kept ? line : QStringLiteral("getinfo"));
        QTest::keyClick(&CommandLine(*console), Qt::Key_Up);
        QCOMPARE(CommandLine(*console).text(), QStringLiteral("getinfo"));
        // Nothing but the font size is stored.
        QSettings settings;
        for (const QString& key : settings.allKeys()) {
            // The word searched for is part of the passphrase in the first data row.
            QVERIFY2(!settings.value(key).toString().contains(QStringLiteral("horse")), qPrintable(key));
        }
    }

    void upAndDownAreClampedToTheHistory()
    {
        for (const char* line : {"a", "b", "c"}) TypeConsoleLine(*console, QLatin1String(line));
        QLineEdit& edit = CommandLine(*console);
        // Down with nothing recalled leaves the line empty.
        QTest::keyClick(&edit, Qt::Key_Down);
        QCOMPARE(edit.text(), QString());
        // Going up past the oldest entry stays on "a".
        for (const char* expected : {"c", "b", "a", "a", "a"}) {
            QTest::keyClick(&edit, Qt::Key_Up);
            QCOMPARE(edit.text(), QLatin1String(expected));
        }
        // The position after the newest entry is an empty line, and further Down keys stay there.
        for (const char* expected : {"b", "c", "", ""}) {
            QTest::keyClick(&edit, Qt::Key_Down);
            QCOMPARE(edit.text(), QLatin1String(expected));
        }
        // Large offsets are clamped as single steps are: -100 lands on the oldest entry, 100 on
        // the empty line after the newest.
        console->browseHistory(-100);
        QCOMPARE(edit.text(), QStringLiteral("a"));
        console->browseHistory(100);
        QCOMPARE(edit.text(), QString());
    }

    void keysOnTheOutputGoToTheCommandLine()
    {
        ShowConsoleTab(*console);
        QTextEdit& view = ConsoleView(*console);
        QLineEdit& edit = CommandLine(*console);
        QTest::keyClick(&view, Qt::Key_G);
        QTest::keyClick(&view, Qt::Key_E, Qt::ShiftModifier); // a modifier: stays with the view
        QTest::keyClick(&view, Qt::Key_Tab);
        // Lets forwarded keys that are queued rather than delivered at once reach the line edit
        // before its text is read.
        QCoreApplication::processEvents();
        QCOMPARE(edit.text(), QStringLiteral("g"));
        QApplication::clipboard()->setText(QStringLiteral("etinfo"));
        // Unlike the shifted key above, the paste shortcut is passed on: "g" plus the pasted
        // "etinfo" gives "getinfo".
        QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QCOMPARE(edit.text(), QStringLiteral("getinfo"));

        // Page keys on the command line scroll the output.
        FillRows(*console, 200);
        QScrollBar* bar = view.verticalScrollBar();
        // Without something to scroll, the Page Up check below could not show any movement.
        QVERIFY(bar->maximum() > 0);
        console->scrollToEnd();
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(&edit, Qt::Key_PageUp);
        QCoreApplication::processEvents();
        QVERIFY(bar->value() < bar->maximum());
        QCOMPARE(edit.text(), QStringLiteral("getinfo"));
    }

    void ctrlLClearsScreenAndHistory()
    {
        ShowConsoleTab(*console);
        // Shortcuts work only in the active window, so showing it is not enough.
        QApplication::setActiveWindow(console.get());
        QVERIFY(QTest::qWaitForWindowActive(console.get()));
        TypeConsoleLine(*console, QStringLiteral("getinfo"));
        FillRows(*console, 3);
        // The button's shortcut clicks it (animated, so a moment later).
        QTest::keyClick(&CommandLine(*console), Qt::Key_L, Qt::ControlModifier);
        QTRY_VERIFY(console->commandHistory().isEmpty());
        const QList<ConsoleRow> rows = ConsoleRows(ConsoleView(*console));
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0].text.startsWith(QStringLiteral("Welcome")));
        // clear(false) keeps the history.
        TypeConsoleLine(*console, QStringLiteral("getinfo"));
        // The default clear, as the button does it, empties the history too; false limits it to
        // the screen.
        console->clear(false);
        QCOMPARE(console->commandHistory(), QStringList{QStringLiteral("getinfo")});
    }

    void fontSizesOutsideFourToFortyAreIgnored()
    {
        console->setFontSize(10);
        QCOMPARE(console->fontSizePoints(), 10);
        QCOMPARE(QSettings().value(QStringLiteral("consoleFontSize")).toInt(), 10);
        // The limits 4 and 40 are themselves valid. Sizes beyond them leave the current size alone
        // instead of being clamped to the nearest limit.
        for (int size : {3, 41, 0, -5}) {
            console->setFontSize(size);
            QCOMPARE(console->fontSizePoints(), 10);
        }
        console->setFontSize(40);
        // One step up from 40 would be 41, which is refused like any other size out of range; the
        // same holds for one step down from 4.
        console->fontBigger();
        QCOMPARE(console->fontSizePoints(), 40);
        console->setFontSize(4);
        console->fontSmaller();
        QCOMPARE(console->fontSizePoints(), 4);
        console->fontBigger();
        QCOMPARE(console->fontSizePoints(), 5);
        QCOMPARE(QSettings().value(QStringLiteral("consoleFontSize")).toInt(), 5);

        // A new window starts at the stored size; a stored size out of range is brought back in.
        QSettings().setValue(QStringLiteral("consoleFontSize"), 400);
        RPCConsole second(style.get());
        QCOMPARE(second.fontSizePoints(), 40);
    }

    void aSizeChangeKeepsTheRowsWithOneWelcomeText()
    {
        // A known size before the rows are added lets the check for "font-size:9pt" prove that no
        // old styling survives the change.
        console->setFontSize(9);
        TypeConsoleLine(*console, QStringLiteral("getinfo"));
        console->message(RPCConsole::CMD_ERROR, QStringLiteral("failed"));
        console->setFontSize(14);
        const QList<ConsoleRow> rows = ConsoleRows(ConsoleView(*console));
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows[0].text.startsWith(QStringLiteral("Welcome")));
        QCOMPARE(rows[1].text, QStringLiteral("getinfo"));
        QCOMPARE(rows[2].text, QStringLiteral("failed"));
        const QString html = ConsoleView(*console).toHtml();
        QVERIFY(html.contains(QStringLiteral("font-size:14pt")));
        QVERIFY(!html.contains(QStringLiteral("font-size:9pt")));
        // The icons follow: twice the size in pixels.
        const QImage icon = ConsoleView(*console)
                                .document()
                                ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("cmd-error")))
                                .value<QImage>();
        QCOMPARE(icon.size(), QSize(28, 28));
    }

    void aSizeChangeKeepsTheScrollFraction()
    {
        ShowConsoleTab(*console);
        QScrollBar* bar = ConsoleView(*console).verticalScrollBar();
        // Nothing to scroll: the view stays at the top.
        QCOMPARE(bar->maximum(), 0);
        console->setFontSize(12);
        QCOMPARE(bar->value(), 0);

        FillRows(*console, 300);
        QCoreApplication::processEvents();
        // The position must hold as a fraction of the range, not as a raw value: going from 12 to
        // 16 points makes the range about a third longer, so an unchanged value would drop from
        // 0.5 to about 0.37, below the accepted band. The band leaves room for rounding and
        // layout.
        bar->setValue(bar->maximum() / 2);
        console->setFontSize(16);
        QCoreApplication::processEvents();
        QVERIFY(bar->maximum() > 0);
        const double fraction = double(bar->value()) / bar->maximum();
        QVERIFY2(fraction > 0.4 && fraction < 0.6, qPrintable(QString::number(fraction)));
    }

private:
    // Declared before the window so that it is destroyed after it, as the window keeps using it.
    std::unique_ptr<const PlatformStyle> style;
    std::unique_ptr<RPCConsole> console;
};

ZORVANE_QT_TEST(RPCConsoleTests);
#include "rpc_console_test.moc"
