// Every key of each dialog and window leads to one place: the walk of window_keys.h over every
// tab of the options dialog, the debug window and the message dialog, over the address book in
// each of its modes, and over the other dialogs. The main window's pages are walked by the wallet
// view's tests, its node-only form by the main window's.
#include "qt_test_registry.h"

#include "address_book_ground.h"
#include "dialog_ground.h"
#include "node_ground.h"
#include "options_ground.h"
#include "send_ground.h"
#include "window_keys.h"

#include "qt/address_book_page.h"
#include "qt/ask_passphrase_dialog.h"
#include "qt/coin_control_dialog.h"
#include "qt/edit_address_dialog.h"
#include "qt/help_message_dialog.h"
#include "qt/intro.h"
#include "qt/nocmix_config.h"
#include "qt/open_uri_dialog.h"
#include "qt/options_dialog.h"
#include "qt/options_model.h"
#include "qt/platform_style.h"
#include "qt/receive_request_dialog.h"
#include "qt/rpc_console.h"
#include "qt/send_confirmation_box.h"
#include "qt/sign_verify_message_dialog.h"
#include "qt/transaction_desc_dialog.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// The window shown, with each tab of its tab widget current in turn when it has one; every clash
// found, named by where it was met.
QStringList ClashesOnEveryTab(QWidget& window, const QString& where)
{
    // KeyClashes skips hidden widgets, so a window that was not shown would look free of clashes.
    window.show();
    // The failure is returned as if it were a clash, so the caller's isEmpty() check fails instead
    // of passing on a window that was never walked.
    if (!QTest::qWaitForWindowExposed(&window)) return {where + ": not shown"};
    QStringList clashes;
    // Pending events run first, so that the page just selected is laid out and visible before its
    // keys are read.
    const auto check = [&](const QString& place) {
        QCoreApplication::processEvents();
        for (const QString& clash : KeyClashes(window)) clashes << place + ": " + clash;
    };
    const QList<QTabWidget*> tabWidgets = window.findChildren<QTabWidget*>();
    // A window without tabs is walked once, under its plain name.
    if (tabWidgets.isEmpty()) check(where);
    for (QTabWidget* tabs : tabWidgets) {
        for (int i = 0; i < tabs->count(); ++i) {
            // Only the current tab's page is visible, so one walk cannot cover them all. A clash
            // is then named like "options / Wallet: Alt+W: ...", with the tab's text in the
            // middle.
            tabs->setCurrentIndex(i);
            check(where + " / " + tabs->tabText(i));
        }
    }
    window.hide();
    return clashes;
}

} // namespace

// The style is shared by all tests, while each test builds its own ground. The ground is declared
// before the dialogs, so it is destroyed after them and outlives every use of its models.
class WindowKeysTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<const PlatformStyle> style;

private Q_SLOTS:
    void initTestCase() { style.reset(PlatformStyle::instantiate(QStringLiteral("other"))); }

    void optionsDialog()
    {
        // Declared before the options model, so the settings are clean when the model is made and
        // stay so until it is gone.
        OptionsGround ground;
        OptionsModel model;
        QStringList clashes;
        // The dialog has two forms, with and without the wallet, and each can bring together a
        // different set of keys.
        for (bool fWallet : {true, false}) {
            OptionsDialog dialog(nullptr, fWallet);
            dialog.setModel(&model);
            clashes << ClashesOnEveryTab(dialog, fWallet ? "options" : "options without a wallet");
        }
        // Judged after both forms were walked, so one run reports every clash and not just those
        // of the first form.
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QStringLiteral("\n"))));
    }

    void debugWindow()
    {
        // The ground has to exist before the console is made and is destroyed after it.
        NodeGround ground;
        RPCConsole window(style.get());
        const QStringList clashes = ClashesOnEveryTab(window, "debug window");
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QStringLiteral("\n"))));
    }

    void messageDialog()
    {
        DialogGround ground;
        SignVerifyMessageDialog dialog(style.get(), nullptr);
        dialog.setModel(&ground.Model());
        const QStringList clashes = ClashesOnEveryTab(dialog, "sign and verify");
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QStringLiteral("\n"))));
    }

    void addressBook()
    {
        AddressBookGround ground;
        QStringList clashes;
        // Two modes and two tabs make four pages. The name of a clash carries both as their enum
        // numbers, in the form "address book mode/tab".
        for (auto mode : {AddressBookPage::ForSelection, AddressBookPage::ForEditing}) {
            for (auto tab : {AddressBookPage::SendingTab, AddressBookPage::ReceivingTab}) {
                AddressBookPage page(style.get(), mode, tab);
                page.setModel(ground.model);
                clashes << ClashesOnEveryTab(page, QStringLiteral("address book %1/%2").arg(mode).arg(tab));
            }
        }
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QStringLiteral("\n"))));
    }

    void otherDialogs()
    {
        DialogGround ground;
        QStringList clashes;
        for (auto mode : {EditAddressDialog::NewSendingAddress, EditAddressDialog::EditReceivingAddress,
                          EditAddressDialog::EditSendingAddress}) {
            // A new dialog is built for each mode, since the mode is fixed in the constructor.
            EditAddressDialog dialog(mode);
            clashes << ClashesOnEveryTab(dialog, QStringLiteral("edit address %1").arg(mode));
        }
        for (auto mode : {AskPassphraseDialog::Encrypt, AskPassphraseDialog::Unlock, AskPassphraseDialog::UnlockMixing,
                          AskPassphraseDialog::Decrypt, AskPassphraseDialog::ChangePass}) {
            AskPassphraseDialog dialog(mode);
            clashes << ClashesOnEveryTab(dialog, QStringLiteral("passphrase %1").arg(mode));
        }
        for (auto mode : {HelpMessageDialog::about, HelpMessageDialog::cmdline, HelpMessageDialog::cloakpayInfo}) {
            HelpMessageDialog dialog(nullptr, mode);
            clashes << ClashesOnEveryTab(dialog, QStringLiteral("help %1").arg(mode));
        }
        {
            // Each of the following dialogs has a block of its own, so it is destroyed before the
            // next one is made.
            Intro dialog;
            clashes << ClashesOnEveryTab(dialog, "data directory");
        }
        {
            OpenURIDialog dialog(nullptr);
            clashes << ClashesOnEveryTab(dialog, "open URI");
        }
        {
            ReceiveRequestDialog dialog;
            dialog.setModel(&ground.Options());
            clashes << ClashesOnEveryTab(dialog, "payment request");
        }
        {
            // The braces matter: with round brackets this line would declare a function. The empty
            // index stands for no transaction, which is enough for walking the keys.
            TransactionDescDialog dialog{QModelIndex()};
            clashes << ClashesOnEveryTab(dialog, "transaction details");
        }
        {
            SendConfirmationBox box(QStringLiteral("Confirm send coins"), QStringLiteral("Send?"), nullptr);
            clashes << ClashesOnEveryTab(box, "send confirmation");
        }
        {
            NocmixConfig dialog;
            dialog.setModel(&ground.Model());
            clashes << ClashesOnEveryTab(dialog, "mixing configuration");
        }
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QStringLiteral("\n"))));
    }

    void coinControlDialog()
    {
        SendGround ground;
        // The dialog takes its style and its model from the ground above, which therefore has to
        // outlive it.
        CoinControlDialog dialog(ground.Style());
        dialog.setModel(&ground.Model());
        const QStringList clashes = ClashesOnEveryTab(dialog, "coin control");
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QStringLiteral("\n"))));
    }
};

ZORVANE_QT_TEST(WindowKeysTests);
#include "window_keys_test.moc"
