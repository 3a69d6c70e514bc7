// WinShutdownMonitor: lets the node finish its ordered shutdown when the desktop session ends.
// On this platform the session manager's commit-data request is the session end (native
// messages are not examined): it requests the node's shutdown and, where the session manager
// lets the program interact, cancels the logout. X11 has no shutdown-block reason, so
// registerShutdownBlockReason only logs that none is registered. GUI thread only.
#ifndef ZORVANE_QT_WIN_SHUTDOWN_MONITOR_H
#define ZORVANE_QT_WIN_SHUTDOWN_MONITOR_H

#include <QObject>
#include <QString>

#include <functional>

class QGuiApplication;
class QSessionManager;

class WinShutdownMonitor : public QObject
{
    Q_OBJECT

public:
    // Follows app's commit-data requests from now on; the monitor is a child of app.
    static WinShutdownMonitor* install(QGuiApplication* app);

    // The session end: StartShutdown, then cancel() (the logout refused) when mayCancel. A second
    // request does what the first did.
    static void handleSessionEnd(bool mayCancel, const std::function<void()>& cancel);

    // windowHandle 0 or not: nothing to register on X11 (logged at debug level).
    static void registerShutdownBlockReason(const QString& strReason, quintptr windowHandle);

private Q_SLOTS:
    void commitDataRequest(QSessionManager& manager);

private:
    using QObject::QObject;
};

#endif // ZORVANE_QT_WIN_SHUTDOWN_MONITOR_H
