// The send page on a real wallet holding 10 and 5 QVX: validation before sending, the
// confirmation question (recipient cap, fee block, notes, escaping), the unlock road, a
// committed send, the entry list, the custom change address, the CloakPay and SwiftLock choices
// against coin control resets and lite mode, the copy actions and the outcome messages.
#include "qt_test_registry.h"

#include "modal_answer.h"
#include "screenshot.h"
#include "send_ground.h"
#include "signed_request.h"

#include "qt/amount_field.h"
#include "qt/coin_control_dialog.h"
#include "qt/desktop_helpers.h"
#include "qt/ferrox_units.h"
#include "qt/send_coins_dialog.h"
#include "qt/send_coins_entry.h"
#include "qt/send_confirmation.h"
#include "qt/send_confirmation_box.h"
#include "qt/text_format.h"
#include "qt/validated_line_edit.h"
#include "qt/wallet_model.h"
#include "qt/wallet_model_transaction.h"

#include "primitives/script_ids.h"
#include "textforms/base58_address.h"
#include "chain/chainstate_globals.h"
#include "util/process_settings.h"
#include "util/sync.h"
#include "util/ui_interface.h"
#include "wallet/coin_control.h"
#include "wallet/swiftlock_payment_limits.h"
#include "wallet/wallet.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <utility>

namespace {

constexpr CAmount QVX = PILTS_PER_COIN;
const SecureString PASSPHRASE("correct horse");

// The leading space lets the name follow a formatted number directly, as in "15.00000000" +
// Unit(). The name is looked up on each call, because it depends on the network selected at that
// moment.
QString Unit() { return " " + FerroxUnits::name(FerroxUnits::QVX); }

template <typename W>
W* Child(QWidget& parent, const char* name)
{
    // Searches the whole tree below parent by object name and gives null when nothing matches.
    // Callers use the result at once, so the names passed here have to stay equal to the object
    // names in the dialog and its entries.
    return parent.findChild<W*>(QLatin1String(name));
}

SendCoinsRecipient To(const QString& address, CAmount amount, const QString& label = QString())
{
    SendCoinsRecipient rcp;
    rcp.address = address;
    rcp.amount = amount;
    rcp.label = label;
    return rcp;
}

// What the next question box asked; it is answered with the button given.
struct SeenQuestion {
    QString title;
    QString text;
    bool asked = false;
};

// Runs look on the next send confirmation, which it must answer; any other modal is closed.
void OnNextConfirmation(std::function<void(SendConfirmationBox&)> look)
{
    // look is captured by value because this call returns before the question opens, when the
    // caller's own function object may be gone.
    AnswerNextModal([look](QWidget* modal) {
        auto* question = qobject_cast<SendConfirmationBox*>(modal);
        // A modal of another kind never reaches look, so the caller's flags keep their initial
        // values and its later checks fail, while closing the modal keeps the test from hanging on
        // it.
        if (!question) {
            modal->close();
            return;
        }
        look(*question);
    });
}

void AnswerQuestion(SeenQuestion& seen, QDialogButtonBox::StandardButton answer, const char* screenshot = nullptr)
{
    // seen is captured by reference and filled during a later Send, so it has to outlive that
    // call.
    OnNextConfirmation([&seen, answer, screenshot](SendConfirmationBox& box) {
        seen.asked = true;
        seen.title = box.windowTitle();
        seen.text = box.text();
        if (screenshot) SaveScreenshot(box, QLatin1String(screenshot));
        // The click comes last: it ends the question, so title, text and screenshot have to be
        // taken before it.
        box.button(answer)->click();
    });
}

// Where a confirmation box lay: the room its screen gives, the box and its buttons (in the box's
// coordinates).
struct QuestionGeometry {
    QRect screen;
    QRect box;
    QList<QRect> buttons;
};

// Has to be called while the question is open, because the layout and the screen it lies on are
// read from the live widget.
QuestionGeometry GeometryOf(SendConfirmationBox& question)
{
    QuestionGeometry shown;
    shown.screen = question.screen()->availableGeometry();
    shown.box = question.rect();
    for (QAbstractButton* button : question.buttons()) {
        // A button's own position is relative to its direct parent, which need not be the
        // question, so its corner is mapped into the question's coordinates before NotFitting
        // compares it with the box.
        shown.buttons << QRect(button->mapTo(&question, QPoint(0, 0)), button->size());
    }
    return shown;
}

// Empty when the box fits its screen with both its buttons inside it; else what does not fit.
QString NotFitting(const QuestionGeometry& shown)
{
    // Compares sizes only, not positions: a box 820 px wide and 300 px high on an 800 by 600
    // screen gives "a box of 820x300 px on a screen of 800x600 px".
    if (shown.box.width() > shown.screen.width() || shown.box.height() > shown.screen.height()) {
        return QStringLiteral("a box of %1x%2 px on a screen of %3x%4 px")
            .arg(shown.box.width())
            .arg(shown.box.height())
            .arg(shown.screen.width())
            .arg(shown.screen.height());
    }
    // Also catches a question that never opened: a default QuestionGeometry has empty rectangles,
    // which pass the size check, but its button list is empty, so the result is "0 buttons".
    if (shown.buttons.size() != 2) return QStringLiteral("%1 buttons").arg(shown.buttons.size());
    for (const QRect& button : shown.buttons) {
        if (!shown.box.contains(button)) return QStringLiteral("a button outside the box");
    }
    return QString();
}

} // namespace

// Lets statusTexts carry the status code as a column of its test data. The macro has to stand
// outside any function or class and before the first use of the type there.
Q_DECLARE_METATYPE(WalletModel::StatusCode)

class SendCoinsDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<SendGround> ground;
    // Declared after ground, so that it is destroyed before the model it was given.
    std::unique_ptr<SendCoinsDialog> page;
    std::unique_ptr<QSignalSpy> messages;

    // Builds the page from the settings and globals as they stand, so a test has to set those
    // first. A second call replaces the page: the new one is constructed before the old one is
    // destroyed. The spy is attached after setModel, so it counts only what the page reports from
    // then on.
    void Open()
    {
        page = std::make_unique<SendCoinsDialog>(ground->Style());
        page->setModel(&ground->Model());
        messages = std::make_unique<QSignalSpy>(page.get(), &SendCoinsDialog::message);
    }
    QList<SendCoinsEntry*> Entries()
    {
        // An entry removed with deleteLater stays in the layout until its deferred delete runs.
        // Delivering those events first makes the list hold live entries only; it also means that
        // a pointer from an earlier call can be dead after this one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<SendCoinsEntry*> list;
        QVBoxLayout* layout = Child<QVBoxLayout>(*page, "entries");
        for (int i = 0; i < layout->count(); ++i) {
            // Spacers and nested layouts have no widget; the cast passes that null on and the item
            // is skipped.
            if (auto* entry = qobject_cast<SendCoinsEntry*>(layout->itemAt(i)->widget())) list.append(entry);
        }
        return list;
    }
    // The click returns only when the whole send is over, the question included. The answer to the
    // question therefore has to be arranged before Send is called, and the outcome can be checked
    // right after it.
    void Send() { Child<QPushButton>(*page, "sendButton")->click(); }
    void EditChange(const QString& text)
    {
        QValidatedLineEdit* edit = Child<QValidatedLineEdit>(*page, "lineEditCoinControlChange");
        edit->setText(text);
        // setText does not emit textEdited, which QLineEdit keeps for changes made by the user, so
        // the signal is emitted by hand to reach whatever listens for typing.
        Q_EMIT edit->textEdited(text);
    }

private Q_SLOTS:
    // Runs before each test function and again before each data row, so every run starts from a
    // new wallet with two separate coins, 15 QVX together.
    void init()
    {
        ground = std::make_unique<SendGround>();
        ground->Receive(10 * QVX);
        ground->Receive(5 * QVX);
    }
    // Takes things down in the reverse order of their making: the spy watches the page, and the
    // page uses the model that ground owns. It also runs after a failed check, which leaves the
    // test function early.
    void cleanup()
    {
        messages.reset();
        page.reset();
        ground.reset();
    }

    // The good entry asks for 1 QVX of the 15 available, so only the address of the second one can
    // stop the send. Both entries have to survive it, so that the user can correct the bad one.
    void oneBadEntryOfTwoSendsNothing()
    {
        Open();
        const SendCoinsRecipient good = To(WalletGround::NewForeignAddress(), QVX);
        Entries()[0]->setValue(good);
        page->addEntry()->setValue(To(QStringLiteral("1111"), QVX));
        Send();
        QCOMPARE(messages->count(), 0);
        // The page reports nothing by message here; the style sheet set on the field is the mark
        // that its content was refused.
        QVERIFY(!Child<QValidatedLineEdit>(*Entries()[1], "payTo")->styleSheet().isEmpty());
        QCOMPARE(Entries()[0]->getValue().address, good.address);
        QCOMPARE(Entries().size(), 2);
    }

    // 20 QVX against a balance of 15 fails before any fee counts, so the plain balance message is
    // expected and not the one that mentions the fee. The signal carries title, text and style, in
    // that order.
    void preparationFailureIsReported()
    {
        Open();
        Entries()[0]->setValue(To(WalletGround::NewForeignAddress(), 20 * QVX));
        Send();
        QCOMPARE(messages->count(), 1);
        QCOMPARE(messages->at(0).at(0).toString(), QStringLiteral("Send Coins"));
        QCOMPARE(messages->at(0).at(1).toString(), QStringLiteral("The amount exceeds your balance."));
        QCOMPARE(messages->at(0).at(2).toUInt(), unsigned(CClientUIInterface::MSG_WARNING));
        QCOMPARE(Entries().size(), 1);
    }

    // A creation that fails for a reason of its own shows that reason, and no general "Transaction
    // creation failed!" box after it.
    void aFailedCreationShowsItsOwnReasonAlone_data()
    {
        QTest::addColumn<bool>("swiftLock");
        QTest::addColumn<QString>("reason");
        QTest::newRow("too large") << false << QStringLiteral("Transaction too large");
        QTest::newRow("over the SwiftLock limit")
            << true << QStringLiteral("SwiftLock doesn't support sending values that high yet.");
    }
    void aFailedCreationShowsItsOwnReasonAlone()
    {
        QFETCH(bool, swiftLock);
        QFETCH(QString, reason);
        CAmount amount = 0;
        if (swiftLock) {
            const CAmount limit = SwiftLockValueLimit();
            // With the 15 QVX from init the wallet holds the limit plus 115, enough for the limit
            // plus 50 asked for below. The balance therefore cannot be the reason for the refusal.
            ground->Receive(limit + 100 * QVX);
            amount = limit + 50 * QVX;
        } else {
            // So many small coins to spend that the transaction outgrows the standard size.
            for (int i = 0; i < 760; ++i) ground->Receive(QVX / 100);
            // The wallet holds 15 + 760 * 0.01 = 22.60 QVX and 22.40 is asked for. Even with both
            // large coins spent, 7.40 has to come from the small ones, which takes at least 740
            // inputs, and 0.20 is left over for the fee.
            amount = 15 * QVX + 740 * (QVX / 100);
        }
        Open();
        Child<QCheckBox>(*page, "checkUseSwiftLock")->setChecked(swiftLock);
        // The reason is reported by the model and not by the page, so it needs a spy of its own.
        // The page's spy has to stay empty, which shows that no general failure message was added.
        QSignalSpy walletMessages(&ground->Model(), &WalletModel::message);
        Entries()[0]->setValue(To(WalletGround::NewForeignAddress(), amount));
        Send();
        QCOMPARE(messages->count(), 0);
        QCOMPARE(walletMessages.count(), 1);
        // Compares only the beginning, so more text may follow the reason. On failure the whole
        // message is printed.
        QVERIFY2(walletMessages.at(0).at(1).toString().startsWith(reason),
                 qPrintable(walletMessages.at(0).at(1).toString()));
        QCOMPARE(walletMessages.at(0).at(2).toUInt(), unsigned(CClientUIInterface::MSG_ERROR));
    }

    void questionListsTenOfTwelve()
    {
        Open();
        QStringList addresses;
        // A new page already holds one empty entry, which takes the first recipient; the other
        // eleven are added. Together they ask for 1.2 QVX, well within the balance.
        for (int i = 0; i < 12; ++i) {
            addresses.append(WalletGround::NewForeignAddress());
            (i == 0 ? Entries()[0] : page->addEntry())->setValue(To(addresses.last(), QVX / 10));
        }
        SeenQuestion seen;
        AnswerQuestion(seen, QDialogButtonBox::Cancel, "send-confirm");
        Send();
        QVERIFY(seen.asked);
        QCOMPARE(seen.title, QStringLiteral("Confirm send coins"));
        QVERIFY(seen.text.contains(QStringLiteral("<b>(10 of 12 entries displayed)</b>")));
        // Index 9 is the tenth recipient, the last one listed, and index 10 is the first one left
        // out.
        QVERIFY(seen.text.contains(addresses[9]));
        QVERIFY(!seen.text.contains(addresses[10]));
        QVERIFY(seen.text.contains(QStringLiteral("are added as transaction fee")));
        QVERIFY(seen.text.contains(QStringLiteral("using <b>any available funds (not anonymous)</b>")));
        QCOMPARE(messages->count(), 0);
        // Cancelling keeps all twelve entries, those the question did not list included.
        QCOMPARE(Entries().size(), 12);
    }

    // The preparation (the coin selection) runs off the GUI thread: the window goes on answering,
    // the page disabled and the cursor busy, until the worker is done. The test holds cs_main until
    // the window has answered, so the worker cannot finish first.
    void preparationLeavesTheWindowAnswering()
    {
        Open();
        Entries()[0]->setValue(To(WalletGround::NewForeignAddress(), QVX));
        // Taken on the GUI thread, and released there too by the timer below, since a mutex has to
        // be unlocked by the thread that locked it.
        auto coreLock = std::make_unique<CCriticalLock>(cs_main, "cs_main", __FILE__, __LINE__);
        bool answered = false;
        bool pageDisabled = false;
        bool busy = false;
        // A timer of 0 ms fires as soon as an event loop runs, so this body is reached only if
        // Send lets events through. The state of page and cursor is noted before the lock is
        // released, because the worker can finish at any time after that.
        QTimer::singleShot(0, page.get(), [&] {
            answered = true;
            pageDisabled = !page->isEnabled();
            busy = QApplication::overrideCursor() != nullptr;
            coreLock.reset();
        });
        SeenQuestion seen;
        AnswerQuestion(seen, QDialogButtonBox::Cancel);
        Send();
        QVERIFY(answered);
        QVERIFY(pageDisabled);
        QVERIFY(busy);
        QVERIFY(seen.asked); // the prepared send reached its question
        // The question was cancelled, so nothing was sent; the page has to be usable again and the
        // busy cursor gone on that road as well.
        QVERIFY(page->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
    }

    // A long label, with blanks or without, wraps: the question fits the screen (800 px wide
    // here) with its buttons, shows the address whole and every character of the label, and
    // keeps each accent on its letter.
    void aLongLabelWrapsInsideTheScreen_data()
    {
        // Each row strains the wrapping in its own way: 347 letters without a place to break, 352
        // characters with ordinary blanks, and 200 letters that each consist of two characters, an
        // e and a combining accent.
        QTest::addColumn<QString>("label");
        QTest::newRow("no blanks") << QString(347, QLatin1Char('W'));
        QTest::newRow("words") << QStringLiteral("Rent of the flat by the harbour ").repeated(11);
        QTest::newRow("accents") << QString::fromUtf8("e\xcc\x81").repeated(200);
    }
    void aLongLabelWrapsInsideTheScreen()
    {
        QFETCH(QString, label);
        Open();
        const QString address = WalletGround::NewForeignAddress();
        Entries()[0]->setValue(To(address, QVX, label));
        QuestionGeometry shown;
        QString text;
        // Stays at -1 if the question or its text label is not found, so that the check for a
        // width above 0 fails instead of comparing two zeros.
        std::pair<int, int> textWidths{-1, -1};
        OnNextConfirmation([&](SendConfirmationBox& question) {
            shown = GeometryOf(question);
            text = question.text();
            // The narrowest the text can be laid out, against the room it got: wider is cut off.
            if (auto* label = question.findChild<QLabel*>(QStringLiteral("sendConfirmationText"))) {
                textWidths = {label->minimumSizeHint().width(), label->width()};
            }
            SaveScreenshot(question, QStringLiteral("send-confirm-long-label"));
            question.button(QDialogButtonBox::Cancel)->click();
        });
        Send();
        // Fails with "0 buttons" if the question never opened, so no separate flag is needed.
        QVERIFY2(NotFitting(shown).isEmpty(), qPrintable(NotFitting(shown)));
        QVERIFY(textWidths.second > 0);
        QVERIFY2(textWidths.first <= textWidths.second,
                 qPrintable(QStringLiteral("text of %1 px in %2 px").arg(textWidths.first).arg(textWidths.second)));
        // Looks for the address in one unbroken piece inside its span: a break character put
        // anywhere in it would make this fail.
        QVERIFY(text.contains("<span style='font-family: monospace;'>" + address + "</span>"));
        // U+200B is the zero-width space, an invisible place to break a line. With those taken
        // out, the label has to be there complete and escaped. The removal works on a copy,
        // because the next check needs the text as it was shown.
        QVERIFY(QString(text).remove(QChar(0x200B)).contains(GUIUtil::HtmlEscape(label)));
        // U+0301 is the combining acute accent. A zero-width space right before it would allow a
        // line break between the letter and its accent.
        QVERIFY(!text.contains(QString(QChar(0x200B)) + QChar(0x0301)));
    }

    // Three recipients with labels of 300 characters make a question taller than the screen
    // (600 px here): the box stays on it, its text scrolls and both buttons stay in reach; Return
    // and Escape still answer it, with Cancel.
    void aTallQuestionScrollsInsideTheScreen_data()
    {
        // The key is stored as an int, which the test data can carry without a further type
        // declaration, and is cast back to Qt::Key when it is pressed.
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void aTallQuestionScrollsInsideTheScreen()
    {
        QFETCH(int, key);
        Open();
        // The sentence has 49 characters, so seven copies make 343, which are cut to exactly 300;
        // six would give only 294.
        const QString label = QStringLiteral("Rent of the flat by the harbour, paid in advance ").repeated(7).left(300);
        Entries()[0]->setValue(To(WalletGround::NewForeignAddress(), QVX, label));
        page->addEntry()->setValue(To(WalletGround::NewForeignAddress(), QVX, label));
        page->addEntry()->setValue(To(WalletGround::NewForeignAddress(), QVX, label));
        QuestionGeometry shown;
        bool fScrolls = false;
        OnNextConfirmation([&](SendConfirmationBox& question) {
            shown = GeometryOf(question);
            auto* area = question.findChild<QScrollArea*>(QStringLiteral("sendConfirmationScroll"));
            // The maximum of a scroll bar is above 0 only when the content is taller than the
            // visible part. A missing scroll area counts as not scrolling.
            fScrolls = area && area->verticalScrollBar()->maximum() > 0;
            SaveScreenshot(question, QStringLiteral("send-confirm-tall"));
            // The key goes to the question itself and not to a button, so the test covers what the
            // box does with it. This also has to end the question, as no button is clicked here.
            QTest::keyClick(&question, Qt::Key(key));
        });
        Send();
        QVERIFY2(NotFitting(shown).isEmpty(), qPrintable(NotFitting(shown)));
        QVERIFY(fScrolls);
        // Answered with Cancel: nothing was sent and the recipients are still there.
        QCOMPARE(Entries().size(), 3);
        QCOMPARE(messages->count(), 0);
    }

    // Calls the text functions directly, without page or wallet, so that fee and notes can be
    // chosen freely.
    void questionTextOfAPreparedSend()
    {
        WalletModelTransaction tx({To(WalletGround::NewForeignAddress(), QVX, QStringLiteral("<i>rent</i>")),
                                   To(WalletGround::NewForeignAddress(), QVX), To(WalletGround::NewForeignAddress(), QVX)});
        // The first argument selects CloakPay and the second SwiftLock, as the two notes checked
        // below show. With both off, the fee note is empty.
        const SendNotes notes = sendNotes(true, true, FerroxUnits::QVX);
        QCOMPARE(notes.feeNote,
                 "(cloakpay requires this amount to be rounded up to the nearest 0.01000010" + Unit() + ").");
        QCOMPARE(notes.fundsNote, QStringLiteral("using <b>anonymous funds</b> and SwiftLock"));
        const SendNotes plain = sendNotes(false, false, FerroxUnits::QVX);
        QVERIFY(plain.feeNote.isEmpty());

        // A fee of 0: no fee block, so no rounding note either.
        QString question = sendConfirmationQuestion(tx, FerroxUnits::QVX, notes.feeNote, notes.fundsNote);
        // The rounding note is passed in and still must not appear, because it belongs to the fee
        // block, and that block is left out when the fee is 0.
        QVERIFY(!question.contains(QStringLiteral("are added as transaction fee")));
        QVERIFY(!question.contains(QStringLiteral("cloakpay requires")));
        QVERIFY(question.contains(QStringLiteral("<b>(3 of 3 entries displayed)</b>")));
        // The label was given as markup. It has to come out as visible text, so the escaped form
        // must be present and the raw form absent.
        QVERIFY(question.contains(QStringLiteral("&lt;i&gt;rent&lt;/i&gt;")));
        QVERIFY(!question.contains(QStringLiteral("<i>rent")));

        tx.setTransactionFee(226);
        question = sendConfirmationQuestion(tx, FerroxUnits::QVX, notes.feeNote, notes.fundsNote);
        QVERIFY(question.contains(QStringLiteral("</span> are added as transaction fee ") + notes.feeNote));
        QVERIFY(question.contains(QStringLiteral(" (0.01 kB)")));
        // The total is the sum of the recipients plus the fee: 3 * 1 QVX and 226 of the smallest
        // unit make 3.00000226.
        QVERIFY2(question.contains("Total Amount = <b>" + FerroxUnits::formatHtmlWithUnit(FerroxUnits::QVX, 3 * QVX + 226)), qPrintable(question));
    }

    void merchantReachesTheQuestionEscaped()
    {
        Open();
        const SendCoinsRecipient request = SignedRequestRecipient(
            QStringLiteral("<b>shop</b>"), QVX, GetScriptForDestination(CFerroxAddress(WalletGround::NewForeignAddress().toStdString()).Get()));
        // The merchant's name is held as it was signed, markup included; the escaping happens only
        // when the question text is made.
        QCOMPARE(request.authenticatedMerchant, QStringLiteral("<b>shop</b>"));
        QVERIFY(page->handlePaymentRequest(request));
        // An entry filled from a signed request shows a different sub-page from the one for typed
        // addresses, and the current widget tells which.
        QCOMPARE(Entries()[0]->currentWidget()->objectName(), QStringLiteral("SendCoins_AuthenticatedPaymentRequest"));
        SeenQuestion seen;
        AnswerQuestion(seen, QDialogButtonBox::Cancel);
        Send();
        QVERIFY(seen.asked);
        QVERIFY(seen.text.contains(QStringLiteral("to &lt;b&gt;shop&lt;/b&gt;")));
        // Checked besides the escaped form, because finding that once does not rule out a raw copy
        // elsewhere in the text.
        QVERIFY(!seen.text.contains(QStringLiteral("<b>shop")));
    }

    void cancelledUnlockThenARequestIsTaken()
    {
        QVERIFY(ground->Model().setWalletEncrypted(true, PASSPHRASE));
        // A wallet locked before the page opens makes the send ask for an unlock. The handler
        // below never unlocks it, which is what a cancelled passphrase dialog amounts to.
        ground->Model().setWalletLocked(true);
        QCOMPARE(ground->Model().getEncryptionStatus(), WalletModel::Locked);
        Open();
        Entries()[0]->setValue(To(WalletGround::NewForeignAddress(), QVX));
        const SendCoinsRecipient request = SignedRequestRecipient(
            QStringLiteral("shop.example"), QVX, WalletGround::ScriptOf(ground->Key()));
        int asked = 0;
        int entriesDuringSend = 0;
        connect(&ground->Model(), &WalletModel::requireUnlock, this, [&](bool) {
            ++asked;
            // A request arriving meanwhile is dropped.
            QVERIFY(page->handlePaymentRequest(request));
            entriesDuringSend = Entries().size();
        });
        Send();
        QCOMPARE(asked, 1);
        QCOMPARE(entriesDuringSend, 1);
        QCOMPARE(messages->count(), 0);
        QCOMPARE(Entries().size(), 1);
        // The same request that was dropped during the send is taken now, which shows that the
        // page left its sending state although the unlock was cancelled. The first entry is still
        // filled, so the request gets a second one.
        QVERIFY(page->handlePaymentRequest(request));
        QCOMPARE(Entries().size(), 2);
    }

    void mixingOnlyUnlockAsksForAFullOne()
    {
        QVERIFY(ground->Model().setWalletEncrypted(true, PASSPHRASE));
        // The last argument limits the unlock to mixing. In that state the wallet is open, but a
        // send still has to ask for the passphrase.
        QVERIFY(ground->Model().setWalletLocked(false, PASSPHRASE, true));
        QCOMPARE(ground->Model().getEncryptionStatus(), WalletModel::UnlockedForMixingOnly);
        Open();
        Entries()[0]->setValue(To(WalletGround::NewForeignAddress(), QVX));
        // Starts as true, so the check below passes only if the handler really ran and was asked
        // for a full unlock.
        bool askedForMixing = true;
        connect(&ground->Model(), &WalletModel::requireUnlock, this, [&](bool fForMixingOnly) {
            askedForMixing = fForMixingOnly;
            // Stands in for the user entering the passphrase. The unlock has to happen inside the
            // handler, because the send goes on as soon as the signal returns.
            QVERIFY(ground->Model().setWalletLocked(false, PASSPHRASE));
        });
        SeenQuestion seen;
        AnswerQuestion(seen, QDialogButtonBox::Cancel);
        Send();
        QVERIFY(!askedForMixing);
        QVERIFY(seen.asked);
        // The full unlock holds only for the one send: afterwards the wallet is back in the state
        // it had before, here after a cancelled question.
        QCOMPARE(ground->Model().getEncryptionStatus(), WalletModel::UnlockedForMixingOnly);
    }

    void successfulSendClearsFormAndSelection()
    {
        ground->SetCoinControlFeatures(true);
        const COutPoint extra = ground->Receive(3 * QVX);
        // Selected before the page opens, so the page has to find the choice already made. The 3
        // QVX coin covers both payments of 1 QVX and the fee by itself.
        CoinControlDialog::coinControl->Select(extra);
        Open();
        // The page is never shown in this test, so isVisible would be false for every child.
        // isHidden tells whether the label itself was hidden.
        QVERIFY(Child<QLabel>(*page, "labelCoinControlAutomaticallySelected")->isHidden());
        Entries()[0]->setValue(To(WalletGround::NewForeignAddress(), QVX));
        page->addEntry()->setValue(To(WalletGround::NewForeignAddress(), QVX));
        SeenQuestion seen;
        AnswerQuestion(seen, QDialogButtonBox::Yes);
        Send();
        QVERIFY(seen.asked);
        QCOMPARE(messages->count(), 0);
        // After a committed send the two entries shrink to a single empty one, the state of a new
        // page.
        QCOMPARE(Entries().size(), 1);
        QVERIFY(Entries()[0]->isClear());
        QVERIFY(!CoinControlDialog::coinControl->HasSelected());
        QVERIFY(!Child<QLabel>(*page, "labelCoinControlAutomaticallySelected")->isHidden());
        // Shows that the transaction was really committed and that it spent the selected coin
        // rather than the others in the wallet.
        QVERIFY(ground->Model().isSpent(extra));
    }

    void setAddressAndRemoveEntry()
    {
        Open();
        // The first address goes into the empty entry the page starts with. The next two find no
        // empty entry and are added, so the count goes 1, 2, 3.
        page->setAddress(WalletGround::NewForeignAddress());
        QCOMPARE(Entries().size(), 1);
        page->setAddress(WalletGround::NewForeignAddress());
        QCOMPARE(Entries().size(), 2);
        page->setAddress(WalletGround::NewForeignAddress());
        QCOMPARE(Entries().size(), 3);
        page->clear();
        QCOMPARE(Entries().size(), 1);
        // Deleting the only entry must not leave the page without one: an empty entry is there
        // afterwards.
        Child<QToolButton>(*Entries()[0], "deleteButton")->click();
        QCOMPARE(Entries().size(), 1);
        QVERIFY(Entries()[0]->isClear());
    }

    // However small the window, with coin control and the fee section open, the recipient area
    // holds one whole entry, from "Pay To" down to the amount: also once the window's style sheet,
    // which makes the entry taller, reaches a page made before.
    void theSmallestPageShowsAWholeEntry()
    {
        // Stored before Open, because the page takes the state of the fee section from the
        // settings when it is made.
        QSettings().setValue(QStringLiteral("fFeeSectionMinimized"), false);
        ground->SetCoinControlFeatures(true);
        Open();
        QWidget window;
        window.setStyleSheet(GUIUtil::loadStyleSheet());
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(page.get());
        // The test owns the page: it leaves the window before the window goes.
        const auto release = qScopeGuard([this] { page->setParent(nullptr); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The layout does not let the window shrink below its minimum size, so asking for 1 by 1
        // gives the smallest window a user can reach.
        window.resize(1, 1);
        QCoreApplication::processEvents();
        QVERIFY(Child<QFrame>(*page, "frameCoinControl")->isVisible());
        QVERIFY(Child<QFrame>(*page, "frameFeeSelection")->isVisible());
        auto* area = Child<QScrollArea>(*page, "scrollArea");
        SendCoinsEntry* entry = Entries()[0];
        QWidget* payTo = Child<QWidget>(*entry, "payTo");
        QWidget* amount = Child<QWidget>(*entry, "payAmount");
        // Both edges are measured in the coordinates of the visible area: the upper edge of the
        // address field and the lower edge of the amount field. The entry is whole if they lie
        // between 0 and the height of that area.
        const int top = payTo->mapTo(area->viewport(), QPoint(0, 0)).y();
        const int bottom = amount->mapTo(area->viewport(), QPoint(0, amount->height())).y();
        QVERIFY2(top >= 0 && bottom <= area->viewport()->height(),
                 qPrintable(QStringLiteral("%1..%2 in %3").arg(top).arg(bottom).arg(area->viewport()->height())));
        QVERIFY(!area->verticalScrollBar()->isVisible());
        QVERIFY(SaveScreenshot(window, QStringLiteral("send-page-smallest")));
    }

    void changeAddressVerdicts()
    {
        ground->SetCoinControlFeatures(true);
        Open();
        Child<QCheckBox>(*page, "checkBoxCoinControlChange")->setChecked(true);
        QVERIFY(Child<QValidatedLineEdit>(*page, "lineEditCoinControlChange")->isEnabled());
        QLabel* verdict = Child<QLabel>(*page, "labelCoinControlChangeLabel");
        // A reference to the shared coin control object, so each later check sees what the page
        // has just written there.
        CCoinControl& control = *CoinControlDialog::coinControl;
        const QString scriptAddress =
            QString::fromStdString(CFerroxAddress(CScriptID(WalletGround::ScriptOf(ground->Key()))).ToString());
        struct Case {
            QString text;
            QString verdict;
            bool red;
        };
        // An empty text gives an empty verdict, yet the label already takes the red style. The
        // other three each give a warning, and none of the four may leave a change destination
        // behind.
        const Case cases[] = {
            {QString(), QString(), true},
            {QStringLiteral("abc"), QStringLiteral("Warning: Invalid Zorvane address"), true},
            {WalletGround::NewForeignAddress(), QStringLiteral("Warning: Unknown change address"), true},
            {scriptAddress, QStringLiteral("Warning: Unknown change address"), true},
        };
        for (const Case& c : cases) {
            EditChange(c.text);
            QCOMPARE(verdict->text(), c.verdict);
            QCOMPARE(verdict->styleSheet(), QStringLiteral("QLabel{color:red;}"));
            QVERIFY(std::holds_alternative<CNoDestination>(control.destChange));
        }
        // The wallet's own address comes last, so that a destination is set when the box is
        // unticked below, and the clearing there has something to clear.
        EditChange(ground->Address());
        QCOMPARE(verdict->text(), QStringLiteral("(no label)"));
        QCOMPARE(verdict->styleSheet(), QStringLiteral("QLabel{color:black;}"));
        // The destination is the hash of the public key, the same value the address text encodes.
        QVERIFY(control.destChange == CTxDestination(ground->Key().GetPubKey().GetID()));
        Child<QCheckBox>(*page, "checkBoxCoinControlChange")->setChecked(false);
        QVERIFY(std::holds_alternative<CNoDestination>(control.destChange));
        QVERIFY(verdict->text().isEmpty());
    }

    void coinControlOffKeepsThePageChoices()
    {
        ground->SetCoinControlFeatures(true);
        // Stored before Open, which carries the choice over into the shared coin control object.
        QSettings().setValue("bUseSwiftX", true);
        Open();
        CCoinControl& control = *CoinControlDialog::coinControl;
        // Gives the reset something to remove, so that the HasSelected check after it means
        // something.
        control.Select(ground->Receive(QVX));
        QVERIFY(!control.fUseCloakPay);
        QVERIFY(control.fUseSwiftLock);
        // Switching the feature off drops the selected coins, but the two choices made on the page
        // belong to the page and have to come through unchanged, one off and the other on.
        ground->SetCoinControlFeatures(false);
        QVERIFY(!control.HasSelected());
        QVERIFY(!control.fUseCloakPay);
        QVERIFY(control.fUseSwiftLock);
        ground->SetCoinControlFeatures(true);
        QVERIFY(!Child<QCheckBox>(*page, "checkUseCloakPay")->isChecked());
        QCOMPARE(QSettings().value("bUseNocMix").toBool(), false);
        // The sum of the two coins from init, 10 + 5; the coin received after Open is not in this
        // figure.
        QCOMPARE(Child<QLabel>(*page, "labelBalance")->text(), "15.00000000" + Unit());
    }

    void storedChoicesAndLiteMode()
    {
        QSettings().setValue("bUseNocMix", true);
        QSettings().setValue("bUseSwiftX", true);
        Open();
        QVERIFY(Child<QCheckBox>(*page, "checkUseCloakPay")->isChecked());
        QVERIFY(CoinControlDialog::coinControl->fUseSwiftLock);
        // Ticked: the anonymized balance, none here.
        QCOMPARE(Child<QLabel>(*page, "labelBalance")->text(), "0.00000000" + Unit());

        // A global that the page looks at when it is made, hence the second Open. Both stored
        // choices are still on at this point, so lite mode has to override them.
        fLiteMode = true;
        Open();
        QVERIFY(!Child<QCheckBox>(*page, "checkUseCloakPay")->isChecked());
        QVERIFY(!Child<QCheckBox>(*page, "checkUseSwiftLock")->isChecked());
        QVERIFY(!CoinControlDialog::coinControl->fUseCloakPay);
        QVERIFY(!CoinControlDialog::coinControl->fUseSwiftLock);
        QCOMPARE(Child<QLabel>(*page, "labelBalance")->text(), "15.00000000" + Unit());
        // Lite mode does more than untick the box: the stored choice is switched off as well.
        QCOMPARE(QSettings().value("bUseNocMix").toBool(), false);
    }

    void copyActionsTakeTheNumber()
    {
        ground->SetCoinControlFeatures(true);
        // Selecting a coin and then entering an amount makes the page work out fee and size for a
        // definite transaction.
        CoinControlDialog::coinControl->Select(ground->Receive(10 * QVX));
        Open();
        Child<FerroxAmountField>(*Entries()[0], "payAmount")->setValue(QVX);
        QLabel* fee = Child<QLabel>(*page, "labelCoinControlFee");
        // The label shows the fee with a leading "almost equal" sign (U+2248) and the unit. The
        // copy action has to strip both and leave the bare number.
        QCOMPARE(fee->text(), QString(QChar(0x2248)) + "0.00000226" + Unit());
        // Triggers the label's action with the given text. If there is none, the clipboard keeps
        // what the previous action put there; since the three expected texts differ, the
        // comparison then fails.
        auto trigger = [](QLabel* label, const QString& text) {
            for (QAction* action : label->actions()) {
                if (action->text() == text) action->trigger();
            }
        };
        trigger(fee, QStringLiteral("Copy fee"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0.00000226"));
        trigger(Child<QLabel>(*page, "labelCoinControlBytes"), QStringLiteral("Copy bytes"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("226"));
        trigger(Child<QLabel>(*page, "labelCoinControlAmount"), QStringLiteral("Copy amount"));
        // The amount copied is that of the selected coin, 10 QVX, and not the 1 QVX to be paid.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("10.00000000"));
        page->show();
        page->resize(850, 526);
        QVERIFY(SaveScreenshot(*page, QStringLiteral("send")));
    }

    void statusTexts_data()
    {
        // Each row pairs a status code with its exact text and style. The word FEE stands where
        // the formatted fee goes, and the test passes the same word as the fee.
        QTest::addColumn<WalletModel::StatusCode>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("style");
        const uint W = CClientUIInterface::MSG_WARNING;
        const uint E = CClientUIInterface::MSG_ERROR;
        QTest::newRow("1") << WalletModel::InvalidAmount << "The amount to pay must be larger than 0." << W;
        QTest::newRow("2") << WalletModel::InvalidAddress << "The recipient address is not valid. Please recheck."
                           << W;
        QTest::newRow("3") << WalletModel::AmountExceedsBalance << "The amount exceeds your balance." << W;
        QTest::newRow("4") << WalletModel::AmountWithFeeExceedsBalance
                           << "The total exceeds your balance when the FEE transaction fee is included." << W;
        QTest::newRow("5") << WalletModel::DuplicateAddress
                           << "Duplicate address found: addresses should only be used once each." << W;
        QTest::newRow("6") << WalletModel::TransactionCreationFailed << "Transaction creation failed!" << E;
        QTest::newRow("7") << WalletModel::TransactionCommitFailed
                           << "The transaction was rejected! This might happen if some of the coins in your wallet "
                              "were already spent, such as if you used a copy of wallet.dat and coins were spent in "
                              "the copy but not marked as spent here."
                           << E;
        QTest::newRow("8") << WalletModel::AbsurdFee
                           << "A fee higher than 0.20000000" + Unit() + " is considered an absurdly high fee." << W;
        QTest::newRow("9") << WalletModel::PaymentRequestExpired << "Payment request expired." << E;
    }
    void statusTexts()
    {
        QFETCH(WalletModel::StatusCode, status);
        QFETCH(QString, text);
        QFETCH(uint, style);
        // The rows are made before the test network is selected: the unit takes its name here.
        text.replace(QStringLiteral(" QVX "), Unit() + " ");
        const SendResultMessage msg = sendResultMessage(status, QStringLiteral("FEE"), FerroxUnits::QVX);
        QVERIFY(msg.show);
        QCOMPARE(msg.text, text);
        QCOMPARE(msg.style, style);
        // OK is the status that has nothing to report, so it is checked apart from the rows.
        QVERIFY(!sendResultMessage(WalletModel::OK, QString(), FerroxUnits::QVX).show);
    }
};

// Hands the class to the test registry. The moc include after it is needed because a class with
// Q_OBJECT is defined in this source file and not in a header.
ZORVANE_QT_TEST(SendCoinsDialogTests);

#include "send_coins_dialog_test.moc"
