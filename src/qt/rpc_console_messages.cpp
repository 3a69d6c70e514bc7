// The debug window's console: the rows, the command line and its history, the keys, the font
// size, and the command thread.
#include "qt/rpc_console.h"

#include "ui_debug_window.h"

#include "qt/console_secrets.h"
#include "qt/desktop_helpers.h"
#include "qt/rpc_executor.h"
#include "qt/text_format.h"
#include "qt/widget_helpers.h"
#include "rpc/server.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFontInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSettings>
#include <QStringListModel>
#include <QTextDocument>
#include <QTime>
#include <QUrl>

#include <algorithm>

namespace {

// Takes a command from the input line to its answer: the line is echoed with its secrets masked,
// sent by signal to an executor on a second thread, and answered by a further row when the reply
// signal returns. Rows are HTML tables that rely on the scaled icons and the style sheet clear()
// puts into the document, so both must be in place before a row is appended. Both depend on the
// font size, so changing it rebuilds the document.
constexpr int CONSOLE_HISTORY = 50;
constexpr int MIN_FONT_SIZE = 4;
constexpr int MAX_FONT_SIZE = 40;
const QString FONT_SIZE_SETTING = QStringLiteral("consoleFontSize");
// Must match the form in which toHtml() writes a size, without a space after the colon, or
// setFontSize() finds nothing to replace.
const QString FONT_SIZE_STYLE = QStringLiteral("font-size:%1pt");

struct CategoryIcon {
    int category;
    const char* styleClass;
    const char* iconFile;
};
// The style class also names the icon: registerConsoleImages() stores the image under it and
// message() uses it as the img source. Kinds without a row of their own, such as MC_DEBUG, fall
// back to "misc", whose icon comes from the last row.
const CategoryIcon ICON_MAPPING[] = {
    {CMD_REQUEST, "cmd-request", "tx_input"},
    {CMD_REPLY, "cmd-reply", "tx_output"},
    {CMD_ERROR, "cmd-error", "tx_output"},
    {-1, "misc", "tx_inout"},
};

} // namespace

QString RPCConsole::categoryStyleClass(int category)
{
    for (const CategoryIcon& entry : ICON_MAPPING) {
        if (entry.category == category) return QLatin1String(entry.styleClass);
    }
    return QStringLiteral("misc");
}

void RPCConsole::setupConsole()
{
    QSettings settings;
    const int defaultSize = QFontInfo(QApplication::font()).pointSize();
    // A stored size outside the range (an edited settings file) is brought back into it.
    consoleFontSize = std::clamp(settings.value(FONT_SIZE_SETTING, defaultSize).toInt(), MIN_FONT_SIZE, MAX_FONT_SIZE);
    // Needs consoleFontSize set, since the icons and the style sheet are built from it.
    clear();
}

void RPCConsole::registerConsoleImages()
{
    QTextDocument* document = ui->messagesWidget->document();
    // Icons grow with the text: size 10 gives images of 20 by 20 pixels. They are stored at their
    // final size, so the img tags carry no width or height.
    const int side = consoleFontSize * 2;
    for (const CategoryIcon& entry : ICON_MAPPING) {
        const QImage image = QImage(QStringLiteral(":/icons/") + GUIUtil::getThemeName() + QLatin1Char('/') +
                                    QLatin1String(entry.iconFile))
                                 .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        document->addResource(QTextDocument::ImageResource, QUrl(QLatin1String(entry.styleClass)), image);
    }
}

void RPCConsole::clear(bool clearHistory)
{
    ui->messagesWidget->clear();
    if (clearHistory) {
        history.clear();
        // With an empty history, 0 is also the position past the newest entry.
        historyPtr = 0;
    }
    ui->lineEdit->clear();
    ui->lineEdit->setFocus();
    // Comes after the widget is cleared, which drops the document's resources, and before the
    // first row that refers to an icon.
    registerConsoleImages();

    const QString sizeText = QStringLiteral("%1pt").arg(consoleFontSize);
    // The default style sheet affects only HTML inserted later, so it is set before the welcome
    // row. Rows already in the document keep their sizes, which is why setFontSize() rewrites them
    // itself.
    ui->messagesWidget->document()->setDefaultStyleSheet(
        QStringLiteral("table { }"
                       "td.time { color: #808080; font-size: %2; padding-top: 3px; } "
                       "td.message { font-family: %1; font-size: %2; white-space:pre-wrap; } "
                       "td.cmd-request { color: #006060; } "
                       "td.cmd-error { color: red; } "
                       "b { color: #006060; } ")
            .arg(QFontInfo(GUIUtil::fixedPitchFont()).family(), sizeText));

    message(CMD_REPLY,
            tr("Welcome to the Zorvane Core RPC console.") + QStringLiteral("<br>") +
                tr("Use up and down arrows to navigate history, and <b>Ctrl-L</b> to clear screen.") +
                QStringLiteral("<br>") + tr("Type <b>help</b> for an overview of available commands."),
            true);
}

void RPCConsole::fontBigger() { setFontSize(consoleFontSize + 1); }

void RPCConsole::fontSmaller() { setFontSize(consoleFontSize - 1); }

void RPCConsole::setFontSize(int newSize)
{
    if (newSize < MIN_FONT_SIZE || newSize > MAX_FONT_SIZE) return;

    QString html = ui->messagesWidget->toHtml();
    // Going from 10 to 11 turns "font-size:10pt" into "font-size:11pt" in the saved rows. It needs
    // the old size, so consoleFontSize is updated afterwards.
    html.replace(FONT_SIZE_STYLE.arg(consoleFontSize), FONT_SIZE_STYLE.arg(newSize), Qt::CaseSensitive);
    consoleFontSize = newSize;
    QSettings().setValue(FONT_SIZE_SETTING, consoleFontSize);

    QScrollBar* scrollBar = ui->messagesWidget->verticalScrollBar();
    // An empty range (maximum 0) keeps the view at the top.
    const float oldPosFactor = scrollBar->maximum() ? 1.0f / scrollBar->maximum() * scrollBar->value() : 0.0f;
    // Rebuilds icons and style sheet for the new size but keeps the history. The welcome row it
    // adds is replaced by the saved rows just below.
    clear(false);
    ui->messagesWidget->setHtml(html);
    // The maximum has changed with the text height, so the fraction is applied to the new one: 64
    // of 256 is 0.25, and a new maximum of 320 gives 80.
    scrollBar->setValue(static_cast<int>(oldPosFactor * scrollBar->maximum()));
}

void RPCConsole::message(int category, const QString& message, bool html)
{
    const QString styleClass = categoryStyleClass(category);
    QString out;
    out.reserve(message.size() + 256);
    out += QStringLiteral("<table><tr><td class=\"time\" width=\"65\">");
    out += QTime::currentTime().toString();
    out += QStringLiteral("</td><td class=\"icon\" width=\"32\"><img src=\"");
    out += styleClass;
    out += QStringLiteral("\"></td><td class=\"message ");
    out += styleClass;
    out += QStringLiteral("\" valign=\"middle\">");
    // Plain text is escaped so that its angle brackets show as typed; pass html as true only for
    // text that is meant as markup.
    out += html ? message : GUIUtil::HtmlEscape(message, false);
    out += QStringLiteral("</td></tr></table>");
    ui->messagesWidget->append(out);
}

void RPCConsole::on_lineEdit_returnPressed()
{
    const QString cmd = ui->lineEdit->text();
    ui->lineEdit->clear();
    // A completion list left open would take the next Up and Down from the history.
    if (autoCompleter) autoCompleter->popup()->hide();
    if (cmd.isEmpty()) return;

    message(CMD_REQUEST, MaskConsoleSecrets(cmd));
    // The executor lives on another thread, so the call is queued and returns at once. It gets the
    // unmasked line, and the echo above already stands before the reply.
    Q_EMIT cmdRequest(cmd);
    if (!IsSecretConsoleLine(cmd)) {
        // A repeated command moves to the end instead of appearing twice: a, b, then a again
        // leaves b, a.
        history.removeOne(cmd);
        history.append(cmd);
        while (history.size() > CONSOLE_HISTORY) history.removeFirst();
    }
    // One past the newest entry, so the next Up shows the newest. This also resets the position
    // after a secret line, which is not stored.
    historyPtr = history.size();
    scrollToEnd();
}

void RPCConsole::browseHistory(int offset)
{
    // Position size() stands for a blank line. With 3 entries, Up from 3 gives 2 and stops at 0,
    // while Down from 2 gives 3 and empties the input.
    historyPtr = std::clamp(historyPtr + offset, 0, static_cast<int>(history.size()));
    ui->lineEdit->setText(historyPtr < history.size() ? history.at(historyPtr) : QString());
}

void RPCConsole::scrollToEnd()
{
    QScrollBar* scrollBar = ui->messagesWidget->verticalScrollBar();
    scrollBar->setValue(scrollBar->maximum());
}

bool RPCConsole::eventFilter(QObject* obj, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(obj, event);
    auto* keyevt = static_cast<QKeyEvent*>(event);
    const int key = keyevt->key();
    const Qt::KeyboardModifiers mod = keyevt->modifiers();
    const auto forward = [keyevt](QObject* target) {
        // Posts a copy because Qt deletes a posted event itself, while this one belongs to its
        // sender. Returning true then keeps the first widget from handling the key too.
        QApplication::postEvent(target, new QKeyEvent(*keyevt));
        return true;
    };
    if (obj == ui->lineEdit) {
        switch (key) {
        case Qt::Key_Up:
            browseHistory(-1);
            return true;
        case Qt::Key_Down:
            browseHistory(1);
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return forward(ui->messagesWidget);
        default:
            break;
        }
    } else if (autoCompleter && obj == autoCompleter->popup()) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return forward(ui->lineEdit);
    } else if (obj == ui->messagesWidget) {
        // Typing into the output goes to the command line, as do pastes.
        if ((mod == Qt::NoModifier && !keyevt->text().isEmpty() && key != Qt::Key_Tab) ||
            ((mod & Qt::ControlModifier) && key == Qt::Key_V) || ((mod & Qt::ShiftModifier) && key == Qt::Key_Insert)) {
            ui->lineEdit->setFocus();
            return forward(ui->lineEdit);
        }
    }
    return QWidget::eventFilter(obj, event);
}

void RPCConsole::attachCompleter()
{
    if (autoCompleter) return;
    QStringList wordList;
    for (const std::string& name : tableRPC.listCommands()) wordList << QString::fromStdString(name);
    autoCompleter = new QCompleter(wordList, this);
    ui->lineEdit->setCompleter(autoCompleter);
    // Lets eventFilter() see Return in the open list and pass it to the command line.
    autoCompleter->popup()->installEventFilter(this);
}

void RPCConsole::startCommandThread()
{
    // Has no parent, since Qt refuses to move an object with a parent to another thread.
    auto* executor = new RPCExecutor(); // deleted in the thread at its end
    executor->moveToThread(&thread);
    connect(executor, &RPCExecutor::reply, this, static_cast<void (RPCConsole::*)(int, const QString&)>(&RPCConsole::message));
    connect(this, &RPCConsole::cmdRequest, executor, &RPCExecutor::request);
    connect(this, &RPCConsole::stopExecutor, &thread, &QThread::quit);
    // The signal is emitted on the ending thread, which still carries out deferred deletions after
    // its event loop has stopped.
    connect(&thread, &QThread::finished, executor, &QObject::deleteLater, Qt::DirectConnection);
    thread.start();
}
