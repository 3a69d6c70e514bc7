// The edit address dialog over an address table model of its own wallet: titles by mode, the
// refusal boxes (titled by the mode, the dialog left open), edits that close it, and the
// passphrase request of a new receiving address on a locked wallet without pool keys.
#include "qt_test_registry.h"

#include "address_book_ground.h"
#include "modal_answer.h"

#include "qt/address_table_model.h"
#include "qt/edit_address_dialog.h"
#include "qt/validated_line_edit.h"
#include "qt/wallet_model.h"
#include "wallet/wallet.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

// QTest columns and QFETCH carry these types through QVariant, which needs them declared as
// metatypes, at global scope and before their first use.
Q_DECLARE_METATYPE(EditAddressDialog::Mode)
Q_DECLARE_METATYPE(QMessageBox::Icon)

namespace {

// The fields are found by object name, so renaming a widget in the dialog's form makes this return
// null and the tests crash on it.
QLineEdit* LabelField(EditAddressDialog& dlg) { return dlg.findChild<QLineEdit*>(QStringLiteral("labelEdit")); }
QValidatedLineEdit* AddressField(EditAddressDialog& dlg)
{
    return dlg.findChild<QValidatedLineEdit*>(QStringLiteral("addressEdit"));
}

} // namespace

// Each test and each data row works on its own ground with two entries, one sending and one
// receiving. Open builds the dialog under test, accept() stands for a press on OK, and the result
// is read from three places: the dialog, the message box and the address book.
class EditAddressDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<AddressBookGround> g;
    // Holds the address text; the note at the right is what InBook answers for it after init.
    QString sending;   // "send|old"
    QString receiving; // "receive|mine"

    // A shown dialog of the mode over the ground's model; the edit modes load the sending or the
    // receiving row.
    std::unique_ptr<EditAddressDialog> Open(EditAddressDialog::Mode mode)
    {
        auto dlg = std::make_unique<EditAddressDialog>(mode);
        // The model goes in before loadRow, because the row number passed there was looked up in
        // this model.
        dlg->setModel(g->model);
        if (mode == EditAddressDialog::EditSendingAddress) dlg->loadRow(g->model->lookupAddress(sending));
        if (mode == EditAddressDialog::EditReceivingAddress) dlg->loadRow(g->model->lookupAddress(receiving));
        // Shown so that isVisible() can later tell a dialog left open from one that closed.
        dlg->show();
        return dlg;
    }

private Q_SLOTS:
    void init()
    {
        // Built anew for each row, so the addresses differ between rows and can't be written into
        // a data table.
        g = std::make_unique<AddressBookGround>();
        const CTxDestination s = AddressBookGround::Foreign();
        const CTxDestination r = g->OwnKey();
        g->Label(s, "old", "send");
        g->Label(r, "mine", "receive");
        sending = AddressBookGround::Text(s);
        receiving = AddressBookGround::Text(r);
        // Comes after both labels and before a test looks the two addresses up in the model.
        AddressBookGround::Settle();
    }
    // The dialogs are local to the test functions and are gone by now, so none outlives the model
    // it was given.
    void cleanup() { g.reset(); }

    // The address can be typed in the two sending modes only; a receiving address comes from the
    // wallet, whether new or edited.
    void titlesAndTheAddressField_data()
    {
        QTest::addColumn<EditAddressDialog::Mode>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("addressEnabled");
        QTest::newRow("new receiving") << EditAddressDialog::NewReceivingAddress
                                       << QStringLiteral("New receiving address") << false;
        QTest::newRow("new sending") << EditAddressDialog::NewSendingAddress << QStringLiteral("New sending address")
                                     << true;
        QTest::newRow("edit receiving") << EditAddressDialog::EditReceivingAddress
                                        << QStringLiteral("Edit receiving address") << false;
        QTest::newRow("edit sending") << EditAddressDialog::EditSendingAddress
                                      << QStringLiteral("Edit sending address") << true;
    }

    void titlesAndTheAddressField()
    {
        QFETCH(EditAddressDialog::Mode, mode);
        QFETCH(QString, title);
        QFETCH(bool, addressEnabled);
        auto dlg = Open(mode);
        QCOMPARE(dlg->windowTitle(), title);
        QCOMPARE(AddressField(*dlg)->isEnabled(), addressEnabled);
        // The label "old" belongs to the sending entry and "mine" to the other, so this also shows
        // that the right row was loaded.
        if (mode == EditAddressDialog::EditSendingAddress) {
            QCOMPARE(LabelField(*dlg)->text(), QStringLiteral("old"));
            QCOMPARE(AddressField(*dlg)->text(), sending);
        }
    }

    // Every refusal: a box titled by the mode, the dialog open, the address unchanged; an edit
    // keeps the label it wrote.
    void refusalsShowABoxAndLeaveTheDialogOpen_data()
    {
        QTest::addColumn<EditAddressDialog::Mode>("mode");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::addColumn<QString>("text");
        const QString invalid = QStringLiteral("The entered address \"%1\" is not a valid Zorvane address.");
        // Keeps its %1 in the table: Qt Test calls the data function before init, when the
        // receiving address of the row is not known yet. The entered text uses the marker
        // <receiving> for the same reason, and the test fills in both.
        const QString duplicate = QStringLiteral("The entered address \"%1\" is already in the address book.");
        QTest::newRow("new sending, junk") << EditAddressDialog::NewSendingAddress << QStringLiteral("junk<b>")
                                           << QMessageBox::Warning << invalid.arg(QStringLiteral("junk<b>"));
        QTest::newRow("new sending, in the book") << EditAddressDialog::NewSendingAddress << QStringLiteral("<receiving>")
                                                  << QMessageBox::Warning << duplicate;
        // An emptied field is refused as invalid, with nothing between the quotes of the message.
        QTest::newRow("edit sending, emptied") << EditAddressDialog::EditSendingAddress << QString()
                                               << QMessageBox::Warning << invalid.arg(QString());
        QTest::newRow("edit sending, junk") << EditAddressDialog::EditSendingAddress << QStringLiteral("junk")
                                            << QMessageBox::Warning << invalid.arg(QStringLiteral("junk"));
        QTest::newRow("edit sending, in the book") << EditAddressDialog::EditSendingAddress
                                                   << QStringLiteral("<receiving>") << QMessageBox::Warning << duplicate;
    }

    void refusalsShowABoxAndLeaveTheDialogOpen()
    {
        QFETCH(EditAddressDialog::Mode, mode);
        QFETCH(QString, entered);
        QFETCH(QMessageBox::Icon, icon);
        QFETCH(QString, text);
        // Only the marker is replaced; "junk<b>" passes unchanged and has to appear in the box
        // with its angle brackets as typed.
        entered.replace(QStringLiteral("<receiving>"), receiving);
        auto dlg = Open(mode);
        LabelField(*dlg)->setText(QStringLiteral("typed"));
        AddressField(*dlg)->setText(entered);

        SeenMessageBox seen;
        // Arranged before accept(), which does not return until the modal box has been answered.
        AnswerNextMessageBox(seen, QMessageBox::Ok);
        dlg->accept();
        QCOMPARE(seen.title, dlg->windowTitle());
        QCOMPARE(seen.icon, icon);
        // Only the duplicate rows still hold %1 here. The invalid rows were filled in the table
        // and are compared as they stand.
        QCOMPARE(seen.text, text.contains(QLatin1String("%1")) ? text.arg(entered) : text);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(dlg->isVisible());
        // The result of a dialog that has not finished is 0, the same as Rejected, so only
        // Accepted can be ruled out.
        QVERIFY(dlg->result() != QDialog::Accepted);

        AddressBookGround::Settle();
        QCOMPARE(g->InBook(receiving), QStringLiteral("receive|mine"));
        // The edit writes the label before it tries the address, so "typed" stays although the
        // address is refused. A refused new entry leaves "send|old" alone.
        const bool edit = mode == EditAddressDialog::EditSendingAddress;
        QCOMPARE(g->InBook(sending), edit ? QStringLiteral("send|typed") : QStringLiteral("send|old"));
        // The two entries from init and no third: the refused address added no row.
        QCOMPARE(g->model->rowCount(), 2);
    }

    void aCancelledUnlockForANewReceivingAddress()
    {
        // With pool keys left, a locked wallet could hand out an address without a passphrase, so
        // the pool has to be empty for the request to come. The answer false plays a user who
        // cancels it.
        g->EncryptAndLock();
        g->EmptyKeyPool();
        g->AnswerUnlock(false);
        auto dlg = Open(EditAddressDialog::NewReceivingAddress);
        SeenMessageBox seen;
        AnswerNextMessageBox(seen, QMessageBox::Ok);
        dlg->accept();
        // One request only: the dialog does not ask again after the cancel.
        QCOMPARE(g->unlockRequests, 1);
        QCOMPARE(seen.title, QStringLiteral("New receiving address"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.text, QStringLiteral("Could not unlock wallet."));
        QVERIFY(dlg->isVisible());
    }

    void aNewReceivingAddressIgnoresTheAddressField()
    {
        auto dlg = Open(EditAddressDialog::NewReceivingAddress);
        LabelField(*dlg)->setText(QStringLiteral("fresh"));
        // setText works on a disabled field too. The address put there is already in the book, so
        // using it could not give the accepted new entry expected below.
        AddressField(*dlg)->setText(sending);
        dlg->accept();
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QVERIFY(dlg->getAddress() != sending);
        QCOMPARE(g->InBook(dlg->getAddress()), QStringLiteral("receive|fresh"));
    }

    void aPresetSendingAddressNeedsOnlyALabel()
    {
        // Must differ from the address init stored, or accept() would end in the duplicate box
        // instead of closing.
        const QString address = AddressBookGround::Text(AddressBookGround::Foreign());
        auto dlg = Open(EditAddressDialog::NewSendingAddress);
        dlg->setAddress(address);
        QCOMPARE(AddressField(*dlg)->text(), address);
        LabelField(*dlg)->setText(QStringLiteral("shop"));
        dlg->accept();
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QCOMPARE(dlg->getAddress(), address);
        QCOMPARE(g->InBook(address), QStringLiteral("send|shop"));
    }

    void labelAndAddressChangedAtOnceMoveWithTheEnteredLabel()
    {
        const QString moved = AddressBookGround::Text(AddressBookGround::Foreign());
        auto dlg = Open(EditAddressDialog::EditSendingAddress);
        // Both fields change before a single accept(). The entry has to arrive under the new
        // address as "renamed"; arriving as "old" would mean the move copied the stored label over
        // the typed one.
        LabelField(*dlg)->setText(QStringLiteral("renamed"));
        AddressField(*dlg)->setText(moved);
        dlg->accept();
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QCOMPARE(dlg->getAddress(), moved);
        AddressBookGround::Settle();
        QCOMPARE(g->InBook(sending), QStringLiteral("absent"));
        QCOMPARE(g->InBook(moved), QStringLiteral("send|renamed"));
        // The model has to follow the wallet: its row carries S for sending, then the label and
        // the new address.
        QVERIFY(g->Rows().contains(QStringLiteral("S|renamed|") + moved));
    }

    void okWithoutChangesClosesAndWritesNothing_data()
    {
        QTest::addColumn<EditAddressDialog::Mode>("mode");
        QTest::newRow("edit sending") << EditAddressDialog::EditSendingAddress;
        QTest::newRow("edit receiving") << EditAddressDialog::EditReceivingAddress;
    }

    void okWithoutChangesClosesAndWritesNothing()
    {
        QFETCH(EditAddressDialog::Mode, mode);
        int notifications = 0;
        // Connected after init has written its two labels, so these are not counted. The
        // connection is declared after the counter and so is cut before the counter goes away.
        const boost::signals2::scoped_connection counting = g->wallet.Wallet().NotifyAddressBookChanged.connect(
            [&](CWallet*, const CTxDestination&, const std::string&, bool, const std::string&, ChangeType) {
                ++notifications;
            });
        auto dlg = Open(mode);
        dlg->accept();
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QVERIFY(!dlg->isVisible());
        QCOMPARE(notifications, 0);
        // Closing without changes still reports the address that was loaded, so a caller gets a
        // usable answer.
        QCOMPARE(dlg->getAddress(), mode == EditAddressDialog::EditSendingAddress ? sending : receiving);
    }

    void withoutARowOrAModelOkDoesNothing()
    {
        // An edit mode with a model but no loadRow: there is no entry to change, so OK neither
        // closes the dialog nor accepts.
        EditAddressDialog unloaded(EditAddressDialog::EditSendingAddress);
        unloaded.setModel(g->model);
        unloaded.show();
        unloaded.accept();
        QVERIFY(unloaded.isVisible());
        QVERIFY(unloaded.result() != QDialog::Accepted);

        EditAddressDialog detached(EditAddressDialog::NewSendingAddress);
        detached.setModel(nullptr);
        detached.show();
        // A usable address is entered so that the missing model is the only thing left to stop OK.
        AddressField(detached)->setText(AddressBookGround::Text(AddressBookGround::Foreign()));
        detached.accept();
        QVERIFY(detached.isVisible());
    }
};

ZORVANE_QT_TEST(EditAddressDialogTests);

#include "edit_address_dialog_test.moc"
