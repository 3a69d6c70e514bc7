// The rows the debug console shows, read back from its view: each row's style class (the name of
// its icon image) and its message text.
#ifndef ZORVANE_TEST_QT_CONSOLE_ROWS_H
#define ZORVANE_TEST_QT_CONSOLE_ROWS_H

#include <QList>
#include <QString>

class QTextEdit;
class QWidget;

struct ConsoleRow {
    QString styleClass;
    QString text;
};

QList<ConsoleRow> ConsoleRows(const QTextEdit& view);
// The console view of a debug window.
QTextEdit& ConsoleView(QWidget& window);
// Types the line into the window's command line and presses Return.
void TypeConsoleLine(QWidget& window, const QString& line);

#endif // ZORVANE_TEST_QT_CONSOLE_ROWS_H
