#include "qt/win_shutdown_monitor.h"

#include "util/shutdown.h"

#include <QDebug>
#include <QGuiApplication>
#include <QSessionManager>

WinShutdownMonitor* WinShutdownMonitor::install(QGuiApplication* app)
{
    auto* monitor = new WinShutdownMonitor(app);
    // Direct: the session manager expects the answer before the signal returns.
    connect(app, &QGuiApplication::commitDataRequest, monitor, &WinShutdownMonitor::commitDataRequest,
            Qt::DirectConnection);
    return monitor;
}

void WinShutdownMonitor::handleSessionEnd(bool mayCancel, const std::function<void()>& cancel)
{
    StartShutdown();
    if (mayCancel && cancel) cancel();
}

void WinShutdownMonitor::commitDataRequest(QSessionManager& manager)
{
    // allowsInteraction asks the manager for the right to interact; release hands it back.
    const bool mayCancel = manager.allowsInteraction();
    handleSessionEnd(mayCancel, [&manager] { manager.cancel(); });
    if (mayCancel) manager.release();
}

void WinShutdownMonitor::registerShutdownBlockReason(const QString& strReason, quintptr windowHandle)
{
    Q_UNUSED(windowHandle);
    qDebug() << "registerShutdownBlockReason: no block reason on this platform:" << strReason;
}
