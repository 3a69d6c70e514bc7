// The address book page over an address table model of its own wallet: titles and controls by
// mode and tab, no deleting on the receiving tab, choosing, the selection of a new address, the
// CSV export of the tab in the order shown, and in-place edits.
#include "qt_test_registry.h"

#include "address_book_ground.h"
#include "icon_colours.h"
#include "modal_answer.h"
#include "save_dialog.h"
#include "screenshot.h"

#include "qt/address_book_page.h"
#include "qt/address_table_model.h"
#include "qt/platform_style.h"
#include "qt/validated_line_edit.h"
#include "textforms/base58_address.h"
#include "wallet/wallet.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>

// Qt Test carries data columns in QVariant, which can hold these enums only once they are declared
// as metatypes.
Q_DECLARE_METATYPE(AddressBookPage::Mode)
Q_DECLARE_METATYPE(AddressBookPage::Tab)

namespace {

// Finds a button by its object name in the form. An unknown name gives null, and the callers use
// the result unchecked, so renaming a widget means changing these tests too.
QPushButton* Button(AddressBookPage& page, const char* name)
{
    return page.findChild<QPushButton*>(QLatin1String(name));
}
QTableView* Table(AddressBookPage& page) { return page.findChild<QTableView*>(QStringLiteral("tableView")); }

// The table's rows as shown: label (display) and address.
QStringList Shown(AddressBookPage& page)
{
    QTableView* table = Table(page);
    QStringList rows;
    // These are rows of the view's own model, limited to one tab and sorted. They are not row
    // numbers of g->model, so the two must not be mixed.
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        rows << table->model()->index(row, 0).data().toString() + QLatin1Char('|') +
                    table->model()->index(row, 1).data().toString();
    }
    return rows;
}

// The view's row of an address, or -1 when this tab does not show it. Sorting or a change to the
// book can move rows, so look the row up again after either.
int ShownRowOf(AddressBookPage& page, const QString& address)
{
    QTableView* table = Table(page);
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        if (table->model()->index(row, 1).data().toString() == address) return row;
    }
    return -1;
}

// Exports the page through its button, naming file in the save dialog; the file's text.
QString ExportedAs(AddressBookPage& page, const QString& file)
{
    QString title;
    // Must be set up before the click, which does not return until the modal dialog has closed.
    // For the same reason the local title can be captured by reference.
    AnswerNextModal([file, &title](QWidget* modal) {
        title = modal->windowTitle();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) dialog->selectFile(file);
        // Called by name because QFileDialog declares its accept() protected.
        QMetaObject::invokeMethod(modal, "accept");
    });
    Button(page, "exportButton")->click();
    QFile written(file);
    // A wrong dialog title or a file that was not written gives a null string, so the caller's
    // comparison with the expected text fails.
    if (title != QLatin1String("Export Address List") || !written.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(written.readAll());
}

// Makes an address with the page's New button and the edit dialog's OK.
void CreateWithNew(AddressBookPage& page, const QString& label, const QString& address)
{
    // As with the export, the answer has to be waiting before the button opens the dialog. It
    // fills both fields and presses OK.
    AnswerNextModal([label, address](QWidget* modal) {
        modal->findChild<QLineEdit*>(QStringLiteral("labelEdit"))->setText(label);
        modal->findChild<QValidatedLineEdit*>(QStringLiteral("addressEdit"))->setText(address);
        modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    Button(page, "newAddress")->click();
    // The dialog writes to the wallet. The table gets its row only when the queued notification
    // runs here.
    AddressBookGround::Settle();
}

QMenu* ContextMenu(AddressBookPage& page) { return page.findChild<QMenu*>(); }

// Action texts in menu order with separators left out, so a test can compare the whole list, order
// included.
QStringList MenuTexts(AddressBookPage& page)
{
    QStringList texts;
    for (QAction* action : ContextMenu(page)->actions()) {
        if (!action->isSeparator()) texts << action->text();
    }
    return texts;
}

} // namespace

// Each test function, and each data row, gets its own wallet and models from init() and loses them
// in cleanup(). Pages come from Open() as locals of the test, so they are gone before the model
// and style they were given are destroyed.
class AddressBookPageTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<AddressBookGround> g;
    // Pages get this as a plain pointer, so it has to outlive them.
    std::unique_ptr<const PlatformStyle> style;
    // Two sending entries ("b shop", "a bank"), one unlabelled receiving and a hidden one.
    QString shop, bank, mine, refund;

    // Opens a page over the shared table model; the caller owns it. It has to be shown, because
    // isVisible() is false for every child of a hidden window.
    std::unique_ptr<AddressBookPage> Open(AddressBookPage::Mode mode, AddressBookPage::Tab tab)
    {
        auto page = std::make_unique<AddressBookPage>(style.get(), mode, tab);
        page->setModel(g->model);
        page->show();
        return page;
    }

private Q_SLOTS:
    void init()
    {
        g = std::make_unique<AddressBookGround>();
        // A platform that has images on its buttons, which the icon checks in titlesAndControls()
        // rely on.
        style.reset(PlatformStyle::instantiate(QStringLiteral("other")));
        const CTxDestination s = AddressBookGround::Foreign(), b = AddressBookGround::Foreign();
        // The receiving entry uses a real pool key of the wallet. The other three belong to keys
        // the wallet has never seen.
        const CTxDestination m = g->OwnKey(), r = AddressBookGround::Foreign();
        g->Label(s, "b shop", "send");
        g->Label(b, "a bank", "send");
        g->Label(m, "", "receive");
        // A purpose that is neither "send" nor "receive" keeps this entry in the book but off both
        // tabs.
        g->Label(r, "refund", "refund");
        shop = AddressBookGround::Text(s);
        bank = AddressBookGround::Text(b);
        mine = AddressBookGround::Text(m);
        refund = AddressBookGround::Text(r);
        // Runs the four queued notifications, so the model is filled before a test opens its first
        // page.
        AddressBookGround::Settle();
    }
    void cleanup()
    {
        g.reset();
        style.reset();
    }

    // The four combinations of mode and tab. The mode alone decides the close button's text and
    // whether export is offered, while the title depends on both.
    void titlesAndControls_data()
    {
        QTest::addColumn<AddressBookPage::Mode>("mode");
        QTest::addColumn<AddressBookPage::Tab>("tab");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("close");
        QTest::addColumn<bool>("exportShown");
        QTest::newRow("choose sending") << AddressBookPage::ForSelection << AddressBookPage::SendingTab
                                        << QStringLiteral("Choose the address to send coins to")
                                        << QStringLiteral("C&hoose") << false;
        QTest::newRow("choose receiving") << AddressBookPage::ForSelection << AddressBookPage::ReceivingTab
                                          << QStringLiteral("Choose the address to receive coins with")
                                          << QStringLiteral("C&hoose") << false;
        QTest::newRow("edit sending") << AddressBookPage::ForEditing << AddressBookPage::SendingTab
                                      << QStringLiteral("Sending addresses") << QStringLiteral("C&lose") << true;
        QTest::newRow("edit receiving") << AddressBookPage::ForEditing << AddressBookPage::ReceivingTab
                                        << QStringLiteral("Receiving addresses") << QStringLiteral("C&lose") << true;
    }

    void titlesAndControls()
    {
        QFETCH(AddressBookPage::Mode, mode);
        QFETCH(AddressBookPage::Tab, tab);
        QFETCH(QString, title);
        QFETCH(QString, close);
        QFETCH(bool, exportShown);
        auto page = Open(mode, tab);
        const bool sending = tab == AddressBookPage::SendingTab;
        QCOMPARE(page->windowTitle(), title);
        QCOMPARE(Button(*page, "closeButton")->text(), close);
        QCOMPARE(Button(*page, "exportButton")->isVisible(), exportShown);
        QVERIFY(Button(*page, "newAddress")->isVisible());
        // This platform puts images on buttons: each icon comes from the theme's resources.
        QVERIFY(style->getImagesOnButtons());
        for (const char* name : {"newAddress", "copyAddress", "deleteAddress", "exportButton"}) {
            QVERIFY2(!Button(*page, name)->icon().pixmap(16, 16).isNull(), name);
        }
        // The export arrow is of one colour, drawn white on the blue button.
        QVERIFY(DrawnInWhite(Button(*page, "exportButton")->icon()));
        QCOMPARE(Button(*page, "deleteAddress")->isVisible(), sending);
        // Nothing is selected on a page just opened, so there is nothing to copy yet.
        QVERIFY(!Button(*page, "copyAddress")->isEnabled());
        // Only the opening of the text is compared, so the rest may be reworded freely.
        QVERIFY(page->findChild<QLabel*>(QStringLiteral("labelExplanation"))
                    ->text()
                    .startsWith(sending ? QStringLiteral("These are your Zorvane addresses for sending payments.")
                                        : QStringLiteral("These are your Zorvane addresses for receiving payments.")));
        // The whole menu is compared, so a new or moved action has to be entered here as well.
        // Delete belongs to the sending tab only.
        QStringList menu{QStringLiteral("&Copy Address"), QStringLiteral("Copy &Label"), QStringLiteral("&Edit")};
        if (sending) menu << QStringLiteral("&Delete");
        QCOMPARE(MenuTexts(*page), menu);
        // Cells are edited in place only in an editing page.
        QCOMPARE(Table(*page)->editTriggers() == QAbstractItemView::NoEditTriggers,
                 mode == AddressBookPage::ForSelection);
    }

    // The sending tab lists "a bank" before "b shop", the reverse of the order in which init()
    // stored them. The refund entry is looked for on both tabs and must give -1 on each.
    void eachTabShowsItsOwnKindSortedByLabelAndHiddenEntriesNowhere()
    {
        auto sendingPage = Open(AddressBookPage::ForEditing, AddressBookPage::SendingTab);
        auto receivingPage = Open(AddressBookPage::ForEditing, AddressBookPage::ReceivingTab);
        QCOMPARE(Shown(*sendingPage), (QStringList{QStringLiteral("a bank|") + bank, QStringLiteral("b shop|") + shop}));
        QCOMPARE(Shown(*receivingPage), QStringList{QStringLiteral("(no label)|") + mine});
        QCOMPARE(ShownRowOf(*sendingPage, refund), -1);
        QCOMPARE(ShownRowOf(*receivingPage, refund), -1);
    }

    // Tries each way to delete in turn: the button, the context menu, the view's model and the
    // page's slot. The entry must still be in the wallet's book afterwards.
    void nothingDeletesOnTheReceivingTab()
    {
        auto page = Open(AddressBookPage::ForEditing, AddressBookPage::ReceivingTab);
        // Without a selected row a delete would have nothing to act on and the checks below would
        // show little. The enabled copy button confirms that the selection took hold.
        Table(*page)->selectRow(0);
        QVERIFY(Button(*page, "copyAddress")->isEnabled());
        QVERIFY(!Button(*page, "deleteAddress")->isVisible());
        QVERIFY(!Button(*page, "deleteAddress")->isEnabled());
        QVERIFY(!MenuTexts(*page).contains(QStringLiteral("&Delete")));
        QVERIFY(!Table(*page)->model()->removeRow(0));
        // Calls the slot by name, because click() does nothing on a disabled button.
        QMetaObject::invokeMethod(page.get(), "on_deleteAddress_clicked");
        AddressBookGround::Settle();
        QCOMPARE(g->InBook(mine), QStringLiteral("receive|"));

        Button(*page, "copyAddress")->click();
        QCOMPARE(QApplication::clipboard()->text(), mine);
        QMetaObject::invokeMethod(page.get(), "onCopyLabelAction");
        // The clipboard held the address until now, so its change to empty shows that the action
        // ran and copied the stored label, not the "(no label)" shown in its place.
        QCOMPARE(QApplication::clipboard()->text(), QString());
    }

    void deletingASendingRow()
    {
        auto page = Open(AddressBookPage::ForEditing, AddressBookPage::SendingTab);
        Table(*page)->selectRow(ShownRowOf(*page, shop));
        QVERIFY(Button(*page, "deleteAddress")->isEnabled());
        Button(*page, "deleteAddress")->click();
        // The click removes the entry from the wallet; the row leaves the table only with the
        // notification.
        AddressBookGround::Settle();
        QCOMPARE(g->InBook(shop), QStringLiteral("absent"));
        QCOMPARE(Shown(*page), QStringList{QStringLiteral("a bank|") + bank});
    }

    void choosing()
    {
        // Pressing Choose with no row selected counts as a rejection and leaves the return value
        // empty.
        auto nothingChosen = Open(AddressBookPage::ForSelection, AddressBookPage::SendingTab);
        Button(*nothingChosen, "closeButton")->click();
        QCOMPARE(nothingChosen->result(), int(QDialog::Rejected));
        QVERIFY(nothingChosen->getReturnValue().isEmpty());

        auto page = Open(AddressBookPage::ForSelection, AddressBookPage::SendingTab);
        QTableView* table = Table(*page);
        const int row = ShownRowOf(*page, shop);
        table->selectRow(row);
        const QRect cell = table->visualRect(table->model()->index(row, 0));
        // Mouse events need a window that is really on screen, so wait for it first.
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // Events go to the viewport, because an item view takes its mouse input there and
        // visualRect() uses its coordinates. The plain click comes first because the view accepts
        // a double click only on the cell last pressed.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QCOMPARE(page->result(), int(QDialog::Accepted));
        QCOMPARE(page->getReturnValue(), shop);
        // Accepting a dialog hides it, so the double click alone must finish the choice.
        QVERIFY(!page->isVisible());
    }

    void aNewAddressIsSelectedOnceRightAfterItsCreation()
    {
        auto page = Open(AddressBookPage::ForEditing, AddressBookPage::SendingTab);
        const QString created = AddressBookGround::Text(AddressBookGround::Foreign());
        CreateWithNew(*page, QStringLiteral("c new"), created);
        // Column 1 of the selected rows, so the address can be read directly from the index.
        const QModelIndexList selected = Table(*page)->selectionModel()->selectedRows(1);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.at(0).data().toString(), created);

        // Gone and back later: not selected again.
        g->model->removeRows(g->model->lookupAddress(created), 1);
        AddressBookGround::Settle();
        // Removing the selected row may move the selection to a neighbour. It is cleared so that a
        // selection found at the end could come only from the address coming back.
        Table(*page)->clearSelection();
        g->Label(CFerroxAddress(created.toStdString()).Get(), "c new", "send");
        AddressBookGround::Settle();
        // Checked first, because a missing row would also leave the selection empty.
        QVERIFY(ShownRowOf(*page, created) >= 0);
        QVERIFY(!Table(*page)->selectionModel()->hasSelection());
    }

    // The first address of an empty tab: its column, sized to the header so far, takes it whole
    // at once, not only at some later edit.
    void aFirstNewAddressIsShownWhole()
    {
        // Empties the sending tab before the page exists, so the address column starts with only
        // its header to fit. The receiving and the refund entry stay in the model.
        for (const QString& address : {shop, bank}) g->model->removeRows(g->model->lookupAddress(address), 1);
        AddressBookGround::Settle();
        auto page = Open(AddressBookPage::ForEditing, AddressBookPage::SendingTab);
        QTableView* table = Table(*page);
        QCOMPARE(table->model()->rowCount(), 0);
        const QString created = AddressBookGround::Text(AddressBookGround::Foreign());
        CreateWithNew(*page, QStringLiteral("first"), created);
        const QModelIndex cell = table->model()->index(ShownRowOf(*page, created), AddressTableModel::Address);
        QVERIFY(cell.isValid());
        // The size hint is the width the cell needs for its full text. A failure prints both
        // widths.
        QVERIFY2(table->columnWidth(AddressTableModel::Address) >= table->sizeHintForIndex(cell).width(),
                 qPrintable(QStringLiteral("%1 < %2").arg(table->columnWidth(AddressTableModel::Address))
                                .arg(table->sizeHintForIndex(cell).width())));
        QVERIFY(SaveScreenshot(*page, QStringLiteral("address-book-first-new-address")));
    }

    void exportWritesTheTabInTheOrderShown()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("book.csv"));
        auto page = Open(AddressBookPage::ForEditing, AddressBookPage::SendingTab);

        // Closing the dialog without accepting it must write no file.
        AnswerNextModal([](QWidget* modal) { modal->close(); });
        Button(*page, "exportButton")->click();
        QVERIFY(!QFile::exists(file));

        // Descending is the opposite of the order a page opens with, so "b shop" before "a bank"
        // in the file shows that the export follows the view and not the model beneath it.
        Table(*page)->sortByColumn(0, Qt::DescendingOrder);
        QCOMPARE(ExportedAs(*page, file),
                 QStringLiteral("\"Label\",\"Address\"\n\"b shop\",\"%1\"\n\"a bank\",\"%2\"\n").arg(shop, bank));

        // The receiving tab: its one unlabelled row, exported with an empty label.
        const QString receivingFile = dir.filePath(QStringLiteral("receiving.csv"));
        auto receiving = Open(AddressBookPage::ForEditing, AddressBookPage::ReceivingTab);
        QCOMPARE(ExportedAs(*receiving, receivingFile),
                 QStringLiteral("\"Label\",\"Address\"\n\"\",\"%1\"\n").arg(mine));
    }

    // Each tab proposes a file of its own in the documents folder, made when it is missing.
    void exportProposesAFileInTheDocumentsFolder()
    {
        // Stays in scope for both rounds, since the expected folder lies inside it.
        const TemporaryHome home;
        const QString documents = QDir(home.path()).filePath(QStringLiteral("Documents"));
        for (const auto& [tab, name] : {std::make_pair(AddressBookPage::SendingTab, "sending_addresses.csv"),
                                        std::make_pair(AddressBookPage::ReceivingTab, "receiving_addresses.csv")}) {
            auto page = Open(AddressBookPage::ForEditing, tab);
            SeenFileDialog seen;
            // Set up before the click like the other answers. It notes what the dialog proposed in
            // seen and then cancels, so no file is written.
            CancelNextFileDialog(seen);
            Button(*page, "exportButton")->click();
            // Checked before the other fields, which say nothing if no dialog came up.
            QVERIFY(seen.seen);
            QCOMPARE(seen.title, QStringLiteral("Export Address List"));
            QCOMPARE(seen.name, QLatin1String(name));
            QCOMPARE(seen.folder, documents);
        }
    }

    void aRefusedInPlaceEditShowsTheOldValue()
    {
        auto page = Open(AddressBookPage::ForEditing, AddressBookPage::SendingTab);
        QTableView* table = Table(*page);
        const QModelIndex cell = table->model()->index(ShownRowOf(*page, shop), 1);
        table->setCurrentIndex(cell);
        table->edit(cell);
        // An item view makes its editor a child of the viewport, and it exists only while the cell
        // is being edited.
        auto* editor = table->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        // The other sending entry's address, so the edit is refused as a duplicate.
        editor->setText(bank);
        // Return commits the editor through the delegate, the path a user's edit takes.
        QTest::keyClick(editor, Qt::Key_Return);
        AddressBookGround::Settle();
        QCOMPARE(g->model->getEditStatus(), AddressTableModel::DuplicateAddress);
        // The same index can be read again because a refused edit moves no rows.
        QCOMPARE(cell.data().toString(), shop);
        QCOMPARE(g->InBook(shop), QStringLiteral("send|b shop"));

        // An accepted label edit reaches the cell through the notification.
        const QModelIndex label = table->model()->index(ShownRowOf(*page, shop), 0);
        // Returns true once the wallet has accepted the label. The shown text follows only after
        // Settle().
        QVERIFY(table->model()->setData(label, QStringLiteral("c shop"), Qt::EditRole));
        AddressBookGround::Settle();
        // The row is looked up again because the tab is sorted by label, and a new label may move
        // it.
        QCOMPARE(table->model()->index(ShownRowOf(*page, shop), 0).data().toString(), QStringLiteral("c shop"));
    }
};

// A Q_OBJECT class declared in a .cpp file needs its generated .moc file included after it, as
// below, or its meta-object is not defined.
ZORVANE_QT_TEST(AddressBookPageTests);

#include "address_book_page_test.moc"
