// The receive page over a real wallet file: making requests from the form (button or Return),
// reusing a receiving address, the list's show, remove and copy commands, and a request for
// which no new address can be made.
#include "modal_answer.h"
#include "options_ground.h"
#include "qt_test_registry.h"
#include "wallet_ground.h"

#include "qt/address_book_page.h"
#include "qt/address_table_model.h"
#include "qt/amount_field.h"
#include "qt/ferrox_units.h"
#include "qt/options_model.h"
#include "qt/platform_style.h"
#include "qt/receive_coins_dialog.h"
#include "qt/receive_request_dialog.h"
#include "qt/recent_requests_table_model.h"
#include "qt/wallet_model.h"
#include "textforms/base58_address.h"
#include "util/arguments.h"
#include "wallet/wallet.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

// Encrypts the wallet in noNewAddressKeepsTheForm() and is not entered again afterwards.
const SecureString PASSPHRASE("correct horse");

} // namespace

// Every test gets its own wallet, options, models and visible page. The tests act through the
// page's widgets, found by object name, and then read the outcome from the models, the wallet, the
// clipboard and the dialogs that opened.
class ReceiveCoinsDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<WalletGround> ground;
    // The members are declared in the order in which they depend on each other, so that even
    // implicit destruction, which runs backwards, takes the page before the models and the wallet
    // last.
    std::unique_ptr<OptionsGround> optionsGround;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> walletModel;
    std::unique_ptr<const PlatformStyle> style;
    std::unique_ptr<ReceiveCoinsDialog> page;

    // Finds a child of the page by type and object name. A missing widget ends the process through
    // qFatal, so callers can use the result without a null check. Renaming a widget in the form
    // breaks the tests here.
    template <typename T>
    T* Widget(const char* name) const
    {
        T* widget = page->findChild<T*>(QLatin1String(name));
        if (!widget) qFatal("no widget %s", name);
        return widget;
    }
    RecentRequestsTableModel* Requests() const { return walletModel->getRecentRequestsTableModel(); }
    AddressTableModel* Addresses() const { return walletModel->getAddressTableModel(); }
    // Filters by visibility, because a closed dialog remains a child of the page until its
    // deferred deletion has run.
    QList<ReceiveRequestDialog*> OpenDialogs() const
    {
        QList<ReceiveRequestDialog*> open;
        for (ReceiveRequestDialog* dialog : page->findChildren<ReceiveRequestDialog*>()) {
            if (dialog->isVisible()) open << dialog;
        }
        return open;
    }
    void CloseDialogs()
    {
        for (ReceiveRequestDialog* dialog : OpenDialogs()) dialog->close();
        // The dialogs delete themselves on closing, but through a posted event. Sending those
        // events here destroys them at once and not at some later point of the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void Fill(const QString& label, CAmount amount, const QString& message)
    {
        Widget<QLineEdit>("reqLabel")->setText(label);
        // Amount 0 leaves the field untouched, hence blank, which is not the same as typing a
        // zero.
        if (amount) Widget<FerroxAmountField>("reqAmount")->setValue(amount);
        Widget<QLineEdit>("reqMessage")->setText(message);
    }
    // The click runs the page's handler before it returns. A test that expects a modal window must
    // therefore arrange the answer before calling this.
    void Request(const QString& label, CAmount amount = 0, const QString& message = {})
    {
        Fill(label, amount, message);
        Widget<QPushButton>("receiveButton")->click();
    }
    bool FormEmpty() const
    {
        // Starts as true, so the form counts as empty only if the amount field itself reports that
        // it has no valid value.
        bool valid = true;
        Widget<FerroxAmountField>("reqAmount")->value(&valid);
        return Widget<QLineEdit>("reqLabel")->text().isEmpty() && Widget<QLineEdit>("reqMessage")->text().isEmpty() &&
               !valid && !Widget<QCheckBox>("reuseAddress")->isChecked();
    }
    // What the wallet holds of request id at address, or a null text.
    QByteArray Stored(const QString& address, int64_t id) const
    {
        CWallet& wallet = ground->Wallet();
        LOCK(wallet.cs_wallet);
        std::string value;
        // Each request is kept with its address under "rr" and the id, so request 3 is found under
        // "rr3".
        if (!wallet.GetDestData(CFerroxAddress(address.toStdString()).Get(), "rr" + std::to_string(id), &value)) {
            // A null array means that there is no entry; the removal test relies on this through
            // isNull().
            return QByteArray();
        }
        return QByteArray::fromStdString(value);
    }
    // The book's queued notices reach the address table model.
    void SettleBook()
    {
        // The second pass picks up events that handling the first batch may have queued.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Selects the rows first to last, both included, and replaces any earlier selection. Row 0 is
    // the newest request.
    void Select(int first, int last)
    {
        QTableView* view = Widget<QTableView>("recentRequestsView");
        view->selectionModel()->select(QItemSelection(Requests()->index(first, 0), Requests()->index(last, 3)),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Finds an action by its visible text and lets a test trigger it without opening the context
    // menu. A changed menu text ends the run in qFatal.
    QAction* MenuAction(const QString& text) const
    {
        for (QAction* action : page->findChildren<QAction*>()) {
            if (action->text() == text) return action;
        }
        qFatal("no action %s", qPrintable(text));
        return nullptr;
    }

private Q_SLOTS:
    // A QSKIP in initTestCase() skips the whole class. The probe uses a wallet of its own, which
    // is gone again before init() builds the first real one.
    void initTestCase()
    {
        WalletGround probeGround;
        WalletModel probe(nullptr, &probeGround.Wallet(), nullptr);
        if (!probe.getRecentRequestsTableModel() || !probe.getAddressTableModel()) {
            QSKIP("the wallet model owns no address book or requests model");
        }
    }
    void init()
    {
        ground = std::make_unique<WalletGround>();
        // The argument outlives the objects of a test, which is why cleanup() sets it back to an
        // empty text.
        ForceSetArg("-keypool", "3");
        optionsGround = std::make_unique<OptionsGround>();
        options = std::make_unique<OptionsModel>();
        walletModel = std::make_unique<WalletModel>(nullptr, &ground->Wallet(), options.get());
        // instantiate() returns a plain pointer, which style owns from here on.
        style.reset(PlatformStyle::instantiate(QStringLiteral("other")));
        page = std::make_unique<ReceiveCoinsDialog>(style.get());
        page->setModel(walletModel.get());
        page->show();
        QApplication::setActiveWindow(page.get());
        // Key presses are sent to the focus widget, and there is none until the window is active.
        // If activation fails, QVERIFY fails init() and the test itself is not run.
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
    }
    // Tears down in reverse order of use: the page refers to the style and the wallet model, and
    // the wallet model to the options and the wallet. None of them may go before its user.
    void cleanup()
    {
        page.reset();
        style.reset();
        walletModel.reset();
        options.reset();
        optionsGround.reset();
        ForceSetArg("-keypool", "");
        ground.reset();
    }

    void returnMakesARequest_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("made");
        QTest::newRow("Return in label") << "reqLabel" << int(Qt::Key_Return) << true;
        QTest::newRow("Return in amount") << "reqAmount" << int(Qt::Key_Return) << true;
        QTest::newRow("Return in message") << "reqMessage" << int(Qt::Key_Return) << true;
    }
    void returnMakesARequest()
    {
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(bool, made);
        Fill("Shop", 150000000, "Order 42");
        // Looked up as a plain QWidget, since the three fields are of different types.
        page->findChild<QWidget*>(field)->setFocus();
        // The key goes to whichever widget holds the focus, as a composite field may hand it on to
        // an inner editor.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(Requests()->rowCount(), made ? 1 : 0);
        // A successful request clears the form; the reuse test shows that a cancelled one keeps
        // it.
        QCOMPARE(FormEmpty(), made);
        if (!made) return;
        // The reference points into the model and stays usable because no row is added or removed
        // below.
        const RecentRequestEntry& entry = Requests()->entryAt(0);
        QCOMPARE(entry.recipient.label, QStringLiteral("Shop"));
        QCOMPARE(entry.recipient.amount, CAmount(150000000));
        QCOMPARE(entry.recipient.message, QStringLiteral("Order 42"));
        QVERIFY(!entry.recipient.fUseSwiftLock);
        // The label reaches the address book as well as the request, and the line below checks
        // that the wallet file's data has the request too.
        QCOMPARE(Addresses()->labelForAddress(entry.recipient.address), QStringLiteral("Shop"));
        QVERIFY(!Stored(entry.recipient.address, entry.id).isEmpty());
        const QList<ReceiveRequestDialog*> open = OpenDialogs();
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.at(0)->windowTitle(), QStringLiteral("Request payment to Shop"));
        QVERIFY(open.at(0)->testAttribute(Qt::WA_DeleteOnClose));
    }

    void emptyFormRequestsNoAmount()
    {
        // The unit is changed before the request, so that clearing the form afterwards has to keep
        // it and not fall back to a default.
        options->setDisplayUnit(FerroxUnits::mQVX);
        Request({});
        QCOMPARE(Requests()->rowCount(), 1);
        // A blank amount is stored as 0, and the table shows this as a text of its own instead of
        // a zero.
        QCOMPARE(Requests()->entryAt(0).recipient.amount, CAmount(0));
        QCOMPARE(Requests()->index(0, RecentRequestsTableModel::Amount).data().toString(),
                 QStringLiteral("(no amount)"));
        QCOMPARE(Requests()->index(0, RecentRequestsTableModel::Label).data().toString(), QStringLiteral("(no label)"));
        // The cleared amount field shows the current unit.
        auto* unit = Widget<FerroxAmountField>("reqAmount")->findChild<QComboBox*>();
        QCOMPARE(unit->currentData(FerroxUnits::UnitRole).toInt(), int(FerroxUnits::mQVX));
    }

    // A typed label takes precedence over the one in the address book, which steps in just when
    // the field is empty. The cancelled row makes no request, so its label is not looked at.
    void reuseAnAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("choose");
        QTest::addColumn<QString>("label");
        QTest::newRow("typed label kept") << "Typed" << true << "Typed";
        QTest::newRow("empty label from the book") << "" << true << "Book";
        QTest::newRow("cancelled") << "Typed" << false << "";
    }
    void reuseAnAddress()
    {
        QFETCH(QString, typed);
        QFETCH(bool, choose);
        QFETCH(QString, label);
        const QString earlier = Addresses()->addRow(AddressTableModel::Receive, "Book", "");
        QVERIFY(!earlier.isEmpty());
        // The chooser lists the address table model, so the new address has to arrive there before
        // the dialog opens.
        SettleBook();
        QVERIFY(Addresses()->lookupAddress(earlier) >= 0);

        Widget<QCheckBox>("reuseAddress")->setChecked(true);
        bool chooserShown = false;
        // Has to be set up before Request(), whose click does not return until the modal chooser
        // is closed. The captured locals are still alive then, as the answer runs inside that
        // call.
        AnswerNextModal([&](QWidget* modal) {
            auto* chooser = qobject_cast<AddressBookPage*>(modal);
            chooserShown = chooser != nullptr;
            if (!chooser || !choose) {
                qobject_cast<QDialog*>(modal)->reject();
                return;
            }
            // Row 0 has to be the address made above; the comparison with earlier further down
            // confirms it.
            chooser->findChild<QTableView*>(QStringLiteral("tableView"))->selectRow(0);
            chooser->accept();
        });
        Request(typed, 5000);
        QVERIFY(chooserShown);
        if (!choose) {
            QCOMPARE(Requests()->rowCount(), 0);
            QVERIFY(OpenDialogs().isEmpty());
            // Cancelling must not cost the user any input: the label and the check mark are both
            // still there.
            QCOMPARE(Widget<QLineEdit>("reqLabel")->text(), typed);
            QVERIFY(Widget<QCheckBox>("reuseAddress")->isChecked());
            return;
        }
        QCOMPARE(Requests()->rowCount(), 1);
        QCOMPARE(Requests()->entryAt(0).recipient.address, earlier);
        QCOMPARE(Requests()->entryAt(0).recipient.label, label);
        QVERIFY(FormEmpty());
    }

    void listedRequestsShownCopiedAndRemoved()
    {
        Request("one", 100000000);
        Request("two", 1234550000000, "note");
        Request("three");
        // Closes the three dialogs that the requests opened, so that the later check sees only
        // those that the show button opens.
        CloseDialogs();
        // Newest first: three, two, one.
        QTableView* view = Widget<QTableView>("recentRequestsView");
        QCOMPARE(view->model(), static_cast<QAbstractItemModel*>(Requests()));
        QPushButton* show = Widget<QPushButton>("showRequestButton");
        QPushButton* remove = Widget<QPushButton>("removeRequestButton");
        // Nothing is selected yet, and both buttons depend on a selection.
        QVERIFY(!show->isEnabled() && !remove->isEnabled());

        Select(0, 1);
        QVERIFY(show->isEnabled() && remove->isEnabled());
        show->click();
        QStringList titles;
        for (ReceiveRequestDialog* dialog : OpenDialogs()) titles << dialog->windowTitle();
        // Sorted because the order in which the dialogs are found says nothing about the order of
        // the rows.
        titles.sort();
        QCOMPARE(titles, QStringList({"Request payment to three", "Request payment to two"}));
        CloseDialogs();

        Select(1, 1);
        MenuAction("Copy amount")->trigger();
        // 1234550000000 / 100000000 = 12345.5, copied with eight decimals and no thousands
        // separator, so that it can be pasted elsewhere.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("12345.50000000"));
        MenuAction("Copy message")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("note"));
        MenuAction("Copy URI")->trigger();
        // Just the end is compared, since the address in front is newly made in each run.
        QVERIFY(QApplication::clipboard()->text().endsWith("?amount=12345.50000000&label=two&message=note"));
        Select(0, 0);
        MenuAction("Copy label")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("three"));

        // Copies, not references: the rows are about to be removed, and their address and id are
        // needed afterwards to look into the wallet.
        const RecentRequestEntry three = Requests()->entryAt(0);
        const RecentRequestEntry two = Requests()->entryAt(1);
        Select(0, 1);
        remove->click();
        QCOMPARE(Requests()->rowCount(), 1);
        QCOMPARE(Requests()->entryAt(0).recipient.label, QStringLiteral("one"));
        // Removal has to reach the wallet too, or the request would come back when the wallet is
        // next loaded.
        QVERIFY(Stored(three.recipient.address, three.id).isNull());
        QVERIFY(Stored(two.recipient.address, two.id).isNull());
        QVERIFY(!show->isEnabled() && !remove->isEnabled());
    }

    void noNewAddressKeepsTheForm()
    {
        // An encrypted, locked wallet whose pool is empty needs the passphrase, which no one gives.
        QVERIFY(walletModel->setWalletEncrypted(true, PASSPHRASE));
        QCOMPARE(walletModel->getEncryptionStatus(), WalletModel::Locked);
        {
            CWallet& wallet = ground->Wallet();
            CPubKey key;
            // Takes keys until the pool has none left. The wallet is locked and cannot make new
            // ones, so the loop comes to an end.
            while (wallet.GetKeyFromPool(key, false)) {
            }
        }
        SeenMessageBox seen;
        // Arranged beforehand, because the message box blocks the click inside Request() until it
        // is answered.
        AnswerNextMessageBox(seen, QMessageBox::Ok);
        Request("Shop", 5000, "Order 42");
        QCOMPARE(seen.text, QStringLiteral("Could not unlock wallet."));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.title, QStringLiteral("New receiving address"));
        QCOMPARE(Requests()->rowCount(), 0);
        // The failed attempt has not used up a request id either.
        QCOMPARE(Requests()->getLastRequestId(), int64_t(0));
        QVERIFY(OpenDialogs().isEmpty());
        QCOMPARE(Widget<QLineEdit>("reqLabel")->text(), QStringLiteral("Shop"));
        QCOMPARE(Widget<QLineEdit>("reqMessage")->text(), QStringLiteral("Order 42"));
    }

    // A page without setModel() has to ignore the request button and leave the form as it is,
    // while the clear button still works. The widgets are looked up directly because Widget()
    // searches the page made in init().
    void withoutModelsNothingHappens()
    {
        ReceiveCoinsDialog bare(style.get());
        bare.findChild<QLineEdit*>(QStringLiteral("reqLabel"))->setText("x");
        bare.findChild<QPushButton*>(QStringLiteral("receiveButton"))->click();
        QCOMPARE(bare.findChild<QLineEdit*>(QStringLiteral("reqLabel"))->text(), QStringLiteral("x"));
        bare.findChild<QPushButton*>(QStringLiteral("clearButton"))->click();
        QVERIFY(bare.findChild<QLineEdit*>(QStringLiteral("reqLabel"))->text().isEmpty());
    }
};

// The factory builds the object only when main asks for it, so registering opens no wallet or
// window.
ZORVANE_QT_TEST(ReceiveCoinsDialogTests);
#include "receive_coins_dialog_test.moc"
