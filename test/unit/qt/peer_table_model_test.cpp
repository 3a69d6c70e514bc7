// The peer table over a connection manager with socketless peers listed by hand.
#include "qt_test_registry.h"

#include "node_ground.h"

#include "qt/peer_table_model.h"

#include "chain/chainstate_globals.h"
#include "p2p/node_state.h"
#include "util/sync.h"

#include <QSignalSpy>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Reads the ids from the stored rows and not from cell text, so the order can be checked
// independently of data().
QList<NodeId> RowIds(const PeerTableModel& model)
{
    QList<NodeId> ids;
    for (int row = 0; row < model.rowCount(); ++row) ids << model.getNodeStats(row)->stats.nId;
    return ids;
}

} // namespace

// Every test gets a fresh NodeGround from init(). The models are locals of the tests, so they are
// gone before cleanup() destroys the ground beneath them.
class PeerTableModelTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { ground = std::make_unique<NodeGround>(); }
    void cleanup() { ground.reset(); }

    void withoutPeersOrManagerTheTableIsEmpty()
    {
        PeerTableModel model;
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.getRowByNodeId(0), -1);
        QVERIFY(!model.getNodeStats(0));
        // A peer is listed before the manager is dropped, so that the empty table comes from the
        // missing manager and not from a lack of peers.
        ground->AddPeer("10.0.0.1", 1);
        ground->DropConnectionManager();
        model.refresh();
        QCOMPARE(model.rowCount(), 0);
    }

    // Peers a and c share address and user agent, b and d share the user agent, and a and d share
    // the ping. These ties show whether the sort is stable in both directions.
    void ordersEveryColumnBothWaysKeepingEqualRowsInListOrder()
    {
        CNode* a = ground->AddPeer("10.0.0.2", 2);
        CNode* b = ground->AddPeer("10.0.0.1", 1);
        CNode* c = ground->AddPeer("10.0.0.2", 2);
        CNode* d = ground->AddPeer("10.0.0.10", 1);
        NodeGround::SetUserAgent(a, "/b/");
        NodeGround::SetUserAgent(b, "/a/");
        NodeGround::SetUserAgent(c, "/b/");
        NodeGround::SetUserAgent(d, "/a/");
        // Pings are given in microseconds: the 10000 of c is displayed as "10 ms" below.
        NodeGround::SetMinPing(a, 30000);
        NodeGround::SetMinPing(c, 10000);
        NodeGround::SetMinPing(d, 30000); // b never measured
        const NodeId A = a->nId, B = b->nId, C = c->nId, D = d->nId;

        PeerTableModel model;
        QCOMPARE(RowIds(model), (QList<NodeId>{A, B, C, D}));
        struct Case {
            int column;
            Qt::SortOrder order;
            QList<NodeId> ids;
        };
        // Addresses compare bytewise: "10.0.0.10:1" goes before "10.0.0.1:1".
        const Case cases[] = {
            {0, Qt::AscendingOrder, {A, B, C, D}},  {0, Qt::DescendingOrder, {D, C, B, A}},
            {1, Qt::AscendingOrder, {D, B, A, C}},  {1, Qt::DescendingOrder, {A, C, B, D}},
            {2, Qt::AscendingOrder, {B, D, A, C}},  {2, Qt::DescendingOrder, {A, C, B, D}},
            {3, Qt::AscendingOrder, {C, A, D, B}},  {3, Qt::DescendingOrder, {B, A, D, C}},
            {4, Qt::AscendingOrder, {A, B, C, D}},  {4, Qt::DescendingOrder, {A, B, C, D}},
        };
        for (const Case& c : cases) {
            model.sort(c.column, c.order);
            QCOMPARE(RowIds(model), c.ids);
            // The lookup from id to row has to be rebuilt with each sort, or it would point at the
            // old rows.
            for (int row = 0; row < c.ids.size(); ++row) QCOMPARE(model.getRowByNodeId(c.ids[row]), row);
        }
        // The sort stays in force for later refreshes.
        model.sort(3, Qt::AscendingOrder);
        model.refresh();
        QCOMPARE(RowIds(model), (QList<NodeId>{C, A, D, B}));
        QCOMPARE(model.data(model.index(3, PeerTableModel::Ping), Qt::DisplayRole).toString(), QString("N/A"));
        QCOMPARE(model.data(model.index(0, PeerTableModel::Ping), Qt::DisplayRole).toString(), QString("10 ms"));
    }

    void aDisconnectedPeerHasNoRowAfterTheNextRefresh()
    {
        CNode* a = ground->AddPeer("10.0.0.1", 1);
        CNode* b = ground->AddPeer("10.0.0.2", 2);
        // The id is copied so that the checks after the removal need not go through the pointer.
        const NodeId gone = a->nId;
        PeerTableModel model;
        QCOMPARE(model.getRowByNodeId(gone), 0);
        ground->RemovePeer(a);
        QCOMPARE(model.getRowByNodeId(gone), 0); // a frozen snapshot until the refresh
        // The spies are attached just before the refresh, so they count its signals alone. Views
        // rely on the pair to carry their selection over to the new rows.
        QSignalSpy about(&model, &PeerTableModel::layoutAboutToBeChanged);
        QSignalSpy changed(&model, &PeerTableModel::layoutChanged);
        model.refresh();
        QCOMPARE(about.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.getRowByNodeId(gone), -1);
        QCOMPARE(model.getRowByNodeId(b->nId), 0);
        QCOMPARE(model.rowCount(), 1);
    }

    void aBusyChainLockLeavesTheDefaultsUntilALaterRefresh()
    {
        CNode* a = ground->AddPeer("10.0.0.1", 1);
        {
            // The inner scope frees cs_main again before the model is built; otherwise the first
            // snapshot would be taken with the lock held.
            LOCK(cs_main);
            Misbehaving(a->nId, 5);
        }
        PeerTableModel model;
        QVERIFY(model.getNodeStats(0)->fStateStatsKnown);
        QCOMPARE(model.getNodeStats(0)->stateStats.nBanScore, 5);

        std::mutex m;
        std::condition_variable cv;
        bool held = false, release = false;
        // This thread takes cs_main and then sleeps on the condition variable. The wait gives up m
        // but not cs_main, which stays locked until release is set.
        std::thread holder([&] {
            LOCK(cs_main);
            std::unique_lock<std::mutex> lock(m);
            held = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        });
        {
            std::unique_lock<std::mutex> lock(m);
            // Without this wait the refresh could run before the other thread has the lock, and
            // the test would prove nothing.
            cv.wait(lock, [&] { return held; });
        }
        // Must return while the lock is taken. If it waited for cs_main the test would hang,
        // because release is set only afterwards.
        model.refresh();
        // The pointer is just kept here and checked after the join. A failing QVERIFY returns from
        // the test, and destroying a thread that is not yet joined ends the whole process.
        const CPeerRowStats* row = model.getNodeStats(0);
        {
            std::lock_guard<std::mutex> lock(m);
            release = true;
        }
        cv.notify_all();
        holder.join();
        QVERIFY(row);
        QVERIFY(!row->fStateStatsKnown);
        QCOMPARE(row->stateStats.nBanScore, 0);
        QCOMPARE(row->stateStats.nBestKnownHeight, -1);
        QCOMPARE(row->stateStats.nCommonHeight, -1);
        // The connection's own figures are filled in even though the chain state could not be
        // read.
        QCOMPARE(row->stats.nId, a->nId);

        model.refresh();
        QVERIFY(model.getNodeStats(0)->fStateStatsKnown);
        QCOMPARE(model.getNodeStats(0)->stateStats.nBanScore, 5);
    }

    void aDuplicatedIdMapsToItsFirstRow()
    {
        CNode* a = ground->AddPeer("10.0.0.1", 1);
        CNode* b = ground->AddPeer("10.0.0.2", 2);
        // The list is now a, b, a, which gives three rows, and the id of a leads to row 0. Sorted
        // downwards by id the rows are b, a, a, so it leads to row 1.
        ground->ListAgain(a);
        PeerTableModel model;
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.getRowByNodeId(a->nId), 0);
        model.sort(0, Qt::DescendingOrder);
        QCOMPARE(RowIds(model), (QList<NodeId>{b->nId, a->nId, a->nId}));
        QCOMPARE(model.getRowByNodeId(a->nId), 1);
    }

    void cellsHeadersAndFlags()
    {
        CNode* a = ground->AddPeer("10.0.0.1", 8333);
        // Markup and two control characters, to show a change by any escaping or filtering.
        const std::string agent = "<b>bold</b>\x01\x7f";
        NodeGround::SetUserAgent(a, agent);
        PeerTableModel model;
        QCOMPARE(model.data(model.index(0, PeerTableModel::NetNodeId), Qt::DisplayRole).toInt(), a->nId);
        QCOMPARE(model.data(model.index(0, PeerTableModel::Address), Qt::DisplayRole).toString(), QString("10.0.0.1:8333"));
        // The peer's text comes back as it came, as text: nothing is interpreted or escaped.
        QCOMPARE(model.data(model.index(0, PeerTableModel::Subversion), Qt::DisplayRole).toString(),
                 QString::fromStdString(agent));
        for (int column = 0; column < 3; ++column) {
            QVERIFY(!model.data(model.index(0, column), Qt::TextAlignmentRole).isValid());
        }
        // 130 is Qt::AlignRight (2) plus Qt::AlignVCenter (128). The other columns leave the
        // alignment to the view.
        QCOMPARE(model.data(model.index(0, PeerTableModel::Ping), Qt::TextAlignmentRole).toInt(), 130);
        // Column 4 is one past the last, just as row rowCount() is below.
        QVERIFY(!model.data(model.index(0, 4), Qt::DisplayRole).isValid());
        QVERIFY(!model.data(model.index(0, 0), Qt::ToolTipRole).isValid());
        QVERIFY(!model.index(model.rowCount(), 0).isValid());
        QVERIFY(!model.index(-1, 0).isValid());
        QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
        const QStringList titles{"NodeId", "Node/Service", "User Agent", "Ping"};
        for (int s = 0; s < 4; ++s) QCOMPARE(model.headerData(s, Qt::Horizontal, Qt::DisplayRole).toString(), titles[s]);
        QVERIFY(!model.headerData(4, Qt::Horizontal, Qt::DisplayRole).isValid());
        QVERIFY(!model.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    }

private:
    std::unique_ptr<NodeGround> ground;
};

// The class name is also the registered key, so renaming the class changes the name main has to be
// given.
ZORVANE_QT_TEST(PeerTableModelTests);

#include "peer_table_model_test.moc"
