// The overview page outside its mixing panel: balances and their labels, the recent list (its
// length, order and clicks), the painted rows, alerts and the out-of-sync marks. Also the grab
// "overview".
#include "qt_test_registry.h"

#include "overview_ground.h"
#include "screenshot.h"

#include "qt/client_model.h"
#include "qt/ferrox_units.h"
#include "qt/options_model.h"
#include "qt/overview_page.h"
#include "qt/transaction_table_model.h"
#include "qt/tx_view_delegate.h"
#include "qt/wallet_model.h"

#include "util/process_settings.h"
#include "wallet/wallet.h"

#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>

namespace {

// The amounts below are multiples of this count of base units, so 7 * QVX is 700000000.
// FerroxUnits::QVX is a different name: the unit the labels display in.
constexpr CAmount QVX = 100000000;

// findChild gives null when the page has no QLabel of that name, and callers dereference the
// result at once, so renaming a label crashes these tests instead of failing them.
QLabel* Label(const OverviewPage& page, const char* name) { return page.findChild<QLabel*>(QLatin1String(name)); }
QListView* List(const OverviewPage& page) { return page.findChild<QListView*>(QStringLiteral("listTransactions")); }
bool Shown(const OverviewPage& page, const char* name)
{
    // isVisibleTo asks whether the widget would show if the page did, so it works on pages that
    // are never opened, where isVisible would be false. A hidden parent between the two also
    // counts as not shown.
    return page.findChild<QWidget*>(QLatin1String(name))->isVisibleTo(&page);
}
QString Html(CAmount amount)
{
    // Expected texts come from the units formatter itself, so the tests pin which amount reaches
    // which label and not how an amount is spelled.
    return FerroxUnits::formatHtmlWithUnitTruncated(FerroxUnits::QVX, amount, false, FerroxUnits::separatorAlways);
}

// One painted row of 400 x 54 on a transparent image.
QImage PaintRow(qint64 amount, bool confirmed)
{
    QStandardItemModel model(1, 1);
    auto* item = new QStandardItem;
    // The model takes ownership of the item; the data set afterwards still lands in the model's
    // cell.
    model.setItem(0, 0, item);
    item->setData(QStringLiteral("an address"), Qt::DisplayRole);
    item->setData(QDateTime::fromSecsSinceEpoch(1500000000), TransactionTableModel::DateRole);
    item->setData(amount, TransactionTableModel::AmountRole);
    item->setData(confirmed, TransactionTableModel::ConfirmedRole);
    TxViewDelegate delegate(nullptr);
    QImage image(400, 54, QImage::Format_ARGB32);
    // A new QImage has undefined contents. Clearing it to transparent means that the opaque pixels
    // Extent finds were painted by the delegate.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 400, 54);
    // Pure blue stands apart from the red and grey that Extent also looks for, so text drawn in
    // the palette's colour can be recognised.
    option.palette.setColor(QPalette::Text, QColor(0, 0, 255));
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    return image;
}

// The columns the upper half's pixels of exactly that colour span; (-1, -1) when none.
QPair<int, int> Extent(const QImage& image, const QColor& colour)
{
    // Columns are scanned from left to right, so the first match fixes left and each later one
    // moves right: matches in columns 310 to 390 give (310, 390).
    int left = -1, right = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 6; y < 27; ++y) {
            const QColor pixel = image.pixelColor(x, y);
            // QColor::rgb() leaves the alpha out, so alpha is tested separately. Together the two
            // tests pass over the blended edge pixels of smoothed glyphs.
            if (pixel.alpha() > 200 && pixel.rgb() == colour.rgb()) {
                if (left < 0) left = x;
                right = x;
            }
        }
    }
    return {left, right};
}

// The wallet model makes its history model once the history page is in; until then the list has
// nothing to show.
#define SKIP_WITHOUT_HISTORY(ground) \
    if (!(ground).Model().getTransactionTableModel()) QSKIP("the wallet model makes no history model")

} // namespace

// Qt Test runs each private slot as a test of its own. Where a slot has an OverviewGround, it is
// declared before the page, so the page is destroyed first, while the models it was given still
// exist.
class OverviewPageTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void balancesFillTheirLabels()
    {
        OverviewGround ground;
        ground.Models();
        OverviewPage page(nullptr);
        page.setWalletModel(&ground.Model());
        // The different amounts reveal a swapped label. The total is 7 + 2 + 0 = 9, leaving out
        // the 3 anonymized, and the watch-only total is 11 + 5 + 0 = 16. Both immature amounts are
        // 0, so their rows stay hidden.
        page.setBalance(7 * QVX, 2 * QVX, 0, 3 * QVX, 11 * QVX, 5 * QVX, 0);
        QCOMPARE(Label(page, "labelBalance")->text(), Html(7 * QVX));
        QCOMPARE(Label(page, "labelUnconfirmed")->text(), Html(2 * QVX));
        QCOMPARE(Label(page, "labelAnonymized")->text(), Html(3 * QVX));
        QCOMPARE(Label(page, "labelTotal")->text(), Html(9 * QVX));
        QCOMPARE(Label(page, "labelWatchAvailable")->text(), Html(11 * QVX));
        QCOMPARE(Label(page, "labelWatchTotal")->text(), Html(16 * QVX));
        QVERIFY(!Shown(page, "labelImmature"));
        QVERIFY(!Shown(page, "labelImmatureText"));
        QVERIFY(!Shown(page, "labelWatchImmature"));

        // Watch-only immaturity alone shows both immature rows.
        page.setBalance(7 * QVX, 0, 0, 0, 0, 0, 4 * QVX);
        QVERIFY(Shown(page, "labelImmature"));
        QVERIFY(Shown(page, "labelImmatureText"));
        QVERIFY(Shown(page, "labelWatchImmature"));
        // Immature coins count towards the total, 7 + 0 + 1 = 8, and the watch-only immature label
        // hides again because its own amount is 0.
        page.setBalance(7 * QVX, 0, QVX, 0, 0, 0, 0);
        QCOMPARE(Label(page, "labelTotal")->text(), Html(8 * QVX));
        QVERIFY(Shown(page, "labelImmature"));
        QVERIFY(!Shown(page, "labelWatchImmature"));

        // A unit change shows the cached balances again in the new unit.
        ground.Options().setDisplayUnit(FerroxUnits::pilts);
        QCOMPARE(Label(page, "labelBalance")->text(),
                 FerroxUnits::formatHtmlWithUnitTruncated(FerroxUnits::pilts, 7 * QVX, false,
                                                          FerroxUnits::separatorAlways));
        // The list's rows are painted with the delegate's own unit, so a change has to reach it as
        // well as the labels.
        QCOMPARE(page.findChild<TxViewDelegate*>()->unit, int(FerroxUnits::pilts));
    }

    void watchOnlyColumnsFollowTheWallet()
    {
        OverviewGround ground;
        ground.Models();
        OverviewPage page(nullptr);
        page.setWalletModel(&ground.Model());
        const char* watchLabels[] = {"labelSpendable", "labelWatchonly", "lineWatchBalance", "labelWatchAvailable",
                                     "labelWatchPending", "labelWatchTotal"};
        for (const char* name : watchLabels) QVERIFY2(!Shown(page, name), name);
        // -1 is QLabel's default indent, meaning that the page has not set one yet.
        QCOMPARE(Label(page, "labelBalance")->indent(), -1);

        // Qt signals are public, so the test raises this one itself and needs no watch-only
        // address in the wallet.
        Q_EMIT ground.Model().notifyWatchonlyChanged(true);
        for (const char* name : watchLabels) QVERIFY2(Shown(page, name), name);
        QCOMPARE(Label(page, "labelBalance")->indent(), 20);
        QCOMPARE(Label(page, "labelTotal")->indent(), 20);

        // A watch-only immature balance is set while the columns show, to check that switching
        // them off hides that label too, whatever its amount.
        page.setBalance(QVX, 0, 0, 0, 0, 0, QVX);
        Q_EMIT ground.Model().notifyWatchonlyChanged(false);
        for (const char* name : watchLabels) QVERIFY2(!Shown(page, name), name);
        QVERIFY(!Shown(page, "labelWatchImmature"));
        // Hiding the columns does not undo the indent they brought.
        QCOMPARE(Label(page, "labelBalance")->indent(), 20);
    }

    void recentListIsShortNewestFirst_data()
    {
        // Qt Test runs the slot of the same name once for each row added here. Lite mode keeps the
        // list at 5 rows even in the advanced interface.
        QTest::addColumn<bool>("lite");
        QTest::addColumn<int>("advancedRows");
        QTest::newRow("full node") << false << 7;
        QTest::newRow("lite mode") << true << 5;
    }

    void recentListIsShortNewestFirst()
    {
        QFETCH(bool, lite);
        QFETCH(int, advancedRows);
        OverviewGround ground;
        const CScript script = WalletGround::ScriptOf(ground.OwnKey());
        // Each amount equals its height in coins, so an amount read from a row tells which
        // transaction it is.
        for (int height = 1; height <= 9; ++height) ground.Chain().Receive(script, height * QVX, height);
        const uint256 unconfirmed = ground.Chain().Receive(script, 42 * QVX, -1).GetHash();
        ground.Models();
        SKIP_WITHOUT_HISTORY(ground);
        // Set before the page is built, so that it holds at whatever point the page reads it.
        fLiteMode = lite;
        OverviewPage page(nullptr);
        page.setWalletModel(&ground.Model());
        QAbstractItemModel* shown = List(page)->model();
        QVERIFY(shown);
        QCOMPARE(shown->rowCount(), 5);
        // Ten transactions exist but five are listed, giving a minimum height of 5 * 56 = 280
        // pixels.
        QCOMPARE(List(page)->minimumHeight(), 5 * 56);
        QCOMPARE(List(page)->modelColumn(), int(TransactionTableModel::ToAddress));
        // Unconfirmed first, then by height downwards.
        QCOMPARE(shown->index(0, 0).data(TransactionTableModel::TxHashRole).toString(),
                 QString::fromStdString(unconfirmed.GetHex()));
        for (int row = 1; row < 5; ++row) {
            // Row 1 holds 9 coins, from height 9, and row 4 holds 6; heights 5 and below are cut
            // off.
            QCOMPARE(shown->index(row, 0).data(TransactionTableModel::AmountRole).toLongLong(), (10 - row) * QVX);
        }

        Q_EMIT ground.Options().advancedCPUIChanged(true);
        // The model is fetched from the list again, not through shown, so the check holds even if
        // the page hands the list another model. The full node expects 7 * 56 = 392 pixels on the
        // next line.
        QCOMPARE(List(page)->model()->rowCount(), advancedRows);
        QCOMPARE(List(page)->minimumHeight(), advancedRows * 56);
        Q_EMIT ground.Options().advancedCPUIChanged(false);
        QCOMPARE(List(page)->model()->rowCount(), 5);
    }

    void clicksReachTheHistoryModel()
    {
        OverviewGround ground;
        const CScript script = WalletGround::ScriptOf(ground.OwnKey());
        for (int height = 1; height <= 3; ++height) ground.Chain().Receive(script, height * QVX, height);
        ground.Models();
        SKIP_WITHOUT_HISTORY(ground);

        OverviewPage bare(nullptr);
        QSignalSpy bareClicks(&bare, &OverviewPage::transactionClicked);
        // Called by name through the meta-object. Without a wallet model the handler must survive
        // an invalid index and emit nothing.
        QVERIFY(QMetaObject::invokeMethod(&bare, "handleTransactionClicked", Q_ARG(QModelIndex, QModelIndex())));
        QCOMPARE(bareClicks.count(), 0);

        OverviewPage page(nullptr);
        page.setWalletModel(&ground.Model());
        page.resize(960, 585);
        page.show();
        // The click below needs real coordinates, which the list has once its window is laid out
        // and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy clicks(&page, &OverviewPage::transactionClicked);
        QListView* list = List(page);
        // The column must be the one the list displays, since a QListView has no rectangle for
        // others. Row 1 of heights 3, 2, 1 is the 2-coin receipt.
        const QModelIndex second = list->model()->index(1, TransactionTableModel::ToAddress);
        // Item views take mouse events on their viewport, and visualRect is in viewport
        // coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(second).center());
        QCOMPARE(clicks.count(), 1);
        const QModelIndex clicked = clicks.at(0).at(0).value<QModelIndex>();
        // The signal must carry an index of the history model itself, not of the sorted model
        // behind the list, or receivers would look up the wrong row.
        QCOMPARE(clicked.model(), static_cast<const QAbstractItemModel*>(ground.Model().getTransactionTableModel()));
        QCOMPARE(clicked.data(TransactionTableModel::AmountRole).toLongLong(), 2 * QVX);
    }

    void rowsPaintTheirAmounts()
    {
        const QColor red(255, 0, 0), grey(128, 128, 128), text(0, 0, 255);
        // All four rows share one magnitude, so sign and confirmation alone make the difference in
        // colour and brackets.
        const QImage negativeUnconfirmed = PaintRow(-5 * QVX, false);
        const QImage negativeConfirmed = PaintRow(-5 * QVX, true);
        const QImage incomingUnconfirmed = PaintRow(5 * QVX, false);
        const QImage incomingConfirmed = PaintRow(5 * QVX, true);

        // Negative rows are red whether confirmed or not; unconfirmed incoming rows are grey.
        QVERIFY(Extent(negativeUnconfirmed, red).first > 0);
        QVERIFY(Extent(negativeConfirmed, red).first > 0);
        QVERIFY(Extent(incomingUnconfirmed, grey).first > 0);
        QCOMPARE(Extent(incomingUnconfirmed, red).first, -1);
        QCOMPARE(Extent(incomingConfirmed, grey).first, -1);
        QCOMPARE(Extent(incomingConfirmed, red).first, -1);
        // The amount is right-aligned; the brackets widen it to the left and the right.
        const QPair<int, int> bracketed = Extent(negativeUnconfirmed, red);
        const QPair<int, int> plain = Extent(negativeConfirmed, red);
        QVERIFY(bracketed.first < plain.first);
        QVERIFY(bracketed.second >= plain.second);
        // Confirmed incoming amounts take the palette's text colour, at the right edge.
        QVERIFY(Extent(incomingConfirmed, text).second > 300);
        // Asked with a default option and an invalid index, so the size cannot depend on a row's
        // contents.
        QCOMPARE(TxViewDelegate(nullptr).sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(54, 54));
    }

    void alertsAndSyncMarks()
    {
        OverviewGround ground;
        ground.Models();
        OverviewPage page(nullptr);
        const char* marks[] = {"labelWalletStatus", "labelCloakPaySyncStatus", "labelTransactionsStatus"};
        // The panel's mark lies in the hidden frame: its own flag counts.
        for (const char* name : marks) {
            QCOMPARE(Label(page, name)->text(), QStringLiteral("(out of sync)"));
            QVERIFY2(!Label(page, name)->isHidden(), name);
        }
        page.showOutOfSyncWarning(false);
        for (const char* name : marks) QVERIFY2(Label(page, name)->isHidden(), name);
        page.showOutOfSyncWarning(true);
        QVERIFY(Shown(page, "labelTransactionsStatus"));

        page.setClientModel(&ground.Client());
        // The page must show warnings that exist when the model is set. Whether there are any
        // depends on the run, so the expectation is read from the model.
        QCOMPARE(Shown(page, "labelAlerts"), !ground.Client().getStatusBarWarnings().isEmpty());
        Q_EMIT ground.Client().alertsChanged(QStringLiteral("Warning: the network does not agree"));
        QVERIFY(Shown(page, "labelAlerts"));
        QCOMPARE(Label(page, "labelAlerts")->text(), QStringLiteral("Warning: the network does not agree"));
        // An empty alert text hides the label.
        Q_EMIT ground.Client().alertsChanged(QString());
        QVERIFY(!Shown(page, "labelAlerts"));
        QVERIFY(!Shown(page, "frameCloakPay"));

        QSignalSpy syncClicks(&page, &OverviewPage::outOfSyncWarningClicked);
        QVERIFY(QMetaObject::invokeMethod(&page, "handleOutOfSyncWarningClicks"));
        QCOMPARE(syncClicks.count(), 1);
    }

    // Nothing about the picture is compared; the slot fails only if the window is not exposed or
    // the image cannot be saved.
    void grab()
    {
        OverviewGround ground;
        const CScript script = WalletGround::ScriptOf(ground.OwnKey());
        ground.Chain().Receive(script, 12 * QVX, 1);
        ground.Chain().Receive(script, 3 * QVX, 5);
        ground.Chain().Receive(script, QVX / 2, -1);
        ground.Models();
        OverviewPage page(nullptr);
        page.setWalletModel(&ground.Model());
        page.setClientModel(&ground.Client());
        page.resize(960, 585);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(SaveScreenshot(page, QStringLiteral("overview")));
    }
};

// The class is defined in a .cpp file, so its moc output has to be included after it, or the
// Q_OBJECT functions would be missing at link time.
ZORVANE_QT_TEST(OverviewPageTests);
#include "overview_page_test.moc"
