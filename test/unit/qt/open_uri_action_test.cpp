/*
 * Drives the main window's open-URI action from trigger to signal. The action runs a modal dialog,
 * so the test first arms a handler that fills in the field and accepts or rejects, then triggers
 * the action and counts the window's receivedURI signals. Since the count is read as soon as
 * trigger() returns, the handler and the spy have to be in place before it.
 */
#include "modal_answer.h"
#include "qt_test_registry.h"

#include "qt/ferrox_gui.h"
#include "qt/network_style.h"
#include "qt/open_uri_dialog.h"
#include "qt/platform_style.h"
#include "qt/validated_line_edit.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The main window's "Open URI..." action runs the open-URI dialog and passes an accepted text on.
class OpenURIActionTests : public QObject
{
    Q_OBJECT

    static QAction* OpenAction(FerroxGUI& window)
    {
        // Finds the action by its exact label, mnemonic ampersand and three dots included. A
        // changed label gives null, which the test checks before going on.
        for (QAction* action : window.findChildren<QAction*>()) {
            if (action->text() == QStringLiteral("Open &URI...")) return action;
        }
        return nullptr;
    }

private Q_SLOTS:
    void anAcceptedUriIsPassedOnAndACancelledOneIsNot_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void anAcceptedUriIsPassedOnAndACancelledOneIsNot()
    {
        QFETCH(bool, accept);
        std::unique_ptr<const PlatformStyle> platformStyle(PlatformStyle::instantiate(QStringLiteral("other")));
        std::unique_ptr<const NetworkStyle> networkStyle(NetworkStyle::instantiate(QStringLiteral("main")));
        FerroxGUI window(platformStyle.get(), networkStyle.get());
        QAction* open = OpenAction(window);
        QVERIFY(open);
        // The wallet frame enables the wallet actions; here the test does.
        open->setEnabled(true);
        QSignalSpy received(&window, &FerroxGUI::receivedURI);
        const QString uri = QStringLiteral("zorvane:notanaddress?amount=1");
        AnswerNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<OpenURIDialog*>(modal);
            // Some other modal window is closed rather than left open, so the test ends with a
            // failed count instead of waiting.
            if (!dialog) return modal->close();
            dialog->findChild<QValidatedLineEdit*>(QStringLiteral("uriEdit"))->setText(uri);
            // Called through the base class, where both methods are public; they are virtual, so
            // the dialog's own check of the text still runs.
            QDialog* asDialog = dialog;
            accept ? asDialog->accept() : asDialog->reject();
            return true;
        });
        open->trigger();
        // The text is filled in for Cancel as well, so a count of 0 there is due to the rejection
        // and not to an empty field.
        QCOMPARE(received.size(), accept ? 1 : 0);
        if (accept) QCOMPARE(received[0][0].toString(), uri);
    }
};

ZORVANE_QT_TEST(OpenURIActionTests);
#include "open_uri_action_test.moc"
