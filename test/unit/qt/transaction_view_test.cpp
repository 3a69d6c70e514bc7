// The history page over a real wallet: its filters and what it keeps of them, the date choices'
// ranges, the links to transaction web pages, the copy shortcut, the selection sum, the export
// and the context menu's abandon and label edits.
#include "qt_test_registry.h"

#include "modal_answer.h"
#include "save_dialog.h"
#include "wallet_page_ground.h"

#include "qt/address_table_model.h"
#include "qt/edit_address_dialog.h"
#include "qt/ferrox_units.h"
#include "qt/options_model.h"
#include "qt/transaction_filter_proxy.h"
#include "qt/transaction_table_model.h"
#include "qt/transaction_view.h"
#include "qt/wallet_model.h"
#include "wallet/wallet.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The boxes are told apart by their position among the view's children, so adding or reordering
// combo boxes in the page shifts the numbers used below.
QComboBox* Combo(TransactionView& view, int n) { return view.findChildren<QComboBox*>().at(n); }
QComboBox* DateCombo(TransactionView& view) { return Combo(view, 1); }
QComboBox* TypeCombo(TransactionView& view) { return Combo(view, 2); }

// The bar has no name to search for; it is reached as the parent of the first date edit found.
QWidget* RangeBar(TransactionView& view) { return view.findChild<QDateTimeEdit*>()->parentWidget(); }

// The history rows dated in [from, to].
int RowsDated(TransactionView& view, const QDateTime& from, const QDateTime& to)
{
    // Reads the source model and not the proxy, so the count does not depend on the filter it is
    // compared with. Both ends of the range are included.
    const QAbstractItemModel* rows = view.proxy()->sourceModel();
    int n = 0;
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QDateTime date = rows->index(row, 0).data(TransactionTableModel::DateRole).toDateTime();
        if (date >= from && date <= to) ++n;
    }
    return n;
}

QString Sum(CAmount amount)
{
    // The plus flag is set here, as it is in the sum the page sends out; without it positive sums
    // would not match.
    return FerroxUnits::formatWithUnit(FerroxUnits::QVX, amount, true, FerroxUnits::separatorAlways);
}

QAction* ActionNamed(TransactionView& view, const QString& text)
{
    // Compares the exact text and takes the first match. Callers use the result unchecked, so a
    // renamed menu entry ends in a null pointer and not in a failed comparison.
    for (QAction* action : view.findChildren<QAction*>()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

// The menu's entries after the abandon and edit entries: the links, "-" for a separator.
QStringList LinkEntries(TransactionView& view)
{
    QStringList entries;
    bool pastEdit = false;
    for (QAction* action : view.findChild<QMenu*>()->actions()) {
        // The flag is tested before it is set, so "Edit label" itself stays out of the list, and
        // what is returned begins with the entry after it.
        if (pastEdit) entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (action->text() == QLatin1String("Edit label")) pastEdit = true;
    }
    return entries;
}

void SelectRows(TransactionView& view, const QList<int>& rows)
{
    // The rows are those of the proxy, as the filter and sorting leave them. Clearing and
    // selecting are separate steps, so one call can send several selection signals; tests that
    // watch the sum therefore look at the last one.
    view.table()->clearSelection();
    for (int row : rows) {
        view.table()->selectionModel()->select(view.proxy()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Searches the rows that pass the filter, in their current order, which spares the tests any
// assumption about sorting. It gives -1 when no row has the amount.
int RowOfAmount(TransactionView& view, CAmount amount)
{
    for (int row = 0; row < view.proxy()->rowCount(); ++row) {
        if (view.proxy()->index(row, 0).data(TransactionTableModel::AmountRole).toLongLong() == amount) return row;
    }
    return -1;
}

// Takes the URLs the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QUrl opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened = url; }
};

} // namespace

class TransactionViewTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<WalletPageGround> ground;
    CKey own;

    // The page picks up the stored filter choices and the link templates while it is being made,
    // so a test must write both before it calls this.
    std::unique_ptr<TransactionView> Page()
    {
        auto view = std::make_unique<TransactionView>(ground->style.get());
        view->setModel(ground->Model());
        return view;
    }

private Q_SLOTS:
    void init()
    {
        // Each test starts with two receipts, 1.0 in a block and 2.0 still pending, and finds its
        // rows by these amounts. A further receipt here would change the row counts expected
        // throughout.
        ground = std::make_unique<WalletPageGround>();
        own = ground->wallet.AddKey();
        ground->wallet.Receive(WalletGround::ScriptOf(own), 100000000);
        ground->wallet.Receive(WalletGround::ScriptOf(own), 200000000, -1);
    }
    // QTest runs this after a failed test too, so the next one does not meet a leftover wallet.
    void cleanup() { ground.reset(); }

    // Three pages are made in turn: with nothing chosen, with a stored date range, and with stored
    // numbers that fit no item. The inner blocks end the first two before the settings change.
    void startsFromTheStoredChoices()
    {
        {
            auto view = Page();
            QCOMPARE(DateCombo(*view)->currentText(), QStringLiteral("All"));
            QCOMPARE(TypeCombo(*view)->currentText(), QStringLiteral("All"));
            // The page is not shown in this test, so isVisible() would be false in any case.
            // isVisibleTo() tells whether the bar would appear together with its page.
            QVERIFY(!RangeBar(*view)->isVisibleTo(view.get()));
            QCOMPARE(view->proxy()->rowCount(), 2);
        }
        // The stored range runs from three days ago to yesterday, so it is valid but holds neither
        // of the two rows.
        const QDate today = QDate::currentDate();
        QSettings().setValue("transactionDate", TransactionView::Range);
        QSettings().setValue("transactionDateFrom", today.addDays(-3).toString("yyyy-MM-dd"));
        QSettings().setValue("transactionDateTo", today.addDays(-1).toString("yyyy-MM-dd"));
        {
            auto view = Page();
            const QList<QDateTimeEdit*> edits = view->findChildren<QDateTimeEdit*>();
            QVERIFY(RangeBar(*view)->isVisibleTo(view.get()));
            QCOMPARE(edits.at(0)->date(), today.addDays(-3));
            QCOMPARE(edits.at(1)->date(), today.addDays(-1));
            QCOMPARE(view->proxy()->rowCount(), 0); // both rows are of today
        }
        // Indexes past the items: the widest dates and an empty type mask.
        QSettings().setValue("transactionDate", 9);
        QSettings().setValue("transactionType", 9);
        auto view = Page();
        QVERIFY(!RangeBar(*view)->isVisibleTo(view.get()));
        QCOMPARE(view->proxy()->rowCount(), 0);
        view->chooseType(0);
        QCOMPARE(view->proxy()->rowCount(), 2);
        QCOMPARE(QSettings().value("transactionType").toInt(), 0);
    }

    // The day counted as today is an argument of dateChoiceRange, so fixed dates can cover the
    // edges of weeks and years whatever day the test runs.
    void dateChoiceRanges_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to"); // null: the latest date
        QTest::newRow("today") << int(TransactionView::Today) << QDate(2026, 12, 16) << QDate(2026, 12, 16) << QDate();
        QTest::newRow("this week on a Monday")
            << int(TransactionView::ThisWeek) << QDate(2026, 12, 14) << QDate(2026, 12, 14) << QDate();
        // Weeks start on Monday: from Sunday the 20th the start goes back six days to the 14th,
        // not forward to the 21st.
        QTest::newRow("this week on a Sunday")
            << int(TransactionView::ThisWeek) << QDate(2026, 12, 20) << QDate(2026, 12, 14) << QDate();
        QTest::newRow("this month") << int(TransactionView::ThisMonth) << QDate(2026, 12, 16) << QDate(2026, 12, 1)
                                    << QDate();
        // From 15 January 2027 the previous month is December of the year before. The range ends
        // at the start of 1 January, the first moment after that month.
        QTest::newRow("last month in January")
            << int(TransactionView::LastMonth) << QDate(2027, 1, 15) << QDate(2026, 12, 1) << QDate(2027, 1, 1);
        QTest::newRow("this year") << int(TransactionView::ThisYear) << QDate(2026, 12, 16) << QDate(2026, 1, 1)
                                   << QDate();
    }
    void dateChoiceRanges()
    {
        QFETCH(int, choice);
        QFETCH(QDate, today);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const auto range = TransactionView::dateChoiceRange(choice, today);
        QCOMPARE(range.first, from.startOfDay());
        // A null date in the table stands for an open end, which the code expresses as LATEST_DATE
        // and not as a null value.
        QCOMPARE(range.second, to.isNull() ? TransactionFilterProxy::LATEST_DATE : to.startOfDay());
    }

    void rangeEndsAtTheStartOfItsLastDay()
    {
        auto view = Page();
        // The range must be chosen first, for the two edits to have a say in the filter.
        view->chooseDate(TransactionView::Range);
        const QList<QDateTimeEdit*> edits = view->findChildren<QDateTimeEdit*>();
        const QDate today = QDate::currentDate();
        edits.at(0)->setDate(today);
        edits.at(1)->setDate(today);
        // With the same day at both ends the range is a single instant, midnight, so a receipt
        // from later that day falls outside. The expected number is counted from the rows' own
        // dates and not assumed.
        QCOMPARE(view->proxy()->rowCount(), RowsDated(*view, today.startOfDay(), today.startOfDay()));
        // Moving the end one day on takes in the whole of today. To include a given day, the end
        // must be set to the day after it.
        edits.at(1)->setDate(today.addDays(1));
        // The unconfirmed row at least is of today, after its start.
        const int ofToday = RowsDated(*view, today.startOfDay(), today.addDays(1).startOfDay());
        QVERIFY(ofToday >= 1);
        QCOMPARE(view->proxy()->rowCount(), ofToday);
        // Both the end date and the choice are written as they change, with no save step; the date
        // is stored in the same year-month-day text that the page reads back at its start.
        QCOMPARE(QSettings().value("transactionDateTo").toString(), today.addDays(1).toString("yyyy-MM-dd"));
        QCOMPARE(QSettings().value("transactionDate").toInt(), int(TransactionView::Range));
    }

    void minimumAmountText()
    {
        auto view = Page();
        auto* amount = view->findChild<QLineEdit*>(QStringLiteral("amountWidget"));
        // Typed into the field itself, to cover its connection to the filter; the later steps call
        // the slot directly. A comma is taken as a decimal point, so the limit is 1.5 and just the
        // 2.0 receipt passes.
        amount->setText(QStringLiteral("1,5"));
        QCOMPARE(view->proxy()->rowCount(), 1);
        // Text that is not an amount lifts the limit instead of keeping the former one, and so
        // does an empty text.
        view->changedAmount(QStringLiteral("abc"));
        QCOMPARE(view->proxy()->rowCount(), 2);
        view->changedAmount(QStringLiteral("1.5"));
        QCOMPARE(view->proxy()->rowCount(), 1);
        view->changedAmount(QString());
        QCOMPARE(view->proxy()->rowCount(), 2);
    }

    void thirdPartyLinks_data()
    {
        QTest::addColumn<QString>("templates");
        QTest::addColumn<QStringList>("entries");
        // The templates are split at the bars. Empty parts, from the leading and the doubled bar,
        // give no entries, and the others appear under the host of their address.
        QTest::newRow("leading bar, double bar")
            << "|https://a.example/tx/%s||https://b.example/%s" << QStringList({"-", "a.example", "b.example"});
        // The separator comes with the first part. As that part has no host, it gives neither an
        // entry nor a separator, and b.example follows directly after the edit entry.
        QTest::newRow("hostless first part") << "nohost|https://b.example/%s" << QStringList({"b.example"});
        QTest::newRow("none") << QString() << QStringList();
    }
    void thirdPartyLinks()
    {
        QFETCH(QString, templates);
        QFETCH(QStringList, entries);
        // Set before the page is made, because the menu gets its link entries when the page
        // receives its model.
        ground->options->setData(ground->options->index(OptionsModel::ThirdPartyTxUrls), templates, Qt::EditRole);
        auto view = Page();
        QCOMPARE(LinkEntries(*view), entries);
    }

    // The template holds the placeholder twice, in the path and in the query, and both must be
    // replaced by the hash of the selected row.
    void linkGetsOnlyTheHash()
    {
        ground->options->setData(ground->options->index(OptionsModel::ThirdPartyTxUrls),
                                 QStringLiteral("https://a.example/tx/%s?again=%s"), Qt::EditRole);
        auto view = Page();
        UrlCatcher catcher;
        // Takes over the https scheme while the link is triggered, so the address ends up in the
        // catcher and no browser starts.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        SelectRows(*view, {0});
        ActionNamed(*view, QStringLiteral("a.example"))->trigger();
        // Given back before the comparison: a failed QCOMPARE leaves the function at once, and the
        // handler would then point at a catcher that no longer exists.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        const QString hash = view->proxy()->index(0, 0).data(TransactionTableModel::TxHashRole).toString();
        QCOMPARE(catcher.opened, QUrl("https://a.example/tx/" + hash + "?again=" + hash));
    }

    void ctrlCCopiesTheDetails()
    {
        auto view = Page();
        view->show();
        SelectRows(*view, {1});
        // Emptied first, so that text left by an earlier copy cannot pass for this one.
        QApplication::clipboard()->clear();
        QTest::keyClick(view->table(), Qt::Key_C, Qt::ControlModifier);
        const QString details = view->proxy()->index(1, 0).data(TransactionTableModel::TxPlainTextRole).toString();
        // Without this check an empty description and an untouched, empty clipboard would count as
        // a match.
        QVERIFY(!details.isEmpty());
        QCOMPARE(QApplication::clipboard()->text(), details);
    }

    void selectionSum()
    {
        const CKey other = ground->wallet.AddKey();
        const CWalletTx& funding = ground->wallet.Receive(WalletGround::ScriptOf(other), 50000000);
        // Spends 0.5 to a foreign script: a net amount of -0.5.
        ground->wallet.Spend({COutPoint(funding.GetHash(), 0)}, {CTxOut(50000000, CScript() << OP_TRUE)});
        auto view = Page();
        QSignalSpy sums(view.get(), &TransactionView::trxAmount);
        SelectRows(*view, {RowOfAmount(*view, -50000000)});
        // A negative total is wrapped in red markup. The mixed selection gives -50000000 +
        // 100000000 = 50000000 and comes as plain text.
        QCOMPARE(sums.last().at(0).toString(), "<span style='color:red;'>" + Sum(-50000000) + "</span>");
        SelectRows(*view, {RowOfAmount(*view, -50000000), RowOfAmount(*view, 100000000)});
        QCOMPARE(sums.last().at(0).toString(), Sum(50000000));
        // An empty selection must still send a sum, a zero; otherwise the last total would stay on
        // display.
        view->table()->clearSelection();
        QCOMPARE(sums.last().at(0).toString(), Sum(0));
    }

    // A unit change reaches the selected amount, and the amount column keeps room for its header
    // ("Amount (mtQVX)" and the like); the date column shows whole dates.
    void unitChangesReachTheSumAndTheAmountHeader()
    {
        auto view = Page();
        view->resize(900, 400);
        view->show();
        // Section widths are settled when the window is laid out, so the test waits until it is
        // really on screen before it measures.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QSignalSpy sums(view.get(), &TransactionView::trxAmount);
        SelectRows(*view, {RowOfAmount(*view, 100000000)});
        QHeaderView* header = view->table()->horizontalHeader();
        // Goes through the units one after another on the same page, so the column must also adapt
        // when a long title follows a shorter one. The selection is left alone: the new sum comes
        // from the unit change by itself.
        for (int unit : FerroxUnits::availableUnits()) {
            ground->options->setDisplayUnit(unit);
            QCOMPARE(sums.last().at(0).toString(),
                     FerroxUnits::formatWithUnit(unit, 100000000, true, FerroxUnits::separatorAlways));
            const QString title = view->proxy()->headerData(TransactionTableModel::Amount, Qt::Horizontal).toString();
            QVERIFY2(header->sectionSize(TransactionTableModel::Amount) >=
                         header->sectionSizeHint(TransactionTableModel::Amount),
                     qPrintable(title));
        }
        const QFontMetrics metrics(view->table()->font());
        const QString date = view->proxy()->index(0, TransactionTableModel::Date).data().toString();
        // Measured with the table's font, and strictly wider than the text, since a cell also
        // needs some space around it.
        QVERIFY2(header->sectionSize(TransactionTableModel::Date) > metrics.horizontalAdvance(date), qPrintable(date));
    }

    void exportColumnsAndFilteredRows_data()
    {
        QTest::addColumn<bool>("watchOnly");
        QTest::newRow("no watch-only") << false;
        QTest::newRow("watch-only") << true;
    }
    void exportColumnsAndFilteredRows()
    {
        QFETCH(bool, watchOnly);
        // Watching a single script is enough to bring in the extra column, though nothing was paid
        // to it. It is added before the page and its export exist.
        if (watchOnly) {
            LOCK(ground->wallet.Wallet().cs_wallet);
            CKey watched;
            watched.MakeNewKey(true);
            QVERIFY(ground->wallet.Wallet().AddWatchOnly(WalletGround::ScriptOf(watched)));
        }
        auto view = Page();
        // The limit leaves the 2.0 receipt alone in the view, which lets the export show that it
        // writes the filtered rows and not the whole history.
        view->changedAmount(QStringLiteral("1.5"));
        QTemporaryDir dir;
        const QString file = dir.filePath("history.csv");
        // Prepared before exportClicked(), which does not return while its dialog is open. If some
        // other modal window comes up, it is closed, so the test fails on its checks instead of
        // hanging.
        AnswerNextModal([file](QWidget* modal) {
            auto* files = qobject_cast<QFileDialog*>(modal);
            if (!files) {
                modal->close();
                return;
            }
            files->selectFile(file);
            // accept() is protected in QFileDialog but public in QDialog. The cast gets past that,
            // and as the function is virtual the file dialog's own version still runs.
            static_cast<QDialog*>(files)->accept();
        });
        QSignalSpy messages(view.get(), &TransactionView::message);
        view->exportClicked();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Exporting Successful"));
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // The empty part after the last line break is dropped, so the size is the number of lines:
        // the titles and one row.
        const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
        QString titles = watchOnly ? "\"Confirmed\",\"Watch-only\",\"Date\",\"Type\",\"Label\",\"Address\","
                                           "\"Amount (QVX)\",\"ID\""
                                         : "\"Confirmed\",\"Date\",\"Type\",\"Label\",\"Address\",\"Amount (QVX)\",\"ID\"";
        QCOMPARE(lines.value(0), titles.replace("(QVX)", "(" + FerroxUnits::name(FerroxUnits::QVX) + ")"));
        QCOMPARE(lines.size(), 2); // the 2.0 row alone passes the filter
        QVERIFY(lines.at(1).contains("\"2.00000000\""));
    }

    // A file name of its own in the documents folder (made when missing), not the folder's name.
    void exportProposesAFileInTheDocumentsFolder()
    {
        // Kept as a named local, so the home folder stays replaced until the test ends; a
        // temporary would be gone after this line.
        const TemporaryHome home;
        auto view = Page();
        SeenFileDialog seen;
        CancelNextFileDialog(seen);
        QSignalSpy messages(view.get(), &TransactionView::message);
        view->exportClicked();
        // Shows that a dialog was really met; otherwise the fields compared below would just hold
        // their defaults.
        QVERIFY(seen.seen);
        QCOMPARE(seen.title, QStringLiteral("Export Transaction History"));
        QCOMPARE(seen.name, QStringLiteral("transactions.csv"));
        QCOMPARE(seen.folder, QDir(home.path()).filePath(QStringLiteral("Documents")));
        // A cancelled dialog is not an error, so the page reports neither success nor failure.
        QCOMPARE(messages.size(), 0);
    }

    void abandonOnlyWhenAllowed()
    {
        auto view = Page();
        QAction* abandon = ActionNamed(*view, QStringLiteral("Abandon transaction"));
        const int confirmed = RowOfAmount(*view, 100000000);
        const int pending = RowOfAmount(*view, 200000000);
        // A point off the rows: the entry is set, no menu runs.
        const QPoint nowhere(-10, -10);
        SelectRows(*view, {confirmed});
        // The slot is called by name through the meta-object. It sets the entry's state from the
        // current selection, so it has to run again after each new selection.
        QMetaObject::invokeMethod(view.get(), "contextualMenu", Q_ARG(QPoint, nowhere));
        QVERIFY(!abandon->isEnabled());
        SelectRows(*view, {pending});
        QMetaObject::invokeMethod(view.get(), "contextualMenu", Q_ARG(QPoint, nowhere));
        QVERIFY(abandon->isEnabled());
        // Kept before the trigger, because the row number does not survive the abandoning; the
        // hash is what finds the transaction again.
        const QString hash = view->proxy()->index(pending, 0).data(TransactionTableModel::TxHashRole).toString();
        abandon->trigger();
        QVERIFY(ground->wallet.Wallet().mapWallet.at(uint256S(hash.toStdString())).IsMarkedAbandoned());
        // The row goes and comes back with the wallet's notice; abandoned once, never again.
        QModelIndexList again;
        // The wallet is marked at once, but the row follows through the event queue. QTRY_VERIFY
        // keeps the events running and repeats the search until the row is back, and the match
        // also gives its new position.
        QTRY_VERIFY((again = view->proxy()->match(view->proxy()->index(0, 0), TransactionTableModel::TxHashRole, hash,
                                                  1, Qt::MatchExactly))
                        .size() == 1);
        SelectRows(*view, {again.at(0).row()});
        QMetaObject::invokeMethod(view.get(), "contextualMenu", Q_ARG(QPoint, nowhere));
        QVERIFY(!abandon->isEnabled());
    }

    void editLabelOpensTheRightDialog()
    {
        auto view = Page();
        QStringList titles;
        // Notes the dialog's title and its preset address and then closes it, so no label is saved
        // and the address book stays as the test set it.
        const auto seeTitle = [&titles](QWidget* modal) {
            titles << modal->windowTitle() + ": " + modal->findChild<QLineEdit*>(QStringLiteral("addressEdit"))->text();
            modal->close();
        };
        const QString address = WalletGround::AddressOf(own);
        // The selection is made once and serves both triggers, so what changes the dialog is the
        // address book alone.
        SelectRows(*view, {RowOfAmount(*view, 100000000)});
        QCOMPARE(view->proxy()->index(RowOfAmount(*view, 100000000), 0).data(TransactionTableModel::AddressRole).toString(),
                 address);
        // Not in the book: a new sending address with the address preset.
        AnswerNextModal(seeTitle);
        ActionNamed(*view, QStringLiteral("Edit label"))->trigger();
        // A receiving entry of the book: its edit.
        QVERIFY(ground->wallet.Wallet().SetAddressBookEntry(own.GetPubKey().GetID(), "mine", "receive"));
        QTRY_VERIFY(ground->Model()->getAddressTableModel()->lookupAddress(address) >= 0);
        // An answer serves one modal window, so the second dialog needs its own.
        AnswerNextModal(seeTitle);
        ActionNamed(*view, QStringLiteral("Edit label"))->trigger();
        QCOMPARE(titles, QStringList({"New sending address: " + address, "Edit receiving address: " + address}));
    }
};

ZORVANE_QT_TEST(TransactionViewTests);

#include "transaction_view_test.moc"
