/*
 * Puts a static function in place of Qt's message handler and sorts lines by type into the active
 * object, found through a global pointer.
 */
#include "log_capture.h"

namespace {
LogCapture* g_active = nullptr;
} // namespace

LogCapture::LogCapture()
{
    g_active = this;
    m_previous = qInstallMessageHandler(Collect);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_active = nullptr;
}

void LogCapture::clear()
{
    m_warnings.clear();
    m_debugLines.clear();
}

void LogCapture::Collect(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (!g_active) return;
    if (type == QtDebugMsg) {
        g_active->m_debugLines.append(text);
    } else {
        // Info and critical lines land here too.
        g_active->m_warnings.append(text);
    }
}
