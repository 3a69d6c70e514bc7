// The message signing dialog against a wallet in the test process: its signatures and the node's
// signmessage and verifymessage commands agree both ways; changed messages, foreign or script
// addresses, undecodable or empty signatures are refused with their texts and marks; signing
// goes through the wallet model's unlock and leaves the wallet as it found it.
#include "modal_answer.h"
#include "qt_test_registry.h"

#include "screenshot.h"
#include "dialog_ground.h"
#include "icon_colours.h"

#include "qt/address_book_page.h"
#include "qt/sign_verify_message_dialog.h"
#include "qt/validated_line_edit.h"
#include "qt/wallet_model.h"

#include "key/key.h"
#include "rpc/misc.h"
#include "primitives/script.h"
#include "primitives/script_ids.h"
#include "script/standard.h"
#include "textforms/base58_address.h"
#include "wallet/rpc_wallet_commands.h"
#include "wallet/wallet.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <univalue.h>

#include <string>

namespace {

// The three style sheets are compared letter by letter with what the dialog sets, so a change of
// colour there has to be made here as well.
const QString INVALID_STYLE = QStringLiteral("background:#FF8080");
const QString RED = QStringLiteral("QLabel { color: red; }");
const QString GREEN = QStringLiteral("QLabel { color: green; }");

// One tab's widgets: the address, the message, the signature (output or input) and the status.
struct Tab {
    QValidatedLineEdit* address;
    QPlainTextEdit* message;
    QLineEdit* signature;
    QLabel* status;
    QPushButton* go;
};

// Stops the whole test program with the name of the missing widget, so callers may use the result
// without a null check.
template <typename T>
T* Child(const QWidget& dialog, const char* name)
{
    T* child = dialog.findChild<T*>(QLatin1String(name));
    if (!child) qFatal("no widget %s", name);
    return child;
}

// Gathers the widgets whose names end in _SM. The braces fill Tab by position, so their order must
// stay that of its fields.
Tab SignTab(const SignVerifyMessageDialog& d)
{
    return {Child<QValidatedLineEdit>(d, "addressIn_SM"), Child<QPlainTextEdit>(d, "messageIn_SM"),
            Child<QLineEdit>(d, "signatureOut_SM"), Child<QLabel>(d, "statusLabel_SM"),
            Child<QPushButton>(d, "signMessageButton_SM")};
}

// The same for the names ending in _VM; here the signature field is an input.
Tab VerifyTab(const SignVerifyMessageDialog& d)
{
    return {Child<QValidatedLineEdit>(d, "addressIn_VM"), Child<QPlainTextEdit>(d, "messageIn_VM"),
            Child<QLineEdit>(d, "signatureIn_VM"), Child<QLabel>(d, "statusLabel_VM"),
            Child<QPushButton>(d, "verifyMessageButton_VM")};
}

// Packs the arguments of a node command into the positional array that signmessage and
// verifymessage take.
UniValue Strings(std::initializer_list<std::string> values)
{
    UniValue params(UniValue::VARR);
    for (const std::string& value : values) params.push_back(value);
    return params;
}

// Makes a new key on each call and gives it to no wallet, so the address is valid but nobody in
// the test can sign for it.
std::string ForeignAddress()
{
    CKey key;
    key.MakeNewKey(true);
    return CFerroxAddress(key.GetPubKey().GetID()).ToString();
}

// A well-formed address that encodes a script's ID and no key's. It passes the check for a valid
// address and fails only at the later one for a key.
std::string ScriptAddress() { return CFerroxAddress(CScriptID(CScript() << OP_TRUE)).ToString(); }

// Fills the verify tab and presses its button.
void Verify(const Tab& tab, const std::string& address, const QString& message, const QString& signature)
{
    tab.address->setText(QString::fromStdString(address));
    tab.message->setPlainText(message);
    tab.signature->setText(signature);
    // The click runs the dialog's handler before it returns, so status and marks can be read right
    // after this function.
    tab.go->click();
}

// The closing sentences that several refusals share; the tables below put the specific reason in
// front.
const QString CHECK_ADDRESS = QStringLiteral("Please check the address and try again.");
const QString CHECK_SIGNATURE = QStringLiteral("Please check the signature and try again.");

} // namespace

// Covers the verify tab and what both tabs have in common. No dialog here gets a wallet model,
// since checking a signature takes only the address, the message and the signature.
class VerifyMessageDialogTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row changes one input of a valid triple, so the status it expects belongs to that
    // change alone.
    void verifiesWhatSignmessageSigned_data()
    {
        QTest::addColumn<QString>("message");     // what the verify tab holds
        // "-" stands for a field that is really empty, as "" already means the node's signature.
        QTest::addColumn<QString>("signature");   // "" for the signature signmessage gave
        QTest::addColumn<int>("address");         // 0 the signer's, 1 another key's, 2 a script's, 3 no address
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("marked");      // the field shown invalid, if any
        const QString failed = QStringLiteral("<nobr>Message verification failed.</nobr>");
        // The message holds a line break, a tab and a trailing space. If the dialog trimmed or
        // rewrote any of them, the digest would differ and this row would fail.
        QTest::newRow("the signed message") << "two lines\n\tand a tab " << "" << 0 << true
                                            << "<nobr>Message verified.</nobr>" << "";
        // The "!" takes the place of the final space, so the length stays the same and only the
        // content differs.
        QTest::newRow("one character changed") << "two lines\n\tand a tab!" << "" << 0 << false << failed << "";
        QTest::newRow("trailing line break") << "two lines\n\tand a tab \n" << "" << 0 << false << failed << "";
        // All inputs are well formed here: a key can be recovered from the signature, but it does
        // not belong to this address. So the status is red and no field is marked.
        QTest::newRow("another key's address") << "two lines\n\tand a tab " << "" << 1 << false << failed << "";
        QTest::newRow("script address")
            << "two lines\n\tand a tab " << "" << 2 << false
            << "The entered address does not refer to a key. " + CHECK_ADDRESS << "address";
        // Unlike a script address, text that is no address at all is reported in the status only.
        QTest::newRow("not an address") << "two lines\n\tand a tab " << "" << 3 << false
                                        << "The entered address is invalid. " + CHECK_ADDRESS << "";
        // An empty text decodes without error to zero bytes, so it is refused for not matching and
        // not for its encoding.
        QTest::newRow("empty signature")
            << "two lines\n\tand a tab " << "-" << 0 << false
            << "The signature did not match the message digest. " + CHECK_SIGNATURE << "signature";
        // The asterisk is not in the base64 alphabet, so this one already fails at decoding.
        QTest::newRow("bad base64") << "two lines\n\tand a tab " << "not*base64" << 0 << false
                                    << "The signature could not be decoded. " + CHECK_SIGNATURE << "signature";
        // Valid base64, but four characters give only three bytes where a signature has 65, so no
        // key can be recovered from it.
        QTest::newRow("too short")
            << "two lines\n\tand a tab " << "AAAA" << 0 << false
            << "The signature did not match the message digest. " + CHECK_SIGNATURE << "signature";
    }

    void verifiesWhatSignmessageSigned()
    {
        QFETCH(QString, message);
        QFETCH(QString, signature);
        QFETCH(int, address);
        QFETCH(bool, verified);
        QFETCH(QString, status);
        QFETCH(QString, marked);
        // The ground comes first because signmessage below signs with its wallet.
        DialogGround ground;
        const std::string signed_ = "two lines\n\tand a tab ";
        // The node signs the same text with the same address in every row; the row decides only
        // what the verify tab is given.
        const QString fromNode = QString::fromStdString(
            signmessage(Strings({ground.OwnAddress(), signed_}), false).get_str());
        // The row's address number is the index into this array, so its order must match the
        // numbers explained at the column.
        const std::string addresses[] = {ground.OwnAddress(), ForeignAddress(), ScriptAddress(), "notAnAddress"};
        // This step must come before the next. The other way round, "-" would first become empty
        // and then be replaced by the node's signature, and the empty case would never be tested.
        if (signature.isEmpty()) signature = fromNode;
        if (signature == QLatin1String("-")) signature.clear();

        SignVerifyMessageDialog dialog(nullptr, nullptr); // verifying needs no wallet
        const Tab tab = VerifyTab(dialog);
        Verify(tab, addresses[address], message, signature);
        QCOMPARE(tab.status->text(), status);
        QCOMPARE(tab.status->styleSheet(), verified ? GREEN : RED);
        // An unmarked field has an empty style sheet, which equals a null QString in Qt's
        // comparison.
        QCOMPARE(tab.address->styleSheet(), marked == QLatin1String("address") ? INVALID_STYLE : QString());
        QCOMPARE(tab.signature->styleSheet(), marked == QLatin1String("signature") ? INVALID_STYLE : QString());
        // Verification changes no input.
        QCOMPARE(tab.address->text(), QString::fromStdString(addresses[address]));
        QCOMPARE(tab.message->toPlainText(), message);
        QCOMPARE(tab.signature->text(), signature);
    }

    void clearEmptiesTheVerifyTab()
    {
        DialogGround ground;
        SignVerifyMessageDialog dialog(nullptr, nullptr);
        dialog.showVerifyTab(true);
        const Tab tab = VerifyTab(dialog);
        // A script address is used because it leaves both a mark and a status text behind, which
        // gives the clear button something to remove.
        Verify(tab, ScriptAddress(), QStringLiteral("m"), QStringLiteral("!!"));
        // Makes sure the mark is there, so that finding it gone after the click says something.
        QCOMPARE(tab.address->styleSheet(), INVALID_STYLE);
        Child<QPushButton>(dialog, "clearButton_VM")->click();
        QVERIFY(tab.address->text().isEmpty());
        QVERIFY(tab.message->toPlainText().isEmpty());
        QVERIFY(tab.signature->text().isEmpty());
        QVERIFY(tab.status->text().isEmpty());
        QCOMPARE(tab.address->styleSheet(), QString());
    }

    // Covers the calls through which other parts of the program open this dialog. The bool of the
    // two show functions says whether to show the window as well; with false only the tab changes.
    void tabsAndAddressesAsTheViewHandsThem()
    {
        SignVerifyMessageDialog dialog(nullptr, nullptr);
        QTabWidget* tabs = Child<QTabWidget>(dialog, "tabWidget");
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Signatures - Sign / Verify a Message"));
        dialog.showVerifyTab(false);
        QCOMPARE(tabs->currentIndex(), 1);
        // The tab has changed by now, yet the window must still be closed.
        QVERIFY(!dialog.isVisible());
        dialog.showSignTab(true);
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(dialog.isVisible());
        QCOMPARE(SignTab(dialog).signature->placeholderText(), QStringLiteral("Click \"Sign Message\" to generate signature"));
        dialog.setVerifyAddress(QStringLiteral("addr"));
        QCOMPARE(VerifyTab(dialog).address->text(), QStringLiteral("addr"));
        // The paste button takes the clipboard's text as it is; whether it is an address is
        // checked only when signing.
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        Child<QPushButton>(dialog, "pasteButton_SM")->click();
        QCOMPARE(SignTab(dialog).address->text(), QStringLiteral("pasted"));
    }

    // The pen and the tick are drawn in one colour on the blue "Sign Message" and "Verify
    // Message" buttons: white, as the buttons' text.
    void theActionButtonsIconsShowOnTheirBlue()
    {
        SignVerifyMessageDialog dialog(nullptr, nullptr);
        // Looks at the icon itself, so the result does not depend on the tab that is in front.
        QVERIFY(DrawnInWhite(SignTab(dialog).go->icon()));
        QVERIFY(DrawnInWhite(VerifyTab(dialog).go->icon()));
        // Each picture needs its own tab in front; false keeps the window from being opened for
        // it.
        dialog.showSignTab(false);
        QVERIFY(SaveScreenshot(dialog, QStringLiteral("sign-message-buttons")));
        dialog.showVerifyTab(false);
        QVERIFY(SaveScreenshot(dialog, QStringLiteral("verify-message-buttons")));
    }
};

// Covers the sign tab. Signing needs a private key, so each test but
// signingWithoutModelDoesNothing gives the dialog the ground's wallet model.
class SignMessageDialogTests : public QObject
{
    Q_OBJECT

    // A dialog over the ground's model with the sign tab filled in.
    static void fillSignTab(const Tab& tab, const std::string& address, const QString& message)
    {
        tab.address->setText(QString::fromStdString(address));
        tab.message->setPlainText(message);
    }

private Q_SLOTS:
    // Signs once in the dialog and has the result checked twice, by the node's command and by the
    // dialog's other tab. Each check also gets a changed message and must refuse it.
    void signsWhatTheNodeAndTheVerifyTabAccept()
    {
        DialogGround ground;
        SignVerifyMessageDialog dialog(nullptr, nullptr);
        dialog.setModel(&ground.Model());
        const Tab sign = SignTab(dialog);
        const QString message = QStringLiteral("pay 5 to Bob\n\tby Friday ");
        fillSignTab(sign, ground.OwnAddress(), message);
        sign.go->click();
        QCOMPARE(sign.status->text(), QStringLiteral("<nobr>Message signed.</nobr>"));
        QCOMPARE(sign.status->styleSheet(), GREEN);
        const QString signature = sign.signature->text();
        // Base64 turns three bytes into four characters. 65 bytes are 21 full groups, 84
        // characters, and two bytes over, which become three characters and one "=", 88 in all.
        QCOMPARE(signature.size(), 88); // 65 bytes
        // The length alone would also fit 64 or 66 bytes. 64 would end in "==" and 66 in no "=" at
        // all, so exactly one proves the 65.
        QVERIFY(signature.endsWith(QLatin1Char('=')) && !signature.endsWith(QStringLiteral("==")));

        const std::string address = ground.OwnAddress();
        QVERIFY(verifymessage(Strings({address, signature.toStdString(), message.toStdString()}), false).get_bool());
        // One line break added at the end is enough for the node to refuse, as it is in the verify
        // tab.
        QVERIFY(!verifymessage(Strings({address, signature.toStdString(), message.toStdString() + "\n"}), false)
                     .get_bool());

        const Tab verify = VerifyTab(dialog);
        // Both tabs belong to one dialog but keep separate fields, so address, message and
        // signature are passed over by hand.
        Verify(verify, address, message, signature);
        QCOMPARE(verify.status->text(), QStringLiteral("<nobr>Message verified.</nobr>"));
        QCOMPARE(verify.status->styleSheet(), GREEN);
        dialog.showSignTab(true);
        QVERIFY(SaveScreenshot(dialog, QStringLiteral("sign-message")));
        dialog.showVerifyTab(true);
        QVERIFY(SaveScreenshot(dialog, QStringLiteral("verify-message")));
        // The 5 has become a 6. This follows a successful check in the same tab, so the green
        // status must also turn red again.
        Verify(verify, address, QStringLiteral("pay 6 to Bob\n\tby Friday "), signature);
        QCOMPARE(verify.status->text(), QStringLiteral("<nobr>Message verification failed.</nobr>"));
        QCOMPARE(verify.status->styleSheet(), RED);
    }

    // The first two rows share a text, since in both the address is fine and only the private key
    // is missing. The mark appears only for an address that leads to no key.
    void refusesAddressesWithoutItsKey_data()
    {
        QTest::addColumn<int>("address"); // 0 another key's, 1 watch-only, 2 a script's, 3 no address
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("marked");
        const QString unavailable = QStringLiteral("Private key for the entered address is not available.");
        QTest::newRow("another key's") << 0 << unavailable << false;
        // The wallet knows this address and watches its coins, but that does not let it sign.
        QTest::newRow("watch-only") << 1 << unavailable << false;
        QTest::newRow("script") << 2 << "The entered address does not refer to a key. " + CHECK_ADDRESS << true;
        QTest::newRow("not an address") << 3 << "The entered address is invalid. " + CHECK_ADDRESS << false;
    }

    void refusesAddressesWithoutItsKey()
    {
        QFETCH(int, address);
        QFETCH(QString, status);
        QFETCH(bool, marked);
        DialogGround ground;
        CKey watched;
        watched.MakeNewKey(true);
        // Adds only the output script. The private key stays in the local variable and never
        // reaches the wallet.
        QVERIFY(ground.Wallet().AddWatchOnly(GetScriptForDestination(watched.GetPubKey().GetID())));
        const std::string addresses[] = {ForeignAddress(), CFerroxAddress(watched.GetPubKey().GetID()).ToString(),
                                         ScriptAddress(), "notAnAddress"};
        SignVerifyMessageDialog dialog(nullptr, nullptr);
        dialog.setModel(&ground.Model());
        const Tab sign = SignTab(dialog);
        // Planted so that the test can see a refusal empty the field. Otherwise an old signature
        // would stand beside the new address as if it belonged to it.
        sign.signature->setText(QStringLiteral("an earlier signature"));
        fillSignTab(sign, addresses[address], QStringLiteral("m"));
        sign.go->click();
        QCOMPARE(sign.status->text(), status);
        QCOMPARE(sign.status->styleSheet(), RED);
        QVERIFY(sign.signature->text().isEmpty());
        QCOMPARE(sign.address->styleSheet(), marked ? INVALID_STYLE : QString());
    }

    void signingWithoutModelDoesNothing()
    {
        SignVerifyMessageDialog dialog(nullptr, nullptr);
        const Tab sign = SignTab(dialog);
        sign.signature->setText(QStringLiteral("an earlier signature"));
        // With a model this address would be marked and the old signature removed, as the test
        // above shows. Here everything stays as it was, so the handler returns before it touches a
        // field.
        fillSignTab(sign, ScriptAddress(), QStringLiteral("m"));
        sign.go->click();
        QCOMPARE(sign.signature->text(), QStringLiteral("an earlier signature"));
        QVERIFY(sign.status->text().isEmpty());
        QCOMPARE(sign.address->styleSheet(), QString());
    }

    // The message gets signed exactly when the passphrase is given, whichever of the two states
    // the wallet starts in.
    void signingUnlocksAndPutsTheWalletBack_data()
    {
        QTest::addColumn<int>("before");   // the wallet's state: 1 locked, 2 unlocked for mixing only
        QTest::addColumn<bool>("answer");  // whether the user gives the passphrase
        QTest::addColumn<bool>("signed_");
        QTest::newRow("locked, unlocked") << 1 << true << true;
        QTest::newRow("locked, cancelled") << 1 << false << false;
        QTest::newRow("mixing only, unlocked") << 2 << true << true;
        QTest::newRow("mixing only, cancelled") << 2 << false << false;
    }

    // Signing needs the wallet fully unlocked. The test plays the user who is asked for the
    // passphrase and then checks that the wallet is back in its earlier state, whether or not it
    // was opened.
    void signingUnlocksAndPutsTheWalletBack()
    {
        QFETCH(int, before);
        QFETCH(bool, answer);
        QFETCH(bool, signed_);
        DialogGround ground;
        WalletModel& model = ground.Model();
        QVERIFY(ground.Encrypt("the passphrase"));
        // The last argument limits the unlock to mixing and leads to state 2. Without this step
        // the newly encrypted wallet is locked, which is state 1.
        if (before == 2) QVERIFY(model.setWalletLocked(false, DialogGround::Secure("the passphrase"), true));
        QCOMPARE(ground.LockState(), before);
        int asked = 0;
        // Stands in for the passphrase window. Sender and receiver are in the same thread, so the
        // lambda runs inside the click below and the model sees the new lock state as soon as it
        // returns.
        connect(&model, &WalletModel::requireUnlock, &model, [&](bool fForMixingOnly) {
            ++asked;
            // Even a wallet already open for mixing must be asked for the full unlock, because the
            // mixing state does not allow signing.
            QVERIFY(!fForMixingOnly);
            // Without an answer the lambda leaves the lock state alone, which the model takes as a
            // cancelled unlock.
            if (answer) QVERIFY(model.setWalletLocked(false, DialogGround::Secure("the passphrase"), false));
        });
        SignVerifyMessageDialog dialog(nullptr, nullptr);
        dialog.setModel(&model);
        const Tab sign = SignTab(dialog);
        fillSignTab(sign, ground.OwnAddress(), QStringLiteral("locked away"));
        sign.go->click();
        // One request for each click: the user must not be asked a second time after cancelling.
        QCOMPARE(asked, 1);
        QCOMPARE(sign.signature->text().isEmpty(), !signed_);
        QCOMPARE(sign.status->text(), signed_ ? QStringLiteral("<nobr>Message signed.</nobr>")
                                              : QStringLiteral("Wallet unlock was cancelled."));
        // For state 2 this means going back to mixing only, neither staying fully open nor ending
        // up locked.
        QCOMPARE(ground.LockState(), before);
        if (signed_) {
            // Runs with the wallet closed again, which does no harm, as verifying uses no private
            // key.
            QVERIFY(verifymessage(Strings({ground.OwnAddress(), sign.signature->text().toStdString(), "locked away"}),
                                  false)
                        .get_bool());
        }
    }

    void aCancelledAddressBookKeepsTheAddress()
    {
        DialogGround ground;
        SignVerifyMessageDialog dialog(nullptr, nullptr);
        dialog.setModel(&ground.Model());
        // Any text will do, as the address is not checked until signing.
        dialog.setSignAddress(QStringLiteral("kept"));
        QPushButton* book = Child<QPushButton>(dialog, "addressBookButton_SM");
        QVERIFY(book->isEnabled());
        // Records that the window closed below really was the address book; without it the test
        // would also pass if no such page had opened.
        bool fPageShown = false;
        // Has to be set up before the click, because the click does not return until the modal
        // page is closed.
        AnswerNextModal([&](QWidget* modal) {
            fPageShown = qobject_cast<AddressBookPage*>(modal) != nullptr;
            // Closing the page without a choice counts as cancelling, so no address is handed
            // back.
            return modal->close();
        });
        book->click();
        QVERIFY(fPageShown);
        QCOMPARE(SignTab(dialog).address->text(), QStringLiteral("kept"));
    }

    void clickingTheSignatureSelectsIt()
    {
        DialogGround ground;
        SignVerifyMessageDialog dialog(nullptr, nullptr);
        dialog.setModel(&ground.Model());
        dialog.showSignTab(true);
        const Tab sign = SignTab(dialog);
        fillSignTab(sign, ground.OwnAddress(), QStringLiteral("m"));
        sign.go->click();
        // Confirms that there is a status text, so that its absence after the mouse click is the
        // work of that click.
        QVERIFY(!sign.status->text().isEmpty());
        // A click selects the whole signature, ready to be copied, and removes the status of the
        // last signing.
        QTest::mouseClick(sign.signature, Qt::LeftButton);
        QCOMPARE(sign.signature->selectedText(), sign.signature->text());
        QVERIFY(sign.status->text().isEmpty());
        // The clear button empties the tab.
        Child<QPushButton>(dialog, "clearButton_SM")->click();
        QVERIFY(sign.address->text().isEmpty());
        QVERIFY(sign.message->toPlainText().isEmpty());
        QVERIFY(sign.signature->text().isEmpty());
    }
};

ZORVANE_QT_TEST(VerifyMessageDialogTests);
ZORVANE_QT_TEST(SignMessageDialogTests);
#include "sign_verify_message_dialog_test.moc"
