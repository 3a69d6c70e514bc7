/*
 * Builds the help dialog's three pages and the notice shown during shutdown. The constructor sets
 * up the form, lets the mode's show method fill and hide widgets, and finally fits the logo. The
 * about and command-line pages are produced twice: formatted for the widgets, and as plain text
 * kept in a member for printToStdout. The command-line page depends on the indentation of the help
 * text, which layOutOptions uses to tell headings, options and descriptions apart.
 */
#include "qt/help_message_dialog.h"

#include "ui_helpmessagedialog.h"

#include "node/help_text.h"
#include "qt/desktop_helpers.h"
#include "util/arguments.h"
#include "util/client_version.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPixmap>
#include <QRegExp>
#include <QTextCursor>
#include <QTextTable>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// A free function has no tr(), so the context is named explicitly; it must stay equal to the class
// name for these texts to share the dialog's translations.
std::string Translated(const char* text)
{
    return QCoreApplication::translate("HelpMessageDialog", text).toStdString();
}

// The number goes in after translation, so the text looked up keeps its "%u" and does not vary
// with the value. With 1, "(default: %u)" becomes "(default: 1)".
std::string WithNumber(const char* format, int value)
{
    return QString::fromStdString(Translated(format)).replace(QStringLiteral("%u"), QString::number(value)).toStdString();
}

QString CloakPayPage()
{
    // The adjacent literals join into a single source text for translation. Changing one character
    // anywhere makes existing translations of the whole page stop matching.
    return HelpMessageDialog::tr(
        "<h3>CloakPay Basics</h3> "
        "CloakPay gives you true financial privacy by obscuring the origins of your funds. "
        "All the Zorvane in your wallet is made of different \"inputs\", which you can think of as "
        "separate, discrete coins.<br> "
        "CloakPay uses an innovative process to mix your inputs with the inputs of two other people, "
        "without your coins ever leaving your wallet. You keep control of your money at all times.<hr> "
        "<b>The CloakPay process works like this:</b>"
        "<ol type=\"1\"> "
        "<li>CloakPay begins by breaking your transaction inputs down into standard denominations. "
        "These denominations are 0.01 QVX, 0.1 QVX, 1 QVX and 10 QVX, much like the paper money "
        "you use every day.</li> "
        "<li>Your wallet then sends requests to specially configured software nodes on the network, "
        "called \"masternodes\". These masternodes are informed that you are interested in mixing a "
        "certain denomination. No identifiable information is sent to the masternodes, so they never "
        "know \"who\" you are.</li> "
        "<li>When two other people send similar messages, indicating that they wish to mix the same "
        "denomination, a mixing session begins. The masternode mixes up the inputs and instructs all "
        "three users' wallets to pay the now-transformed input back to themselves. Your wallet pays "
        "that denomination directly to itself, but to a different address (called a change "
        "address).</li> "
        "<li>In order to fully obscure your funds, your wallet must repeat this process a number of "
        "times with each denomination. Each time the process is completed, it is called a "
        "\"round\". Each round of CloakPay makes it exponentially more difficult to determine where "
        "your funds originated.</li> "
        "<li>This mixing process happens in the background without any intervention on your part. "
        "When you wish to make a transaction, your funds will already be mixed. No additional "
        "waiting is required.</li> "
        "</ol><hr>"
        "<b>IMPORTANT:</b> Your wallet only contains 1000 of these \"change addresses\". Every time "
        "a mixing event happens, up to 9 of your addresses are used up. This means those 1000 "
        "addresses last for about 100 mixing events. When 900 of them are used, your wallet must "
        "create more addresses. It can only do this, however, if you have automatic backups "
        "enabled.<br> "
        "Consequently, users who have backups disabled will also have CloakPay disabled. <hr>"
        "For more info see <a href=\"https://docs.zorvane.org/en/latest/wallets/cloakpay.html\">"
        "https://docs.zorvane.org/en/latest/wallets/cloakpay.html</a>");
}

} // namespace

HelpMessageDialog::HelpMessageDialog(QWidget* parent, Mode mode)
    : QDialog(parent), ui(std::make_unique<Ui::HelpMessageDialog>())
{
    // Must come first: the show methods use the widgets it creates, and it also connects
    // on_okButton_accepted by name.
    ui->setupUi(this);
    const QString version = versionLine();
    if (mode == about) {
        showAbout(version);
    } else if (mode == cmdline) {
        showCommandLine(version);
    } else if (mode == cloakpayInfo) {
        showCloakPayInfo();
    }
    // The image is drawn larger than the logo's column: scaled down to it, not cut off.
    const QPixmap logo(QStringLiteral(":/images/") + GUIUtil::getThemeName() + QStringLiteral("/about"));
    // The height follows in proportion: with a maximum width of 100, a 200 by 300 image becomes
    // 100 by 150. A narrower image keeps its size.
    ui->aboutLogo->setPixmap(logo.width() > ui->aboutLogo->maximumWidth()
                                 ? logo.scaledToWidth(ui->aboutLogo->maximumWidth(), Qt::SmoothTransformation)
                                 : logo);
}

// Defined here because the header only declares Ui::HelpMessageDialog, and unique_ptr needs the
// complete type to delete it.
HelpMessageDialog::~HelpMessageDialog() = default;

QString HelpMessageDialog::versionLine() const
{
    // The bit count is a constant in the text, not measured at run time.
    return tr("Zorvane") + QLatin1Char(' ') + tr("version") + QLatin1Char(' ') +
           QString::fromStdString(FormatBuildVersion()) + QLatin1Char(' ') + tr("(%1-bit)").arg(64);
}

void HelpMessageDialog::showAbout(const QString& version)
{
    setWindowTitle(tr("About Zorvane Core"));
    const QString licence = QString::fromStdString(LicenseInfo());
    ui->aboutMessage->setTextFormat(Qt::RichText);
    ui->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The plain copy keeps the licence's angle brackets and newlines; the label gets the HTML form
    // instead.
    text = version + QLatin1Char('\n') + licence;
    ui->aboutMessage->setText(version + QStringLiteral("<br><br>") + licenceAsHtml(licence));
    ui->aboutMessage->setWordWrap(true);
    ui->helpMessage->setVisible(false);
}

// The links must be made before the line breaks. In the other order the pattern would also match
// the inserted "<br>" tags and turn them into links. A single newline is left alone, and HTML
// shows it as a space.
QString HelpMessageDialog::licenceAsHtml(const QString& licence)
{
    QRegExp uri(QStringLiteral("<(.*)>"), Qt::CaseSensitive, QRegExp::RegExp2);
    // In "<a> and <b>" a greedy match would capture "a> and <b" as one address; the minimal match
    // captures "a", then "b".
    uri.setMinimal(true);
    QString html = licence;
    html.replace(uri, QStringLiteral("<a href=\"\\1\">\\1</a>"));
    html.replace(QStringLiteral("\n\n"), QStringLiteral("<br><br>"));
    return html;
}

// Uses the same formatting helpers as the node's help, so that layOutOptions can parse the two
// texts joined together. The two debugging entries are passed without translation.
QString HelpMessageDialog::guiOptionsHelp()
{
    const bool showDebug = GetArgBool("-help-debug", false);
    std::string help = FormatHelpGroup(Translated("UI Options:"));
    if (showDebug) {
        help += FormatHelpOption("-allowselfsignedrootcertificates",
                                 "Allow self signed root certificates (default: " + std::to_string(0) + ")");
    }
    help += FormatHelpOption("-choosedatadir", WithNumber("Choose data directory on startup (default: %u)", 0));
    help += FormatHelpOption("-lang=<lang>", Translated("Set language, for example \"de_DE\" (default: system locale)"));
    help += FormatHelpOption("-min", Translated("Start minimized"));
    help += FormatHelpOption("-rootcertificates=<file>",
                             Translated("Set SSL root certificates for payment request (default: -system-)"));
    help += FormatHelpOption("-splash", WithNumber("Show splash screen on startup (default: %u)", 1));
    help += FormatHelpOption("-resetguisettings", Translated("Reset all settings changed in the GUI"));
    if (showDebug) {
        help += FormatHelpOption("-uiplatform",
                                 "Select platform to customize UI for (one of windows, macosx, other; default: windows)");
    }
    return QString::fromStdString(help);
}

// Writes the version and usage line into the document, then has layOutOptions append the tables
// after them. The plain text is assembled separately from the same pieces, so a change to one form
// has to be made in the other too.
void HelpMessageDialog::showCommandLine(const QString& version)
{
    setWindowTitle(tr("Command-line options"));
    const QString header = tr("Usage:") + QLatin1Char('\n') + QStringLiteral("  zorvane-qt [") +
                           tr("command-line options") + QStringLiteral("]                     ") + QLatin1Char('\n');
    QTextCursor cursor(ui->helpMessage->document());
    cursor.insertText(version);
    cursor.insertBlock();
    cursor.insertText(header);
    cursor.insertBlock();

    const QString options = QString::fromStdString(HelpMessage(HMM_GUI)) + guiOptionsHelp();
    text = version + QLatin1Char('\n') + header + QLatin1Char('\n') + options;
    layOutOptions(options);
    // Brings the view back to the top after the insertions.
    ui->helpMessage->moveCursor(QTextCursor::Start);
    ui->scrollArea->setVisible(false);
    ui->aboutLogo->setVisible(false);
}

// Sorts lines by their indentation: two blanks and a dash start an option, three blanks continue a
// description, and other non-empty text is a group heading. Empty lines, such as those split()
// yields for consecutive newlines, are skipped. A heading must precede the first option, because
// currentTable() is null outside a table.
void HelpMessageDialog::layOutOptions(const QString& options)
{
    QTextCursor cursor(ui->helpMessage->document());
    cursor.movePosition(QTextCursor::End);
    QTextTableFormat tableFormat;
    tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    tableFormat.setCellPadding(2);
    tableFormat.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 35),
                                           QTextLength(QTextLength::PercentageLength, 65)});
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);

    for (const QString& line : options.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("  -"))) {
            // Moves from the previous description to the first cell of the new row. From row 1,
            // column 1, the cursor goes back to column 0 and then on to row 2, column 0. Right
            // after a heading it is in row 0, column 0 with no previous cell, so it stays and then
            // enters row 1.
            cursor.currentTable()->appendRows(1);
            cursor.movePosition(QTextCursor::PreviousCell);
            cursor.movePosition(QTextCursor::NextRow);
            cursor.insertText(line.trimmed());
            // Leaves the cursor in the right-hand column, where the description lines that follow
            // are inserted.
            cursor.movePosition(QTextCursor::NextCell);
        } else if (line.startsWith(QLatin1String("   "))) {
            // The trailing blank separates this line from the next when a description spans
            // several.
            cursor.insertText(line.trimmed() + QLatin1Char(' '));
        } else if (!line.isEmpty()) {
            // When a table is already open, an extra row gives the heading a place below the last
            // option.
            if (cursor.currentTable()) cursor.currentTable()->appendRows(1);
            cursor.movePosition(QTextCursor::Down);
            cursor.insertText(line.trimmed(), bold);
            // insertTable leaves the cursor inside the new table, which is how the next option
            // line finds it through currentTable().
            cursor.insertTable(1, 2, tableFormat);
        }
    }
}

void HelpMessageDialog::showCloakPayInfo()
{
    setWindowTitle(tr("CloakPay information"));
    ui->aboutMessage->setTextFormat(Qt::RichText);
    ui->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Only the label is filled; the plain text member is not set in this mode.
    ui->aboutMessage->setText(CloakPayPage());
    ui->aboutMessage->setWordWrap(true);
    ui->helpMessage->setVisible(false);
    ui->aboutLogo->setVisible(false);
}

void HelpMessageDialog::showModal()
{
    exec();
}

void HelpMessageDialog::printToStdout()
{
    const QByteArray bytes = text.toLocal8Bit();
    // The length comes from the byte array, so the output does not depend on a terminating zero.
    std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// Connected through its name, which joins the form's object okButton and the signal accepted.
// Renaming the slot or the widget breaks the connection without a compile error. close() does not
// report acceptance, which is harmless because showModal ignores the result of exec().
void HelpMessageDialog::on_okButton_accepted()
{
    close();
}

ShutdownWindow::ShutdownWindow(QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f)
{
    auto* layout = new QVBoxLayout(this);
    // One label holds both sentences; the break tags make Qt treat the text as rich text.
    layout->addWidget(new QLabel(tr("Zorvane is shutting down...") + QStringLiteral("<br /><br />") +
                                 tr("Do not shut down the computer until this window disappears.")));
    setLayout(layout);
}

QWidget* ShutdownWindow::showCentredOn(QWidget* window)
{
    if (!window) return nullptr;
    // Created without a parent, so it is a top-level window that does not vanish when the main
    // window is hidden.
    auto* shutdownWindow = new ShutdownWindow();
    shutdownWindow->setWindowTitle(window->windowTitle());
    // Its laid-out size, not the default size of a window never shown, so that it is centred.
    shutdownWindow->adjustSize();
    // Centres on screen coordinates: with the window's centre at (960, 540) and a notice of 300 by
    // 80, the notice moves to (810, 500).
    const QPoint global = window->mapToGlobal(window->rect().center());
    shutdownWindow->move(global.x() - shutdownWindow->width() / 2, global.y() - shutdownWindow->height() / 2);
    shutdownWindow->show();
    return shutdownWindow;
}

void ShutdownWindow::closeEvent(QCloseEvent* event)
{
    // An accepted close event would hide the window; ignoring it keeps the notice visible.
    event->ignore();
}
