// The options dialog over a model on a store of its own, offscreen.
#include "qt_test_registry.h"

#include "options_ground.h"

#include "qt/desktop_helpers.h"
#include "qt/options_dialog.h"
#include "qt/options_model.h"
#include "qt/validated_line_edit.h"
#include "qt/value_combo_box.h"

#include "net/lookup.h"
#include "net/proxy.h"
#include "util/arguments.h"
#include "wallet/mixing_client_settings.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QFocusEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Compared as a whole with the status label's style sheet, so spacing and the final semicolon
// count.
const QString RED_TEXT = QStringLiteral("QLabel { color: red; }");
const QString PROXY_ERROR = QStringLiteral("The supplied proxy address is invalid.");

// Never returns null: a missing name ends the process with that name in the message, which says
// more than a crash at the place of use.
template <typename W>
W* Child(QWidget& parent, const char* name)
{
    W* widget = parent.findChild<W*>(QLatin1String(name));
    if (!widget) qFatal("no widget %s", name);
    return widget;
}

// Delivers the focus loss directly and at once, without needing a window that really has the
// focus. The address fields are judged on this event, not on each change of text.
void LoseFocus(QWidget* w)
{
    QFocusEvent event(QEvent::FocusOut);
    QApplication::sendEvent(w, &event);
}

// Answers the next message box with the button, once it is shown.
void AnswerNextMessageBox(QMessageBox::StandardButton button)
{
    // Allocated without a parent because it must outlive this function: the caller opens the box
    // only afterwards, and the ticks run inside the box's own event loop. It polls every 10 ms
    // until the active modal widget is a message box.
    QTimer* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button] {
        QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        // Stopped before the click so that no further tick can answer a second box. deleteLater()
        // is used because this code runs inside the timer's own signal, where deleting it directly
        // would destroy the running lambda. The box must offer the wanted button, or button()
        // gives null.
        poll->stop();
        poll->deleteLater();
        box->button(button)->click();
    });
    poll->start(10);
}

// A dialog with its model already set, which fills the controls. The model is kept by pointer, so
// tests declare it before this object and it is destroyed after it.
struct OpenDialog {
    explicit OpenDialog(OptionsModel& model, bool wallet = true) : dialog(nullptr, wallet) { dialog.setModel(&model); }
    // W cannot be deduced from the name, so callers have to spell the call out, as in
    // d.operator()<QSpinBox>("databaseCache").
    template <typename W>
    W* operator()(const char* name) { return Child<W>(dialog, name); }
    QLabel* status() { return Child<QLabel>(dialog, "statusLabel"); }
    QPushButton* ok() { return Child<QPushButton>(dialog, "okButton"); }
    OptionsDialog dialog;
};

} // namespace

// Qt Test calls init() and cleanup() around each test function, so each starts on a fresh ground.
// Models and dialogs are locals of the tests and are gone before cleanup() drops the ground. The
// tests run in the order they are declared, which matters for the last one.
class OptionsDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<OptionsGround> ground;

private Q_SLOTS:
    void init() { ground = std::make_unique<OptionsGround>(); }
    void cleanup() { ground.reset(); }

    void opens_on_the_main_tab_with_nothing_overridden()
    {
        OptionsModel model;
        OpenDialog d(model);
        QCOMPARE(d.dialog.windowTitle(), QStringLiteral("Options"));
        QCOMPARE(d.dialog.size(), QSize(576, 402));
        QCOMPARE(d.operator()<QTabWidget>("tabWidget")->currentIndex(), 0);
        QCOMPARE(d.operator()<QTabWidget>("tabWidget")->count(), 5);
        QCOMPARE(d.operator()<QLabel>("overriddenByCommandLineLabel")->text(), QStringLiteral("none"));
        QVERIFY(d.ok()->isDefault());
        // Push buttons in a dialog are auto-default unless told otherwise, and would then react to
        // Enter when focused; the reset button must not.
        QVERIFY(!d.operator()<QPushButton>("resetButton")->autoDefault());
        QCOMPARE(d.status()->text(), QString());
        QVERIFY(!d.operator()<QCheckBox>("proxyReachIPv4")->isEnabled());
        QVERIFY(d.operator()<QSpinBox>("cloakPayRounds")->isHidden());
        QCOMPARE(d.operator()<QSpinBox>("databaseCache")->value(), 300);
        QCOMPARE(d.operator()<QSpinBox>("databaseCache")->maximum(), 16384);
        QCOMPARE(d.operator()<QValueComboBox>("digits")->count(), 7);
        QCOMPARE(d.operator()<QValueComboBox>("lang")->count(), 1);
        QCOMPARE(d.operator()<QValueComboBox>("lang")->currentText(), QStringLiteral("(default)"));
        QCOMPARE(d.operator()<QValueComboBox>("unit")->currentText(), QStringLiteral("QVX"));
        QVERIFY(!d.operator()<QValidatedLineEdit>("proxyIp")->isEnabled());
        QCOMPARE(d.operator()<QValidatedLineEdit>("proxyIp")->text(), QStringLiteral("127.0.0.1"));
    }

    void pending_restart_and_overridden_options_show_at_once()
    {
        // The argument is forced before the model is built and the digits are changed before the
        // dialog opens, so both labels must be right from the first filling, without a further
        // change by the user.
        ForceSetArg("-dbcache", "100");
        OptionsModel model;
        model.setData(model.index(OptionsModel::Digits), QStringLiteral("3"));
        OpenDialog d(model);
        QCOMPARE(d.status()->text(), QStringLiteral("Client restart required to activate changes."));
        QCOMPARE(d.status()->styleSheet(), RED_TEXT);
        // The expected text ends in a space, which is part of the label.
        QCOMPARE(d.operator()<QLabel>("overriddenByCommandLineLabel")->text(), QStringLiteral("-dbcache=100 "));
    }

    void hiding_the_tray_icon_disables_minimise_to_tray()
    {
        OptionsModel model;
        OpenDialog d(model);
        QCheckBox* hide = d.operator()<QCheckBox>("hideTrayIcon");
        QCheckBox* minimize = d.operator()<QCheckBox>("minimizeToTray");
        // Ticked first so that the untick forced by hiding the icon can be seen. Showing the icon
        // again only enables the box; the earlier tick does not come back.
        minimize->setChecked(true);
        hide->setChecked(true);
        QVERIFY(!minimize->isChecked());
        QVERIFY(!minimize->isEnabled());
        hide->setChecked(false);
        QVERIFY(minimize->isEnabled());
        QVERIFY(!minimize->isChecked());
    }

    void short_restart_warning_clears_after_ten_seconds()
    {
        OptionsModel model;
        OpenDialog d(model);
        QSpinBox* cache = d.operator()<QSpinBox>("databaseCache");
        // 400 differs from the default 300, so the control reports a change and the warning
        // appears before anything is written.
        cache->setValue(400);
        QCOMPARE(d.status()->text(), QStringLiteral("This change would require a client restart."));
        QCOMPARE(d.status()->styleSheet(), RED_TEXT);
        // The timer is not reachable by name, so it is picked out by its properties: active,
        // single-shot and 10000 ms.
        const QList<QTimer*> timers = d.dialog.findChildren<QTimer*>();
        QTimer* pending = nullptr;
        for (QTimer* timer : timers) {
            if (timer->isActive() && timer->interval() == 10000 && timer->isSingleShot()) pending = timer;
        }
        QVERIFY(pending);
        // Rather than waiting the ten seconds: let the same timer fire now.
        pending->start(0);
        QTRY_COMPARE(d.status()->text(), QString());
        // The mixing settings need no restart.
        d.operator()<QSpinBox>("cloakPayRounds")->setValue(5);
        QCOMPARE(d.status()->text(), QString());
    }

    // Port and address are judged at different moments: the port on each change of its text, the
    // address when its field loses the focus. That is why the address steps need LoseFocus() and
    // the port steps do not.
    void invalid_proxy_entries_disable_ok()
    {
        OptionsModel model;
        OpenDialog d(model);
        QCheckBox* socks = d.operator()<QCheckBox>("connectSocks");
        QValidatedLineEdit* ip = d.operator()<QValidatedLineEdit>("proxyIp");
        QLineEdit* port = d.operator()<QLineEdit>("proxyPort");
        socks->setChecked(true);
        QVERIFY(ip->isEnabled() && port->isEnabled());
        QVERIFY(d.ok()->isEnabled());

        port->clear();
        QVERIFY(!d.ok()->isEnabled());
        QCOMPARE(d.status()->text(), PROXY_ERROR);
        QCOMPARE(d.status()->styleSheet(), RED_TEXT);
        port->setText(QStringLiteral("9050"));
        QVERIFY(d.ok()->isEnabled());
        QCOMPARE(d.status()->text(), QString());

        // The port field takes digits in range only.
        QTest::keyClicks(port, QStringLiteral("x"));
        // Typed keys pass through the field's validator, while setText() does not, so the letter
        // has to be typed to show that it is refused.
        QCOMPARE(port->text(), QStringLiteral("9050"));

        // A host name is refused: the field wants a numeric address. The IPv6 form ::1 further
        // down is accepted.
        ip->setText(QStringLiteral("proxy.example.com"));
        QVERIFY(d.ok()->isEnabled()); // judged when the field is left
        LoseFocus(ip);
        QVERIFY(!d.ok()->isEnabled());
        QCOMPARE(d.status()->text(), PROXY_ERROR);
        ip->setText(QStringLiteral("::1"));
        LoseFocus(ip);
        QVERIFY(d.ok()->isEnabled());

        // Unticking the proxy marks its fields valid again.
        ip->setText(QStringLiteral("nonsense"));
        LoseFocus(ip);
        QVERIFY(!d.ok()->isEnabled());
        // The text is still invalid at this point, yet OK comes back, because an unused proxy must
        // not block the dialog.
        socks->setChecked(false);
        QVERIFY(d.ok()->isEnabled());
    }

    // Unlike the main proxy, a bad Tor address leaves the status line empty; the disabled OK
    // button is the one sign checked here.
    void invalid_tor_address_alone_disables_ok_silently()
    {
        OptionsModel model;
        OpenDialog d(model);
        d.operator()<QCheckBox>("connectSocksTor")->setChecked(true);
        QValidatedLineEdit* torIp = d.operator()<QValidatedLineEdit>("proxyIpTor");
        torIp->setText(QStringLiteral("tor.example"));
        LoseFocus(torIp);
        QVERIFY(!d.ok()->isEnabled());
        QCOMPARE(d.status()->text(), QString());
        // Nothing reaches the store while OK is off.
        const auto before = OptionsGround::StoreSnapshot();
        QTest::mouseClick(d.ok(), Qt::LeftButton);
        QCOMPARE(OptionsGround::StoreSnapshot(), before);
        // Rejected is also the result of a dialog that was never closed, so it shows that the
        // click did not accept; the snapshot above shows that nothing was written.
        QCOMPARE(d.dialog.result(), int(QDialog::Rejected));
    }

    void reach_boxes_show_the_nodes_proxies()
    {
        const CProxySetting local(ParseNumericEndpoint("127.0.0.1:9050", 9050));
        QVERIFY(SetNetworkProxy(NET_IPV4, local));
        QVERIFY(SetNetworkProxy(NET_IPV6, local));
        QVERIFY(SetNetworkProxy(NET_ONION, CProxySetting(ParseNumericEndpoint("127.0.0.1:9150", 9050))));
        OptionsModel model;
        OpenDialog d(model);
        QVERIFY(d.operator()<QCheckBox>("proxyReachIPv4")->isChecked());
        QVERIFY(d.operator()<QCheckBox>("proxyReachIPv6")->isChecked());
        QVERIFY(!d.operator()<QCheckBox>("proxyReachTor")->isChecked());
    }

    void cancel_writes_nothing()
    {
        OptionsModel model;
        OpenDialog d(model);
        // Taken after the model and the dialog are built, so that whatever these store on their
        // own is not counted as a write by Cancel.
        const auto before = OptionsGround::StoreSnapshot();
        d.operator()<QSpinBox>("databaseCache")->setValue(1000);
        d.operator()<QCheckBox>("coinControlFeatures")->setChecked(true);
        d.operator()<QLineEdit>("thirdPartyTxUrls")->setText(QStringLiteral("https://x/%s"));
        QTest::mouseClick(d.operator()<QPushButton>("cancelButton"), Qt::LeftButton);
        QCOMPARE(d.dialog.result(), int(QDialog::Rejected));
        QCOMPARE(OptionsGround::StoreSnapshot(), before);
        // The model keeps this option in memory as well, so the store alone would not prove that
        // it was left untouched.
        QVERIFY(!model.getCoinControlFeatures());
    }

    // OK writes all 27 mapped rows, although just three controls were changed, and in a fixed
    // order. Reordering the mappings, or adding one, changes the expected list.
    void ok_writes_every_control_in_mapper_order()
    {
        OptionsModel model;
        OpenDialog d(model);
        // A marker value: it must be replaced by the largest int when OK is pressed, which is
        // checked below.
        mixingClientSettings.nGuiBlockCount = 77;
        d.operator()<QSpinBox>("cloakPayRounds")->setValue(5);
        d.operator()<QSpinBox>("databaseCache")->setValue(512);
        d.operator()<QValueComboBox>("unit")->setCurrentIndex(1);
        // The spies are created after the controls are set, so they record what OK does and
        // nothing earlier.
        QSignalSpy written(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy rounds(&model, &OptionsModel::cloakPayRoundsChanged);
        QTest::mouseClick(d.ok(), Qt::LeftButton);
        QCOMPARE(d.dialog.result(), int(QDialog::Accepted));
        QList<int> rows;
        // The first argument of dataChanged is the top-left index, and its row is the option's
        // number in the model.
        for (const auto& call : written) rows << call.at(0).toModelIndex().row();
        const QList<int> expected = {
            OptionsModel::StartAtStartup, OptionsModel::ThreadsScriptVerif, OptionsModel::DatabaseCache,
            OptionsModel::CoinControlFeatures, OptionsModel::ShowMasternodesTab, OptionsModel::ShowAdvancedCPUI,
            OptionsModel::LowKeysWarning, OptionsModel::CloakPayMultiSession, OptionsModel::SpendZeroConfChange,
            OptionsModel::CloakPayRounds, OptionsModel::CloakPayAmount, OptionsModel::MapPortUPnP,
            OptionsModel::Listen, OptionsModel::ProxyUse, OptionsModel::ProxyIP, OptionsModel::ProxyPort,
            OptionsModel::ProxyUseTor, OptionsModel::ProxyIPTor, OptionsModel::ProxyPortTor,
            OptionsModel::HideTrayIcon, OptionsModel::MinimizeToTray, OptionsModel::MinimizeOnClose,
            OptionsModel::Digits, OptionsModel::Theme, OptionsModel::Language, OptionsModel::DisplayUnit,
            OptionsModel::ThirdPartyTxUrls};
        QCOMPARE(rows, expected);
        QCOMPARE(mixingClientSettings.nRounds.load(), 5);
        // One signal, although all rows were written: the rounds are announced once for the change
        // to 5.
        QCOMPARE(rounds.count(), 1);
        QCOMPARE(mixingClientSettings.nGuiBlockCount.load(), 2147483647);
        QCOMPARE(OptionsGround::Stored("nDatabaseCache"), QStringLiteral("512"));
        QCOMPARE(model.getDisplayUnit(), 1);
        // Raised by the new cache size, 512 instead of 300; the mixing rounds alone would not
        // raise it.
        QVERIFY(model.isRestartRequired());
        // The one theme showed chosen without a stored choice; OK stored none for it.
        QCOMPARE(d.operator()<QValueComboBox>("theme")->currentData().toString(), QStringLiteral("mrvblue"));
        QCOMPARE(OptionsGround::Stored("theme"), QString());
        // Address and port have separate rows and fields but are stored together as one text, and
        // that also with the proxy unticked.
        QCOMPARE(OptionsGround::Stored("addrProxy"), QStringLiteral("127.0.0.1:9050"));
    }

    // OK writes the rows even when nothing was edited, so the model has to compare values: writing
    // the same value again must not raise the restart flag or alter the store.
    void ok_without_changes_needs_no_restart()
    {
        OptionsModel model;
        OpenDialog d(model);
        const auto before = OptionsGround::StoreSnapshot();
        QTest::mouseClick(d.ok(), Qt::LeftButton);
        QVERIFY(!model.isRestartRequired());
        QCOMPARE(OptionsGround::StoreSnapshot(), before);
    }

    void stored_rounds_above_the_form_range_are_kept()
    {
        // Stored before the model is built, because it reads the store when constructed.
        OptionsGround::Store("nCloakPayRounds", 16);
        OptionsGround::Store("nCloakPayAmount", 5000);
        OptionsModel model;
        OpenDialog d(model);
        QSpinBox* rounds = d.operator()<QSpinBox>("cloakPayRounds");
        QCOMPARE(rounds->value(), 16);
        // A spin box clamps its value to its range. With a maximum below 16 the form would show
        // less than was stored, and OK would write the smaller number back.
        QCOMPARE(rounds->maximum(), 16);
        QCOMPARE(d.operator()<QSpinBox>("cloakPayAmount")->value(), 5000);
        QSignalSpy roundsChanged(&model, &OptionsModel::cloakPayRoundsChanged);
        // An unrelated change, so that OK has something to write while the rounds must stay as
        // they were.
        d.operator()<QCheckBox>("coinControlFeatures")->setChecked(true);
        QTest::mouseClick(d.ok(), Qt::LeftButton);
        QCOMPARE(roundsChanged.count(), 0);
        QCOMPARE(OptionsGround::Stored("nCloakPayRounds"), QStringLiteral("16"));
        QCOMPARE(mixingClientSettings.nRounds.load(), 16);
    }

    // Without a wallet the tab is taken out, but OK still succeeds, and the hidden options must
    // keep their stored values. The three seeded values would show if OK wrote back controls that
    // were never filled.
    void without_a_wallet_the_wallet_rows_come_back_unchanged()
    {
        OptionsGround::Store("fCoinControlFeatures", true);
        OptionsGround::Store("nCloakPayAmount", 500);
        OptionsGround::Store("bSpendZeroConfChange", false);
        OptionsModel model;
        OpenDialog d(model, false);
        QTabWidget* tabs = d.operator()<QTabWidget>("tabWidget");
        QCOMPARE(tabs->count(), 4);
        // The page is gone from the tab bar but still exists as a child of the dialog; otherwise
        // the lookup by name would end the process.
        QCOMPARE(tabs->indexOf(d.operator()<QWidget>("tabWallet")), -1);
        QTest::mouseClick(d.ok(), Qt::LeftButton);
        QVERIFY(model.getCoinControlFeatures());
        QCOMPARE(OptionsGround::Stored("nCloakPayAmount"), QStringLiteral("500"));
        QCOMPARE(OptionsGround::Stored("bSpendZeroConfChange"), QStringLiteral("false"));
        QVERIFY(!model.isRestartRequired());
    }

    void garbage_settings_show_defaults()
    {
        // Each text is unusable for its option in its own way: no number, no truth value, no known
        // choice and an address with one colon too many. They must be in the store before the
        // model reads it.
        OptionsGround::Store("nDatabaseCache", "huge");
        OptionsGround::Store("fUseProxy", "perhaps");
        OptionsGround::Store("digits", "eleven");
        OptionsGround::Store("addrProxy", "a:b:c");
        OptionsModel model;
        OpenDialog d(model);
        QCOMPARE(d.operator()<QSpinBox>("databaseCache")->value(), 300);
        QVERIFY(!d.operator()<QCheckBox>("connectSocks")->isChecked());
        // An index of -1 means that no entry is selected: "eleven" matches none of the choices,
        // and the box does not fall back to one.
        QCOMPARE(d.operator()<QValueComboBox>("digits")->currentIndex(), -1);
        // The stored text is cut at its last colon: a:b:c gives the address a:b, and c is left for
        // the port.
        QCOMPARE(d.operator()<QValidatedLineEdit>("proxyIp")->text(), QStringLiteral("a:b"));
        // Using the stored proxy as it is: the address is refused once looked at.
        d.operator()<QCheckBox>("connectSocks")->setChecked(true);
        QVERIFY(!d.ok()->isEnabled());
        QCOMPARE(d.status()->text(), PROXY_ERROR);
    }

    void reset_answered_with_cancel_changes_nothing()
    {
        OptionsModel model;
        // Start on login is kept outside the settings store, so it is switched on first and
        // checked separately from the snapshot.
        QVERIFY(GUIUtil::setStartOnLogin(true));
        OpenDialog d(model);
        const auto before = OptionsGround::StoreSnapshot();
        // Armed before the click, since the click returns only after the confirmation box has been
        // answered.
        AnswerNextMessageBox(QMessageBox::Cancel);
        QTest::mouseClick(d.operator()<QPushButton>("resetButton"), Qt::LeftButton);
        QCOMPARE(OptionsGround::StoreSnapshot(), before);
        QVERIFY(GUIUtil::getStartOnLogin());
        QVERIFY(!model.resetSettings);
    }

    // Last: the reset quits the application, after which no event loop of this process runs.
    void reset_answered_with_yes_empties_the_store_and_quits()
    {
        OptionsModel model;
        QVERIFY(GUIUtil::setStartOnLogin(true));
        // Gives the store an entry that the dialog has no control for, so an empty store
        // afterwards shows that the reset clears everything and not just the mapped options.
        OptionsGround::Store("strDataDir", "/somewhere");
        OpenDialog d(model);
        AnswerNextMessageBox(QMessageBox::Yes);
        QTest::mouseClick(d.operator()<QPushButton>("resetButton"), Qt::LeftButton);
        QVERIFY(OptionsGround::StoreSnapshot().isEmpty());
        QVERIFY(!GUIUtil::getStartOnLogin());
        QVERIFY(model.resetSettings);
        // Quitting leaves every new event loop at once.
        QEventLoop loop;
        // exec() returns -1 without running when the thread has already been told to quit, so this
        // proves that the quit was requested.
        QCOMPARE(loop.exec(), -1);
    }
};

ZORVANE_QT_TEST(OptionsDialogTests);
#include "options_dialog_test.moc"
