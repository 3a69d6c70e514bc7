// Notificator: short, non-blocking notifications (transactions, the core's non-modal messages).
// The desktop's notification service over the session bus when it answers at construction; else
// the tray icon's balloons where the tray shows them; else none, where only a critical
// notification is shown, as a modal box with one Ok button, and the others are dropped. The mode
// is fixed at construction. GUI thread only.
#ifndef ZORVANE_QT_NOTIFICATOR_H
#define ZORVANE_QT_NOTIFICATOR_H

#include <QIcon>
#include <QObject>
#include <QString>
#include <QVariantList>

class QDBusInterface;
class QSystemTrayIcon;
class QWidget;

class Notificator : public QObject
{
    Q_OBJECT

public:
    enum Class { Information = 0, Warning = 1, Critical = 2 };
    enum Mode { None, TrayBalloons, Freedesktop };

    // The tray icon (may be null) stays the caller's; the object is a child of parent.
    Notificator(QSystemTrayIcon* trayIcon, QWidget* parent);
    // As above with the mode given (TrayBalloons needs a tray icon, Freedesktop the service).
    Notificator(QSystemTrayIcon* trayIcon, QWidget* parent, Mode mode);
    ~Notificator() override;

    Mode getMode() const { return mode; }
    // The arguments of org.freedesktop.Notifications.Notify for one notification: application
    // name, replaced id 0, the class's icon name, title, text, no actions, the class as urgency,
    // the time-out.
    static QVariantList desktopNotifyArguments(Class cls, const QString& title, const QString& text, int millisTimeout);

public Q_SLOTS:
    // The icon is not used by any mode.
    void notify(Class cls, const QString& title, const QString& text, const QIcon& icon = QIcon(),
                int millisTimeout = 10000);

private:
    void showTrayBalloon(Class cls, const QString& title, const QString& text, int millisTimeout);

    QWidget* parentWidget;
    QSystemTrayIcon* trayIcon;
    QDBusInterface* desktopService = nullptr;
    Mode mode = None;
};

#endif // ZORVANE_QT_NOTIFICATOR_H
