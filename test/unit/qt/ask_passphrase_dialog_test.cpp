// The passphrase dialog in each mode: which fields it shows and needs, the 1024-character limit,
// the Caps Lock guess, the boxes after a refused request (with the fields wiped), and the
// conversion of a field's text into page-locked memory.
#include "qt_test_registry.h"

#include "modal_answer.h"
#include "screenshot.h"
#include "dialog_ground.h"
#include "failing_db_syncs.h"

#include "qt/ask_passphrase_dialog.h"
#include "qt/secure_text.h"
#include "qt/wallet_model.h"
#include "util/shutdown.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

// Drives the real dialog by finding its child widgets by object name, filling the fields, clicking
// OK and then reading back the message boxes, the dialog's accepted and rejected signals, the
// fields and the wallet's lock state. The helpers in the unnamed namespace carry that path:
// answers to the boxes have to be arranged before the click, because the click does not return
// while a modal box is open. Tests that need a wallet build their own DialogGround and hand its
// model to the dialog before pressing OK. The encryption that succeeds sits in a second class,
// since the quit it leaves behind would spoil whatever ran after it.
Q_DECLARE_METATYPE(AskPassphraseDialog::Mode)

namespace {

using Mode = AskPassphraseDialog::Mode;

// Finds field n, from 1 to 3, by its object name, so n = 2 looks up "passEdit2". Renaming the
// widget in the dialog makes findChild return null, and the callers use the result unchecked.
QLineEdit* Field(const AskPassphraseDialog& dialog, int n)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("passEdit%1").arg(n));
}

QPushButton* OkButton(const AskPassphraseDialog& dialog)
{
    return dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
}

QString CapsText(const AskPassphraseDialog& dialog)
{
    return dialog.findChild<QLabel*>(QStringLiteral("capsLabel"))->text();
}

// What pressing OK led to: the message boxes, answered in turn with the given buttons (a box
// that never came keeps an empty title), and how the dialog ended, if it did.
struct Pressed {
    // One slot for each answer, in the order given, so boxes[1] is the second box that came up.
    std::vector<SeenMessageBox> boxes;
    // Counts of signals, not flags: 1 means the dialog ended that way exactly once, and a sum of 0
    // with rejected means that it stayed open.
    int accepted = 0;
    int rejected = 0;
};

// Arranges the answers, clicks OK and collects what happened. QAbstractButton::click() does
// nothing on a disabled button, so a dialog whose needed fields are empty yields untouched boxes
// and zero counts. If more boxes come than there are answers, nothing here closes the extra one.
Pressed PressOk(AskPassphraseDialog& dialog, const std::vector<QMessageBox::StandardButton>& answers)
{
    Pressed pressed;
    // Sized before the answers are arranged, because each is given a reference to its element;
    // growing the vector later could move the elements and leave those references dangling.
    pressed.boxes.resize(answers.size());
    // Answers meant for boxes that never came must not touch a later test's.
    auto live = std::make_shared<bool>(true);
    for (size_t i = 0; i < answers.size(); ++i) AnswerNextMessageBoxWhile(pressed.boxes[i], answers[i], live);
    // The spies have to exist before the click, since they count only signals emitted after their
    // construction.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    OkButton(dialog)->click();
    *live = false;
    pressed.accepted = accepted.count();
    pressed.rejected = rejected.count();
    return pressed;
}

// Shared by the four refusal rows with a wrong passphrase; the box's title, not this text, tells
// unlocking, decrypting and changing apart.
const QString WRONG_PASSPHRASE = QStringLiteral("The passphrase entered for the wallet decryption was incorrect.");

} // namespace

// The slots are independent: each builds its own dialog, and those that need a wallet build that
// too, so they hold no common state in members. Qt Test runs a slot once for each row of the
// function with the same name plus "_data".
class AskPassphraseDialogTests : public QObject
{
    Q_OBJECT

    void expectFieldsWiped(const AskPassphraseDialog& dialog)
    {
        // A failing QVERIFY returns only from this helper. The test is marked as failed, but the
        // calling slot goes on with its next line.
        for (int n = 1; n <= 3; ++n) QVERIFY(Field(dialog, n)->text().isEmpty());
        QVERIFY(!OkButton(dialog)->isEnabled());
    }

private Q_SLOTS:
    // The digits name fields: "23" stands for fields 2 and 3. In each row the shown and the needed
    // fields are the same, but they are separate columns because the test checks visibility and
    // the OK button separately.
    void modesShowTheirFields_data()
    {
        // A column of this type, and QFETCH of it, work only because the mode is declared as a
        // metatype at the top, outside any namespace.
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown"); // digits of the visible fields
        QTest::addColumn<QString>("needed"); // digits of the fields OK waits for
        QTest::addColumn<bool>("mixingBox");
        QTest::newRow("encrypt") << Mode::Encrypt << "Encrypt wallet" << "23" << "23" << false;
        QTest::newRow("unlock for mixing") << Mode::UnlockMixing << "Unlock wallet" << "1" << "1" << true;
        QTest::newRow("unlock") << Mode::Unlock << "Unlock wallet" << "1" << "1" << false;
        QTest::newRow("change") << Mode::ChangePass << "Change passphrase" << "123" << "123" << false;
        QTest::newRow("decrypt") << Mode::Decrypt << "Decrypt wallet" << "1" << "1" << false;
    }

    void modesShowTheirFields()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QFETCH(QString, needed);
        QFETCH(bool, mixingBox);
        AskPassphraseDialog dialog(mode);
        // isVisible() is true only once the window itself is shown, so without this call the
        // checks for visible widgets would fail.
        dialog.show();
        QCOMPARE(dialog.windowTitle(), title);
        QCheckBox* mixing = dialog.findChild<QCheckBox*>(QStringLiteral("mixingOnlyCheckBox"));
        QCOMPARE(mixing->isVisible(), mixingBox);
        // The box starts ticked exactly where it is offered, so unlocking for mixing is limited to
        // mixing unless the user unticks it.
        QCOMPARE(mixing->isChecked(), mixingBox);
        for (int n = 1; n <= 3; ++n) {
            const bool visible = shown.contains(QString::number(n));
            QCOMPARE(Field(dialog, n)->isVisible(), visible);
            QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("passLabel%1").arg(n))->isVisible(), visible);
            QCOMPARE(Field(dialog, n)->echoMode(), QLineEdit::Password);
        }
        QVERIFY(!OkButton(dialog)->isEnabled());
        // OK waits for every needed field, whatever the others hold; a hidden field never counts.
        for (int n = 1; n <= 3; ++n) {
            if (!needed.contains(QString::number(n))) Field(dialog, n)->setText(QStringLiteral("x"));
        }
        QVERIFY(!OkButton(dialog)->isEnabled());
        // Fills the needed fields one by one, checking before each that OK is still off. For "123"
        // the button is checked with none, one and two fields filled, and may come on only after
        // the third.
        for (int i = 0; i < needed.size(); ++i) {
            QVERIFY(!OkButton(dialog)->isEnabled());
            Field(dialog, needed.mid(i, 1).toInt())->setText(QStringLiteral("secret"));
        }
        QVERIFY(OkButton(dialog)->isEnabled());
        // Emptying a single needed field must switch OK off again; for "23" that is field 2, while
        // field 3 keeps its text.
        Field(dialog, needed.left(1).toInt())->clear();
        QVERIFY(!OkButton(dialog)->isEnabled());
    }

    void fieldsStopAt1024Characters()
    {
        AskPassphraseDialog dialog(Mode::ChangePass);
        const QString tooLong(1100, QLatin1Char('p'));
        for (int n = 1; n <= 3; ++n) {
            // insert() cuts the text to what still fits the maximum length: of 1100 characters,
            // 1024 stay and 76 are dropped.
            Field(dialog, n)->insert(tooLong); // as a paste does
            QCOMPARE(Field(dialog, n)->text().size(), 1024);
        }
        // Keys typed into a full field must be dropped, not replace or push out earlier
        // characters, so the text is still 1024 times "p".
        QTest::keyClicks(Field(dialog, 1), QStringLiteral("qq"));
        QCOMPARE(Field(dialog, 1)->text(), QString(1024, QLatin1Char('p')));
    }

    // A letter gives the state away when its case disagrees with Shift: "A" without Shift or "a"
    // with Shift means on, while "a" without or "A" with Shift means off. Digits say nothing and
    // leave the last guess standing. The steps build on one another, as each check depends on the
    // guess left by the keys before it.
    void capsLockIsGuessedFromLetters()
    {
        AskPassphraseDialog dialog(Mode::Unlock);
        QLineEdit* field = Field(dialog, 1);
        const QString warning = QStringLiteral("Warning: The Caps Lock key is on!");
        QVERIFY(CapsText(dialog).isEmpty());
        // Before any letter nothing is known, so a digit must not bring up the warning.
        QTest::keyClick(field, '1');
        QVERIFY(CapsText(dialog).isEmpty());
        QTest::keyClick(field, 'A'); // a capital without Shift
        QCOMPARE(CapsText(dialog), warning);
        QTest::keyClick(field, '1'); // a digit changes nothing
        QCOMPARE(CapsText(dialog), warning);
        QTest::keyClick(field, 'a');
        QVERIFY(CapsText(dialog).isEmpty());
        QTest::keyClick(field, '1');
        QVERIFY(CapsText(dialog).isEmpty());
        QTest::keyClick(field, 'a', Qt::ShiftModifier); // a small letter with Shift
        QCOMPARE(CapsText(dialog), warning);
        QTest::keyClick(field, 'A', Qt::ShiftModifier);
        QVERIFY(CapsText(dialog).isEmpty());
        QTest::keyClick(field, 'Z');
        QCOMPARE(CapsText(dialog), warning);
        // A letter beyond ASCII, as a keyboard layout that has one sends it.
        QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0x00E9)));
        // Built by hand because keyClick() takes ASCII characters. sendEvent() delivers it before
        // returning, and a small letter without Shift turns the guess left on by "Z" to off.
        QApplication::sendEvent(field, &accented);
        QVERIFY(CapsText(dialog).isEmpty());
        // The Caps Lock key itself, reaching the dialog, turns the guess over.
        QTest::keyClick(&dialog, Qt::Key_CapsLock);
        // The accented letter left the guess at off, so the first press of the key turns it on and
        // the second turns it off again. One click is a press and a release, yet it must count
        // once.
        QCOMPARE(CapsText(dialog), warning);
        QTest::keyClick(&dialog, Qt::Key_CapsLock);
        QVERIFY(CapsText(dialog).isEmpty());
        // Typing goes on: the filter never eats a key.
        QCOMPARE(field->text(), QStringLiteral("1A1a1aAZ") + QChar(0x00E9));
    }

    void withoutModelOkDoesNothing()
    {
        AskPassphraseDialog dialog(Mode::Unlock);
        Field(dialog, 1)->setText(QStringLiteral("secret"));
        // No answers are arranged, as no box may come. The text stays in the field here, unlike
        // after a request that went to a wallet.
        const Pressed pressed = PressOk(dialog, {});
        QCOMPARE(pressed.accepted + pressed.rejected, 0);
        QCOMPARE(Field(dialog, 1)->text(), QStringLiteral("secret"));
    }

    void encryptAsksFirstThenFindsTheMismatch()
    {
        // Declared before the dialog and so destroyed after it: the dialog is given a pointer to
        // this object's model, which has to outlive it.
        DialogGround ground;
        AskPassphraseDialog dialog(Mode::Encrypt);
        dialog.setModel(&ground.Model());
        Field(dialog, 2)->setText(QStringLiteral("correct horse"));
        // Differs from the other field only in the case of the last letter, so the comparison must
        // be exact. OK is enabled all the same, as it waits for text and not for equal text.
        Field(dialog, 3)->setText(QStringLiteral("correct horsE"));
        const Pressed pressed = PressOk(dialog, {QMessageBox::Yes, QMessageBox::Ok});
        const std::vector<SeenMessageBox>& seen = pressed.boxes;
        QCOMPARE(seen[0].title, QStringLiteral("Confirm wallet encryption"));
        QCOMPARE(seen[0].text, QStringLiteral("Warning: If you encrypt your wallet and lose your passphrase, you will "
                                              "<b>LOSE ALL OF YOUR QVX</b>!<br><br>Are you sure you wish to encrypt "
                                              "your wallet?"));
        QCOMPARE(seen[0].buttons, QMessageBox::Yes | QMessageBox::Cancel);
        QCOMPARE(seen[1].title, QStringLiteral("Wallet encryption failed"));
        QCOMPARE(seen[1].text, QStringLiteral("The supplied passphrases do not match."));
        QCOMPARE(seen[1].icon, QMessageBox::Critical);
        // Wrapped in the flags type because QCOMPARE needs both sides to have the same type; the
        // two buttons joined by "|" above already have it.
        QCOMPARE(seen[1].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(pressed.accepted + pressed.rejected, 0);
        expectFieldsWiped(dialog);
        // State 0 is a wallet without encryption; 1 is locked, 2 unlocked for mixing only and 3
        // fully unlocked, as the other tests here show.
        QCOMPARE(ground.LockState(), 0);
    }

    void encryptNotConfirmedRejects()
    {
        DialogGround ground;
        AskPassphraseDialog dialog(Mode::Encrypt);
        dialog.setModel(&ground.Model());
        Field(dialog, 2)->setText(QStringLiteral("same"));
        // The passphrases match, so cancelling the question is the only reason left for stopping.
        // It closes the dialog as rejected, whereas a mismatch keeps it open.
        Field(dialog, 3)->setText(QStringLiteral("same"));
        const Pressed pressed = PressOk(dialog, {QMessageBox::Cancel});
        QCOMPARE(pressed.boxes[0].title, QStringLiteral("Confirm wallet encryption"));
        QCOMPARE(pressed.rejected, 1);
        QCOMPARE(ground.LockState(), 0);
        expectFieldsWiped(dialog);
    }

    void encryptRefusedByTheWalletStillCloses()
    {
        DialogGround ground;
        QVERIFY(ground.Encrypt("first")); // a wallet is encrypted only once
        AskPassphraseDialog dialog(Mode::Encrypt);
        dialog.setModel(&ground.Model());
        Field(dialog, 2)->setText(QStringLiteral("second"));
        Field(dialog, 3)->setText(QStringLiteral("second"));
        const Pressed pressed = PressOk(dialog, {QMessageBox::Yes, QMessageBox::Ok});
        const std::vector<SeenMessageBox>& seen = pressed.boxes;
        QCOMPARE(seen[1].title, QStringLiteral("Wallet encryption failed"));
        QCOMPARE(seen[1].text,
                 QStringLiteral("Wallet encryption failed due to an internal error. Your wallet was not encrypted."));
        QCOMPARE(seen[1].icon, QMessageBox::Critical);
        // The dialog ends as accepted although the wallet refused. Callers can't take acceptance
        // in this mode as proof that the wallet was encrypted just now.
        QCOMPARE(pressed.accepted, 1);
        expectFieldsWiped(dialog);
    }

    // The last row has a wrong old passphrase as well as differing new ones, "new" and "New", and
    // expects the text about the mismatch: that finding must win over the wrong passphrase. The
    // row before it repeats "new" correctly, so only the old passphrase is left to refuse.
    void refusedRequestsKeepTheDialogOpen_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("repeat"); // the repeated new passphrase
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("unlock, wrong passphrase") << Mode::Unlock << "" << "Wallet unlock failed"
                                                  << WRONG_PASSPHRASE;
        QTest::newRow("unlock for mixing, wrong passphrase")
            << Mode::UnlockMixing << "" << "Wallet unlock failed" << WRONG_PASSPHRASE;
        QTest::newRow("decrypt (not offered)") << Mode::Decrypt << "" << "Wallet decryption failed"
                                               << WRONG_PASSPHRASE;
        QTest::newRow("change, wrong old passphrase")
            << Mode::ChangePass << "new" << "Wallet encryption failed" << WRONG_PASSPHRASE;
        QTest::newRow("change, new passphrases differ")
            << Mode::ChangePass << "New" << "Wallet encryption failed"
            << "The supplied passphrases do not match.";
    }

    void refusedRequestsKeepTheDialogOpen()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, repeat);
        QFETCH(QString, title);
        QFETCH(QString, text);
        DialogGround ground;
        QVERIFY(ground.Encrypt("the passphrase"));
        AskPassphraseDialog dialog(mode);
        dialog.setModel(&ground.Model());
        Field(dialog, 1)->setText(QStringLiteral("not the passphrase"));
        // Filled in every mode, even where fields 2 and 3 are hidden; there they must have no
        // effect on the outcome but still be wiped.
        Field(dialog, 2)->setText(QStringLiteral("new"));
        Field(dialog, 3)->setText(repeat);
        const Pressed pressed = PressOk(dialog, {QMessageBox::Ok});
        const SeenMessageBox& seen = pressed.boxes[0];
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(pressed.accepted + pressed.rejected, 0);
        expectFieldsWiped(dialog);
        // The wallet was locked when the request was made and must still be locked after the
        // refusal.
        QCOMPARE(ground.LockState(), 1);
    }

    // Unticking the box turns an unlock for mixing (state 2) into a full one (state 3), the same
    // result as the plain unlock mode.
    void unlockAsTheBoxSays_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("untick");
        QTest::addColumn<int>("state"); // the wallet's state afterwards
        QTest::newRow("unlock") << Mode::Unlock << false << 3;
        QTest::newRow("for mixing, ticked") << Mode::UnlockMixing << false << 2;
        QTest::newRow("for mixing, unticked") << Mode::UnlockMixing << true << 3;
    }

    void unlockAsTheBoxSays()
    {
        QFETCH(Mode, mode);
        QFETCH(bool, untick);
        QFETCH(int, state);
        DialogGround ground;
        QVERIFY(ground.Encrypt("the passphrase"));
        AskPassphraseDialog dialog(mode);
        dialog.setModel(&ground.Model());
        if (untick) dialog.findChild<QCheckBox*>(QStringLiteral("mixingOnlyCheckBox"))->setChecked(false);
        Field(dialog, 1)->setText(QStringLiteral("the passphrase"));
        // No box is expected. The answer is there so that an unexpected one gets closed and shows
        // up as a title in the next check, instead of blocking the click for good.
        const Pressed pressed = PressOk(dialog, {QMessageBox::Ok});
        QVERIFY(pressed.boxes[0].title.isEmpty());
        QCOMPARE(pressed.accepted, 1);
        QCOMPARE(ground.LockState(), state);
        expectFieldsWiped(dialog);
    }

    void changedPassphraseOpensTheWallet()
    {
        DialogGround ground;
        QVERIFY(ground.Encrypt("old one"));
        // Opened first, so that the locked state found after the change is the work of the change
        // and not what encryption left behind.
        QVERIFY(ground.Model().setWalletLocked(false, DialogGround::Secure("old one")));
        AskPassphraseDialog dialog(Mode::ChangePass);
        dialog.setModel(&ground.Model());
        Field(dialog, 1)->setText(QStringLiteral("old one"));
        // A letter outside ASCII checks the conversion too: the field holds it as one character,
        // and the last line of the test unlocks the wallet with its two UTF-8 bytes.
        Field(dialog, 2)->setText(QString::fromUtf8("n\xC3\xAAw one"));
        Field(dialog, 3)->setText(QString::fromUtf8("n\xC3\xAAw one"));
        const Pressed pressed = PressOk(dialog, {QMessageBox::Ok});
        QCOMPARE(pressed.boxes[0].title, QStringLiteral("Wallet encrypted"));
        QCOMPARE(pressed.boxes[0].text, QStringLiteral("Wallet passphrase was successfully changed."));
        QCOMPARE(pressed.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(pressed.accepted, 1);
        QCOMPARE(ground.LockState(), 1); // re-keyed and locked
        // The old passphrase is tried while the wallet is still locked; after the successful
        // unlock below, a refusal would no longer be tested from the same state.
        QVERIFY(!ground.Model().setWalletLocked(false, DialogGround::Secure("old one")));
        QVERIFY(ground.Model().setWalletLocked(false, DialogGround::Secure("n\xC3\xAAw one")));
    }

    // A re-keying whose record reached the log before its sync failed is no wrong passphrase: the box
    // says that either passphrase may open the wallet after the restart.
    void aChangeWhoseSyncFailedSaysEitherPassphraseMayUnlock()
    {
        DialogGround ground;
        QVERIFY(ground.Encrypt("old one"));
        AskPassphraseDialog dialog(Mode::ChangePass);
        dialog.setModel(&ground.Model());
        Field(dialog, 1)->setText(QStringLiteral("old one"));
        Field(dialog, 2)->setText(QStringLiteral("new one"));
        Field(dialog, 3)->setText(QStringLiteral("new one"));
        // Lives outside the inner block so that the result outlasts the failing syncs, which are
        // confined to the one press of OK.
        Pressed pressed;
        {
            const FailingDbSyncs failing;
            pressed = PressOk(dialog, {QMessageBox::Ok});
        }
        QCOMPARE(pressed.boxes[0].title, QStringLiteral("Wallet encryption failed"));
        QCOMPARE(pressed.boxes[0].text,
                 QStringLiteral("The wallet's changes may not have reached the disk; check them after the restart. "
                                "The old or the new passphrase may unlock the wallet then."));
        QCOMPARE(pressed.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(ground.Model().lastWriteFailure(), WalletModel::ChangesMayBeWritten);
        // The failed write stops the node.
        QVERIFY(ShutdownRequested());
        WaitForFailureReports(30);
        // The request is a global of the process. Left set, it would still stand when the next
        // slot runs.
        fRequestShutdown = false;
    }

    void grab()
    {
        AskPassphraseDialog dialog(Mode::UnlockMixing);
        dialog.show();
        // Capitals sent without Shift bring up the Caps Lock warning, so the picture shows it
        // together with the ticked mixing box; the field itself shows no readable text.
        QTest::keyClicks(Field(dialog, 1), QStringLiteral("SECRET"));
        QApplication::processEvents(); // the layout takes the warning's width
        QVERIFY(SaveScreenshot(dialog, QStringLiteral("passphrase-unlock")));
    }

    void destroyingTheDialogWipesTheFields()
    {
        // Starts with a text that is not empty, so a wipe that never happened can't pass for one.
        // It is declared outside the block because the connected lambda still writes to it while
        // the dialog is being destroyed.
        QString lastText = QStringLiteral("unset");
        {
            AskPassphraseDialog dialog(Mode::Unlock);
            Field(dialog, 1)->setText(QStringLiteral("secret"));
            // Connected after the text is set, so the wipe is the change it sees. For the signal
            // to arrive, the field must be cleared while it still exists as a line edit, not
            // merely be freed along with the dialog.
            connect(Field(dialog, 1), &QLineEdit::textChanged, [&lastText](const QString& t) { lastText = t; });
        }
        QCOMPARE(lastText, QString());
    }

    // The rows cover UTF-8 sequences of one to four bytes; the four-byte character is a surrogate
    // pair in a QString. Lone surrogates have no valid encoding, so there the function has to
    // substitute exactly what toUtf8() does.
    void secureTextIsUtf8UpToTheFirstNul_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QStringLiteral("correct horse battery");
        QTest::newRow("latin and cjk") << QString::fromUtf8("p\xC3\xA4ss \xE5\xAF\x86\xE7\xA0\x81");
        QTest::newRow("beyond the basic plane") << QString::fromUtf8("key \xF0\x9F\x94\x91!");
        QTest::newRow("lone surrogates") << (QStringLiteral("a") + QChar(0xD800) + "b" + QChar(0xDC00));
        QTest::newRow("empty") << QString();
    }

    void secureTextIsUtf8UpToTheFirstNul()
    {
        QFETCH(QString, text);
        SecureString secure;
        AssignSecureUtf8(text, secure);
        QCOMPARE(QByteArray(secure.data(), int(secure.size())), text.toUtf8());
        // Reuses the filled string on purpose: the second call must replace the content, not
        // append to it, and must drop the NUL along with the "tail" behind it.
        AssignSecureUtf8(text + QChar(0) + QStringLiteral("tail"), secure);
        QCOMPARE(QByteArray(secure.data(), int(secure.size())), text.toUtf8());
    }
};

// Its own process: a successful encryption quits the application's event loops, after which no
// modal box of a later test could run.
class WalletEncryptionDialogTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs the whole successful path: the question is answered with Yes, the closing notice with
    // Ok, and the wallet ends encrypted and locked while the application is about to quit.
    void encryptionClosesTheProgram()
    {
        DialogGround ground;
        AskPassphraseDialog dialog(Mode::Encrypt);
        dialog.setModel(&ground.Model());
        Field(dialog, 2)->setText(QStringLiteral("ten random characters"));
        Field(dialog, 3)->setText(QStringLiteral("ten random characters"));
        const Pressed pressed = PressOk(dialog, {QMessageBox::Yes, QMessageBox::Ok});
        QCOMPARE(pressed.boxes[1].title, QStringLiteral("Wallet encrypted"));
        QCOMPARE(pressed.boxes[1].icon, QMessageBox::Warning);
        QCOMPARE(pressed.boxes[1].text,
                 QStringLiteral("<qt>Zorvane will close now to finish the encryption process. Remember that encrypting "
                                "your wallet cannot fully protect your zorvanes from being stolen by malware infecting "
                                "your computer.<br><br><b>IMPORTANT: Any previous backups you have made of your wallet "
                                "file should be replaced with the newly generated, encrypted wallet file. For security "
                                "reasons, previous backups of the unencrypted wallet file will become useless as soon "
                                "as you start using the new, encrypted wallet.</b></qt>"));
        QCOMPARE(pressed.accepted, 1);
        // The quit stays pending: an event loop started now ends at once.
        QEventLoop loop;
        // Bounds the wait. With a quit pending, exec() returns -1 at once; without one the loop
        // would run until this timer ends it with 1 after five seconds, and the comparison would
        // fail instead of hanging.
        QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
        QCOMPARE(loop.exec(), -1);
        QCOMPARE(ground.LockState(), 1);
        // One character short of the real passphrase, so it would open the wallet if the last
        // character had been lost on the way from the field.
        QVERIFY(!ground.Model().setWalletLocked(false, DialogGround::Secure("ten random character")));
        QVERIFY(ground.Model().setWalletLocked(false, DialogGround::Secure("ten random characters")));
    }
};

ZORVANE_QT_TEST(AskPassphraseDialogTests);
ZORVANE_QT_TEST(WalletEncryptionDialogTests);
#include "ask_passphrase_dialog_test.moc"
