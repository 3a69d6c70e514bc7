// The debug window's information, traffic, peers and repair tabs over the node's real objects:
// a connection manager with socketless peers listed by hand, its ban list and the client model.
#include "qt_test_registry.h"

#include "cell_width.h"
#include "node_ground.h"
#include "screenshot.h"

#include "qt/ban_table_model.h"
#include "qt/client_model.h"
#include "qt/peer_table_model.h"
#include "qt/platform_style.h"
#include "qt/repair_options.h"
#include "qt/rpc_console.h"
#include "qt/text_format.h"
#include "qt/traffic_graph_widget.h"

#include "net/connman.h"
#include "net/netaddress.h"
#include "net/subnet.h"
#include "util/time.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// A missing label gives a text with its name in it, so the comparison fails readably and no null
// pointer is followed.
QString LabelText(QWidget& window, const char* name)
{
    auto* label = window.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// The view must exist under this name, as the pointer is followed at once.
QTableView& Table(QWidget& window, const char* name) { return *window.findChild<QTableView*>(QLatin1String(name)); }

QList<NodeId> SelectedIds(QTableView& peers)
{
    QList<NodeId> ids;
    // selectedRows gives one index for each fully selected row, in the column asked for, so data()
    // is the node id. Ids are compared because row numbers shift when a peer leaves.
    for (const QModelIndex& index : peers.selectionModel()->selectedRows(PeerTableModel::NetNodeId)) {
        ids << static_cast<NodeId>(index.data().toInt());
    }
    return ids;
}

void SelectRows(QTableView& view, std::initializer_list<int> rows)
{
    for (int row : rows) {
        // Select without Clear adds to what is already selected, so {1, 2} ends with both rows.
        // The Rows flag widens one cell to its whole row, which selectedRows needs.
        view.selectionModel()->select(view.model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

} // namespace

class DebugWindowTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test, so no peers, bans or selection carry over. The model is not attached
    // here: a test adds its peers first and then calls Attach, or leaves the window without a
    // model.
    void init()
    {
        ground = std::make_unique<NodeGround>();
        style.reset(PlatformStyle::instantiate(QStringLiteral("other")));
        model = std::make_unique<ClientModel>(nullptr);
        window = std::make_unique<RPCConsole>(style.get());
    }
    void cleanup()
    {
        // Taken down from the top: the window lets go of the model and is destroyed, then the
        // model, and last the ground with the node objects they read.
        if (window) window->setClientModel(nullptr);
        window.reset();
        model.reset();
        ground.reset();
    }

    void theFormOpensOnInformationWithPlaceholders()
    {
        QCOMPARE(window->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->currentIndex(), 0);
        // No model is attached yet, so these labels still show what the form starts with.
        for (const char* name : {"clientName", "clientVersion", "numberOfConnections", "numberOfBlocks", "mempoolSize"}) {
            QCOMPARE(LabelText(*window, name), QStringLiteral("N/A"));
        }
        QVERIFY(!LabelText(*window, "berkeleyDBVersion").isEmpty());
        QVERIFY(LabelText(*window, "wallet_path").endsWith(QStringLiteral("/wallet.dat")));
        QVERIFY(!window->findChild<QPushButton*>(QStringLiteral("btn_salvagewallet"))->isEnabled());
        // The slider starts at position 3, which is half an hour.
        QCOMPARE(LabelText(*window, "lblGraphRange"), GUIUtil::formatDuration(30 * 60));
    }

    void connectionCountsNameBothDirectionsAndAPausedNetwork()
    {
        for (int i = 0; i < 8; ++i) ground->AddPeer("10.0.0." + std::to_string(i + 1), 9999, false);
        Attach();
        QCOMPARE(LabelText(*window, "numberOfConnections"), QStringLiteral("8 (In: 0 / Out: 8)"));
        QCOMPARE(LabelText(*window, "networkName"), QStringLiteral("regtest"));
        model->setNetworkActive(false);
        // The label may follow after the call has returned, so it is waited for.
        QTRY_COMPARE(LabelText(*window, "numberOfConnections"),
                     QStringLiteral("8 (In: 0 / Out: 8) (Network activity disabled)"));
    }

    void mempoolSizesUseDecimalUnits()
    {
        // The unit is chosen from the bytes before rounding: 999999 is below one million, so it
        // stays in KB, and 999.999 rounds to 1000.00. One byte more gives 1.00 MB.
        window->setMempoolSize(7, 999999);
        QCOMPARE(LabelText(*window, "mempoolNumberTxs"), QStringLiteral("7"));
        QCOMPARE(LabelText(*window, "mempoolSize"), QStringLiteral("1000.00 KB"));
        window->setMempoolSize(7, 1000000);
        QCOMPARE(LabelText(*window, "mempoolSize"), QStringLiteral("1.00 MB"));
        window->setMempoolSize(0, 0);
        QCOMPARE(LabelText(*window, "mempoolSize"), QStringLiteral("0.00 KB"));
    }

    void byteCountsUsePowersOf1024()
    {
        // Whole units, rounded down: 1048575 / 1024 is 1023.99 and gives 1023 KB. GB is the
        // largest unit, so 5 * 2^40 bytes come out as 5120 GB. The pairs stand on both sides of
        // each change of unit.
        const std::pair<quint64, const char*> cases[] = {
            {0, "0 B"}, {1023, "1023 B"}, {1024, "1 KB"}, {1048575, "1023 KB"}, {1048576, "1 MB"},
            {1073741823, "1023 MB"}, {1073741824, "1 GB"}, {quint64(5) << 40, "5120 GB"}};
        for (const auto& [bytes, text] : cases) QCOMPARE(RPCConsole::formatByteCount(bytes), QLatin1String(text));
        Attach();
        QCOMPARE(LabelText(*window, "lblBytesIn"), QStringLiteral("0 B"));
    }

    void theSliderSetsTheGraphRange()
    {
        auto* slider = window->findChild<QSlider*>(QStringLiteral("sldGraphRange"));
        QCOMPARE(slider->value(), 3);
        // Position 9 is a range of 86400 seconds, one day. Both the label and the graph's own
        // store have to follow the slider.
        slider->setValue(9);
        QCOMPARE(LabelText(*window, "lblGraphRange"), GUIUtil::formatDuration(86400));
        QCOMPARE(window->findChild<TrafficGraphWidget*>(QStringLiteral("trafficGraph"))->sampleStore().getCurrentRange(), 9);
    }

    void headerOnlyBlockNoticesChangeNothing()
    {
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1392843024);
        window->setNumBlocks(150, when, 1.0, false);
        // The last argument marks a notice about a header alone. Its height and its time are both
        // newer than the block's, so either one would show if it were taken over.
        window->setNumBlocks(151, when.addSecs(60), 1.0, true);
        QCOMPARE(LabelText(*window, "numberOfBlocks"), QStringLiteral("150"));
        QCOMPARE(LabelText(*window, "lastBlockTime"), when.toString());
    }

    void peerDetailsShowNeverAndUnknown()
    {
        // Added by hand and never sent anything, so the times read "never" and the heights
        // "Unknown". The default direction is inbound.
        CNode* peer = ground->AddPeer("10.0.0.7", 7777);
        Attach();
        QCOMPARE(LabelText(*window, "peerHeading"), QStringLiteral("Select a peer to view detailed information."));
        SelectRows(Table(*window, "peerWidget"), {0});
        QCOMPARE(LabelText(*window, "peerHeading"), QStringLiteral("10.0.0.7:7777 (node id: %1)").arg(peer->nId));
        QCOMPARE(LabelText(*window, "peerLastSend"), QStringLiteral("never"));
        QCOMPARE(LabelText(*window, "peerLastRecv"), QStringLiteral("never"));
        QCOMPARE(LabelText(*window, "peerSyncHeight"), QStringLiteral("Unknown"));
        QCOMPARE(LabelText(*window, "peerCommonHeight"), QStringLiteral("Unknown"));
        QCOMPARE(LabelText(*window, "peerBanScore"), QStringLiteral("0"));
        QCOMPARE(LabelText(*window, "peerDirection"), QStringLiteral("Inbound"));
        QCOMPARE(LabelText(*window, "peerWhitelisted"), QStringLiteral("No"));
        // isHidden asks about the widget's own state. isVisible would be false here in any case,
        // because the window itself is not shown.
        QVERIFY(!window->findChild<QWidget*>(QStringLiteral("detailWidget"))->isHidden());
        // Leaving for another tab than the console clears the details.
        window->setTabFocus(RPCConsole::TAB_GRAPH);
        QVERIFY(window->findChild<QWidget*>(QStringLiteral("detailWidget"))->isHidden());
        QVERIFY(SelectedIds(Table(*window, "peerWidget")).isEmpty());
    }

    void theSelectionFollowsThePeerAcrossRefreshes()
    {
        CNode* a = ground->AddPeer("10.0.0.1", 1);
        CNode* b = ground->AddPeer("10.0.0.2", 2);
        CNode* c = ground->AddPeer("10.0.0.3", 3);
        const NodeId B = b->nId, C = c->nId;
        Attach();
        QTableView& peers = Table(*window, "peerWidget");
        SelectRows(peers, {1, 2});
        QCOMPARE(SelectedIds(peers), (QList<NodeId>{B, C}));
        // The selected peers move from rows 1 and 2 to rows 0 and 1. A selection kept by row
        // number would now name the wrong peers, and the ids show that it doesn't.
        ground->RemovePeer(a);
        model->getPeerTableModel()->refresh();
        QCOMPARE(SelectedIds(peers), (QList<NodeId>{B, C}));
        QCOMPARE(LabelText(*window, "peerHeading"), QStringLiteral("10.0.0.2:2 (node id: %1)").arg(B));
        // The first selected peer gone: the selection and the details are cleared.
        ground->RemovePeer(b);
        model->getPeerTableModel()->refresh();
        QVERIFY(SelectedIds(peers).isEmpty());
        QVERIFY(window->findChild<QWidget*>(QStringLiteral("detailWidget"))->isHidden());
    }

    void disconnectMarksTheSelectedPeers()
    {
        CNode* a = ground->AddPeer("10.0.0.1", 1);
        CNode* b = ground->AddPeer("10.0.0.2", 2);
        Attach();
        SelectRows(Table(*window, "peerWidget"), {1});
        window->disconnectSelectedNode();
        // The call marks the node and leaves it in place, so both flags can still be read. The
        // first peer was not selected and must stay unmarked.
        QVERIFY(!a->fDisconnectRequested);
        QVERIFY(b->fDisconnectRequested);
        QVERIFY(SelectedIds(Table(*window, "peerWidget")).isEmpty());
    }

    // The second selected peer left before the ban: only the first is banned.
    void banningSkipsAPeerThatIsGone()
    {
        ground->AddPeer("10.0.0.1", 1);
        CNode* b = ground->AddPeer("10.0.0.2", 2);
        Attach();
        SelectRows(Table(*window, "peerWidget"), {0, 1});
        // The peer leaves after it was selected, and the refresh takes its row away. The first
        // selected peer is still there, so there is something left to ban.
        ground->RemovePeer(b);
        model->getPeerTableModel()->refresh();
        window->banSelectedNode(3600);
        QVERIFY(g_connman->BanList().IsBanned(NodeGround::Subnet("10.0.0.1/32")));
        QVERIFY(!g_connman->BanList().IsBanned(NodeGround::Subnet("10.0.0.2/32")));
        BanMap banned;
        g_connman->BanList().CopyBanList(banned);
        // The two lookups above ask about known addresses; the count also rules out an entry for
        // some other one.
        QCOMPARE(banned.size(), size_t(1));
    }

    void banningTwoPeersThenUnbanningByTheListedSubnet()
    {
        ground->AddPeer("10.0.0.1", 1);
        ground->AddPeer("10.0.0.2", 2);
        Attach();
        QTableView& bans = Table(*window, "banlistWidget");
        // With no bans, the list and its heading are hidden.
        QVERIFY(bans.isHidden());
        QVERIFY(window->findChild<QLabel*>(QStringLiteral("banHeading"))->isHidden());

        SelectRows(Table(*window, "peerWidget"), {0, 1});
        const int64_t before = GetTimeSeconds();
        window->banSelectedNode(86400);
        BanMap banned;
        g_connman->BanList().CopyBanList(banned);
        QCOMPARE(banned.size(), size_t(2));
        for (const auto& entry : banned) {
            QCOMPARE(entry.second.nBanReason, uint8_t(BanReasonManuallyAdded));
            // The clock is read before and after the ban, and the end must lie between the two
            // readings plus one day. A second that passes during the call therefore doesn't fail
            // the test.
            QVERIFY(entry.second.nBannedUntil >= before + 86400 && entry.second.nBannedUntil <= GetTimeSeconds() + 86400);
        }
        QCOMPARE(model->getBanTableModel()->rowCount(), 2);
        QVERIFY(!bans.isHidden());
        QVERIFY(window->findChild<QWidget*>(QStringLiteral("detailWidget"))->isHidden());

        bans.selectRow(0);
        // Read before the ban is lifted, because afterwards row 0 is the other subnet. Taking the
        // text from the table also spares the test from assuming an order of the two bans.
        const QString listed = bans.model()->index(0, 0).data().toString();
        window->unbanSelectedNode();
        QCOMPARE(model->getBanTableModel()->rowCount(), 1);
        QVERIFY(!g_connman->BanList().IsBanned(NodeGround::Subnet(listed.toStdString())));
        // The remaining ban has moved up to row 0. Lifting it empties the list, which hides the
        // view again.
        bans.selectRow(0);
        window->unbanSelectedNode();
        QCOMPARE(model->getBanTableModel()->rowCount(), 0);
        QVERIFY(bans.isHidden());
    }

    // "Banned Until" in the long date form holds the whole date and time, and the subnet's column
    // takes no more room than its texts need, so that the time is in view as soon as the list
    // is wide enough.
    void aBanShowsItsWholeEndTime()
    {
        ground->AddPeer("10.0.0.1", 1);
        Attach();
        SelectRows(Table(*window, "peerWidget"), {0});
        // 31536000 seconds, 365 days.
        window->banSelectedNode(60 * 60 * 24 * 365);
        window->setTabFocus(RPCConsole::TAB_PEERS);
        // Shown before anything is measured, so that the columns have had their layout.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTableView& bans = Table(*window, "banlistWidget");
        QCOMPARE(bans.model()->rowCount(), 1);
        const int needed = WidestCell(bans, BanTableModel::Bantime);
        QVERIFY2(bans.columnWidth(BanTableModel::Bantime) >= needed,
                 qPrintable(QStringLiteral("%1 < %2").arg(bans.columnWidth(BanTableModel::Bantime)).arg(needed)));
        // The larger of the widest cell and the header's own size, so neither is cut. The width is
        // compared for equality, unlike the time column's, because a wider subnet column would
        // take room from the time.
        const int subnet = std::max(WidestCell(bans, BanTableModel::Address),
                                    bans.horizontalHeader()->sectionSizeHint(BanTableModel::Address));
        QCOMPARE(bans.columnWidth(BanTableModel::Address), subnet);
        QVERIFY(SaveScreenshot(*window, QStringLiteral("debug-window-bans")));
    }

    void repairRestartsReplaceEveryRepairSwitch()
    {
        // The program's name is left out, the old repair switch goes, other switches stay, and the
        // new one is put at the end.
        QCOMPARE(RepairRestartArguments({"zorvane-qt", "-rescan", "-debug"}, REINDEX),
                 (QStringList{"-debug", "-reindex"}));
        // A switch is dropped on an exact match only: "-Rescan" differs in case and "-rescan=1"
        // has a value, so both stay. The two -zapwallettxes forms are both dropped, and the chosen
        // one comes back once at the end.
        QCOMPARE(RepairRestartArguments({"zorvane-qt", "-reindex", "-zapwallettxes=2", "-Rescan", "-zapwallettxes=1",
                                         "-salvagewallet", "-upgradewallet", "-rescan=1"},
                                        ZAPTXES1),
                 (QStringList{"-Rescan", "-rescan=1", "-zapwallettxes=1"}));
        QSignalSpy restarts(window.get(), &RPCConsole::handleRestart);
        const std::pair<const char*, const QString*> buttons[] = {
            {"btn_rescan", &RESCAN}, {"btn_zapwallettxes1", &ZAPTXES1}, {"btn_zapwallettxes2", &ZAPTXES2},
            {"btn_upgradewallet", &UPGRADEWALLET}, {"btn_reindex", &REINDEX}};
        for (const auto& [name, option] : buttons) {
            QTest::mouseClick(window->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
            // takeFirst also removes the recorded signal, so each round reads the one its own
            // button sent.
            QCOMPARE(restarts.takeFirst().at(0).toStringList(), (QStringList{*option}));
        }
        // Called directly, since this button is disabled without a model and a click on it would
        // send nothing.
        window->walletSalvage();
        QCOMPARE(restarts.takeFirst().at(0).toStringList(), (QStringList{SALVAGEWALLET}));
    }

    void escapeClosesOnlyAWindowOfItsOwn()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // An ordinary key first, to show that it is Escape and not just any key that closes the
        // window.
        QTest::keyClick(window.get(), Qt::Key_A);
        QVERIFY(window->isVisible());
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QVERIFY(!window->isVisible());

        QWidget parent;
        // The parent owns the child and deletes it at the end of the test, while the style is
        // still alive. Created before parent.show(), it becomes visible together with the parent.
        auto* child = new RPCConsole(style.get(), &parent);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QTest::keyClick(child, Qt::Key_Escape);
        QVERIFY(child->isVisible());
    }

    void withoutAConnectionManagerPeerActionsDoNothing()
    {
        ground->AddPeer("10.0.0.1", 1);
        Attach();
        SelectRows(Table(*window, "peerWidget"), {0});
        // Dropped after the peer was selected, so that disconnecting and banning have a peer to
        // act on and meet the missing manager. No ban may turn up in the table.
        ground->DropConnectionManager();
        window->disconnectSelectedNode();
        window->banSelectedNode(3600);
        window->unbanSelectedNode();
        QCOMPARE(model->getBanTableModel()->rowCount(), 0);
    }

private:
    // The peers listed so far, then the model attached.
    void Attach()
    {
        // The table is filled before the window takes the model, so the tests can select rows
        // right after this call. A peer added or removed later shows up after another refresh.
        model->getPeerTableModel()->refresh();
        window->setClientModel(model.get());
    }

    // Declared from the bottom up, so that destruction in reverse order takes the window first and
    // the ground last.
    std::unique_ptr<NodeGround> ground;
    std::unique_ptr<const PlatformStyle> style;
    std::unique_ptr<ClientModel> model;
    std::unique_ptr<RPCConsole> window;
};

ZORVANE_QT_TEST(DebugWindowTests);
#include "debug_window_test.moc"
