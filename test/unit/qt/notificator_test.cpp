// The notificator: without a tray (or with one that shows no balloons) only a critical notice is
// shown, as a modal box; the arguments of the desktop service's Notify call.
#include "qt_test_registry.h"

#include "modal_answer.h"

#include "qt/notificator.h"

#include <QApplication>
#include <QDBusArgument>
#include <QSystemTrayIcon>
#include <QTest>

// The modal cases arm an answer before calling notify(), since the box has to be answered from
// inside that call. The argument cases need no notificator at all, because the list is built by a
// static method.
class NotificatorTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Balloons are asked for by name, but with a null tray the mode must still come out as None.
    // Information and Warning are then dropped without a box, and Critical alone opens one.
    void withoutTrayOnlyCriticalShowsAModalBox()
    {
        QWidget parent;
        Notificator notificator(nullptr, &parent, Notificator::TrayBalloons);
        QCOMPARE(notificator.getMode(), Notificator::None);
        bool anyModal = false;
        AnswerNextModal([&anyModal](QWidget* modal) {
            anyModal = true;
            modal->close();
        });
        notificator.notify(Notificator::Information, QStringLiteral("t"), QStringLiteral("info"));
        notificator.notify(Notificator::Warning, QStringLiteral("t"), QStringLiteral("warn"));
        // Runs the event loop for a while, so that a box opened late would still be seen and
        // closed by the handler before the flag is read.
        QTest::qWait(100);
        QVERIFY(!anyModal);

        SeenMessageBox seen;
        AnswerNextMessageBox(seen, QMessageBox::Ok);
        notificator.notify(Notificator::Critical, QStringLiteral("Title"), QStringLiteral("Broken"));
        QCOMPARE(seen.title, QStringLiteral("Title"));
        QCOMPARE(seen.text, QStringLiteral("Broken"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    // Offscreen there is no tray that shows balloons: a tray icon alone does not give balloons.
    void aTrayWithoutBalloonsIsNoTray()
    {
        // With a real tray the mode could rightly be something other than None, so the case is
        // skipped there.
        if (QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("this desktop has a tray");
        QWidget parent;
        QSystemTrayIcon tray;
        // Must be set before the notificator is built: it points the session bus at a socket that
        // does not exist, so a notification service on the developer's desktop cannot change the
        // mode.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zorvane-test-bus");
        Notificator notificator(&tray, &parent);
        QCOMPARE(notificator.getMode(), Notificator::None);
    }

    // An urgency of -1 means that no urgency hint is expected at all. It belongs to class 7, which
    // is outside the three known classes and gets an empty icon name too.
    void desktopNotifyArguments_data()
    {
        QTest::addColumn<int>("cls");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("urgency");
        QTest::newRow("information") << 0 << "dialog-information" << 0;
        QTest::newRow("warning") << 1 << "dialog-warning" << 1;
        QTest::newRow("critical") << 2 << "dialog-error" << 2;
        QTest::newRow("out of range") << 7 << "" << -1;
    }
    void desktopNotifyArguments()
    {
        QFETCH(int, cls);
        QFETCH(QString, icon);
        QFETCH(int, urgency);
        const QVariantList args = Notificator::desktopNotifyArguments(static_cast<Notificator::Class>(cls),
                                                                      QStringLiteral("Zorvane - Warning"),
                                                                      QStringLiteral("Low disk"), 10000);
        // The order is that of the desktop Notify call: application name, id to replace, icon,
        // summary, body, actions, hints, timeout. The types are checked besides the values because
        // D-Bus derives the call's signature from them: the id must be unsigned, the urgency a
        // byte and the timeout a signed int.
        QCOMPARE(args.size(), 8);
        QCOMPARE(args[0].toString(), QCoreApplication::applicationName());
        QCOMPARE(args[1].userType(), int(QMetaType::UInt));
        QCOMPARE(args[1].toUInt(), 0u);
        QCOMPARE(args[2].toString(), icon);
        QCOMPARE(args[3].toString(), QStringLiteral("Zorvane - Warning"));
        QCOMPARE(args[4].toString(), QStringLiteral("Low disk"));
        QVERIFY(args[5].toStringList().isEmpty());
        const QVariantMap hints = args[6].toMap();
        if (urgency < 0) {
            QVERIFY(!hints.contains(QStringLiteral("urgency")));
        } else {
            QCOMPARE(hints.value(QStringLiteral("urgency")).userType(), int(QMetaType::UChar));
            QCOMPARE(int(hints.value(QStringLiteral("urgency")).value<uchar>()), urgency);
        }
        QCOMPARE(args[7].userType(), int(QMetaType::Int));
        QCOMPARE(args[7].toInt(), 10000);
    }
};

ZORVANE_QT_TEST(NotificatorTests);
#include "notificator_test.moc"
