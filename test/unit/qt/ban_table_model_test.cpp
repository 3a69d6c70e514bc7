// The ban table over the connection manager's ban list, alone and as the client model's table.
#include "qt_test_registry.h"

#include "node_ground.h"

#include "qt/ban_table_model.h"
#include "qt/client_model.h"

#include "net/connman.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>

#include <memory>

namespace {

// Reads the Address column from top to bottom through index() and data(), so comparing the result
// checks which subnets are present and their order together.
QStringList RowTexts(const BanTableModel& model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        texts << model.data(model.index(row, BanTableModel::Address), Qt::DisplayRole).toString();
    }
    return texts;
}

// Bans that no test writes to a file: misbehaviour bans are not saved at once.
void BanUntil(const std::string& subnet, int64_t nUntil)
{
    // nUntil is an absolute time in seconds since 1970, not a duration: the date test below turns
    // the same number straight into a date.
    g_connman->BanList().Ban(NodeGround::Subnet(subnet), BanReasonNodeMisbehaving, nUntil, true);
}

} // namespace

class BanTableModelTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before and cleanup after each test slot, so every test gets a NodeGround
    // of its own.
    void init() { ground = std::make_unique<NodeGround>(); }
    void cleanup() { ground.reset(); }

    void emptyWithoutBansOrManager()
    {
        BanTableModel model;
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.hasBans());
        QCOMPARE(model.columnCount(), 2);
        // The model outlives the connection manager here, so refresh must cope with a missing
        // manager and leave zero rows.
        ground->DropConnectionManager();
        model.refresh();
        QCOMPARE(model.rowCount(), 0);
    }

    void mapOrderFirstThenTextOrEndWithEqualEndsInMapOrder()
    {
        // Added in the reverse of map order, so the first comparison cannot pass merely by keeping
        // the order of insertion.
        BanUntil("192.168.0.0/16", 3000000000LL);
        BanUntil("10.0.0.0/8", 2000000000LL);
        BanUntil("9.0.0.0/8", 2000000000LL);
        BanTableModel model;
        QVERIFY(model.hasBans());
        QCOMPARE(RowTexts(model), (QStringList{"9.0.0.0/8", "10.0.0.0/8", "192.168.0.0/16"}));
        struct Case {
            int column;
            Qt::SortOrder order;
            QStringList texts;
        };
        // Text compares character by character, so "10." comes before "192." and "9." comes last.
        // The two bans ending at 2000000000 keep map order, 9 before 10, in both directions, so
        // descending is not the plain reverse of ascending. Column 2 does not exist and gives map
        // order again.
        const Case cases[] = {
            {0, Qt::AscendingOrder, {"10.0.0.0/8", "192.168.0.0/16", "9.0.0.0/8"}},
            {0, Qt::DescendingOrder, {"9.0.0.0/8", "192.168.0.0/16", "10.0.0.0/8"}},
            {1, Qt::AscendingOrder, {"9.0.0.0/8", "10.0.0.0/8", "192.168.0.0/16"}},
            {1, Qt::DescendingOrder, {"192.168.0.0/16", "9.0.0.0/8", "10.0.0.0/8"}},
            {2, Qt::DescendingOrder, {"9.0.0.0/8", "10.0.0.0/8", "192.168.0.0/16"}},
        };
        // One model goes through every case, so a sort must not depend on the order left by the
        // sort before it.
        for (const Case& c : cases) {
            model.sort(c.column, c.order);
            QCOMPARE(RowTexts(model), c.texts);
        }
    }

    void theEndIsShownAsALocalDate()
    {
        BanUntil("10.0.0.0/8", 2000000000LL);
        BanTableModel model;
        // Built with the machine's own time zone and long date format, so the test holds under any
        // regional setting.
        const QString expected = QDateTime::fromMSecsSinceEpoch(0).addSecs(2000000000LL).toString(
            QLocale::system().dateTimeFormat(QLocale::LongFormat));
        QCOMPARE(model.data(model.index(0, BanTableModel::Bantime), Qt::DisplayRole).toString(), expected);
        QVERIFY(!model.data(model.index(0, 0), Qt::ToolTipRole).isValid());
        QVERIFY(!model.index(1, 0).isValid());
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("IP/Netmask"));
        QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Banned Until"));
        QVERIFY(!model.headerData(2, Qt::Horizontal, Qt::DisplayRole).isValid());
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    }

    void aBanReachesTheClientModelsTableQueuedAndALiftedBanGoes()
    {
        ClientModel client(nullptr);
        BanTableModel* model = client.getBanTableModel();
        BanUntil("10.0.0.0/8", 2000000000LL);
        QCOMPARE(model->rowCount(), 0); // the notice is queued to the GUI thread
        QCoreApplication::processEvents();
        QCOMPARE(RowTexts(*model), QStringList{"10.0.0.0/8"});

        // No events run between here and the next check, so the old row still stands until refresh
        // reads the emptied list directly.
        g_connman->BanList().SetBanList(BanMap());
        QCOMPARE(model->rowCount(), 1);
        model->refresh();
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!model->hasBans());
    }

private:
    std::unique_ptr<NodeGround> ground;
};

ZORVANE_QT_TEST(BanTableModelTests);

#include "ban_table_model_test.moc"
