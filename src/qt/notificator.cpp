/*
 * Settles on one way to show notifications when the object is built and keeps to it. Both
 * constructors set the mode, and notify branches on it: the arguments go to the D-Bus service, to
 * the tray icon, or, for a critical notification without either, into a message box. The pointer
 * behind the chosen mode is checked at construction, so the sending code uses it without testing
 * it again.
 */
#include "qt/notificator.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

const char* const SERVICE = "org.freedesktop.Notifications";
const char* const PATH = "/org/freedesktop/Notifications";

// Reached once at construction; false without a session bus or without the service on it.
QDBusInterface* ConnectDesktopService(QObject* parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    // The parent owns the interface object when the service answers; an invalid one is deleted at
    // once, or it would stay with the parent unused.
    auto* service = new QDBusInterface(QLatin1String(SERVICE), QLatin1String(PATH), QLatin1String(SERVICE), bus, parent);
    if (service->isValid()) return service;
    delete service;
    return nullptr;
}

} // namespace

Notificator::Notificator(QSystemTrayIcon* trayIcon, QWidget* parent)
    : QObject(parent), parentWidget(parent), trayIcon(trayIcon)
{
    desktopService = ConnectDesktopService(this);
    if (desktopService) {
        mode = Freedesktop;
    } else if (trayIcon && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        mode = TrayBalloons;
    }
}

Notificator::Notificator(QSystemTrayIcon* trayIcon, QWidget* parent, Mode wanted)
    : QObject(parent), parentWidget(parent), trayIcon(trayIcon)
{
    // There is no fall-back here: a wanted mode that cannot be had leaves the mode at None, even
    // where the other one would work.
    if (wanted == Freedesktop) desktopService = ConnectDesktopService(this);
    if (wanted == Freedesktop && desktopService) mode = Freedesktop;
    if (wanted == TrayBalloons && trayIcon) mode = TrayBalloons;
}

Notificator::~Notificator() = default;

QVariantList Notificator::desktopNotifyArguments(Class cls, const QString& title, const QString& text, int millisTimeout)
{
    QString icon;
    switch (cls) {
    case Information: icon = QStringLiteral("dialog-information"); break;
    case Warning: icon = QStringLiteral("dialog-warning"); break;
    case Critical: icon = QStringLiteral("dialog-error"); break;
    }
    QVariantMap hints;
    // The service expects the urgency as a byte, so the enum value is cast: Warning goes out as
    // uchar 1. An int would carry another D-Bus type.
    if (cls >= Information && cls <= Critical) hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(cls)));
    return {QCoreApplication::applicationName(), 0u, icon, title, text, QStringList(), hints, millisTimeout};
}

void Notificator::notify(Class cls, const QString& title, const QString& text, const QIcon& /*icon*/, int millisTimeout)
{
    switch (mode) {
    case Freedesktop:
        // NoBlock sends the call without waiting for the reply, so a slow service does not freeze
        // the window.
        desktopService->callWithArgumentList(QDBus::NoBlock, QStringLiteral("Notify"),
                                             desktopNotifyArguments(cls, title, text, millisTimeout));
        break;
    case TrayBalloons: showTrayBalloon(cls, title, text, millisTimeout); break;
    case None:
        if (cls == Critical) QMessageBox::critical(parentWidget, title, text, QMessageBox::Ok, QMessageBox::Ok);
        break;
    }
}

void Notificator::showTrayBalloon(Class cls, const QString& title, const QString& text, int millisTimeout)
{
    QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
    switch (cls) {
    case Information: icon = QSystemTrayIcon::Information; break;
    case Warning: icon = QSystemTrayIcon::Warning; break;
    case Critical: icon = QSystemTrayIcon::Critical; break;
    }
    trayIcon->showMessage(title, text, icon, millisTimeout);
}
