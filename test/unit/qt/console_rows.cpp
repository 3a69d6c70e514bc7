/*
 * Reads a text view's document back as rows and drives a console window by widget name.
 * ConsoleRows takes nothing but the view, so a caller can count rows, send a line with
 * TypeConsoleLine and read the view again for what was added. A missing widget throws
 * std::logic_error.
 */
#include "console_rows.h"

#include <QLineEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>

#include <stdexcept>

QList<ConsoleRow> ConsoleRows(const QTextEdit& view)
{
    QList<ConsoleRow> rows;
    const QTextFrame* root = view.document()->rootFrame();
    for (QTextFrame* frame : root->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        // Cells 1 and 2 of the first table row are read below, so narrower tables are skipped.
        if (!table || table->columns() < 3) continue;
        ConsoleRow row;
        const QTextTableCell icon = table->cellAt(0, 1);
        for (auto it = icon.begin(); !it.atEnd(); ++it) {
            for (auto fragment = it.currentBlock().begin(); !fragment.atEnd(); ++fragment) {
                const QTextCharFormat format = fragment.fragment().charFormat();
                // With several images the last name stays; with none the class is empty.
                if (format.isImageFormat()) row.styleClass = format.toImageFormat().name();
            }
        }
        const QTextTableCell message = table->cellAt(0, 2);
        QTextCursor cursor = message.firstCursorPosition();
        cursor.setPosition(message.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        row.text = cursor.selection().toPlainText();
        rows.append(row);
    }
    return rows;
}

QTextEdit& ConsoleView(QWidget& window)
{
    auto* view = window.findChild<QTextEdit*>(QStringLiteral("messagesWidget"));
    if (!view) throw std::logic_error("no console view");
    return *view;
}

void TypeConsoleLine(QWidget& window, const QString& line)
{
    auto* edit = window.findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    if (!edit) throw std::logic_error("no command line");
    edit->setText(line);
    // The text is set in one go; Return alone goes in as a key event.
    QTest::keyClick(edit, Qt::Key_Return);
}
