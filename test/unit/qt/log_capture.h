// Collects the Qt log lines (debug and warning) written while it lives, in place of printing
// them; the previous handler comes back when it ends. GUI thread tests only; not nestable.
#ifndef ZORVANE_TEST_QT_LOG_CAPTURE_H
#define ZORVANE_TEST_QT_LOG_CAPTURE_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList warnings() const { return m_warnings; }
    QStringList debugLines() const { return m_debugLines; }
    // Forgets what was collected so far.
    void clear();

private:
    static void Collect(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QtMessageHandler m_previous;
    QStringList m_warnings;
    QStringList m_debugLines;
};

#endif // ZORVANE_TEST_QT_LOG_CAPTURE_H
