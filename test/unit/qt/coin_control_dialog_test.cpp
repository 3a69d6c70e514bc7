// The coin selection dialog on a real wallet: ticking outputs (CloakPay's warning, locked
// outputs under their address), select all, the lock toggle by mode, sorting by the header,
// the rounds column, and the settings a dialog leaves for the next.
#include "qt_test_registry.h"

#include "cell_width.h"
#include "modal_answer.h"
#include "screenshot.h"
#include "send_ground.h"

#include "qt/coin_control_dialog.h"
#include "qt/coin_control_tree_widget.h"
#include "qt/wallet_model.h"

#include "util/log.h"
#include "wallet/coin_control.h"
#include "wallet/wallet.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

namespace {

// One coin in pilts, so 10 * QVX reads as ten coins; the padded amount checked below, 1000000000
// for ten coins, puts it at 100000000.
constexpr CAmount QVX = PILTS_PER_COIN;

// Gives the hash as the tree's transaction column shows it. The output index is left out, so this
// text names a transaction and not one output of it.
QString TxidOf(const COutPoint& outpoint) { return QString::fromStdString(outpoint.hash.GetHex()); }

} // namespace

// Each test starts from the three outputs that init() receives and reaches the dialog's widgets by
// object name. The selection under test is the dialog class's static one, so a test can prepare it
// before a dialog exists and read it after a tick.
class CoinControlDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<SendGround> ground;
    // big (10) and small (2) pay the ground's own address, other (5) pays a second key. List mode
    // therefore has three top rows and tree mode two, one of them holding two outputs.
    COutPoint big, small, other;

    // Dereferences the dialog class's static pointer, so the tests and whichever dialog is open
    // work on the same selection and the same CloakPay flag.
    CCoinControl& Control() { return *CoinControlDialog::coinControl; }
    static CoinControlTreeWidget* Tree(CoinControlDialog& dialog)
    {
        return dialog.findChild<CoinControlTreeWidget*>("treeWidget");
    }
    // The iterator also visits child rows, so the lookup works in both modes. It matches on the
    // transaction hash alone: with two outputs of one transaction the first row met would win.
    // nullptr means that no row shows the transaction.
    static QTreeWidgetItem* ItemOf(CoinControlDialog& dialog, const COutPoint& outpoint)
    {
        for (QTreeWidgetItemIterator it(Tree(dialog)); *it; ++it) {
            if ((*it)->text(CoinControlDialog::COLUMN_TXHASH) == TxidOf(outpoint)) return *it;
        }
        return nullptr;
    }
    // Setting the model is what lists the outputs, so whatever should affect the listing (locks,
    // selection, fDebug) has to be in place before this call. The caller owns the dialog, a local
    // of the test, which is gone before cleanup() drops the model it uses.
    std::unique_ptr<CoinControlDialog> Open()
    {
        auto dialog = std::make_unique<CoinControlDialog>(ground->Style());
        dialog->setModel(&ground->Model());
        return dialog;
    }
    // click() also emits clicked(), as a user's click does, where setChecked() would emit just
    // toggled(). Look items up again after the switch, as the tests do, since outputs then sit
    // under address rows.
    static void ToTreeMode(CoinControlDialog& dialog)
    {
        dialog.findChild<QRadioButton*>("radioTreeMode")->click();
    }

private Q_SLOTS:
    void init()
    {
        ground = std::make_unique<SendGround>();
        // With CloakPay on, ticking one of these unmixed outputs opens a modal warning, which
        // would block a test that has queued no answer for it.
        Control().fUseCloakPay = false;
        big = ground->Receive(10 * QVX);
        small = ground->Receive(2 * QVX);
        // A second key gives the third output another script, and with it an address row of its
        // own in tree mode.
        const CKey second = ground->Chain().AddKey();
        const CScript script = WalletGround::ScriptOf(second);
        other = ground->Receive(5 * QVX, &script);
    }
    // Drops the old ground before the next init() builds one. Without it make_unique would
    // construct the new ground while the old one was still alive.
    void cleanup() { ground.reset(); }

    void listModeShowsEveryOutputLargestFirst()
    {
        // A fresh dialog sorts by amount, descending: 10, 5, 2. Row 0 is therefore big and row 2
        // small, with other between them.
        auto dialog = Open();
        CoinControlTreeWidget* tree = Tree(*dialog);
        QCOMPARE(tree->topLevelItemCount(), 3);
        QCOMPARE(tree->topLevelItem(0)->text(CoinControlDialog::COLUMN_TXHASH), TxidOf(big));
        QCOMPARE(tree->topLevelItem(2)->text(CoinControlDialog::COLUMN_TXHASH), TxidOf(small));
        QCOMPARE(tree->topLevelItem(0)->text(CoinControlDialog::COLUMN_LABEL), QStringLiteral("(no label)"));
        QCOMPARE(tree->topLevelItem(0)->text(CoinControlDialog::COLUMN_ADDRESS), ground->Address());
        // The sorting column holds the amount padded to 15 characters, so text order equals number
        // order. Unpadded, "200000000" (2 coins) would sort above "1000000000" (10 coins).
        QCOMPARE(tree->topLevelItem(0)->text(CoinControlDialog::COLUMN_AMOUNT_INT64),
                 QStringLiteral("     1000000000"));
        // Without rounds and without -debug the rounds read "n/a".
        QCOMPARE(tree->topLevelItem(0)->text(CoinControlDialog::COLUMN_CLOAKPAY_ROUNDS).trimmed(),
                 QStringLiteral("n/a"));
        QVERIFY(SaveScreenshot(*dialog, QStringLiteral("coin-control")));
    }

    // The dates, and the sums under tree mode's addresses, are wider than the columns' first
    // widths: each shows whole, in both modes.
    void datesAndSumsShowWhole()
    {
        // Both amounts use all eight decimals and go to the address that already holds 10 and 2,
        // so its row in tree mode sums to 358036.67913579, wider than any single output.
        ground->Receive(123456 * QVX + 78901234);
        ground->Receive(234567 * QVX + 89012345);
        auto dialog = Open();
        CoinControlTreeWidget* tree = Tree(*dialog);
        // List mode is measured first, then the same dialog is switched to tree mode, so the
        // widths have to follow the switch and not just the first fill.
        for (const bool treeMode : {false, true}) {
            if (treeMode) ToTreeMode(*dialog);
            for (const int column : {CoinControlDialog::COLUMN_AMOUNT, CoinControlDialog::COLUMN_DATE}) {
                const int needed = WidestCell(*tree, column);
                QVERIFY2(tree->columnWidth(column) >= needed,
                         qPrintable(QStringLiteral("tree mode %1, column %2: %3 < %4")
                                        .arg(treeMode)
                                        .arg(column)
                                        .arg(tree->columnWidth(column))
                                        .arg(needed)));
            }
        }
        QVERIFY(SaveScreenshot(*dialog, QStringLiteral("coin-control-tree-sums")));
    }

    void roundsShowTheNumberUnderDebug()
    {
        // Set before Open(), because the rounds text is written while the outputs are listed.
        fDebug = true;
        auto dialog = Open();
        const QString rounds = Tree(*dialog)->topLevelItem(0)->text(CoinControlDialog::COLUMN_CLOAKPAY_ROUNDS);
        // The number is padded to a fixed width, like the sorting amount. toInt() gives 0 for text
        // that is no number, so "n/a" would fail the check for a negative value.
        QCOMPARE(rounds.size(), 11);
        QVERIFY(rounds.trimmed().toInt() < 0);
    }

    void tickingSelectsAndFillsTheFigures()
    {
        auto dialog = Open();
        // Changing the check state from code emits itemChanged just as a mouse click does, so the
        // dialog's own handler updates both the selection and the labels.
        ItemOf(*dialog, big)->setCheckState(CoinControlDialog::COLUMN_CHECKBOX, Qt::Checked);
        QVERIFY(Control().IsSelected(big));
        QCOMPARE(dialog->findChild<QLabel*>("labelCoinControlQuantity")->text(), QStringLiteral("1"));
        ItemOf(*dialog, big)->setCheckState(CoinControlDialog::COLUMN_CHECKBOX, Qt::Unchecked);
        QVERIFY(!Control().HasSelected());
    }

    void nonMixedInputUnderCloakPayWarnsAndSwitchesItOff()
    {
        // Switched on before the dialog opens, undoing what init() set, so that the tick below
        // meets the warning.
        Control().fUseCloakPay = true;
        auto dialog = Open();
        SeenMessageBox seen;
        // The answer must be queued before the tick: the box is modal and runs inside
        // setCheckState(), which does not return until the box is closed.
        AnswerNextMessageBox(seen, QMessageBox::Ok);
        ItemOf(*dialog, big)->setCheckState(CoinControlDialog::COLUMN_CHECKBOX, Qt::Checked);
        QVERIFY(seen.text.startsWith(QStringLiteral("Non-anonymized input selected.")));
        QCOMPARE(seen.title, QStringLiteral("Coin Selection"));
        // The warning does not undo the tick. CloakPay gives way and the output stays selected.
        QVERIFY(!Control().fUseCloakPay);
        QVERIFY(Control().IsSelected(big));
    }

    void lockedOutputStaysUntickedUnderItsAddress()
    {
        // The output is both locked and selected before the dialog opens, a conflict that listing
        // has to settle in favour of the lock.
        ground->Model().lockCoin(small);
        Control().Select(small);
        auto dialog = Open();
        // Listing drops a locked output from the selection.
        QVERIFY(!Control().IsSelected(small));
        QCOMPARE(dialog->findChild<QLabel*>("labelLocked")->text(), QStringLiteral("(1 locked)"));
        ToTreeMode(*dialog);
        QTreeWidgetItem* lockedItem = ItemOf(*dialog, small);
        QVERIFY(lockedItem->isDisabled());
        QTreeWidgetItem* address = lockedItem->parent();
        // The count beside the address includes the locked output: big and small make 2, though
        // just one of them can be ticked.
        QCOMPARE(address->text(CoinControlDialog::COLUMN_CHECKBOX), QStringLiteral("(2)"));
        // Ticking an address passes the tick down to its outputs. The disabled row must be left
        // out, in its check box as well as in the selection.
        address->setCheckState(CoinControlDialog::COLUMN_CHECKBOX, Qt::Checked);
        QCOMPARE(lockedItem->checkState(CoinControlDialog::COLUMN_CHECKBOX), Qt::Unchecked);
        QVERIFY(Control().IsSelected(big));
        QVERIFY(!Control().IsSelected(small));
    }

    void selectAllTwice()
    {
        // other is the sole output of its address, so tree mode later has an address row with
        // nothing selectable beneath it.
        ground->Model().lockCoin(other);
        auto dialog = Open();
        QPushButton* selectAll = dialog->findChild<QPushButton*>("pushButtonSelectAll");
        // The button toggles: with nothing ticked it selects the outputs that are not locked (10
        // and 2 here, quantity 2), and the next click clears them again.
        selectAll->click();
        QVERIFY(Control().IsSelected(big) && Control().IsSelected(small));
        QVERIFY(!Control().IsSelected(other));
        QCOMPARE(dialog->findChild<QLabel*>("labelCoinControlQuantity")->text(), QStringLiteral("2"));
        selectAll->click();
        QVERIFY(!Control().HasSelected());
        QCOMPARE(dialog->findChild<QLabel*>("labelCoinControlQuantity")->text(), QStringLiteral("0"));
        // In one batch in tree mode too: a locked output under a ticked address stays unticked.
        ToTreeMode(*dialog);
        // The selection was emptied by the second click, so this one selects again, now by way of
        // the address rows.
        selectAll->click();
        QVERIFY(Control().IsSelected(big) && Control().IsSelected(small));
        QVERIFY(!Control().IsSelected(other));
        QCOMPARE(ItemOf(*dialog, other)->checkState(CoinControlDialog::COLUMN_CHECKBOX), Qt::Unchecked);
        QCOMPARE(dialog->findChild<QLabel*>("labelCoinControlQuantity")->text(), QStringLiteral("2"));
        selectAll->click();
        QVERIFY(!Control().HasSelected());
    }

    void headerClicks()
    {
        auto dialog = Open();
        QHeaderView* header = Tree(*dialog)->header();
        // column is the sort column expected after a click on section. The two differ for amount
        // and date, where the visible text is sorted through a separate INT64 column.
        struct Click {
            int section;
            int column;
            Qt::SortOrder order;
        };
        // The rows build on each other, so their order matters. The dialog starts on amount
        // descending, hence the first click flips it to ascending. A newly chosen column starts
        // ascending for label and address and descending for the others; a second click on the
        // same column flips it, as the two label rows show.
        const Click clicks[] = {
            {CoinControlDialog::COLUMN_AMOUNT, CoinControlDialog::COLUMN_AMOUNT_INT64, Qt::AscendingOrder},
            {CoinControlDialog::COLUMN_LABEL, CoinControlDialog::COLUMN_LABEL, Qt::AscendingOrder},
            {CoinControlDialog::COLUMN_LABEL, CoinControlDialog::COLUMN_LABEL, Qt::DescendingOrder},
            {CoinControlDialog::COLUMN_ADDRESS, CoinControlDialog::COLUMN_ADDRESS, Qt::AscendingOrder},
            {CoinControlDialog::COLUMN_DATE, CoinControlDialog::COLUMN_DATE_INT64, Qt::DescendingOrder},
            {CoinControlDialog::COLUMN_CONFIRMATIONS, CoinControlDialog::COLUMN_CONFIRMATIONS, Qt::DescendingOrder},
            {CoinControlDialog::COLUMN_CLOAKPAY_ROUNDS, CoinControlDialog::COLUMN_CLOAKPAY_ROUNDS,
             Qt::DescendingOrder},
            // The check-box column changes nothing.
            {CoinControlDialog::COLUMN_CHECKBOX, CoinControlDialog::COLUMN_CLOAKPAY_ROUNDS, Qt::DescendingOrder},
        };
        for (const Click& click : clicks) {
            // Emitting the header's signal stands for a mouse click and needs neither a shown
            // dialog nor a position inside the section.
            Q_EMIT header->sectionClicked(click.section);
            QCOMPARE(dialog->sortColumn, click.column);
            QCOMPARE(dialog->sortOrder, click.order);
        }
        // Amount is a new column again after the rounds, so it starts descending and big returns
        // to the top. The arrow has to sit on the visible amount section, not on the INT64 column
        // used for sorting.
        Q_EMIT header->sectionClicked(CoinControlDialog::COLUMN_AMOUNT);
        QCOMPARE(header->sortIndicatorSection(), int(CoinControlDialog::COLUMN_AMOUNT));
        QCOMPARE(Tree(*dialog)->topLevelItem(0)->text(CoinControlDialog::COLUMN_TXHASH), TxidOf(big));
    }

    void modeAndSortSurviveTheDialog()
    {
        {
            // The inner block destroys the dialog, so the settings are read after it is gone and
            // the next dialog can learn its mode and sorting from nowhere else but stored state.
            auto dialog = Open();
            ToTreeMode(*dialog);
            Q_EMIT Tree(*dialog)->header()->sectionClicked(CoinControlDialog::COLUMN_DATE);
        }
        QSettings settings;
        // false stands for tree mode here, as the radio button of the second dialog confirms
        // below.
        QCOMPARE(settings.value("nCoinControlMode").toBool(), false);
        QCOMPARE(settings.value("nCoinControlSortColumn").toInt(), int(CoinControlDialog::COLUMN_DATE_INT64));
        QCOMPARE(settings.value("nCoinControlSortOrder").toInt(), int(Qt::DescendingOrder));
        auto again = Open();
        QVERIFY(again->findChild<QRadioButton*>("radioTreeMode")->isChecked());
        QCOMPARE(again->sortColumn, int(CoinControlDialog::COLUMN_DATE_INT64));
        // Two top rows are the two addresses; list mode would have shown three outputs.
        QCOMPARE(Tree(*again)->topLevelItemCount(), 2);
    }

    void lockToggleWorksInListModeOnly()
    {
        auto dialog = Open();
        ToTreeMode(*dialog);
        SeenMessageBox seen;
        // Queued before the click for the same reason as above: the notice is modal and holds up
        // click() until it is answered.
        AnswerNextMessageBox(seen, QMessageBox::Ok);
        dialog->findChild<QPushButton*>("pushButtonToggleLock")->click();
        QCOMPARE(seen.text, QStringLiteral("Please switch to \"List mode\" to use this function."));
        std::vector<COutPoint> locked;
        ground->Model().listLockedCoins(locked);
        QVERIFY(locked.empty());

        dialog->findChild<QRadioButton*>("radioListMode")->click();
        // Locking small first gives the toggle a mixed start. It inverts each output: big and
        // other become locked and small is freed, which makes "(2 locked)".
        ground->Model().lockCoin(small);
        dialog->findChild<QPushButton*>("pushButtonToggleLock")->click();
        QVERIFY(ground->Model().isLockedCoin(big.hash, big.n));
        QVERIFY(ground->Model().isLockedCoin(other.hash, other.n));
        QVERIFY(!ground->Model().isLockedCoin(small.hash, small.n));
        // The open dialog must show the new locks without being reopened: locked rows are
        // disabled, and the freed one is usable again.
        QVERIFY(ItemOf(*dialog, big)->isDisabled());
        QVERIFY(!ItemOf(*dialog, small)->isDisabled());
        QCOMPARE(dialog->findChild<QLabel*>("labelLocked")->text(), QStringLiteral("(2 locked)"));
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file, and it
// has to come after the class.
ZORVANE_QT_TEST(CoinControlDialogTests);

#include "coin_control_dialog_test.moc"
