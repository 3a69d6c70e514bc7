// The wallet view over a real wallet, and the wallet frame inside a main window: the progress
// dialog, the announcements of new history rows, the backup outcomes, the passphrase dialogs the
// encryption commands open, the frame's refusals, placeholder, payment requests and out-of-sync flag.
#include "qt_test_registry.h"

#include "modal_answer.h"
#include "screenshot.h"
#include "wallet_page_ground.h"
#include "window_keys.h"

#include "chain/chain_settings.h"
#include "chain/initial_download.h"
#include "masternode/masternode_sync.h"
#include "mining/masternode_mining_hooks.h"
#include "qt/client_model.h"
#include "qt/ferrox_gui.h"
#include "qt/network_style.h"
#include "qt/options_model.h"
#include "qt/overview_page.h"
#include "qt/send_coins_dialog.h"
#include "qt/send_coins_entry.h"
#include "qt/send_coins_recipient.h"
#include "qt/transaction_table_model.h"
#include "qt/validated_line_edit.h"
#include "qt/wallet_frame.h"
#include "qt/wallet_model.h"
#include "qt/wallet_view.h"
#include "util/arguments.h"
#include "util/ui_interface.h"
#include "wallet/wallet.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QProgressDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Picks the file name in the next file dialog; an empty name cancels it.
void AnswerFileDialog(const QString& name)
{
    // File this before the call that opens the dialog: that call does not return until the dialog
    // closes, so an answer filed after it would come too late.
    AnswerNextModal([name](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        // A modal of another kind is closed as well, so the blocked caller returns and the test
        // can fail on its own checks.
        if (!files || name.isEmpty()) {
            modal->close();
            return;
        }
        files->selectFile(name);
        // QFileDialog declares accept() protected, while QDialog has it public. The call is
        // virtual, so the file dialog's own accept still runs.
        static_cast<QDialog*>(files)->accept();
    });
}

} // namespace

// Each test gets a fresh wallet, client model and view. The view is driven directly, without a
// frame or a main window, and is judged by its signals, its child widgets and the dialogs it
// opens.
class WalletViewTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<WalletPageGround> ground;
    std::unique_ptr<ClientModel> client;
    std::unique_ptr<WalletView> view;
    CKey own;

private Q_SLOTS:
    // QSignalSpy stores arguments as QVariant, which needs the type registered under the name the
    // signal uses. Without it the amount in incomingTransaction could not be read back.
    void initTestCase() { qRegisterMetaType<CAmount>("CAmount"); }
    void init()
    {
        // The ground comes first, because the client model takes its options and the view takes
        // its style and wallet model.
        ground = std::make_unique<WalletPageGround>();
        own = ground->wallet.AddKey();
        // Out of the initial download: the arguments allow any tip age.
        ForceSetArg("-maxtipage", "2000000000");
        // Reset after the argument is set, so that the download state is worked out again under
        // the new limit.
        ResetInitialBlockDownloadLatch();
        client = std::make_unique<ClientModel>(ground->options.get());
        view = std::make_unique<WalletView>(ground->style.get(), nullptr);
        view->setClientModel(client.get());
        // Nothing was received before this first Model() call, so the history starts empty and the
        // rows that tests see later arrive as inserts.
        view->setWalletModel(ground->Model());
    }
    void cleanup()
    {
        // Taken down in the reverse of the order in init(): the view goes before the client model
        // and the ground, whose objects it was given as plain pointers.
        view.reset();
        client.reset();
        ground.reset();
        // A failed check returns from the test at once, so the global flag is lowered here too and
        // cannot leak into the next test.
        fImporting = false;
        ForceRemoveArg("-maxtipage");
        ResetInitialBlockDownloadLatch();
    }

    // The value alone steers the dialog: 0 opens it, 40 moves it, 100 closes it, and a further 40
    // with no 0 before it must not open it again.
    void progressDialog()
    {
        view->showProgress(QStringLiteral("Rescanning..."), 0);
        QProgressDialog* dialog = view->currentProgressDialog();
        QVERIFY(dialog);
        // Polled, since the dialog may need some turns of the event loop before it is on screen.
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QCOMPARE(dialog->labelText(), QStringLiteral("Rescanning..."));
        QCOMPARE(dialog->value(), 0);
        view->showProgress(QStringLiteral("Rescanning..."), 40);
        QCOMPARE(dialog->value(), 40);
        view->showProgress(QStringLiteral("Rescanning..."), 100);
        // The view has let go of the dialog by now, so the pointer taken above must not be used
        // past this line.
        QVERIFY(!view->currentProgressDialog());
        // A stray value without a new start changes nothing.
        view->showProgress(QStringLiteral("Rescanning..."), 40);
        QVERIFY(!view->currentProgressDialog());
    }

    void announcesTheFirstRowOfEachInsert()
    {
        QSignalSpy incoming(view.get(), &WalletView::incomingTransaction);
        ground->wallet.Receive(WalletGround::ScriptOf(own), 150000000, -1);
        // The wallet's notice reaches the table through the event loop, so the count is waited
        // for, not read once.
        QTRY_COMPARE(incoming.size(), 1);
        QCOMPARE(incoming.at(0).at(2).toLongLong(), 150000000);
        QCOMPARE(incoming.at(0).at(4).toString(), WalletGround::AddressOf(own));

        // One change, two rows (two foreign recipients): one announcement.
        const CWalletTx& coin = ground->wallet.Receive(WalletGround::ScriptOf(own), 300000000);
        // The coin's own announcement has to arrive before the counts below are taken, or its row
        // would be mixed with those of the spend.
        QTRY_COMPARE(incoming.size(), 2);
        TransactionTableModel* rows = ground->Model()->getTransactionTableModel();
        const int before = rows->rowCount(QModelIndex());
        // Created after both receipts, so it counts only the inserts that the spend causes.
        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        CKey a, b;
        // The two new keys are never added to the wallet, which makes both recipients foreign.
        a.MakeNewKey(true);
        b.MakeNewKey(true);
        // The coin of 300000000 covers both outputs of 100000000. Each recipient gets a row of its
        // own in the history.
        ground->wallet.Spend({COutPoint(coin.GetHash(), 0)},
                             {CTxOut(100000000, WalletGround::ScriptOf(a)), CTxOut(100000000, WalletGround::ScriptOf(b))});
        QTRY_COMPARE(rows->rowCount(QModelIndex()), before + 2);
        // Both rows come in a single rowsInserted signal. The announcements then stand at 3, one
        // for each receipt and one for the spend; announcing by row would give 4.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(incoming.size(), 3);
    }

    // Three causes of silence are tried one at a time: the download state, the replay flag of the
    // table and a missing client model. Each earlier cause is lifted before the last one is tried.
    void silentDuringDownloadAndReplay()
    {
        QSignalSpy incoming(view.get(), &WalletView::incomingTransaction);
        TransactionTableModel* rows = ground->Model()->getTransactionTableModel();
        fImporting = true;
        // The state may already be settled as finished, so it is reset to be judged again with the
        // import flag raised.
        ResetInitialBlockDownloadLatch();
        ground->wallet.Receive(WalletGround::ScriptOf(own), 100000000, -1);
        // The row must still appear. Waiting for it also shows that the notice was handled, so a
        // count of zero announcements below means silence and not a late event.
        QTRY_COMPARE(rows->rowCount(QModelIndex()), 1);
        fImporting = false;
        // With the import flag down again, the table's replay flag is what has to keep the second
        // receipt quiet.
        rows->setProcessingQueuedTransactions(true);
        ground->wallet.Receive(WalletGround::ScriptOf(own), 200000000, -1);
        QTRY_COMPARE(rows->rowCount(QModelIndex()), 2);
        QCOMPARE(incoming.size(), 0);
        // Neither without a client model.
        rows->setProcessingQueuedTransactions(false);
        // The replay flag was lowered just above, which leaves the missing client model as the
        // cause under test.
        view->setClientModel(nullptr);
        ground->wallet.Receive(WalletGround::ScriptOf(own), 300000000, -1);
        QTRY_COMPARE(rows->rowCount(QModelIndex()), 3);
        QCOMPARE(incoming.size(), 0);
    }

    // One spy runs through all three outcomes, so its count grows from 0 after a cancel to 1 after
    // the failure and 2 after the success.
    void backupOutcomes()
    {
        QSignalSpy messages(view.get(), &WalletView::message);
        // The empty name closes the dialog. Cancelling is no error, so no message may follow.
        AnswerFileDialog(QString());
        view->backupWallet();
        QCOMPARE(messages.size(), 0);

        QTemporaryDir dir;
        // The folder "missing" is never created inside the temporary one, so the backup has
        // nowhere to be written.
        const QString unwritable = dir.filePath("missing/backup.dat");
        AnswerFileDialog(unwritable);
        view->backupWallet();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Backup Failed"));
        // The dialog may name the folder by its canonical path.
        const QString text = messages.at(0).at(1).toString();
        QVERIFY2(text.startsWith(QStringLiteral("There was an error trying to save the wallet data to ")) &&
                     text.endsWith(QStringLiteral("/missing/backup.dat.")),
                 qPrintable(text));
        QCOMPARE(messages.at(0).at(2).toUInt(), unsigned(CClientUIInterface::MSG_ERROR));

        const QString good = dir.filePath("backup.dat");
        AnswerFileDialog(good);
        view->backupWallet();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(1).at(0).toString(), QStringLiteral("Backup Successful"));
        // QFileInfo gives size 0 for a file that does not exist, so this one check covers both a
        // missing and an empty backup.
        QVERIFY(QFileInfo(good).size() > 0);
    }

    void passphraseDialogsByCommand()
    {
        QStringList titles;
        // Closing the dialog lets the blocked command return. The list can be captured by
        // reference because the handler runs inside that command, while this function is still
        // active.
        const auto seeTitle = [&titles](QWidget* modal) {
            titles << modal->windowTitle();
            modal->close();
        };
        // Unencrypted: nothing to unlock (no dialog opens, or the call would not return).
        view->unlockWallet(false);
        // One answer serves one dialog, so it is filed again before the second command.
        AnswerNextModal(seeTitle);
        view->encryptWallet(false);
        AnswerNextModal(seeTitle);
        view->encryptWallet(true);
        // The flag picks the dialog: false, sent first, opens the one for decrypting and true the
        // one for encrypting. The order of the titles also shows that unlockWallet added none.
        QCOMPARE(titles, QStringList({"Decrypt wallet", "Encrypt wallet"}));
    }

    void selectedAmountLabel()
    {
        view->trxAmount(QStringLiteral("+1.00000000 QVX"));
        // The label is found by its object name, so renaming it in the view means changing the
        // name here as well.
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("transactionSum"))->text(), QStringLiteral("+1.00000000 QVX"));
        QCOMPARE(view->currentWidget(), static_cast<QWidget*>(view->overview()));
        view->gotoHistoryPage();
        QCOMPARE(view->currentWidget(), view->transactionsPage());
    }
};

// These tests work on the frame through a main window that starts with no client model. Each test
// attaches the model itself, since what happens before and after that moment is part of what is
// checked.
class WalletFrameTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<WalletPageGround> ground;
    std::unique_ptr<const NetworkStyle> networkStyle;
    std::unique_ptr<ClientModel> client;
    std::unique_ptr<FerroxGUI> window;

private Q_SLOTS:
    void init()
    {
        // The tracker is a global that outlives the tests. It is put back to its start here and in
        // cleanup(), so no test depends on the stage another one left.
        syncTracker.Reset();
        ground = std::make_unique<WalletPageGround>();
        networkStyle.reset(NetworkStyle::instantiate(QStringLiteral("regtest")));
        client = std::make_unique<ClientModel>(ground->options.get());
        window = std::make_unique<FerroxGUI>(ground->style.get(), networkStyle.get());
    }
    void cleanup()
    {
        // The wallet views go first, then the window lets go of the client model, and only then
        // are the window and the models destroyed.
        window->removeAllWallets();
        window->setClientModel(nullptr);
        window.reset();
        client.reset();
        ground.reset();
        syncTracker.Reset();
    }

    void refusalsAndPlaceholder()
    {
        WalletFrame* frame = window->walletFrameWidget();
        QVERIFY(frame);
        auto* placeholder = qobject_cast<QLabel*>(frame->currentPage());
        QVERIFY(placeholder);
        QCOMPARE(placeholder->text(), QStringLiteral("No wallet has been loaded."));

        QVERIFY(!window->addWallet(FerroxGUI::defaultWalletName, ground->Model())); // no client model yet
        window->setClientModel(client.get());
        // With the client model in place, a null wallet model is still refused, and so is a name
        // that is already taken, two lines below.
        QVERIFY(!window->addWallet(FerroxGUI::defaultWalletName, nullptr));
        QVERIFY(window->addWallet(FerroxGUI::defaultWalletName, ground->Model()));
        QVERIFY(!window->addWallet(FerroxGUI::defaultWalletName, ground->Model()));

        // Adding a wallet does not make it current. The placeholder stays, and payment requests
        // are refused, until setCurrentWallet succeeds.
        QCOMPARE(frame->currentPage(), static_cast<QWidget*>(placeholder));
        QVERIFY(!frame->currentWalletView());
        QVERIFY(!frame->handlePaymentRequest(SendCoinsRecipient()));
        // An unknown name is refused.
        QVERIFY(!window->setCurrentWallet(QStringLiteral("other")));
        QVERIFY(window->setCurrentWallet(FerroxGUI::defaultWalletName));
        QVERIFY(frame->currentWalletView());

        // The first removal succeeds and brings the placeholder back; the second finds no wallet
        // of that name and reports false.
        QVERIFY(frame->removeWallet(FerroxGUI::defaultWalletName));
        QVERIFY(!frame->removeWallet(FerroxGUI::defaultWalletName));
        QCOMPARE(frame->currentPage(), static_cast<QWidget*>(placeholder));
    }

    void outOfSyncFlagIsRemembered()
    {
        WalletFrame* frame = window->walletFrameWidget();
        window->setClientModel(client.get());
        frame->showOutOfSyncWarning(false);
        // The same wallet model is accepted under two names, because the frame tells wallets apart
        // by name.
        QVERIFY(window->addWallet(QStringLiteral("b"), ground->Model()));
        frame->showOutOfSyncWarning(true);
        QVERIFY(window->addWallet(QStringLiteral("a"), ground->Model()));
        QVERIFY(window->setCurrentWallet(QStringLiteral("b")));
        QVERIFY(frame->currentWalletView()->outOfSyncWarningShown());
        // The change must reach the view already on show, without the wallet being selected again.
        frame->showOutOfSyncWarning(false);
        QVERIFY(!frame->currentWalletView()->outOfSyncWarningShown());
    }

    void startsOutOfSync()
    {
        // Before any block count the frame counts as out of sync.
        WalletFrame frame(ground->style.get(), window.get());
        frame.setClientModel(client.get());
        QVERIFY(frame.addWallet(QStringLiteral("w"), ground->Model()));
        QVERIFY(frame.setCurrentWallet(QStringLiteral("w")));
        // Nobody called showOutOfSyncWarning on this frame, so the warning comes from its starting
        // state.
        QVERIFY(frame.currentWalletView()->outOfSyncWarningShown());
    }

    // The tracker finished during start-up, before anything listened to its one notice: the
    // wallet added after the window's model shows in sync, its overview without "(out of sync)".
    void aFinishBeforeTheWindowListenedReachesTheWallet()
    {
        // Five steps take the tracker from its reset state to the finished stage. Should the
        // number of stages change, the next check fails before the wallet is looked at.
        for (int i = 0; i < 5; ++i) syncTracker.SwitchToNextAsset();
        QCOMPARE(syncTracker.GetStage(), int(MASTERNODE_SYNC_FINISHED));
        QCoreApplication::sendPostedEvents(); // the notice reaches the model, which no window hears yet
        window->setClientModel(client.get());
        QVERIFY(window->addWallet(QStringLiteral("w"), ground->Model()));
        QVERIFY(window->setCurrentWallet(QStringLiteral("w")));
        WalletView* view = window->walletFrameWidget()->currentWalletView();
        QVERIFY(!view->outOfSyncWarningShown());
        for (const char* name : {"labelWalletStatus", "labelTransactionsStatus"}) {
            // The window is never shown here, so isVisible() would be false for every label and
            // prove nothing. isHidden() tells whether the label itself was hidden.
            QVERIFY2(view->findChild<QLabel*>(QLatin1String(name))->isHidden(), name);
        }
    }

    // A tracker still at its start shows the wallet out of sync, whatever the frame last heard.
    void anUnfinishedTrackerShowsTheWalletOutOfSync()
    {
        window->setClientModel(client.get());
        // The frame is told "in sync" while the tracker still stands where init() reset it. The
        // two disagree on purpose, and the tracker has to win.
        window->walletFrameWidget()->showOutOfSyncWarning(false);
        QVERIFY(window->addWallet(QStringLiteral("w"), ground->Model()));
        QVERIFY(window->setCurrentWallet(QStringLiteral("w")));
        QVERIFY(window->walletFrameWidget()->currentWalletView()->outOfSyncWarningShown());
    }

    // The window with a wallet fits an 800-pixel-wide screen on every page: with the masternode
    // tab, coin control and the fee section open.
    void everyPageFitsAnEightHundredPixelScreen()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("fShowMasternodesTab"), true);
        settings.setValue(QStringLiteral("fFeeSectionMinimized"), false);
        ground->options->setData(ground->options->index(OptionsModel::CoinControlFeatures), true, Qt::EditRole);
        window->setClientModel(client.get());
        QVERIFY(window->addWallet(FerroxGUI::defaultWalletName, ground->Model()));
        QVERIFY(window->setCurrentWallet(FerroxGUI::defaultWalletName));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Checked before the resize so that a failure prints the width needed, such as 840.
        QVERIFY2(window->minimumSizeHint().width() <= 800,
                 qPrintable(QString::number(window->minimumSizeHint().width())));
        window->resize(800, window->height());
        // A window cannot be resized below its minimum size, so a page that needs more room would
        // leave the width above 800.
        QCOMPARE(window->width(), 800);
        QVERIFY(SaveScreenshot(*window, QStringLiteral("main-window-800")));
    }

    // Every key of the window leads to one place on each page, the send page with one, two and
    // three recipients included (fixed shortcuts too): Alt+T is "Pay &To:" of the first recipient,
    // not the menu's, and Alt+A the page's "Clear &All".
    void everyKeyOfAPageLeadsToOnePlace()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("fShowMasternodesTab"), true);
        // The window from init() was built before the setting was written, so a new one is made
        // that starts with it.
        window = std::make_unique<FerroxGUI>(ground->style.get(), networkStyle.get());
        window->setClientModel(client.get());
        QVERIFY(window->addWallet(FerroxGUI::defaultWalletName, ground->Model()));
        QVERIFY(window->setCurrentWallet(FerroxGUI::defaultWalletName));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* send = window->findChild<SendCoinsDialog*>();
        QVERIFY(send);
        for (int recipients = 1; recipients <= 3; ++recipients) {
            // The send page already holds one recipient, so entries are added only in the second
            // and third rounds. With five pages a round, that makes 15 walks.
            if (recipients > 1) send->addEntry();
            // The window's page slots are its own: reached as the toolbar reaches them.
            for (const char* page : {"gotoOverviewPage", "gotoSendCoinsPage", "gotoReceiveCoinsPage",
                                     "gotoHistoryPage", "gotoMasternodePage"}) {
                // invokeMethod finds the slot by name and returns false if there is none, so a
                // renamed slot fails here instead of leaving its page unchecked.
                QVERIFY(QMetaObject::invokeMethod(window.get(), page));
                // The page switch has to settle first, because KeyClashes counts only widgets that
                // are visible at that moment.
                QCoreApplication::processEvents();
                const QStringList clashes = KeyClashes(*window);
                QVERIFY2(clashes.isEmpty(), qPrintable(QStringLiteral("%1, %2 recipient(s): ").arg(page).arg(recipients) +
                                                       clashes.join(QStringLiteral("; "))));
            }
        }
        // The first recipient keeps the form's keys; removing it hands them to the next one.
        const QList<QLabel*> payTo = send->findChildren<QLabel*>(QStringLiteral("payToLabel"));
        // findChildren lists siblings in the order they were added, so index 0 is the first
        // recipient.
        QCOMPARE(payTo.size(), 3);
        QCOMPARE(payTo[0]->text(), QStringLiteral("Pay &To:"));
        QCOMPARE(payTo[1]->text(), QStringLiteral("Pay To:"));
        // The loop ended on the masternode page. Without going back, the last walk would not see
        // the keys of the send page.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "gotoSendCoinsPage"));
        // Climbs from the label to the entry that contains it, however many widgets lie between
        // them.
        QWidget* first = payTo[0];
        while (first && !qobject_cast<SendCoinsEntry*>(first)) first = first->parentWidget();
        QVERIFY(first);
        auto* firstEntry = static_cast<SendCoinsEntry*>(first);
        // The entry's own signal is emitted, so the removal takes the path of its listeners. The
        // first label belongs to the removed entry and is not touched again.
        Q_EMIT firstEntry->removeEntry(firstEntry);
        QCOMPARE(payTo[1]->text(), QStringLiteral("Pay &To:"));
        QVERIFY(KeyClashes(*window).isEmpty());
    }

    // The send page's keys from the keyboard: with the focus in a recipient, Alt+P pastes into
    // that recipient alone, and Alt+A clears the page.
    void sendPageKeys()
    {
        window = std::make_unique<FerroxGUI>(ground->style.get(), networkStyle.get());
        window->setClientModel(client.get());
        QVERIFY(window->addWallet(FerroxGUI::defaultWalletName, ground->Model()));
        QVERIFY(window->setCurrentWallet(FerroxGUI::defaultWalletName));
        QVERIFY(QMetaObject::invokeMethod(window.get(), "gotoSendCoinsPage"));
        window->show();
        // A widget gets keyboard focus only in the active window, so the test waits for activation
        // before it sends keys.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* send = window->findChild<SendCoinsDialog*>();
        QVERIFY(send);
        send->addEntry();
        const QList<QValidatedLineEdit*> payTo = send->findChildren<QValidatedLineEdit*>(QStringLiteral("payTo"));
        QCOMPARE(payTo.size(), 2);
        // The second recipient goes first. If the later paste into the first one also reached the
        // second, the check after the loop would find "pastedInto0" there.
        for (int i : {1, 0}) {
            QApplication::clipboard()->setText(QStringLiteral("pastedInto%1").arg(i));
            payTo[i]->setFocus();
            QTRY_VERIFY(payTo[i]->hasFocus());
            // Both recipients answer Alt+P, and the focus decides which one does. A shortcut that
            // covered the whole window would be ambiguous with two entries.
            QTest::keyClick(payTo[i], Qt::Key_P, Qt::AltModifier);
            QCOMPARE(payTo[i]->text(), QStringLiteral("pastedInto%1").arg(i));
        }
        QCOMPARE(payTo[1]->text(), QStringLiteral("pastedInto1"));

        QTest::keyClick(payTo[0], Qt::Key_A, Qt::AltModifier);
        // Removed entries may be deleted in a later turn of the event loop, so the count is polled
        // until it falls from 2 to 1.
        QTRY_COMPARE(send->findChildren<SendCoinsEntry*>().size(), 1);
        QVERIFY(send->findChild<QValidatedLineEdit*>(QStringLiteral("payTo"))->text().isEmpty());
    }

    void backupReachesOnlyTheCurrentView()
    {
        window->setClientModel(client.get());
        QVERIFY(window->addWallet(QStringLiteral("a"), ground->Model()));
        QVERIFY(window->addWallet(QStringLiteral("b"), ground->Model()));
        WalletFrame* frame = window->walletFrameWidget();
        // Nothing current: the command goes nowhere (no file dialog opens).
        frame->backupWallet();
        QVERIFY(window->setCurrentWallet(QStringLiteral("a")));
        int dialogs = 0;
        // Filed only after the first command. Had that one opened a dialog, nothing would have
        // answered it and the call would have blocked.
        AnswerNextModal([&dialogs](QWidget* modal) {
            ++dialogs;
            modal->close();
        });
        frame->backupWallet();
        // Two wallets are loaded, yet one command opens one dialog, that of the current view.
        QCOMPARE(dialogs, 1);
    }
};

// Both classes use Q_OBJECT inside a source file, so the .moc file included below has to stay, or
// their meta-objects would be missing at link time.
ZORVANE_QT_TEST(WalletViewTests);
ZORVANE_QT_TEST(WalletFrameTests);

#include "wallet_view_test.moc"
