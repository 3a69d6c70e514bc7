// The history model over a synthetic wallet: what each role of a row gives, the status texts,
// icons and colours, labels, the four kinds of change, the display unit, and rows that keep their
// cached status while the core holds its locks.
#include "qt_test_registry.h"

#include "options_ground.h"
#include "wallet_history_ground.h"

#include "qt/options_model.h"
#include "qt/text_format.h"
#include "qt/transaction_table_model.h"
#include "qt/wallet_model.h"

#include "textforms/tx_hex.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

using Model = TransactionTableModel;

// The model of a wallet, with the wallet model and options model it lives under.
struct HistoryModel {
    // The wallet is taken by reference and its address is handed on, so it must outlive this
    // object: the tests declare their WalletHistoryGround first and the HistoryModel after it. The
    // rows are there as soon as the constructor returns, so a test that sends no news must put its
    // transactions into the wallet beforehand.
    explicit HistoryModel(CWallet& wallet)
        : walletModel(nullptr, &wallet, &options), model(std::make_unique<Model>(nullptr, &wallet, &walletModel))
    {
    }
    // The order of these members matters. They are built from top to bottom and destroyed from
    // bottom to top, so the wallet model gets the address of a finished options model, and the
    // table model goes first, while the two models it points into still stand.
    OptionsGround settings;
    OptionsModel options;
    WalletModel walletModel;
    std::unique_ptr<Model> model;

    // The first row of the transaction; -1 when it has none.
    int RowOf(const uint256& hash) const
    {
        // Asks column 0, which works because the hash role answers alike in whichever column is
        // asked. A transaction with several rows gives the topmost; the others follow it directly,
        // as labelledAndBareAddresses uses with row + 1.
        for (int row = 0; row < model->rowCount(QModelIndex()); ++row) {
            if (model->index(row, 0).data(Model::TxHashRole).toString() == QString::fromStdString(hash.ToString())) {
                return row;
            }
        }
        return -1;
    }
    QVariant Data(const uint256& hash, int column, int role) const
    {
        // With no such transaction the row is -1, the index is invalid, and Qt answers with an
        // invalid QVariant instead of a crash. A check that expects an invalid value would then
        // hold for a missing row too, so it needs a neighbouring check that the row exists.
        return model->index(RowOf(hash), column).data(role);
    }
};

// QIcon has no comparison of its own, so icons are drawn at a fixed 16 by 16 and compared by their
// pixels.
QImage IconImage(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

// The value is the named icon of the theme.
bool IsIcon(const QVariant& value, const char* name)
{
    // Both null checks are needed: a misspelt name or a missing resource draws a null image, and
    // two null images compare equal. Without them a cell with no icon would match a name that does
    // not exist.
    const QIcon icon = qvariant_cast<QIcon>(value);
    const QImage expected = IconImage(QIcon(QStringLiteral(":/icons/mrvblue/") + name));
    return !icon.isNull() && !expected.isNull() && IconImage(icon) == expected;
}

// An invalid QVariant becomes a default QColor, which is itself invalid and equals another default
// one. The status table relies on this to write "no colour of its own" as a plain QColor.
QColor Colour(const QVariant& value) { return qvariant_cast<QColor>(value); }

// Takes its digits from the formatter with the arguments used for the amount column, so expected
// texts follow the separators it sets rather than repeating them by hand.
QString Amount(CAmount amount) { return FerroxUnits::format(FerroxUnits::QVX, amount, false, FerroxUnits::separatorAlways); }

} // namespace

// QTest runs the private slots as separate tests. There is no init() here: a test builds its own
// wallet and model as locals, so nothing carries over from one to the next.
class TransactionTableModelTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One labelled payment is read through the roles that ignore the column, then through those
    // that depend on it; a watch-only receipt, the headers and indexes off the table follow.
    void everyRoleOfARow()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey(), change = g.OwnKey(), shop = g.ForeignKey(), w = g.ForeignKey();
        g.Label(shop, "Shop");
        {
            // The block ends the lock right after the script is added. It has to be known as
            // watch-only before the model is built, since the row takes its watch-only mark from
            // the wallet.
            LOCK(g.wallet.cs_wallet);
            QVERIFY(g.wallet.AddWatchOnly(g.Script(w)));
        }
        // The numbers behind the row: 100000000 goes in, 30000000 + 69990000 = 99990000 comes out,
        // so the fee is 10000. The change returns to an own key and gets no row, and the payment's
        // row shows -(30000000 + 10000) = -30010000.
        const CTransaction send = SpendTx({g.Fund(g.Script(a), 100000000, 1)},
                                          {CTxOut(30000000, g.Script(shop)), CTxOut(69990000, g.Script(change))});
        // A transaction in block h has Height() - h + 1 confirmations, so two below the tip makes
        // the 3 of 6 in the expected status.
        g.Add(send, g.Height() - 2);
        const CTransaction watched = SpendTx({ForeignOutPoint(2)}, {CTxOut(5000, g.Script(w))});
        g.Add(watched, g.Height());
        HistoryModel h(g.wallet);
        const uint256 hash = send.GetHash();
        const QString shopAddress = QString::fromStdString(g.Address(shop));
        const QString hashText = QString::fromStdString(hash.ToString());
        const QString status = QStringLiteral("Confirming (3 of 6 recommended confirmations)");
        const QString date = GUIUtil::dateTimeStrFromTime(WalletHistoryGround::RECEIVED);

        QCOMPARE(h.model->columnCount(QModelIndex()), 6);
        QCOMPARE(h.model->rowCount(QModelIndex()), 3); // the funding receipt, the payment, the watched receipt
        // These roles belong to the row and not to a cell, so callers may ask whichever column
        // they have at hand. A role that began to depend on the column would break RowOf and the
        // callers that read column 0.
        for (int column = 0; column < 6; ++column) {
            QCOMPARE(h.Data(hash, column, Model::TypeRole).toInt(), int(TransactionRecord::SendToAddress));
            QCOMPARE(h.Data(hash, column, Model::DateRole).toDateTime(),
                     QDateTime::fromSecsSinceEpoch(WalletHistoryGround::RECEIVED));
            QCOMPARE(h.Data(hash, column, Model::WatchonlyRole).toBool(), false);
            QVERIFY(!h.Data(hash, column, Model::WatchonlyDecorationRole).isValid());
            QCOMPARE(h.Data(hash, column, Model::AddressRole).toString(), shopAddress);
            QCOMPARE(h.Data(hash, column, Model::LabelRole).toString(), QStringLiteral("Shop"));
            QCOMPARE(h.Data(hash, column, Model::AmountRole).toLongLong(), qint64(-30010000));
            QCOMPARE(h.Data(hash, column, Model::TxIDRole).toString(), hashText + QStringLiteral("-000"));
            QCOMPARE(h.Data(hash, column, Model::TxHashRole).toString(), hashText);
            // ConfirmedRole is already true at 3 confirmations while StatusRole still says
            // Confirming: one tells whether the amount counts, the other how far the transaction
            // is from the recommended 6.
            QCOMPARE(h.Data(hash, column, Model::ConfirmedRole).toBool(), true);
            QCOMPARE(h.Data(hash, column, Model::FormattedAmountRole).toString(), QStringLiteral("-0.30010000"));
            QCOMPARE(h.Data(hash, column, Model::StatusRole).toInt(), int(TransactionStatus::Confirming));
            // The status is the first line of the tooltip and the description follows after a line
            // break. The other tests cut at that break to read the status alone.
            QCOMPARE(h.Data(hash, column, Qt::ToolTipRole).toString(),
                     status + QStringLiteral("\nSent to Shop (") + shopAddress + QStringLiteral(")"));
        }
        QCOMPARE(h.Data(hash, 0, Model::TxHexRole).toString(), QString::fromStdString(EncodeHexTx(send)));
        // The long description is only checked to be HTML from its first characters; its content
        // is not compared here.
        QVERIFY(h.Data(hash, 0, Model::LongDescriptionRole).toString().startsWith(QStringLiteral("<html>")));
        QCOMPARE(h.Data(hash, 0, Model::TxPlainTextRole).toString(),
                 date + QStringLiteral(" ") + status + QStringLiteral(". Sent to (Shop) ") + shopAddress +
                     QStringLiteral(" -0.30010000"));

        // Per column: display, sort values, decorations, alignment, colours.
        QVERIFY(!h.Data(hash, Model::Status, Qt::DisplayRole).isValid());
        QCOMPARE(h.Data(hash, Model::Date, Qt::DisplayRole).toString(), date);
        QCOMPARE(h.Data(hash, Model::Type, Qt::DisplayRole).toString(), QStringLiteral("Sent to"));
        QCOMPARE(h.Data(hash, Model::ToAddress, Qt::DisplayRole).toString(), QStringLiteral("Shop"));
        QCOMPARE(h.Data(hash, Model::Amount, Qt::DisplayRole).toString(), QStringLiteral("-0.30010000"));
        // EditRole carries the values to sort by: numbers for the watch-only mark, the date and
        // the amount, so that rows order by size and not by the letters of their formatted text.
        QCOMPARE(h.Data(hash, Model::Watchonly, Qt::EditRole).toInt(), 0);
        QCOMPARE(h.Data(hash, Model::Date, Qt::EditRole).toLongLong(), qint64(WalletHistoryGround::RECEIVED));
        QCOMPARE(h.Data(hash, Model::ToAddress, Qt::EditRole).toString(),
                 QStringLiteral("Shop (") + shopAddress + QStringLiteral(")"));
        QCOMPARE(h.Data(hash, Model::Amount, Qt::EditRole).toLongLong(), qint64(-30010000));
        // Only the tail of this sort key is compared, so a change to its front part would not show
        // here.
        QVERIFY(h.Data(hash, Model::Status, Qt::EditRole).toString().endsWith(QStringLiteral("-1500000000-000")));
        // The digit in the icon's name is the number of confirmations: 3 here, 1 and 2 in the next
        // test. The raw and the plain decoration must draw the same picture.
        QVERIFY(IsIcon(h.Data(hash, Model::Status, Model::RawDecorationRole), "transaction_3"));
        QVERIFY(IsIcon(h.Data(hash, Model::Status, Qt::DecorationRole), "transaction_3"));
        QVERIFY(IsIcon(h.Data(hash, Model::ToAddress, Model::RawDecorationRole), "tx_output"));
        // The watch-only column has a decoration only in watch-only rows, and the date column has
        // none in this row.
        QVERIFY(!h.Data(hash, Model::Watchonly, Model::RawDecorationRole).isValid());
        QVERIFY(!h.Data(hash, Model::Date, Model::RawDecorationRole).isValid());
        QCOMPARE(h.Data(hash, Model::Status, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
        QCOMPARE(h.Data(hash, Model::Amount, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(Colour(h.Data(hash, Model::Amount, Qt::ForegroundRole)), QColor(255, 0, 0));
        QVERIFY(!h.Data(hash, Model::ToAddress, Qt::ForegroundRole).isValid()); // labelled, counts
        QVERIFY(!h.Data(hash, Model::Date, Qt::ForegroundRole).isValid());
        // A role the model does not know must give an invalid value and not fall through to that
        // of another role.
        QVERIFY(!h.Data(hash, Model::Date, Qt::UserRole + 99).isValid());

        // A watch-only row.
        const uint256 watchedHash = watched.GetHash();
        // The script of w belongs to a foreign key that was added as watch-only, so its receipt is
        // shown but marked. The mark turns up as a role, as an icon in its own column, as the sort
        // value 1 and as a suffix to the address text.
        QCOMPARE(h.Data(watchedHash, 0, Model::WatchonlyRole).toBool(), true);
        QVERIFY(IsIcon(h.Data(watchedHash, 0, Model::WatchonlyDecorationRole), "eye"));
        QVERIFY(IsIcon(h.Data(watchedHash, Model::Watchonly, Qt::DecorationRole), "eye"));
        QCOMPARE(h.Data(watchedHash, Model::Watchonly, Qt::EditRole).toInt(), 1);
        QVERIFY(h.Data(watchedHash, Model::ToAddress, Qt::EditRole).toString().endsWith(QStringLiteral(" (watch-only)")));
        QVERIFY(IsIcon(h.Data(watchedHash, Model::ToAddress, Model::RawDecorationRole), "tx_input"));

        // Headers, and indexes outside the table.
        const QStringList titles = {"", "", "Date", "Type", "Address / Label", "Amount (QVX)"};
        // The first two columns have empty titles, so their tooltips are what explains them; that
        // is why the tooltip must not be empty for any section. Vertical headers have no text.
        for (int section = 0; section < 6; ++section) {
            QCOMPARE(h.model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString(), titles[section]);
            QVERIFY(!h.model->headerData(section, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty());
            QVERIFY(!h.model->headerData(section, Qt::Vertical, Qt::DisplayRole).isValid());
        }
        QCOMPARE(h.model->headerData(Model::Type, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QStringLiteral("Type of transaction."));
        QVERIFY(!h.model->headerData(6, Qt::Horizontal, Qt::DisplayRole).isValid());
        // The table has 3 rows and 6 columns, so row 3 and column 6 are the first ones past its
        // end.
        QVERIFY(!h.model->index(3, 0).isValid());
        QVERIFY(!h.model->index(-1, 0).isValid());
        QVERIFY(!h.model->index(0, 6).isValid());
        // Asked on the model itself on purpose: QModelIndex::data() answers for an invalid index
        // without reaching the model, so only this direct call tests the model's own guard.
        QVERIFY(!h.model->data(QModelIndex(), Qt::DisplayRole).isValid());
    }

    // Puts one transaction into each of eight states before the model is built, compares the rows
    // with a table of expectations, and then moves the chain on to see a row follow.
    void statusTextsIconsColoursAndBrackets()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey(), b = g.OwnKey();
        // Most receipts below have the same single output, so without an input of their own they
        // would have the same hash and be one transaction. The counter gives each its own
        // outpoint, beginning with 101.
        uint32_t n = 100;
        auto receipt = [&](int height, uint32_t nReceived = WalletHistoryGround::RECEIVED,
                           uint32_t nLockTime = 0) -> CWalletTx& {
            return g.Add(SpendTx({ForeignOutPoint(++n)}, {CTxOut(1000, g.Script(a))}, nLockTime, nLockTime != 0), height,
                         nReceived);
        };
        // A height of -1 leaves the transaction out of the chain. The references returned here
        // stay in use while more transactions are added, so the container behind Add must not move
        // its elements.
        CWalletTx& fresh = receipt(-1, WalletHistoryGround::NOW - 30);
        CWalletTx& mined = g.Add(CoinbaseTx({CTxOut(5000, g.Script(a))}), g.Height() - 2);
        CWalletTx& abandoned = receipt(-1);
        g.Abandon(abandoned);
        CWalletTx& conflicted = receipt(-1);
        g.Conflict(conflicted, g.Height());
        // The lock height is five above the tip, which is the 5 in "Open for 5 more block(s)".
        CWalletTx& open = receipt(-1, WalletHistoryGround::RECEIVED, g.Height() + 5);
        // Two things make this row Offline: it is 121 seconds old and its request count is set to
        // 0. The fresh receipt, 30 seconds old, stays Unconfirmed.
        CWalletTx& offline = receipt(-1, WalletHistoryGround::NOW - 121);
        g.SetRequests(offline.GetHash(), 0);
        // Five below the tip makes 6 confirmations, the recommended number, and so the first depth
        // that reads Confirmed.
        CWalletTx& settled = receipt(g.Height() - 5);
        // Both scripts are own ones, so the payment shrinks to a single row that shows what was
        // lost on the way: 90000 - 100000 = -10000.
        CWalletTx& self = g.Add(SpendTx({g.Fund(g.Script(a), 100000, 9)}, {CTxOut(90000, g.Script(b))}), g.Height());
        HistoryModel h(g.wallet);

        struct Case {
            const char* name;
            const CWalletTx* wtx;
            QString status;
            const char* icon;     // or null, then colour
            QColor decoration;    // the status colour when no icon
            QString amount;
            QColor foreground;    // of the date column; invalid: the default
        };
        const QColor none;
        // Brackets and grey follow different rules. The immature mined row is bracketed but keeps
        // the default colour, and the abandoned row has a reddish colour of its own. Settled and
        // self count in full and have neither.
        const std::vector<Case> cases = {
            {"fresh", &fresh, "Unconfirmed", "transaction_0", none, "[" + Amount(1000) + "]", QColor(128, 128, 128)},
            {"mined", &mined, "Immature (3 confirmations, will be available after 6)", "transaction_3", none,
             "[" + Amount(5000) + "]", none},
            {"abandoned", &abandoned, "Abandoned", "transaction_abandoned", none, "[" + Amount(1000) + "]",
             QColor(200, 100, 100)},
            {"conflicted", &conflicted, "Conflicted", "transaction_conflicted", none, "[" + Amount(1000) + "]",
             QColor(128, 128, 128)},
            {"open", &open, "Open for 5 more block(s)", nullptr, QColor(64, 64, 255), "[" + Amount(1000) + "]",
             QColor(128, 128, 128)},
            {"offline", &offline, "Offline", nullptr, QColor(192, 192, 192), "[" + Amount(1000) + "]",
             QColor(128, 128, 128)},
            {"settled", &settled, "Confirmed (6 confirmations)", "transaction_confirmed", none, Amount(1000), none},
            {"self", &self, "Confirming (1 of 6 recommended confirmations)", "transaction_1", none, Amount(-10000), none},
        };
        for (const Case& test : cases) {
            const uint256 hash = test.wtx->GetHash();
            // Checked first, because a missing row would make the later reads answer with invalid
            // values and hide the real cause. The case's name in the message tells which line of
            // the table failed.
            QVERIFY2(h.RowOf(hash) >= 0, test.name);
            // The line break is part of the comparison, so the status must be the whole first line
            // and not merely its beginning.
            QVERIFY2(h.Data(hash, Model::Status, Qt::ToolTipRole).toString().startsWith(test.status + "\n"), test.name);
            const QVariant raw = h.Data(hash, Model::Status, Model::RawDecorationRole);
            if (test.icon != nullptr) {
                QVERIFY2(IsIcon(raw, test.icon), test.name);
            } else {
                // Open and offline rows have a colour where others have an icon. The raw role
                // hands it out as a colour, and the plain decoration must then hold no icon.
                QVERIFY2(Colour(raw) == test.decoration, test.name);
                QVERIFY2(qvariant_cast<QIcon>(h.Data(hash, Model::Status, Qt::DecorationRole)).isNull(), test.name);
            }
            QVERIFY2(h.Data(hash, Model::Amount, Qt::DisplayRole).toString() == test.amount, test.name);
            // The brackets belong to the amount column's display text; the formatted amount role
            // leaves them out, even for rows that do not count.
            QVERIFY2(!h.Data(hash, Model::Amount, Model::FormattedAmountRole).toString().contains('['), test.name);
            QVERIFY2(Colour(h.Data(hash, Model::Date, Qt::ForegroundRole)) == test.foreground, test.name);
        }
        // A payment to oneself: no address, in the grey of bare addresses.
        QCOMPARE(h.Data(self.GetHash(), Model::ToAddress, Qt::DisplayRole).toString(), QStringLiteral("(n/a)"));
        QCOMPARE(Colour(h.Data(self.GetHash(), Model::ToAddress, Qt::ForegroundRole)), QColor(140, 140, 140));
        QVERIFY(IsIcon(h.Data(mined.GetHash(), Model::ToAddress, Model::RawDecorationRole), "tx_mined"));
        QVERIFY(IsIcon(h.Data(self.GetHash(), Model::ToAddress, Model::RawDecorationRole), "tx_inout"));

        // Two blocks later the fresh receipt is in the first of them.
        g.Extend(2);
        g.Place(fresh, g.Height() - 1);
        QCOMPARE(h.Data(fresh.GetHash(), Model::Status, Qt::ToolTipRole).toString().section('\n', 0, 0),
                 QStringLiteral("Confirming (2 of 6 recommended confirmations)"));
        QVERIFY(IsIcon(h.Data(fresh.GetHash(), Model::Status, Qt::DecorationRole), "transaction_2"));
    }

    // One transaction pays two foreign addresses, of which only one has a label, so both forms of
    // address text can be compared side by side.
    void labelledAndBareAddresses()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey(), change = g.OwnKey(), bare = g.ForeignKey(), labelled = g.ForeignKey();
        g.Label(labelled, "Shop");
        const CTransaction tx = SpendTx({g.Fund(g.Script(a), 100000000, 1)},
                                        {CTxOut(10000000, g.Script(bare)), CTxOut(20000000, g.Script(labelled)),
                                         CTxOut(69990000, g.Script(change))});
        g.Add(tx, g.Height());
        HistoryModel h(g.wallet);
        // The payments' rows stand in the order of the outputs: the bare address is output 0 and
        // gets this row, the labelled one is output 1 and gets the next. The change makes no third
        // row.
        const int row = h.RowOf(tx.GetHash());
        const QString bareAddress = QString::fromStdString(g.Address(bare));
        const QString labelledAddress = QString::fromStdString(g.Address(labelled));
        const QModelIndex bareRow = h.model->index(row, Model::ToAddress);
        const QModelIndex labelledRow = h.model->index(row + 1, Model::ToAddress);

        // The text is the label, a space and the address in brackets. With an empty label the
        // space stays, hence the blank at the front.
        QCOMPARE(bareRow.data(Qt::DisplayRole).toString(), QStringLiteral(" (") + bareAddress + QStringLiteral(")"));
        QCOMPARE(Colour(bareRow.data(Qt::ForegroundRole)), QColor(140, 140, 140));
        QVERIFY(bareRow.data(Model::LabelRole).toString().isEmpty());
        QCOMPARE(labelledRow.data(Qt::DisplayRole).toString(), QStringLiteral("Shop"));
        QVERIFY(labelledRow.data(Qt::ToolTipRole).toString().endsWith(QStringLiteral("Shop (") + labelledAddress + ")"));
        QVERIFY(!labelledRow.data(Qt::ForegroundRole).isValid());
        QVERIFY(labelledRow.data(Model::TxPlainTextRole).toString().contains(QStringLiteral("(Shop) ") + labelledAddress));
        QVERIFY(bareRow.data(Model::TxPlainTextRole).toString().contains(QStringLiteral("(no label) ") + bareAddress));
        // The fee is in the first row only.
        QCOMPARE(bareRow.data(Model::AmountRole).toLongLong(), qint64(-10010000));
        QCOMPARE(labelledRow.data(Model::AmountRole).toLongLong(), qint64(-20000000));
    }

    // Calls updateTransaction directly for the changes and their odd repetitions, then sends news
    // by the wallet's own signal, which comes by way of the event queue.
    void changesArriveOneByOne()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey();
        g.Add(SpendTx({ForeignOutPoint(1)}, {CTxOut(1000, g.Script(a))}), 5);
        HistoryModel h(g.wallet);
        QCOMPARE(h.model->rowCount(QModelIndex()), 1);
        // Attached after the model has loaded, so the spies count later changes and not the first
        // filling.
        QSignalSpy inserted(h.model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(h.model.get(), &QAbstractItemModel::rowsRemoved);
        auto update = [&](const uint256& hash, int status, bool show) {
            h.model->updateTransaction(QString::fromStdString(hash.GetHex()), status, show);
        };

        // A new transaction with two rows, then the same news again.
        const CKey f = g.ForeignKey();
        // The middle output pays a foreign key and gets no row, so three outputs make two rows and
        // the count goes from 1 to 3.
        const CTransaction two = SpendTx({ForeignOutPoint(2)}, {CTxOut(1000, g.Script(a)), CTxOut(5, g.Script(f)),
                                                               CTxOut(2000, g.Script(a))});
        g.Add(two);
        update(two.GetHash(), CT_NEW, true);
        QCOMPARE(h.model->rowCount(QModelIndex()), 3);
        QCOMPARE(inserted.count(), 1);
        // Arguments 1 and 2 of rowsInserted are the first and last new row. A difference of 1 with
        // a single emission means both rows came in one step.
        QCOMPARE(inserted[0][2].toInt() - inserted[0][1].toInt(), 1);
        // The expectation must be set before the call that warns. QTest fails the test if the
        // message does not come, so this also proves that the repetition was noticed.
        QTest::ignoreMessage(QtWarningMsg,
                             "TransactionTablePriv::updateWallet: Warning: Got CT_NEW, but transaction is already in model");
        update(two.GetHash(), CT_NEW, true);
        QCOMPARE(h.model->rowCount(QModelIndex()), 3);

        // An update of a transaction not shown yet adds it; one no longer shown takes it away.
        const CTransaction later = SpendTx({ForeignOutPoint(3)}, {CTxOut(3000, g.Script(a))});
        g.Add(later);
        // An update marked as not to be shown leaves a transaction without rows alone; the same
        // call with true then inserts it.
        update(later.GetHash(), CT_UPDATED, false);
        QCOMPARE(h.model->rowCount(QModelIndex()), 3);
        update(later.GetHash(), CT_UPDATED, true);
        QCOMPARE(h.model->rowCount(QModelIndex()), 4);
        update(later.GetHash(), CT_UPDATED, true); // the status is refreshed lazily
        QCOMPARE(h.model->rowCount(QModelIndex()), 4);
        // Both rows of the transaction go in one removal: the count drops from 4 to 2 while
        // rowsRemoved fires once.
        update(two.GetHash(), CT_UPDATED, false);
        QCOMPARE(h.model->rowCount(QModelIndex()), 2);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(h.RowOf(two.GetHash()), -1);
        update(later.GetHash(), CT_DELETED, false);
        QCOMPARE(h.model->rowCount(QModelIndex()), 1);
        QTest::ignoreMessage(QtWarningMsg,
                             "TransactionTablePriv::updateWallet: Warning: Got CT_DELETED, but transaction is not in model");
        update(later.GetHash(), CT_DELETED, false);
        QTest::ignoreMessage(QtWarningMsg,
                             "TransactionTablePriv::updateWallet: Warning: Got CT_NEW, but transaction is not in wallet");
        // This hash was not added to the wallet. The model looks the transaction up, finds
        // nothing, warns and leaves its rows as they are.
        update(ForeignOutPoint(99).hash, CT_NEW, true);
        update(ForeignOutPoint(98).hash, CT_NEW, false); // not to be shown: nothing to do
        QCOMPARE(h.model->rowCount(QModelIndex()), 1);

        // Through the wallet's signal: queued to the GUI thread, in hash order.
        for (uint32_t i = 10; i < 20; ++i) {
            const CTransaction tx = SpendTx({ForeignOutPoint(i)}, {CTxOut(i, g.Script(a))});
            g.Add(tx);
            LOCK(g.wallet.cs_wallet);
            g.wallet.NotifyTransactionChanged(&g.wallet, tx.GetHash(), CT_NEW);
        }
        // Still 1, though ten signals have been sent: the news waits in the event queue until
        // processEvents() runs, so the model changes its rows on its own thread.
        QCOMPARE(h.model->rowCount(QModelIndex()), 1);
        QCoreApplication::processEvents();
        QCOMPARE(h.model->rowCount(QModelIndex()), 11);
        for (int row = 1; row < 11; ++row) {
            // The texts are turned back into uint256 because the rows keep that type's order,
            // which need not be the order of the hex digits. The strict comparison also rules out
            // a transaction that came in twice.
            uint256 previous, current;
            previous.SetHex(h.model->index(row - 1, 0).data(Model::TxHashRole).toString().toStdString());
            current.SetHex(h.model->index(row, 0).data(Model::TxHashRole).toString().toStdString());
            QVERIFY(previous < current);
        }
        // A mined transaction off the chain is not shown, so its news carries false.
        const CTransaction offChain = CoinbaseTx({CTxOut(5000, g.Script(a))});
        g.Add(offChain);
        {
            LOCK(g.wallet.cs_wallet);
            g.wallet.NotifyTransactionChanged(&g.wallet, offChain.GetHash(), CT_NEW);
        }
        QCoreApplication::processEvents();
        QCOMPARE(h.model->rowCount(QModelIndex()), 11);
    }

    // With no rows there is no first or last cell to name, so both announcements of
    // updateConfirmations must carry invalid indexes instead of pointing at rows that do not
    // exist.
    void emptyWalletSignalsNoRows()
    {
        WalletHistoryGround g;
        HistoryModel h(g.wallet);
        QCOMPARE(h.model->rowCount(QModelIndex()), 0);
        QSignalSpy changed(h.model.get(), &QAbstractItemModel::dataChanged);
        h.model->updateConfirmations();
        QCOMPARE(changed.count(), 2);
        for (const QList<QVariant>& emission : changed) {
            QVERIFY(!emission[0].toModelIndex().isValid());
            QVERIFY(!emission[1].toModelIndex().isValid());
        }
    }

    void confirmationsRepaintTheStatusAndAddressColumns()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey();
        for (uint32_t i = 1; i <= 3; ++i) g.Add(SpendTx({ForeignOutPoint(i)}, {CTxOut(1000, g.Script(a))}), 5);
        HistoryModel h(g.wallet);
        QSignalSpy changed(h.model.get(), &QAbstractItemModel::dataChanged);
        h.model->updateConfirmations();
        QCOMPARE(changed.count(), 2);
        // Two emissions, the status column first and the address column second, each from row 0 to
        // the last row, 2. Views repaint just these cells; a new column that depends on
        // confirmations would need its own emission.
        QCOMPARE(changed[0][0].toModelIndex(), h.model->index(0, Model::Status));
        QCOMPARE(changed[0][1].toModelIndex(), h.model->index(2, Model::Status));
        QCOMPARE(changed[1][0].toModelIndex(), h.model->index(0, Model::ToAddress));
        QCOMPARE(changed[1][1].toModelIndex(), h.model->index(2, Model::ToAddress));
    }

    void aUnitChangeRepaintsWithoutReloading()
    {
        // headerDataChanged carries a Qt::Orientation, and QSignalSpy can record an argument only
        // if its type is known to the meta-type system.
        qRegisterMetaType<Qt::Orientation>();
        WalletHistoryGround g;
        const CKey a = g.OwnKey();
        const CTransaction tx = SpendTx({ForeignOutPoint(1)}, {CTxOut(123456789, g.Script(a))});
        g.Add(tx, 5);
        HistoryModel h(g.wallet);
        // This index is not a persistent one. It may be used again after the unit change because
        // the model neither resets nor moves rows, which the two zero counts at the end confirm.
        const QModelIndex amount = h.model->index(0, Model::Amount);
        QCOMPARE(amount.data(Qt::DisplayRole).toString(), Amount(123456789));
        QSignalSpy reset(h.model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(h.model.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy header(h.model.get(), &QAbstractItemModel::headerDataChanged);
        QSignalSpy changed(h.model.get(), &QAbstractItemModel::dataChanged);

        // The change travels from the options through the wallet model to the table model at once;
        // no event loop runs before the counts are read.
        h.options.setDisplayUnit(FerroxUnits::mQVX);
        QCOMPARE(header.count(), 1);
        QCOMPARE(header[0][1].toInt(), int(Model::Amount));
        QCOMPARE(header[0][2].toInt(), int(Model::Amount));
        QCOMPARE(h.model->headerData(Model::Amount, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Amount (mQVX)"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].toModelIndex(), h.model->index(0, Model::Amount));
        QCOMPARE(amount.data(Qt::DisplayRole).toString(),
                 FerroxUnits::format(FerroxUnits::mQVX, 123456789, false, FerroxUnits::separatorAlways));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(removed.count(), 0);
    }

    // Painting must not wait for the core. While either lock is held elsewhere, a row has to
    // answer with the status it had, and catch up once the lock is free.
    void rowsKeepTheirCachedStatusWhileTheCoreIsBusy()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey(), b = g.OwnKey();
        // A payment to oneself: its texts need no address-book look-up (which waits for cs_wallet).
        const CTransaction tx = SpendTx({g.Fund(g.Script(a), 100000, 1)}, {CTxOut(90000, g.Script(b))});
        g.Add(tx, g.Height());
        HistoryModel h(g.wallet);
        auto statusText = [&] { return h.Data(tx.GetHash(), Model::Status, Qt::ToolTipRole).toString().section('\n', 0, 0); };
        auto confirming = [](int depth) {
            return QStringLiteral("Confirming (%1 of 6 recommended confirmations)").arg(depth);
        };
        // This first read fills the cache; the depth it gives is what the row must repeat while a
        // lock is held.
        QCOMPARE(statusText(), confirming(1));

        int depth = 1;
        for (CCriticalSection* busy : {&cs_main, &g.wallet.cs_wallet}) {
            // Extended before the lock is taken, so the cached depth is already out of date when
            // the row is asked.
            g.Extend(1);
            std::atomic<bool> held{false}, release{false};
            // A second thread holds the lock, so that the model finds it taken by another. It sets
            // held only once it has the lock, and the test waits for that; otherwise the read
            // could come too early.
            std::thread core([&] {
                LOCK(*busy);
                held = true;
                while (!release) std::this_thread::yield();
            });
            while (!held) std::this_thread::yield();
            // The thread lets go only after this read. A model that waited for the lock would
            // therefore hang here instead of giving the old depth.
            QCOMPARE(statusText(), confirming(depth));
            release = true;
            core.join();
            // With the lock free the next read catches up by the one new block: 2 after cs_main, 3
            // after cs_wallet.
            QCOMPARE(statusText(), confirming(++depth));
        }
    }
};

ZORVANE_QT_TEST(TransactionTableModelTests);

#include "transaction_table_model_test.moc"
