// The debug window's peers tab: the peer table with its details, the selection kept across
// refreshes, disconnect and ban from the context menu, and the banned subnets with unban.
#include "qt/rpc_console.h"

#include "ui_debug_window.h"

#include "net/connman.h"
#include "net/lookup.h"
#include "qt/ban_table_model.h"
#include "qt/client_model.h"
#include "qt/peer_table_model.h"
#include "qt/text_format.h"
#include "qt/widget_helpers.h"
#include "util/time.h"

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QSignalMapper>

namespace {

// Connects the peer and ban tables to the client model and to the actions of their context menus.
// Selecting a peer fills the detail pane. A layout change may move rows, so the selected peers are
// remembered by node id before it and selected again after it, and the two handlers work only as a
// pair through cachedNodeids. Menu actions look up the selected rows when triggered and act
// through g_connman, which is checked for null first. The ban table is shown only while there are
// bans.
void SetupTableView(QTableView* view, QAbstractItemModel* model, QAbstractItemView::SelectionMode mode)
{
    view->setModel(model);
    view->verticalHeader()->hide();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(mode);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->horizontalHeader()->setStretchLastSection(true);
}

// The node id shown in the peer view's id column.
NodeId SelectedNodeId(const QModelIndex& index) { return static_cast<NodeId>(index.data().toInt()); }

} // namespace

void RPCConsole::attachPeerTable()
{
    // Needs clientModel to be set; it is not checked here.
    PeerTableModel* peers = clientModel->getPeerTableModel();
    SetupTableView(ui->peerWidget, peers, QAbstractItemView::ExtendedSelection);
    ui->peerWidget->setColumnWidth(PeerTableModel::Address, 170);
    ui->peerWidget->setColumnWidth(PeerTableModel::Subversion, 150);
    ui->peerWidget->setColumnWidth(PeerTableModel::Ping, 80);

    // Menu, actions and their connections are made once, so attaching again does not make an
    // action fire twice.
    if (!peersTableContextMenu) {
        auto* disconnectAction = new QAction(tr("&Disconnect"), this);
        auto* banAction1h = new QAction(tr("Ban for") + QLatin1Char(' ') + tr("1 &hour"), this);
        auto* banAction24h = new QAction(tr("Ban for") + QLatin1Char(' ') + tr("1 &day"), this);
        auto* banAction7d = new QAction(tr("Ban for") + QLatin1Char(' ') + tr("1 &week"), this);
        auto* banAction365d = new QAction(tr("Ban for") + QLatin1Char(' ') + tr("1 &year"), this);
        peersTableContextMenu = new QMenu(this);
        peersTableContextMenu->addAction(disconnectAction);
        peersTableContextMenu->addAction(banAction1h);
        peersTableContextMenu->addAction(banAction24h);
        peersTableContextMenu->addAction(banAction7d);
        peersTableContextMenu->addAction(banAction365d);

        auto* signalMapper = new QSignalMapper(this);
        const std::pair<QAction*, int> bans[] = {
            {banAction1h, 60 * 60}, {banAction24h, 60 * 60 * 24}, {banAction7d, 60 * 60 * 24 * 7},
            {banAction365d, 60 * 60 * 24 * 365}};
        // The mapper turns a click into a number of seconds: "1 day" is mapped to 86400, which
        // arrives in banSelectedNode() as its bantime. The cast picks the map() overload without
        // arguments.
        for (const auto& [action, seconds] : bans) {
            signalMapper->setMapping(action, seconds);
            connect(action, &QAction::triggered, signalMapper, static_cast<void (QSignalMapper::*)()>(&QSignalMapper::map));
        }
        connect(signalMapper, &QSignalMapper::mappedInt, this, &RPCConsole::banSelectedNode);
        connect(disconnectAction, &QAction::triggered, this, &RPCConsole::disconnectSelectedNode);
        connect(ui->peerWidget, &QWidget::customContextMenuRequested, this, &RPCConsole::showPeersTableContextMenu);
    }

    // Must follow setModel(), which gives the view a new selection model. For the same reason it
    // stays outside the block that runs once.
    connect(ui->peerWidget->selectionModel(), &QItemSelectionModel::selectionChanged, this, &RPCConsole::peerSelected);
    connect(peers, &QAbstractItemModel::layoutChanged, this, &RPCConsole::peerLayoutChanged);
    connect(peers, &QAbstractItemModel::layoutAboutToBeChanged, this, &RPCConsole::peerLayoutAboutToChange);
}

void RPCConsole::attachBanTable()
{
    BanTableModel* bans = clientModel->getBanTableModel();
    SetupTableView(ui->banlistWidget, bans, QAbstractItemView::SingleSelection);
    ui->banlistWidget->setColumnWidth(BanTableModel::Address, 200);
    ui->banlistWidget->setColumnWidth(BanTableModel::Bantime, 250);

    if (!banTableContextMenu) {
        auto* unbanAction = new QAction(tr("&Unban"), this);
        banTableContextMenu = new QMenu(this);
        banTableContextMenu->addAction(unbanAction);
        connect(ui->banlistWidget, &QWidget::customContextMenuRequested, this, &RPCConsole::showBanTableContextMenu);
        connect(unbanAction, &QAction::triggered, this, &RPCConsole::unbanSelectedNode);
        // A click in the ban list drops the peer selection and hides the peer details.
        connect(ui->banlistWidget, &QAbstractItemView::clicked, this, &RPCConsole::clearSelectedNode);
    }
    connect(bans, &QAbstractItemModel::layoutChanged, this, &RPCConsole::showOrHideBanTableIfRequired);
    // Sets the starting visibility, as later updates wait for a layout change.
    showOrHideBanTableIfRequired();
}

void RPCConsole::peerSelected(const QItemSelection& selected, const QItemSelection&)
{
    // The selection passed in holds only what was newly selected. It is empty when rows are merely
    // deselected, and the detail pane is then left alone; when a row is added to a selection, the
    // pane switches to that row.
    if (!clientModel || !clientModel->getPeerTableModel() || selected.indexes().isEmpty()) return;
    const CPeerRowStats* stats = clientModel->getPeerTableModel()->getNodeStats(selected.indexes().first().row());
    if (stats) showPeerDetails(stats);
}

// Runs before the rows move, while row numbers still match the selection. Node ids are stored
// because they stay with their peer when its row changes.
void RPCConsole::peerLayoutAboutToChange()
{
    const QModelIndexList selected = ui->peerWidget->selectionModel()->selectedIndexes();
    // Emptied before the model check, so without a model no old ids remain for
    // peerLayoutChanged().
    cachedNodeids.clear();
    PeerTableModel* peers = clientModel ? clientModel->getPeerTableModel() : nullptr;
    if (!peers) return;
    for (const QModelIndex& index : selected) {
        // The selection lists a cell for each column of a row; taking one column stores each peer
        // once.
        if (index.column() != PeerTableModel::NetNodeId) continue;
        if (const CPeerRowStats* stats = peers->getNodeStats(index.row())) cachedNodeids.append(stats->stats.nId);
    }
}

// Restores the selection saved by peerLayoutAboutToChange(). The first cached id decides: if its
// peer still sits in the first selected row, the selection stays and only the details are
// refreshed.
void RPCConsole::peerLayoutChanged()
{
    if (!clientModel || !clientModel->getPeerTableModel() || cachedNodeids.empty()) return;
    PeerTableModel* peers = clientModel->getPeerTableModel();

    const QModelIndexList selected = ui->peerWidget->selectionModel()->selectedIndexes();
    // -1 stands for no selection. It never equals a found row, so the cached peers are then
    // selected again without anything being cleared first.
    const int selectedRow = selected.isEmpty() ? -1 : selected.first().row();
    const int detailNodeRow = peers->getRowByNodeId(cachedNodeids.first());
    const CPeerRowStats* stats = nullptr;
    bool fUnselect = false;
    bool fReselect = false;
    if (detailNodeRow < 0) {
        fUnselect = true; // the peer is gone
    } else {
        // If the first cached peer was in row 2 and is now in row 5, while the view still has row
        // 2 selected, both flags are set: the old selection goes and the cached peers are selected
        // anew.
        fReselect = fUnselect = detailNodeRow != selectedRow;
        stats = peers->getNodeStats(detailNodeRow);
    }
    if (fUnselect && selectedRow >= 0) {
        // Clearing the selection also empties the cache, which the reselection walks.
        const QList<NodeId> ids = cachedNodeids;
        clearSelectedNode();
        cachedNodeids = ids;
    }
    if (fReselect) {
        for (const NodeId id : cachedNodeids) {
            // Looked up afresh for each id, as the peers may have moved by different distances;
            // those that have left give a negative row and are skipped.
            const int row = peers->getRowByNodeId(id);
            if (row >= 0) {
                ui->peerWidget->selectionModel()->select(peers->index(row, 0),
                                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }
    // Comes after the reselection, where each select() may itself switch the details through
    // peerSelected(). The pane thus ends on the first cached peer.
    if (stats) showPeerDetails(stats);
}

void RPCConsole::showPeerDetails(const CPeerRowStats* row)
{
    const CNodeStats& stats = row->stats;
    QString heading = QString::fromStdString(stats.strName) + QLatin1Char(' ') + tr("(node id: %1)").arg(stats.nId);
    if (!stats.strLocalAddress.empty()) {
        heading += QStringLiteral("<br />") + tr("via %1").arg(QString::fromStdString(stats.strLocalAddress));
    }
    ui->peerHeading->setText(heading);
    ui->peerServices->setText(GUIUtil::formatServiceFlags(stats.nPeerServices));
    // Read once, so the times below are measured against the same moment.
    const int64_t now = GetSystemTimeSeconds();
    // A time of 0 means it has not happened yet and reads "never". Otherwise the age is shown:
    // with now at 1000, a time of 940 gives a duration of 60 seconds.
    const auto since = [now, this](int64_t time) {
        return time ? GUIUtil::formatDuration(static_cast<int>(now - time)) : tr("never");
    };
    ui->peerLastSend->setText(since(stats.nLastSendTime));
    ui->peerLastRecv->setText(since(stats.nLastRecvTime));
    ui->peerBytesSent->setText(formatByteCount(stats.nBytesSent));
    ui->peerBytesRecv->setText(formatByteCount(stats.nBytesRecv));
    ui->peerConnTime->setText(GUIUtil::formatDuration(static_cast<int>(now - stats.nConnectTime)));
    ui->peerPingTime->setText(GUIUtil::formatPing(stats.dPingTime));
    ui->peerPingWait->setText(GUIUtil::formatPing(stats.dPingWait));
    ui->peerMinPing->setText(GUIUtil::formatPing(stats.dMinPing));
    ui->timeoffset->setText(GUIUtil::formatClockOffset(stats.nClockOffset));
    ui->peerVersion->setText(QString::number(stats.nPeerVersion));
    ui->peerSubversion->setText(QString::fromStdString(stats.strSubVersion));
    ui->peerDirection->setText(stats.fInbound ? tr("Inbound") : tr("Outbound"));
    ui->peerHeight->setText(QString::number(stats.nPeerStartHeight));
    ui->peerWhitelisted->setText(stats.fWhitelistedPeer ? tr("Yes") : tr("No"));

    if (row->fStateStatsKnown) {
        const CNodeStateStats& state = row->stateStats;
        ui->peerBanScore->setText(QString::number(state.nBanScore));
        // 0 is a real height and is printed; -1 and below read "Unknown".
        const auto height = [this](int h) { return h > -1 ? QString::number(h) : tr("Unknown"); };
        ui->peerSyncHeight->setText(height(state.nBestKnownHeight));
        ui->peerCommonHeight->setText(height(state.nCommonHeight));
    }
    ui->detailWidget->show();
}

// Also empties cachedNodeids, so a caller that still needs the ids must copy them first, as
// peerLayoutChanged() does. The selection change this causes brings no new rows, so peerSelected()
// returns without reopening the pane.
void RPCConsole::clearSelectedNode()
{
    // Without a client model the peers view has no model, so no selection model either.
    if (QItemSelectionModel* selection = ui->peerWidget->selectionModel()) selection->clearSelection();
    cachedNodeids.clear();
    ui->detailWidget->hide();
    ui->peerHeading->setText(tr("Select a peer to view detailed information."));
}

void RPCConsole::showPeersTableContextMenu(const QPoint& point)
{
    // The point is in the view's coordinates and serves to test for a row, so empty space opens no
    // menu. exec() needs a screen position, hence the cursor's.
    if (peersTableContextMenu && ui->peerWidget->indexAt(point).isValid()) peersTableContextMenu->exec(QCursor::pos());
}

void RPCConsole::showBanTableContextMenu(const QPoint& point)
{
    if (banTableContextMenu && ui->banlistWidget->indexAt(point).isValid()) banTableContextMenu->exec(QCursor::pos());
}

void RPCConsole::disconnectSelectedNode()
{
    if (!g_connman) return;
    // The rows are collected once before the loop, so clearing the selection after one disconnect
    // does not end the work on the others.
    for (const QModelIndex& index : GUIUtil::selectedRowIndexes(ui->peerWidget, PeerTableModel::NetNodeId)) {
        if (g_connman->DisconnectNodeById(SelectedNodeId(index))) clearSelectedNode();
    }
}

// The bantime is in seconds, as mapped to the menu actions in attachPeerTable().
void RPCConsole::banSelectedNode(int bantime)
{
    if (!clientModel || !g_connman) return;
    PeerTableModel* peers = clientModel->getPeerTableModel();
    for (const QModelIndex& index : GUIUtil::selectedRowIndexes(ui->peerWidget, PeerTableModel::NetNodeId)) {
        // The id leads back to the peer's current row, whose stats hold the address that the ban
        // needs.
        const int detailNodeRow = peers->getRowByNodeId(SelectedNodeId(index));
        if (detailNodeRow < 0) return; // the peer is gone: nothing further, selection kept
        if (const CPeerRowStats* stats = peers->getNodeStats(detailNodeRow)) {
            g_connman->BanList().Ban(stats->stats.peerAddr, BanReasonManuallyAdded, bantime);
        }
    }
    // Done after the loop, once the selected rows have been dealt with; the refresh then brings
    // the new bans into the table.
    clearSelectedNode();
    clientModel->getBanTableModel()->refresh();
}

void RPCConsole::unbanSelectedNode()
{
    if (!clientModel) return;
    for (const QModelIndex& index : GUIUtil::selectedRowIndexes(ui->banlistWidget, BanTableModel::Address)) {
        CNetSubnet subnet;
        // The subnet is read back from the text shown in the Address column, so that text must
        // remain something ParseSubnet() accepts. A row that does not parse is skipped.
        if (ParseSubnet(index.data().toString().toStdString(), subnet) && subnet.IsValid() && g_connman) {
            g_connman->BanList().Unban(subnet);
            clientModel->getBanTableModel()->refresh();
        }
    }
}

void RPCConsole::showOrHideBanTableIfRequired()
{
    if (!clientModel || !clientModel->getBanTableModel()) return;
    const bool visible = clientModel->getBanTableModel()->hasBans();
    ui->banlistWidget->setVisible(visible);
    ui->banHeading->setVisible(visible);
    // The long date form outgrows the first widths and would hide the time: both columns take
    // what their texts need, the last one still stretching over the rest.
    if (visible) {
        // Sized only while the table is shown, and again on each layout change, since new bans can
        // bring longer texts.
        ui->banlistWidget->resizeColumnToContents(BanTableModel::Address);
        ui->banlistWidget->resizeColumnToContents(BanTableModel::Bantime);
    }
}
