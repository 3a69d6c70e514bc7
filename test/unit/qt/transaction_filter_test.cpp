// The history filter over rows given by their roles, and the details dialog of one row.
#include "qt_test_registry.h"

#include "qt/transaction_desc_dialog.h"
#include "qt/transaction_filter_proxy.h"
#include "qt/transaction_record.h"
#include "qt/transaction_table_model.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

using Model = TransactionTableModel;
using Filter = TransactionFilterProxy;
// Amounts are whole numbers of the smallest unit, so 5 * QVX is 500000000 and a bound can be
// probed exactly one unit above it.
constexpr qint64 QVX = 100000000;

// The tests fill this by position, so moving or inserting a member changes what their braces mean.
// Row{0, 1499999999} sets type and time and leaves the rest at the defaults, which describe a
// confirmed receipt of one QVX with an address and no label.
struct Row {
    int type = TransactionRecord::RecvWithAddress;
    qint64 time = 1500000000;
    bool watch = false;
    QString address = QStringLiteral("XaddressOne");
    QString label = QString();
    qint64 amount = QVX;
    int status = TransactionStatus::Confirmed;
};

// Rows served under the history model's roles, in column 0.
std::unique_ptr<QStandardItemModel> Source(const std::vector<Row>& rows)
{
    // The model has six columns, but a single item is appended per row, so columns 1 to 5 stay
    // empty and tests must read column 0.
    auto model = std::make_unique<QStandardItemModel>(0, 6);
    for (const Row& row : rows) {
        auto* item = new QStandardItem;
        item->setData(row.type, Model::TypeRole);
        // The date is stored as a QDateTime, not as seconds, and the tests read it back with
        // toDateTime().
        item->setData(QDateTime::fromSecsSinceEpoch(row.time), Model::DateRole);
        item->setData(row.watch, Model::WatchonlyRole);
        item->setData(row.address, Model::AddressRole);
        item->setData(row.label, Model::LabelRole);
        item->setData(row.amount, Model::AmountRole);
        item->setData(row.status, Model::StatusRole);
        // The model takes ownership of the item here, which is why nothing deletes it.
        model->appendRow(item);
    }
    return model;
}

// Counts the rows left after configure has set up a new filter. Each call builds its own model and
// filter, so no setting carries over from one expectation to the next.
int Shown(const std::vector<Row>& rows, const std::function<void(Filter&)>& configure)
{
    // Declared before the filter so that it is destroyed after it; the filter holds a plain
    // pointer to this model.
    auto source = Source(rows);
    Filter filter;
    filter.setSourceModel(source.get());
    // The setters run with the source already attached, so the count also proves that a changed
    // setting is applied to rows already loaded.
    configure(filter);
    return filter.rowCount();
}

} // namespace

// Qt Test runs each private slot as a separate test function. They share no members: every test
// builds the rows it needs, so their order does not matter.
class TransactionFilterTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aFreshFilterHidesOnlyTheMixingBookkeeping()
    {
        std::vector<Row> rows;
        // Counting up from Other to CloakPay gives one row for each type, which relies on the enum
        // values being contiguous. That makes 13 rows, alike except for the type.
        for (int type = TransactionRecord::Other; type <= TransactionRecord::CloakPay; ++type) {
            Row row;
            row.type = type;
            rows.push_back(row);
        }
        // These two rows sit at the edges of the defaults: the earliest and latest dates, amounts
        // 0 and -1, empty texts, one watch-only, one abandoned and one conflicted. A default that
        // excluded any of these would lower the count.
        rows.push_back(Row{TransactionRecord::Other, 0, true, "", "", 0, TransactionStatus::Abandoned});
        rows.push_back(Row{TransactionRecord::Other, 4294967295LL, false, "", "", -1, TransactionStatus::Conflicted});
        auto source = Source(rows);
        Filter filter;
        filter.setSourceModel(source.get());
        // Of the 13 types five are hidden, which leaves 8, and both edge rows of type Other stay.
        QCOMPARE(filter.rowCount(), 8 + 2);
        for (int row = 0; row < filter.rowCount(); ++row) {
            const int type = filter.index(row, 0).data(Model::TypeRole).toInt();
            // The hidden types form one closed interval of the enum. Checking the types as well as
            // the count catches a filter that hides five wrong ones.
            QVERIFY(type < TransactionRecord::RecvWithCloakPay || type > TransactionRecord::CloakPayCreateDenominations);
        }
        filter.setTypeFilter(Filter::ALL_TYPES_MASK);
        QCOMPARE(filter.rowCount(), 13 + 2);
        filter.setTypeFilter(0);
        QCOMPARE(filter.rowCount(), 0);
        // TYPE yields a mask that can be joined with others by OR. Each of the two types occurs
        // once, since the edge rows are of type Other.
        filter.setTypeFilter(Filter::TYPE(TransactionRecord::SendToSelf) | Filter::TYPE(TransactionRecord::CloakPay));
        QCOMPARE(filter.rowCount(), 2);
    }

    void inactiveRowsAndWatchOnly()
    {
        const std::vector<Row> rows = {
            Row{TransactionRecord::Other, 1500000000, false, "", "", 1, TransactionStatus::Conflicted},
            Row{TransactionRecord::Other, 1500000000, false, "", "", 1, TransactionStatus::Abandoned},
            Row{TransactionRecord::Other, 1500000000, true, "", "", 1, TransactionStatus::Unconfirmed},
        };
        QCOMPARE(Shown(rows, [](Filter&) {}), 3);
        // One row of three goes, so conflicted and abandoned are not both treated as inactive.
        QCOMPARE(Shown(rows, [](Filter& f) { f.setShowInactive(false); }), 2);
        QCOMPARE(Shown(rows, [](Filter& f) { f.setWatchOnlyFilter(Filter::WatchOnlyFilter_Only); }), 1);
        QCOMPARE(Shown(rows, [](Filter& f) { f.setWatchOnlyFilter(Filter::WatchOnlyFilter_Exclude); }), 2);
        // A value that is neither Only nor Exclude restricts nothing.
        QCOMPARE(Shown(rows, [](Filter& f) { f.setWatchOnlyFilter(7); }), 3);
    }

    // Despite the setter's name the text may stand anywhere in the address or the label: "ab" is
    // found inside "XyzABcd" and in "Corner ABbey", while "bey" is found just at the end of that
    // label.
    void searchIgnoresCaseAndMatchesAnywhere()
    {
        const std::vector<Row> rows = {
            Row{TransactionRecord::SendToAddress, 1500000000, false, "XyzABcd", "", 1, 0},
            Row{TransactionRecord::SendToAddress, 1500000000, false, "Xother", "Corner ABbey", 1, 0},
            Row{TransactionRecord::SendToAddress, 1500000000, false, "", "", 1, 0},
        };
        QCOMPARE(Shown(rows, [](Filter& f) { f.setAddressPrefix("ab"); }), 2);
        QCOMPARE(Shown(rows, [](Filter& f) { f.setAddressPrefix("bey"); }), 1);
        QCOMPARE(Shown(rows, [](Filter& f) { f.setAddressPrefix("zz"); }), 0);
        // An empty search also keeps the third row, which has neither address nor label.
        QCOMPARE(Shown(rows, [](Filter& f) { f.setAddressPrefix(""); }), 3);
    }

    // The sign is dropped before comparing and the bound itself passes: a payment of -500000000
    // meets a minimum of 500000000 and fails at 500000001.
    void leastAmountIsAbsolute()
    {
        const std::vector<Row> rows = {Row{TransactionRecord::SendToAddress, 1500000000, false, "", "", -5 * QVX, 0}};
        QCOMPARE(Shown(rows, [](Filter& f) { f.setMinAmount(5 * QVX); }), 1);
        QCOMPARE(Shown(rows, [](Filter& f) { f.setMinAmount(5 * QVX + 1); }), 0);
    }

    void bothDateBoundsBelongToTheRange()
    {
        const QDateTime from = QDateTime::fromSecsSinceEpoch(1500000000), to = QDateTime::fromSecsSinceEpoch(1600000000);
        // One second outside, on the bound, on the bound, one second outside: the two middle rows
        // remain.
        const std::vector<Row> rows = {Row{0, 1499999999}, Row{0, 1500000000}, Row{0, 1600000000}, Row{0, 1600000001}};
        QCOMPARE(Shown(rows, [&](Filter& f) { f.setDateRange(from, to); }), 2);
        QCOMPARE(Shown(rows, [&](Filter& f) { f.setDateRange(Filter::EARLIEST_DATE, Filter::LATEST_DATE); }), 4);
        QCOMPARE(Filter::EARLIEST_DATE.toSecsSinceEpoch(), qint64(0));
        // 4294967295 is the largest unsigned 32-bit number.
        QCOMPARE(Filter::LATEST_DATE.toSecsSinceEpoch(), qint64(4294967295LL));
    }

    void theCapTakesTheFirstRowsInSortOrder()
    {
        std::vector<Row> rows;
        // The times rise with the row number, so descending order by date is the reverse of the
        // source order and shows whether the cap follows the sorting.
        for (int i = 0; i < 25; ++i) rows.push_back(Row{0, 1500000000 + i});
        auto source = Source(rows);
        Filter filter;
        filter.setSourceModel(source.get());
        filter.setLimit(0);
        QCOMPARE(filter.rowCount(), 0);
        filter.setLimit(10);
        QCOMPARE(filter.rowCount(), 10);
        // The items carry no display text, so sorting needs a role that they do have.
        filter.setSortRole(Model::DateRole);
        filter.sort(0, Qt::DescendingOrder);
        QCOMPARE(filter.index(0, 0).data(Model::DateRole).toDateTime().toSecsSinceEpoch(), qint64(1500000024));
        // With the newest time ending in 24 at row 0, row 9 ends in 15. The cap was set before the
        // sort and still selects from the sorted rows.
        QCOMPARE(filter.index(9, 0).data(Model::DateRole).toDateTime().toSecsSinceEpoch(), qint64(1500000015));
        // A negative limit lifts the cap, unlike 0, which shows nothing.
        filter.setLimit(-1);
        QCOMPARE(filter.rowCount(), 25);
    }

    void theDetailsDialog()
    {
        auto source = Source({Row{}});
        // The description is written to the source but read through an index of the filter, so
        // this also covers the way through the proxy.
        source->setData(source->index(0, 0), QStringLiteral("<html><b>Status:</b> 3/unconfirmed</html>"),
                        Model::LongDescriptionRole);
        Filter filter;
        filter.setSourceModel(source.get());

        TransactionDescDialog dialog(filter.index(0, 0));
        QCOMPARE(dialog.size(), QSize(620, 250));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Transaction details"));
        QCOMPARE(dialog.objectName(), QStringLiteral("TransactionDescDialog"));
        auto* text = dialog.findChild<QTextEdit*>(QStringLiteral("detailText"));
        QVERIFY(text != nullptr);
        QVERIFY(text->isReadOnly());
        QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        // The tags are gone from the plain text, so the description was rendered as HTML.
        QCOMPARE(text->toPlainText(), QStringLiteral("Status: 3/unconfirmed"));
        QCOMPARE(text->toolTip(), QStringLiteral("This pane shows a detailed description of the transaction"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::StandardButtons(QDialogButtonBox::Close));

        // Close and Escape both reject.
        QTimer::singleShot(0, [&] { buttons->button(QDialogButtonBox::Close)->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QTimer::singleShot(0, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));

        // An invalid index must give an empty pane. The braces matter too: with parentheses this
        // would declare a function.
        TransactionDescDialog empty{QModelIndex()};
        QVERIFY(empty.findChild<QTextEdit*>(QStringLiteral("detailText"))->toPlainText().isEmpty());
    }
};

ZORVANE_QT_TEST(TransactionFilterTests);

#include "transaction_filter_test.moc"
