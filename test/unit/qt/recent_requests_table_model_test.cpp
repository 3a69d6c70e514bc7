/*
 * Runs RecentRequestsTableModel against a real in-memory CWallet and checks both the rows it shows
 * and the values left in the wallet. Requests live in the address book as destination data under
 * "rr" plus the id. The model loads them while it is constructed, so tests that need existing
 * requests call Seed before Model. A second model on the same wallet stands for a restart, and
 * Stored looks past the model at what the wallet holds.
 */
#include "options_ground.h"
#include "qt_test_registry.h"

#include "qt/ferrox_units.h"
#include "qt/options_model.h"
#include "qt/recent_requests_table_model.h"
#include "qt/wallet_model.h"
#include "textforms/base58_address.h"
#include "wallet/wallet.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// A valid address of the main network for key id n.
QString Address(unsigned char n)
{
    // Repeating n through all 20 bytes makes the key ids sort by n, which lets tests choose the
    // order in which the address book is walked.
    return QString::fromStdString(CFerroxAddress(CKeyID(uint160(std::vector<unsigned char>(20, n)))).ToString());
}

// The default label is empty and the default time fixed, so tests name only what they depend on.
// The entry is merely built here; Seed puts it in the wallet.
RecentRequestEntry Entry(int64_t id, unsigned char addressKey, const QString& label = {}, qint64 seconds = 1700000000)
{
    RecentRequestEntry entry;
    entry.id = id;
    entry.date = QDateTime::fromSecsSinceEpoch(seconds);
    entry.recipient.address = Address(addressKey);
    entry.recipient.label = label;
    return entry;
}

SendCoinsRecipient Recipient(const QString& address, const QString& label = {}, CAmount amount = 0,
                             const QString& message = {})
{
    SendCoinsRecipient r;
    r.address = address;
    r.label = label;
    r.amount = amount;
    r.message = message;
    return r;
}

} // namespace

class RecentRequestsTableModelTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<OptionsGround> ground;
    // These members depend on the ones above them: walletModel is given raw pointers to wallet and
    // options, so both must outlive it.
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<CWallet> wallet;
    std::unique_ptr<WalletModel> walletModel;

    // What the wallet holds under key of address, or a null text when nothing.
    QByteArray Stored(const QString& address, const std::string& key)
    {
        // The address book belongs to the wallet's shared state and is read under its lock, held
        // here until the function returns.
        LOCK(wallet->cs_wallet);
        const CTxDestination dest = CFerroxAddress(address.toStdString()).Get();
        // Uses find, since operator[] would insert an empty entry and change the very book being
        // inspected.
        auto entry = wallet->mapAddressBook.find(dest);
        if (entry == wallet->mapAddressBook.end()) return QByteArray();
        auto value = entry->second.mapDestData.find(key);
        if (value == entry->second.mapDestData.end()) return QByteArray();
        return QByteArray::fromStdString(value->second);
    }
    // Puts a value in the wallet as reading the wallet file would.
    void Seed(const QString& address, const std::string& key, const std::string& value)
    {
        LOCK(wallet->cs_wallet);
        wallet->LoadDestData(CFerroxAddress(address.toStdString()).Get(), key, value);
    }
    void Seed(const RecentRequestEntry& entry)
    {
        // The id is written twice, in the key and inside the value: an entry with id 3 goes under
        // "rr3".
        Seed(entry.recipient.address, "rr" + std::to_string(entry.id), SerializeRecentRequest(entry));
    }
    std::unique_ptr<RecentRequestsTableModel> Model()
    {
        // Rows are read from the wallet during this call, so values seeded later do not show up in
        // the returned model.
        return std::make_unique<RecentRequestsTableModel>(wallet.get(), walletModel.get());
    }
    static QStringList Column(const RecentRequestsTableModel& model, int column, int role = Qt::DisplayRole)
    {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row) texts << model.index(row, column).data(role).toString();
        return texts;
    }

private Q_SLOTS:
    void init()
    {
        ground = std::make_unique<OptionsGround>();
        options = std::make_unique<OptionsModel>();
        wallet = std::make_unique<CWallet>();
        walletModel = std::make_unique<WalletModel>(nullptr, wallet.get(), options.get());
    }
    void cleanup()
    {
        // Reverse order of init, so that no object is destroyed while another still points to it.
        walletModel.reset();
        wallet.reset();
        options.reset();
        ground.reset();
    }

    void firstRequestIsRr1WithItsExactBytes()
    {
        auto model = Model();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 4);
        SendCoinsRecipient request = Recipient(Address(1), "Shop", 150000000, "Order 42");
        request.fUseSwiftLock = true;
        model->storeNewRequest(request);
        QCOMPARE(model->rowCount(), 1);
        // A reference into the model's own rows, used further down as well; the model must not be
        // changed in between.
        const RecentRequestEntry& entry = model->entryAt(0);
        QCOMPARE(entry.id, int64_t(1));
        // The wallet must hold exactly the bytes that serializing the shown row gives, so row and
        // stored value cannot drift apart.
        QCOMPARE(Stored(Address(1), "rr1"), QByteArray::fromStdString(SerializeRecentRequest(entry)));

        // After a restart the request reads back whole, but without the SwiftLock flag.
        auto reloaded = Model();
        QCOMPARE(reloaded->rowCount(), 1);
        const RecentRequestEntry& back = reloaded->entryAt(0);
        QCOMPARE(back.recipient.label, QStringLiteral("Shop"));
        QCOMPARE(back.recipient.amount, CAmount(150000000));
        QCOMPARE(back.date.toSecsSinceEpoch(), entry.date.toSecsSinceEpoch());
        QVERIFY(!back.recipient.fUseSwiftLock);
    }

    void nextIdFollowsTheHighestLoaded_data()
    {
        // Loading walks the book by destination: the address keys order the two values.
        QTest::addColumn<int>("firstKey");
        QTest::addColumn<int>("secondKey");
        QTest::newRow("3 then 7") << 1 << 2;
        // Here id 7 sits at key 1 and id 3 at key 2, so 3 is loaded last. A counter that simply
        // took the last id loaded would go on with 4 and later reach 7 again.
        QTest::newRow("7 then 3") << 2 << 1;
    }
    void nextIdFollowsTheHighestLoaded()
    {
        QFETCH(int, firstKey);
        QFETCH(int, secondKey);
        Seed(Entry(3, firstKey, "three"));
        Seed(Entry(7, secondKey, "seven"));
        Seed(Entry(0, 3, "zero")); // dropped, and no effect on the next id
        auto model = Model();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->getLastRequestId(), int64_t(7));
        model->storeNewRequest(Recipient(Address(4)));
        // A new request goes in at row 0, above the loaded ones, with one more than the highest
        // id, 7 + 1 = 8.
        QCOMPARE(model->entryAt(0).id, int64_t(8));
        QVERIFY(!Stored(Address(4), "rr8").isEmpty());
    }

    void loadedValuesArePrependedAndOthersIgnored()
    {
        Seed(Entry(2, 1, "two"));
        Seed(Entry(10, 1, "ten")); // "rr10" sorts before "rr2"
        // Neither a key without a number nor a key with another name counts as a request, even
        // though both values here would parse.
        Seed(Address(1), "rr", SerializeRecentRequest(Entry(5, 1, "bare key")));
        Seed(Address(1), "label", SerializeRecentRequest(Entry(6, 1, "other key")));
        auto model = Model();
        // Each loaded value is put in front of the earlier ones: "ten" is read first, then "two"
        // pushes it down to the second row.
        QCOMPARE(Column(*model, RecentRequestsTableModel::Label), QStringList({"two", "ten"}));
    }

    void refusedStoreUsesUpItsId()
    {
        auto model = Model();
        // The wallet cannot store data for a text that is no address, so no row appears. The id 1
        // is spent all the same, and the next request is stored as rr2.
        model->storeNewRequest(Recipient(QStringLiteral("not an address")));
        QCOMPARE(model->rowCount(), 0);
        model->storeNewRequest(Recipient(Address(1)));
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->entryAt(0).id, int64_t(2));
        QVERIFY(Stored(Address(1), "rr1").isNull());
        QVERIFY(!Stored(Address(1), "rr2").isNull());
    }

    void unreadableValueIsSkippedWithAWarning()
    {
        const std::string whole = SerializeRecentRequest(Entry(4, 1, "cut"));
        // Cuts off the three length bytes of the empty message, payment request and merchant, so
        // reading runs out of data.
        Seed(Address(1), "rr4", whole.substr(0, whole.size() - 3));
        Seed(Entry(9, 2, "fine"));
        // Announced before the model is built, because the warning comes out during loading.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^RecentRequestsTableModel::loadStoredRequest: .*end of data"));
        auto model = Model();
        QCOMPARE(Column(*model, RecentRequestsTableModel::Label), QStringList({"fine"}));
        // The highest id comes from the entry that could be read; the damaged one adds no row and
        // does not stop the loading.
        QCOMPARE(model->getLastRequestId(), int64_t(9));
    }

    void displayAndEditTexts()
    {
        auto model = Model();
        // 1234550000000 is 12345.5 QVX. Stored first, this request ends up in row 1, below the
        // empty one that follows.
        model->storeNewRequest(Recipient(Address(1), "Shop", 1234550000000, "Order 42"));
        model->storeNewRequest(Recipient(Address(2)));
        // The display text groups thousands with this thin space, while the edit text has none and
        // so stays a plain number.
        const QString thin = QString(QChar(0x2009));
        QCOMPARE(Column(*model, RecentRequestsTableModel::Label), QStringList({"(no label)", "Shop"}));
        QCOMPARE(Column(*model, RecentRequestsTableModel::Message), QStringList({"(no message)", "Order 42"}));
        QCOMPARE(Column(*model, RecentRequestsTableModel::Amount), QStringList({"(no amount)", "12" + thin + "345.50000000"}));
        QCOMPARE(Column(*model, RecentRequestsTableModel::Label, Qt::EditRole), QStringList({"", "Shop"}));
        QCOMPARE(Column(*model, RecentRequestsTableModel::Message, Qt::EditRole), QStringList({"", "Order 42"}));
        QCOMPARE(Column(*model, RecentRequestsTableModel::Amount, Qt::EditRole), QStringList({"0.00000000", "12345.50000000"}));
        // 0x82 is Qt::AlignRight (0x02) together with Qt::AlignVCenter (0x80); only the amount
        // column is expected to have it, and column 1 gives no value.
        QCOMPARE(model->index(0, 3).data(Qt::TextAlignmentRole).toInt(), 0x82);
        QVERIFY(!model->index(0, 1).data(Qt::TextAlignmentRole).isValid());
        // Column 4 and row 2 lie just outside the 4 columns and 2 rows, so they yield an invalid
        // index and no data.
        QVERIFY(!model->index(0, 4).data().isValid());
        QVERIFY(!model->index(2, 1).data().isValid());
        QVERIFY(!model->index(0, 1).data(Qt::ToolTipRole).isValid());
        QCOMPARE(model->flags(model->index(0, 1)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        // setData reports success but leaves the text as it was; the table is read-only, as the
        // flags without ItemIsEditable say.
        QVERIFY(model->setData(model->index(0, 1), "changed", Qt::EditRole));
        QCOMPARE(model->index(0, 1).data(Qt::EditRole).toString(), QString());

        QCOMPARE(model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringList({"Amount (QVX)"}).at(0));
        // The spy has to exist before the unit changes, since it counts only signals sent after
        // its construction.
        QSignalSpy header(model.get(), &QAbstractItemModel::headerDataChanged);
        options->setDisplayUnit(FerroxUnits::mQVX);
        QCOMPARE(header.count(), 1);
        QCOMPARE(model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Amount (mQVX)"));
        // In mQVX the number is a thousand times larger and has five decimals instead of eight:
        // 12345.5 becomes 12345500.00000.
        QCOMPARE(model->index(1, 3).data(Qt::EditRole).toString(), QStringLiteral("12345500.00000"));
    }

    void sortsByLabelAndDate()
    {
        const QStringList labels = {"b", "Ba", "ab", "B", "a"};
        // The five entries share one address and differ by key, rr1 to rr5. The term (i * 3) % 5
        // gives 0, 3, 1, 4, 2, so dates are distinct and follow neither the ids nor the labels.
        for (int i = 0; i < labels.size(); ++i) Seed(Entry(i + 1, 1, labels[i], 1700000000 + 100 * ((i * 3) % 5)));
        auto model = Model();
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy layout(model.get(), &QAbstractItemModel::layoutChanged);
        model->sort(RecentRequestsTableModel::Label, Qt::AscendingOrder);
        // Labels compare by character code, with capitals before small letters; ignoring case
        // would put "a" first.
        QCOMPARE(Column(*model, RecentRequestsTableModel::Label), QStringList({"B", "Ba", "a", "ab", "b"}));
        QCOMPARE(changed.count(), 1);
        // Argument 1 of dataChanged is the bottom right corner, so one signal covers the whole
        // table of 5 rows and 4 columns. Sorting announces itself this way and sends no
        // layoutChanged.
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), model->index(4, 3));
        QCOMPARE(layout.count(), 0);
        model->sort(RecentRequestsTableModel::Label, Qt::DescendingOrder);
        QCOMPARE(Column(*model, RecentRequestsTableModel::Label), QStringList({"b", "ab", "a", "Ba", "B"}));

        // Dates by index: b 0, Ba 300, ab 100, B 400, a 200 seconds after the first.
        model->sort(RecentRequestsTableModel::Date);
        QCOMPARE(Column(*model, RecentRequestsTableModel::Label), QStringList({"b", "ab", "a", "Ba", "B"}));
        model->sort(RecentRequestsTableModel::Date, Qt::DescendingOrder);
        QCOMPARE(Column(*model, RecentRequestsTableModel::Label), QStringList({"B", "Ba", "a", "ab", "b"}));
    }

    void dateShownInLocalTime()
    {
        // qgetenv gives a null value when TZ is unset, which differs from TZ set to an empty text;
        // the restore below keeps the two cases apart.
        const QByteArray savedTz = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        Seed(Entry(1, 1, "x", 1700000000)); // 22:13:20 UTC, 23:13 in Berlin
        auto model = Model();
        const QString shown = model->index(0, RecentRequestsTableModel::Date).data().toString();
        const QString edit = model->index(0, RecentRequestsTableModel::Date).data(Qt::EditRole).toString();
        // Restored before the checks, because a failing QVERIFY or QCOMPARE returns at once and
        // would leave the Berlin zone to later tests. Both texts are already fetched.
        if (savedTz.isNull()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", savedTz);
        }
        // Only the time at the end is checked, which leaves the form of the date open.
        QVERIFY2(shown.endsWith(" 23:13"), qPrintable(shown));
        QCOMPARE(edit, shown);
    }

    void removeRowsErasesStoredValues()
    {
        auto model = Model();
        for (unsigned char key = 1; key <= 3; ++key) model->storeNewRequest(Recipient(Address(key)));
        // Rows: ids 3, 2, 1.
        QVERIFY(!model->removeRows(2, 2));
        QVERIFY(!model->removeRows(0, 0));
        // A range past the last row, an empty range and a negative start are all refused as a
        // whole; no row that happens to be in range is removed.
        QVERIFY(!model->removeRows(-1, 1));
        QCOMPARE(model->rowCount(), 3);
        // Rows 1 and 2 hold ids 2 and 1, so both the rows and their wallet values go, while id 3
        // in row 0 keeps both.
        QVERIFY(model->removeRows(1, 2));
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->entryAt(0).id, int64_t(3));
        QVERIFY(Stored(Address(2), "rr2").isNull());
        QVERIFY(Stored(Address(1), "rr1").isNull());
        QVERIFY(!Stored(Address(3), "rr3").isNull());
    }

    void refusedEraseKeepsEveryRow()
    {
        auto model = Model();
        model->storeNewRequest(Recipient(Address(1)));
        model->storeNewRequest(Recipient(Address(2)));
        // Row 1 (id 1) is gone from the wallet behind the model's back, so its erase is refused.
        QVERIFY(walletModel->saveReceiveRequest(Address(1).toStdString(), 1, ""));
        // Row 0 (id 2) is erased from the wallet first, then row 1 is refused. Rows leave the
        // table only if every erase succeeds, so the model still shows two while the wallet has
        // neither value.
        QVERIFY(!model->removeRows(0, 2));
        QCOMPARE(model->rowCount(), 2);
        QVERIFY(Stored(Address(2), "rr2").isNull()); // erased before the refusal, and stays so
    }
};

ZORVANE_QT_TEST(RecentRequestsTableModelTests);
#include "recent_requests_table_model_test.moc"
