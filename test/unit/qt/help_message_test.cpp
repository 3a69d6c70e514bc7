// The help dialog in its three modes, the shutdown notice, and the chooser and help forms.
#include "qt_test_registry.h"
#include "stdout_capture.h"

#include "qt/help_message_dialog.h"
#include "ui_helpmessagedialog.h"
#include "ui_intro.h"

#include "util/arguments.h"

#include <QLabel>
#include <QCloseEvent>
#include <QScrollArea>
#include <QTemporaryFile>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>

#include <cstdio>
#include <unistd.h>

namespace {

// Keeps the lines that open with exactly two spaces and a dash, so group titles and description
// lines drop out. Names stay in the order the help lists them, and the comparisons below therefore
// check the order as well as the set.
QStringList OptionNames(const QString& help)
{
    QStringList names;
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("  -"))) names << line.trimmed();
    }
    return names;
}

// What printToStdout writes.
QByteArray PrintedBy(HelpMessageDialog& dialog)
{
    return CapturedStdout([&dialog] { dialog.printToStdout(); });
}

} // namespace

// Each case builds its own dialog or form and finds the parts by object name, so renaming a widget
// in a form makes findChild return null here. No case shows the help dialog; its state is read
// from the widgets directly.
class HelpMessageTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each case, also after one that ended early on a failed check, so a
    // forced -help-debug cannot change the option list that a later case reads.
    void cleanup() { ForceRemoveArg("-help-debug"); }

    void guiOptionsSixOrEightWithHelpDebug()
    {
        const QStringList six{"-choosedatadir", "-lang=<lang>", "-min", "-rootcertificates=<file>", "-splash",
                              "-resetguisettings"};
        QString help = HelpMessageDialog::guiOptionsHelp();
        QVERIFY(help.startsWith(QStringLiteral("UI Options:\n")));
        QCOMPARE(OptionNames(help), six);
        QVERIFY(help.contains(QStringLiteral("Show splash screen on startup (default: 1)")));
        // The help text is built anew on each call, so the forced argument shows in the second
        // call and leaves the first result as it was.
        ForceSetArg("-help-debug", "1");
        help = HelpMessageDialog::guiOptionsHelp();
        QStringList eight = six;
        // The two extra options sit at the ends of the list, one before -choosedatadir and one
        // after -resetguisettings, so adding them at the front and back gives the expected order.
        eight.prepend(QStringLiteral("-allowselfsignedrootcertificates"));
        eight.append(QStringLiteral("-uiplatform"));
        QCOMPARE(OptionNames(help), eight);
        // simplified() turns runs of white space, line breaks included, into one space, so the
        // sentence is found wherever the help wraps it.
        QVERIFY(help.simplified().contains(QStringLiteral("(one of windows, macosx, other; default: windows)")));
    }

    void commandLineModeLaysOutTwoColumns()
    {
        HelpMessageDialog dialog(nullptr, HelpMessageDialog::cmdline);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Command-line options"));
        auto* edit = dialog.findChild<QTextEdit*>(QStringLiteral("helpMessage"));
        // The dialog is not shown, so isVisible() would be false for all its children. isHidden()
        // tells a widget that was hidden explicitly from one that merely waits for its parent.
        QVERIFY(!edit->isHidden());
        QVERIFY(dialog.findChild<QScrollArea*>(QStringLiteral("scrollArea"))->isHidden());
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("aboutLogo"))->isHidden());
        // The run of spaces before the line break is part of the expected text: the usage line is
        // padded to a fixed width.
        QVERIFY(dialog.plainText().contains(QStringLiteral("  zorvane-qt [command-line options]                     \n")));

        // Find the table of the graphical program's group: its rows are the six options.
        QTextTable* uiTable = nullptr;
        QTextTable* first = nullptr;
        for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
            // A cursor made from a block stands at the start of that block, and currentTable() is
            // null where the block lies outside a table. The first condition therefore keeps the
            // earliest table and ignores later ones.
            QTextCursor cursor(block);
            if (!first && cursor.currentTable()) first = cursor.currentTable();
            if (block.text() == QStringLiteral("UI Options:")) {
                // The group title is a block outside the option table, directly before it.
                // Stepping one block on puts the cursor in the table's first cell, from where
                // currentTable() gives the table of this group.
                cursor.movePosition(QTextCursor::NextBlock);
                uiTable = cursor.currentTable();
            }
        }
        QVERIFY(first);
        QVERIFY(uiTable);
        QCOMPARE(uiTable->columns(), 2);
        // The constraints are the column widths stored in the table's format, not laid-out pixels,
        // so they can be read without showing the dialog. The two raw values, 35 and 65, add up to
        // 100.
        const QVector<QTextLength> widths = uiTable->format().columnWidthConstraints();
        QCOMPARE(widths.size(), 2);
        QCOMPARE(widths[0].rawValue(), 35.0);
        QCOMPARE(widths[1].rawValue(), 65.0);
        QCOMPARE(uiTable->format().borderStyle(), QTextFrameFormat::BorderStyle_None);
        QCOMPARE(uiTable->rows(), 7); // the empty first row, then one per option
        QCOMPARE(uiTable->cellAt(1, 0).firstCursorPosition().block().text(), QStringLiteral("-choosedatadir"));
        // The cell text ends in a space, and the comparison is exact, so the space has to stay in
        // the expected string.
        QCOMPARE(uiTable->cellAt(1, 1).firstCursorPosition().block().text(),
                 QStringLiteral("Choose data directory on startup (default: 0) "));
        // Row 0 is the empty one, so the six options fill rows 1 to 6 and the last of them is at
        // index 6, not 5.
        QCOMPARE(uiTable->cellAt(6, 0).firstCursorPosition().block().text(), QStringLiteral("-resetguisettings"));
    }

    void aboutModeLinksEveryAddress()
    {
        // Two addresses on one line show that each pair of angle brackets is matched by itself; a
        // match from the first opening to the last closing bracket would give a single link. The
        // full stop stays outside the link, and the two line breaks become two <br>.
        const QString html = HelpMessageDialog::licenceAsHtml(
            QStringLiteral("See <https://a.example/x> and <https://b.example/y>.\n\nNext"));
        QCOMPARE(html, QStringLiteral("See <a href=\"https://a.example/x\">https://a.example/x</a> and "
                                      "<a href=\"https://b.example/y\">https://b.example/y</a>.<br><br>Next"));
        HelpMessageDialog dialog(nullptr, HelpMessageDialog::about);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About Zorvane Core"));
        auto* message = dialog.findChild<QLabel*>(QStringLiteral("aboutMessage"));
        QCOMPARE(message->textFormat(), Qt::RichText);
        QVERIFY(message->text().contains(QStringLiteral("<a href=\"https://opensource.org/licenses/MIT\">")));
        QVERIFY(dialog.plainText().startsWith(QStringLiteral("Zorvane version ")));
        QVERIFY(dialog.plainText().contains(QStringLiteral(" (64-bit)\n")));
        QVERIFY(dialog.findChild<QTextEdit*>(QStringLiteral("helpMessage"))->isHidden());
        // A null pixmap would mean that the logo image was not loaded. Qt::ReturnByValue selects
        // the overload that returns a copy instead of a pointer.
        QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("aboutLogo"))->pixmap(Qt::ReturnByValue).isNull());
        // Standard output carries bytes, so the expected text is converted to the local 8-bit
        // encoding, after adding the one line break that printing puts at the end.
        QCOMPARE(PrintedBy(dialog), (dialog.plainText() + QLatin1Char('\n')).toLocal8Bit());
    }

    void cloakPayModePrintsOnlyANewline()
    {
        HelpMessageDialog dialog(nullptr, HelpMessageDialog::cloakpayInfo);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("CloakPay information"));
        const QString page = dialog.findChild<QLabel*>(QStringLiteral("aboutMessage"))->text();
        QVERIFY(page.startsWith(QStringLiteral("<h3>CloakPay Basics</h3>")));
        QCOMPARE(page.count(QStringLiteral("<li>")), 5);
        QVERIFY(page.contains(QStringLiteral("<b>IMPORTANT:</b>")));
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("aboutLogo"))->isHidden());
        // The page's text goes to the label only. Printing in this mode adds its closing line
        // break to nothing, so a single byte comes out.
        QCOMPARE(PrintedBy(dialog), QByteArray("\n"));
    }

    void shutdownNoticeIgnoresCloseAndIsCentred()
    {
        QVERIFY(!ShutdownWindow::showCentredOn(nullptr));
        QWidget window;
        window.setWindowTitle(QStringLiteral("Zorvane Core - Wallet"));
        window.setGeometry(100, 100, 800, 600);
        window.show();
        // The notice is declared after the window and so is destroyed before it. Were it a child
        // of the window, the window would no longer try to delete it.
        std::unique_ptr<QWidget> notice(ShutdownWindow::showCentredOn(&window));
        QVERIFY(notice);
        QCOMPARE(notice->windowTitle(), window.windowTitle());
        // For a width of 800 and a height of 600, QRect::center() is (399, 299), because the last
        // pixel is at 799 and 599. With the client area at (100, 100) the global centre is (499,
        // 399), and a notice 200 wide would start at x = 399.
        const QPoint centre = window.mapToGlobal(window.rect().center());
        QCOMPARE(notice->pos(), QPoint(centre.x() - notice->width() / 2, centre.y() - notice->height() / 2));
        QVERIFY(notice->findChild<QLabel*>()->text().startsWith(QStringLiteral("Zorvane is shutting down...<br /><br />")));
        // close() returns false when the close event was ignored, and the widget then stays on the
        // screen.
        QVERIFY(!notice->close());
        QVERIFY(notice->isVisible());
    }

    void formsNameTheirDialogOnlyWhenUnnamed()
    {
        // An empty object name lets setupUi give the dialog the form's own name; the second dialog
        // below has a name already and must keep it.
        QDialog unnamed;
        Ui::Intro intro;
        intro.setupUi(&unnamed);
        QCOMPARE(unnamed.objectName(), QStringLiteral("Intro"));
        QCOMPARE(unnamed.windowTitle(), QStringLiteral("Welcome"));
        QVERIFY(intro.freeSpace->text().isEmpty());
        QCOMPARE(intro.errorMessage->textFormat(), Qt::RichText);
        // The form holds the pattern with its placeholder still in it. Intro puts the number in,
        // as the chooser's tests see with "At least 2GB".
        QVERIFY(intro.sizeWarningLabel->text().contains(QStringLiteral("%1GB")));
        QCOMPARE(intro.ellipsisButton->maximumWidth(), 30);

        QDialog named;
        named.setObjectName(QStringLiteral("chooser"));
        Ui::Intro again;
        again.setupUi(&named);
        QCOMPARE(named.objectName(), QStringLiteral("chooser"));

        QDialog help;
        Ui::HelpMessageDialog form;
        form.setupUi(&help);
        QCOMPARE(help.objectName(), QStringLiteral("HelpMessageDialog"));
        QCOMPARE(help.maximumHeight(), 500);
        // resize() is bounded by the maximum size, so the requested height of 900 ends as 500.
        help.resize(780, 900);
        QCOMPARE(help.height(), 500);
    }
};

ZORVANE_QT_TEST(HelpMessageTests);
#include "help_message_test.moc"
