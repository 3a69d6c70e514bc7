// The address table model over a wallet of its own: row types by purpose and ownership, the
// edits and their refusals, new receiving addresses on a locked wallet, and the cache kept in
// address order by the wallet's notifications.
#include "qt_test_registry.h"

#include "address_book_ground.h"

#include "qt/address_table_model.h"
#include "qt/wallet_model.h"
#include "textforms/base58_address.h"
#include "util/ui_interface.h"
#include "wallet/wallet.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <memory>
#include <set>

namespace {

QString Text(const CTxDestination& dest) { return AddressBookGround::Text(dest); }

// Orders "type|label|address" rows by the address, the third field, as Rows() lists them.
// Addresses are random, so "S|shop|..." may come before or after "R|me|..." from one run to the
// next.
QStringList Sorted(QStringList rows)
{
    std::sort(rows.begin(), rows.end(), [](const QString& a, const QString& b) {
        return a.section(QLatin1Char('|'), 2) < b.section(QLatin1Char('|'), 2);
    });
    return rows;
}

} // namespace

// Each test function and data row runs on a fresh wallet and model. Edits go from the model to the
// wallet and come back as queued notifications, so many tests check the book first, call Settle(),
// and only then check the rows.
class AddressTableModelTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<AddressBookGround> g;

    // The row of an address, checked to be there.
    QModelIndex At(const QString& address, int column)
    {
        // An address without a row gives an invalid index, on which setData() returns false, so a
        // test that expects a successful edit fails there.
        const int row = g->model->lookupAddress(address);
        return row < 0 ? QModelIndex() : g->model->index(row, column);
    }

private Q_SLOTS:
    void init() { g = std::make_unique<AddressBookGround>(); }
    void cleanup() { g.reset(); }

    // Builds seven entries covering the purposes "send", "receive", "unknown", empty and "refund",
    // held by own, watched and foreign destinations, and checks the type each one gets.
    void typesFollowPurposeAndOwnershipAndHiddenRowsAreCountedNotShownOrEdited()
    {
        const CTxDestination sendOwn = g->OwnKey();
        const CTxDestination receiveForeign = AddressBookGround::Foreign();
        const CTxDestination unknownOwn = g->OwnKey();
        const CTxDestination unknownForeign = AddressBookGround::Foreign();
        const CTxDestination emptyWatched = g->WatchedScript();
        const CTxDestination emptyForeign = AddressBookGround::Foreign();
        const CTxDestination refund = AddressBookGround::Foreign();
        g->Label(sendOwn, "s", "send");
        g->Label(receiveForeign, "r", "receive");
        g->Label(unknownOwn, "uo", "unknown");
        g->Label(unknownForeign, "uf", "unknown");
        g->Label(emptyWatched, "", "");
        // Label() with an empty purpose leaves the stored one as it is, so the empty text has to
        // be put into the map afterwards.
        g->SetPurposeInMemory(emptyWatched, "");
        g->Label(emptyForeign, "ef", "");
        g->SetPurposeInMemory(emptyForeign, "");
        g->Label(refund, "back", "refund");

        // Built after the last entry so that it loads them straight from the book. The fixture's
        // own model would not have seen the purposes set in memory.
        const AddressTableModel model(&g->wallet.Wallet(), g->walletModel.get());
        // The refund entry is counted too: it has a row but no type, and the tabs leave it out by
        // that.
        QCOMPARE(model.rowCount(), 7);
        QCOMPARE(model.columnCount(), 2);
        const auto typeOf = [&](const CTxDestination& dest) {
            return model.index(model.lookupAddress(Text(dest)), 0).data(AddressTableModel::TypeRole);
        };
        // An explicit "send" or "receive" wins over ownership: the wallet's own key is a sending
        // row here, and a foreign one a receiving row. For "unknown" and empty purposes ownership
        // decides, and a watched script counts as owned.
        QCOMPARE(typeOf(sendOwn).toString(), AddressTableModel::Send);
        QCOMPARE(typeOf(receiveForeign).toString(), AddressTableModel::Receive);
        QCOMPARE(typeOf(unknownOwn).toString(), AddressTableModel::Receive);
        QCOMPARE(typeOf(unknownForeign).toString(), AddressTableModel::Send);
        QCOMPARE(typeOf(emptyWatched).toString(), AddressTableModel::Receive);
        QCOMPARE(typeOf(emptyForeign).toString(), AddressTableModel::Send);
        QVERIFY(!typeOf(refund).isValid());

        // Ascending by address text, whatever the book's own order.
        QStringList addresses;
        for (int row = 0; row < model.rowCount(); ++row) addresses << model.index(row, 1).data().toString();
        QStringList sorted = addresses;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(addresses, sorted);

        // Row numbers depend on the random addresses, so each row is found by lookup.
        const int hidden = model.lookupAddress(Text(refund));
        const int receiving = model.lookupAddress(Text(receiveForeign));
        const int sending = model.lookupAddress(Text(sendOwn));
        const Qt::ItemFlags plain = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        // Editing follows the type: nothing on a hidden row, the label alone on a receiving row,
        // and the address as well on a sending row.
        QCOMPARE(model.flags(model.index(hidden, 0)), plain);
        QCOMPARE(model.flags(model.index(hidden, 1)), plain);
        QCOMPARE(model.flags(model.index(receiving, 0)), plain | Qt::ItemIsEditable);
        QCOMPARE(model.flags(model.index(receiving, 1)), plain);
        QCOMPARE(model.flags(model.index(sending, 1)), plain | Qt::ItemIsEditable);
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);

        const int unlabelled = model.lookupAddress(Text(emptyWatched));
        // The placeholder belongs to the display role only. The edit role returns the stored empty
        // label, so an editor does not start with "(no label)" as its text.
        QCOMPARE(model.index(unlabelled, 0).data(Qt::DisplayRole).toString(), QStringLiteral("(no label)"));
        QCOMPARE(model.index(unlabelled, 0).data(Qt::EditRole).toString(), QString());
        QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Address"));
        // Columns are 0 and 1 and rows end at rowCount() - 1, so both requests are one past the
        // end.
        QVERIFY(!model.headerData(2, Qt::Horizontal, Qt::DisplayRole).isValid());
        QVERIFY(!model.index(model.rowCount(), 0).isValid());
        QCOMPARE(model.lookupAddress(Text(AddressBookGround::Foreign())), -1);
        QCOMPARE(model.labelForAddress(Text(refund)), QStringLiteral("back"));
        QVERIFY(model.labelForAddress(Text(AddressBookGround::Foreign())).isNull());
    }

    void hiddenEntriesAreRemovableAndALabelEditMakesThemReceiving()
    {
        const CTxDestination refund = AddressBookGround::Foreign();
        const CTxDestination refund2 = AddressBookGround::Foreign();
        g->Label(refund, "back", "refund");
        g->Label(refund2, "back2", "refund");
        AddressTableModel model(&g->wallet.Wallet(), g->walletModel.get());
        // The notifications now go to this local model instead of the fixture's. It is destroyed
        // before cleanup(), and the forwarder's guarded pointer turns null with it.
        g->Forward(&model);

        QVERIFY(model.setData(model.index(model.lookupAddress(Text(refund)), 0), QStringLiteral("mine now"), Qt::EditRole));
        // Writing a label also writes the purpose "receive", whatever it was before, and so the
        // hidden row becomes a receiving one.
        QCOMPARE(g->InBook(Text(refund)), QStringLiteral("receive|mine now"));
        QVERIFY(model.removeRows(model.lookupAddress(Text(refund2)), 1));
        QCOMPARE(g->InBook(Text(refund2)), QStringLiteral("absent"));
        QCOMPARE(model.rowCount(), 2); // the notifications have not run yet
        AddressBookGround::Settle();
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, 0).data(AddressTableModel::TypeRole).toString(), AddressTableModel::Receive);
    }

    void labelEdits()
    {
        const CTxDestination dest = AddressBookGround::Foreign();
        g->Label(dest, "old", "send");
        AddressBookGround::Settle();
        const QModelIndex label = At(Text(dest), AddressTableModel::Label);

        // Entering the text already there is refused with a status of its own, so a caller can
        // tell it from an error.
        QVERIFY(!g->model->setData(label, QStringLiteral("old"), Qt::EditRole));
        QCOMPARE(g->model->getEditStatus(), AddressTableModel::NoChanges);
        // Only the edit role writes. The status is back to OK, although the refusal before had set
        // NoChanges: each attempt starts from a clear status.
        QVERIFY(!g->model->setData(label, QStringLiteral("new"), Qt::DisplayRole));
        QCOMPARE(g->model->getEditStatus(), AddressTableModel::OK);
        QVERIFY(!g->model->setData(QModelIndex(), QStringLiteral("new"), Qt::EditRole));

        QVERIFY(g->model->setData(label, QStringLiteral("new"), Qt::EditRole));
        QCOMPARE(g->InBook(Text(dest)), QStringLiteral("send|new"));
        // The model does not touch its cached row in setData(); the old text stays until the
        // notification runs.
        QCOMPARE(label.data().toString(), QStringLiteral("old"));
        AddressBookGround::Settle();
        QCOMPARE(At(Text(dest), 0).data().toString(), QStringLiteral("new"));
    }

    // Qt Test calls this before init(), when there is no wallet yet. The marks in angle brackets
    // stand for addresses that the test fills in once it has made them.
    void addressEditRefusals_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<int>("status");
        QTest::newRow("empty") << QString() << int(AddressTableModel::InvalidAddress);
        QTest::newRow("junk") << QStringLiteral("not-an-address") << int(AddressTableModel::InvalidAddress);
        QTest::newRow("same") << QStringLiteral("<self>") << int(AddressTableModel::NoChanges);
        QTest::newRow("in the book as receiving") << QStringLiteral("<receiving>")
                                                  << int(AddressTableModel::DuplicateAddress);
    }

    void addressEditRefusals()
    {
        QFETCH(QString, entered);
        QFETCH(int, status);
        const CTxDestination sending = AddressBookGround::Foreign();
        const CTxDestination receiving = g->OwnKey();
        g->Label(sending, "s", "send");
        g->Label(receiving, "r", "receive");
        AddressBookGround::Settle();
        // Swaps the marks for real addresses. The other rows contain neither mark and pass through
        // unchanged.
        entered.replace(QStringLiteral("<self>"), Text(sending)).replace(QStringLiteral("<receiving>"), Text(receiving));

        QVERIFY(!g->model->setData(At(Text(sending), AddressTableModel::Address), entered, Qt::EditRole));
        QCOMPARE(int(g->model->getEditStatus()), status);
        QCOMPARE(g->InBook(Text(sending)), QStringLiteral("send|s"));
        // Runs whatever a refused edit might have queued. Two rows must remain, so no entry was
        // added or removed.
        AddressBookGround::Settle();
        QCOMPARE(g->model->rowCount(), 2);
    }

    // An address edit on a receiving row returns true with status OK but writes nothing: the new
    // address is not in the book and the old entry keeps its label.
    void aReceivingAddressEditPassesAndChangesNothing()
    {
        const CTxDestination receiving = g->OwnKey();
        g->Label(receiving, "r", "receive");
        AddressBookGround::Settle();
        const QString other = Text(AddressBookGround::Foreign());
        QVERIFY(g->model->setData(At(Text(receiving), AddressTableModel::Address), other, Qt::EditRole));
        QCOMPARE(g->model->getEditStatus(), AddressTableModel::OK);
        QCOMPARE(g->InBook(other), QStringLiteral("absent"));
        QCOMPARE(g->InBook(Text(receiving)), QStringLiteral("receive|r"));
    }

    void aMovedSendingAddressKeepsTheLabelWrittenJustBefore()
    {
        const CTxDestination from = AddressBookGround::Foreign();
        const QString to = Text(AddressBookGround::Foreign());
        g->Label(from, "before", "send");
        AddressBookGround::Settle();
        // As the edit dialog submits: the label first, then the address, with no event between.
        QVERIFY(g->model->setData(At(Text(from), AddressTableModel::Label), QStringLiteral("after"), Qt::EditRole));
        // The model's cached row still says "before", as no notification has run. The label that
        // moves along therefore has to come from the wallet's book, where "after" already stands.
        QVERIFY(g->model->setData(At(Text(from), AddressTableModel::Address), to, Qt::EditRole));
        QCOMPARE(g->InBook(Text(from)), QStringLiteral("absent"));
        QCOMPARE(g->InBook(to), QStringLiteral("send|after"));
        AddressBookGround::Settle();
        // Both edits' notifications run now, and a single sending row must be left.
        QCOMPARE(g->Rows(), QStringList{QStringLiteral("S|after|") + to});
    }

    void removeRowsTakesOneSendingRow()
    {
        const CTxDestination sending = AddressBookGround::Foreign();
        const CTxDestination receiving = g->OwnKey();
        g->Label(sending, "s", "send");
        g->Label(receiving, "r", "receive");
        AddressBookGround::Settle();
        const int sendingRow = g->model->lookupAddress(Text(sending));
        const int receivingRow = g->model->lookupAddress(Text(receiving));

        // The model has two rows, so this asks for both at once, starting at row 0. A count other
        // than one is refused even though one of the rows could be removed.
        QVERIFY(!g->model->removeRows(std::min(sendingRow, receivingRow), 2));
        QVERIFY(!g->model->removeRows(receivingRow, 1));
        // Row 2 is just past the end and row -1 before the start.
        QVERIFY(!g->model->removeRows(2, 1));
        QVERIFY(!g->model->removeRows(-1, 1));
        QCOMPARE(g->InBook(Text(receiving)), QStringLiteral("receive|r"));
        QCOMPARE(g->InBook(Text(sending)), QStringLiteral("send|s"));

        QVERIFY(g->model->removeRows(sendingRow, 1));
        // The wallet has dropped the entry, but the row stays until Settle().
        QCOMPARE(g->model->rowCount(), 2);
        AddressBookGround::Settle();
        QCOMPARE(g->Rows(), QStringList{QStringLiteral("R|r|") + Text(receiving)});
    }

    void addRowRefusals()
    {
        const CTxDestination receiving = g->OwnKey();
        // No Settle() follows, so the model has no row for this address yet. The duplicate check
        // below can find it only in the wallet's book.
        g->Label(receiving, "r", "receive");

        // An unknown type gives a null string but leaves the status at OK, so callers have to look
        // at the result as well as the status.
        QVERIFY(g->model->addRow(QStringLiteral("X"), QStringLiteral("l"), Text(AddressBookGround::Foreign())).isNull());
        QCOMPARE(g->model->getEditStatus(), AddressTableModel::OK);
        QVERIFY(g->model->addRow(AddressTableModel::Send, QStringLiteral("l"), QStringLiteral("junk")).isNull());
        QCOMPARE(g->model->getEditStatus(), AddressTableModel::InvalidAddress);
        QVERIFY(g->model->addRow(AddressTableModel::Send, QStringLiteral("l"), QString()).isNull());
        QCOMPARE(g->model->getEditStatus(), AddressTableModel::InvalidAddress);
        QVERIFY(g->model->addRow(AddressTableModel::Send, QStringLiteral("l"), Text(receiving)).isNull());
        QCOMPARE(g->model->getEditStatus(), AddressTableModel::DuplicateAddress);
        // The refused sending entry must not have overwritten the label or purpose of the existing
        // one.
        QCOMPARE(g->InBook(Text(receiving)), QStringLiteral("receive|r"));
    }

    void addRowAddsASendingAndDrawsAReceivingAddress()
    {
        const QString sending = Text(AddressBookGround::Foreign());
        QCOMPARE(g->model->addRow(AddressTableModel::Send, QStringLiteral("shop"), sending), sending);
        QCOMPARE(g->InBook(sending), QStringLiteral("send|shop"));

        // The address argument has no effect for a receiving row: the sending address is passed on
        // purpose, and a different one, drawn from the wallet, must come back.
        const QString receiving = g->model->addRow(AddressTableModel::Receive, QStringLiteral("me"), sending);
        QVERIFY(!receiving.isEmpty());
        QVERIFY(receiving != sending);
        QCOMPARE(g->InBook(receiving), QStringLiteral("receive|me"));
        // Any ownership will do here; the point is that the wallet recognises the address as its
        // own.
        QVERIFY(IsMineDestination(g->wallet.Wallet(), CFerroxAddress(receiving.toStdString()).Get()) != OWN_NONE);
        AddressBookGround::Settle();
        QCOMPARE(g->Rows(), Sorted({QStringLiteral("S|shop|") + sending, QStringLiteral("R|me|") + receiving}));
    }

    void aLockedWalletWithAPoolKeyIsNotAsked()
    {
        g->EncryptAndLock();
        // Set to refuse, so that an unlock request would both be counted and make addRow() fail.
        g->AnswerUnlock(false);
        const QString receiving = g->model->addRow(AddressTableModel::Receive, QStringLiteral("me"), QString());
        QVERIFY(!receiving.isEmpty());
        QCOMPARE(g->model->getEditStatus(), AddressTableModel::OK);
        QCOMPARE(g->unlockRequests, 0);
        QVERIFY(g->wallet.Wallet().IsLocked());
    }

    void aLockedWalletWithoutPoolKeysAsksAndRelocks()
    {
        // Encryption leaves a fresh pool, so the pool is emptied after it and not before. With no
        // key left, a receiving address needs the wallet unlocked.
        g->EncryptAndLock();
        g->EmptyKeyPool();
        g->AnswerUnlock(false);
        QVERIFY(g->model->addRow(AddressTableModel::Receive, QStringLiteral("me"), QString()).isNull());
        QCOMPARE(g->model->getEditStatus(), AddressTableModel::WalletUnlockFailure);
        QCOMPARE(g->unlockRequests, 1);
        AddressBookGround::Settle();
        // A refused unlock must leave nothing behind, not even an entry without a key.
        QCOMPARE(g->model->rowCount(), 0);

        g->unlockRequests = 0;
        // Removes the refusing handler. If it stayed, both handlers would run on the next request
        // and the count would be 2 instead of 1.
        QObject::disconnect(g->walletModel.get(), &WalletModel::requireUnlock, nullptr, nullptr);
        g->AnswerUnlock(true);
        const QString receiving = g->model->addRow(AddressTableModel::Receive, QStringLiteral("me"), QString());
        QVERIFY(!receiving.isEmpty());
        QCOMPARE(g->unlockRequests, 1);
        // The wallet was unlocked for this one address and must be locked again when addRow()
        // returns.
        QVERIFY(g->wallet.Wallet().IsLocked());
    }

    // Calls updateEntry() directly, without the wallet, to send notifications that contradict the
    // rows: a new one for a row already there, and an update and a deletion for an absent one.
    void notificationsThatDoNotFitChangeNothing()
    {
        const CTxDestination dest = AddressBookGround::Foreign();
        g->Label(dest, "s", "send");
        AddressBookGround::Settle();
        const QStringList before = g->Rows();
        const QString absent = Text(AddressBookGround::Foreign());

        // Also an expectation: Qt Test fails the test if the announced message does not appear.
        QTest::ignoreMessage(QtWarningMsg,
                             "AddressTablePriv::updateEntry: Warning: Got CT_NEW, but entry is already in model");
        g->model->updateEntry(Text(dest), QStringLiteral("x"), false, QStringLiteral("send"), CT_NEW);
        QTest::ignoreMessage(QtWarningMsg,
                             "AddressTablePriv::updateEntry: Warning: Got CT_UPDATED, but entry is not in model");
        g->model->updateEntry(absent, QStringLiteral("x"), false, QStringLiteral("send"), CT_UPDATED);
        QTest::ignoreMessage(QtWarningMsg,
                             "AddressTablePriv::updateEntry: Warning: Got CT_DELETED, but entry is not in model");
        g->model->updateEntry(absent, QString(), false, QString(), CT_DELETED);
        // A status that is none of the three kinds is passed over without a warning.
        g->model->updateEntry(Text(dest), QString(), false, QString(), 7);
        QCOMPARE(g->Rows(), before);

        // An update without purpose follows ownership.
        g->model->updateEntry(Text(dest), QStringLiteral("y"), true, QString(), CT_UPDATED);
        QCOMPARE(g->Rows(), QStringList{QStringLiteral("R|y|") + Text(dest)});
    }

    // Random notifications against a plain sorted set: rows stay in address order, with the row
    // signals at the right places.
    void randomChangesKeepTheTextOrder()
    {
        // The fixed seed repeats the sequence of picks. The addresses differ from run to run, and
        // so does the order they sort into.
        QRandomGenerator rng(20261219);
        QStringList pool;
        for (int i = 0; i < 40; ++i) pool << Text(AddressBookGround::Foreign());
        std::set<QString> reference;
        int signalledRows = 0;
        // Runs inside updateEntry(), when the row is already in the model. With {A, C} in the
        // model, inserting B must signal row 1, and the second element of {A, B, C} is B.
        QObject::connect(g->model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
            QCOMPARE(g->model->index(first, 1).data().toString(),
                     *std::next(reference.begin(), first));
            signalledRows += last - first + 1;
        });
        for (int step = 0; step < 400; ++step) {
            const QString address = pool.at(int(rng.bounded(pool.size())));
            // Each pick toggles its address: present is removed, absent is inserted. With 400
            // steps over 40 addresses, most of them come and go several times.
            if (reference.count(address)) {
                reference.erase(address);
                g->model->updateEntry(address, QString(), false, QString(), CT_DELETED);
            } else {
                // The set changes before the model does, because the signal handler compares the
                // two during the call.
                reference.insert(address);
                g->model->updateEntry(address, QStringLiteral("l"), false, QStringLiteral("send"), CT_NEW);
            }
            QCOMPARE(g->model->rowCount(), int(reference.size()));
        }
        QStringList rows;
        for (int row = 0; row < g->model->rowCount(); ++row) rows << g->model->index(row, 1).data().toString();
        QCOMPARE(rows, QStringList(reference.begin(), reference.end()));
        // A failed check in the handler leaves only the handler, and one that never ran would
        // check nothing. This confirms that insertions were signalled.
        QVERIFY(signalledRows > 0);
    }
};

// As in the page tests, the .moc file included below supplies the class's meta-object, through
// which Qt Test finds the private slots to run.
ZORVANE_QT_TEST(AddressTableModelTests);

#include "address_table_model_test.moc"
