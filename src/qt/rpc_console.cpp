// The debug window's construction, model attachment, information and traffic tabs, tabs, keys
// and the repair restarts. The console is in rpc_console_messages.cpp, the peers and bans in
// rpc_console_peers.cpp.
#include "qt/rpc_console.h"

#include "ui_debug_window.h"

#include "chainparams/chainparams.h"
#include "qt/ban_table_model.h"
#include "qt/client_model.h"
#include "qt/desktop_helpers.h"
#include "qt/peer_table_model.h"
#include "qt/platform_style.h"
#include "qt/repair_options.h"
#include "qt/rpc_timer.h"
#include "qt/text_format.h"
#include "qt/traffic_graph_data.h"
#include "qt/widget_helpers.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "wallet/db_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>

namespace {

// The constructor restores and the destructor saves under this prefix; with another value the
// placement saved earlier would not be found.
const QString WINDOW_PLACEMENT_PREFIX = QStringLiteral("nRPCConsoleWindow");
// How long the wait for the command thread blocks at a time before the windows are painted again.
constexpr unsigned long COMMAND_THREAD_POLL_MS = 50;

// Builds a Qt resource path: theme "dark" and name "export" give ":/icons/dark/export". The theme
// is read at the call, so icons set in the constructor keep the theme of that moment.
QString ThemeIconPath(const char* name)
{
    return QStringLiteral(":/icons/") + GUIUtil::getThemeName() + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

RPCConsole::RPCConsole(const PlatformStyle* style, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::RPCConsole>()), platformStyle(style)
{
    // Besides creating the widgets this connects slots by name, such as
    // on_sldGraphRange_valueChanged. Renaming such a slot or its widget breaks the link without a
    // compile error.
    ui->setupUi(this);
    GUIUtil::restoreWindowPlacement(WINDOW_PLACEMENT_PREFIX, size(), this);

    if (platformStyle && platformStyle->getImagesOnButtons()) {
        ui->openDebugLogfileButton->setIcon(QIcon(ThemeIconPath("export")));
    }
    ui->clearButton->setIcon(QIcon(ThemeIconPath("remove")));
    ui->fontBiggerButton->setIcon(QIcon(ThemeIconPath("fontbigger")));
    ui->fontSmallerButton->setIcon(QIcon(ThemeIconPath("fontsmaller")));

    // From here on eventFilter sees the events of both widgets before they do.
    ui->lineEdit->installEventFilter(this);
    ui->messagesWidget->installEventFilter(this);
    // The clicked signal carries a bool that would otherwise arrive as clearHistory. The lambda
    // drops it, so the button calls clear() and empties the history as well.
    connect(ui->clearButton, &QPushButton::clicked, this, [this] { clear(); });
    connect(ui->fontBiggerButton, &QPushButton::clicked, this, &RPCConsole::fontBigger);
    connect(ui->fontSmallerButton, &QPushButton::clicked, this, &RPCConsole::fontSmaller);
    connect(ui->btnClearTrafficGraph, &QPushButton::clicked, ui->trafficGraph, &TrafficGraphWidget::clear);

    ui->btn_salvagewallet->setEnabled(false);
    connect(ui->btn_rescan, &QPushButton::clicked, this, &RPCConsole::walletRescan);
    connect(ui->btn_zapwallettxes1, &QPushButton::clicked, this, &RPCConsole::walletZaptxes1);
    connect(ui->btn_zapwallettxes2, &QPushButton::clicked, this, &RPCConsole::walletZaptxes2);
    connect(ui->btn_upgradewallet, &QPushButton::clicked, this, &RPCConsole::walletUpgrade);
    connect(ui->btn_reindex, &QPushButton::clicked, this, &RPCConsole::walletReindex);

    ui->berkeleyDBVersion->setText(QString::fromStdString(WalletDatabaseVersion()));
    ui->wallet_path->setText(GUIUtil::pathToQString(GetDataDirectory()) + QDir::separator() +
                             QString::fromStdString(GetArgString("-wallet", "wallet.dat")));

    rpcTimerInterface = std::make_unique<QtRPCTimerInterface>();
    // The registration gets a plain pointer, so the object must live until the destructor has
    // unregistered it.
    RPCSetTimerInterface(rpcTimerInterface.get());

    // The slot hears only of later slider moves, so the starting range is applied by hand.
    setTrafficRange(ui->sldGraphRange->value());
    ui->peerHeading->setText(tr("Select a peer to view detailed information."));

    setupConsole();
}

RPCConsole::~RPCConsole()
{
    GUIUtil::saveWindowPlacement(WINDOW_PLACEMENT_PREFIX, this);
    // Comes before the members are destroyed, so that no pointer to a dead timer interface stays
    // registered.
    RPCUnsetTimerInterface(rpcTimerInterface.get());
    // The main window detaches first; a window destroyed while attached still ends its thread,
    // which must not outlive its QThread object.
    if (thread.isRunning()) {
        Q_EMIT stopExecutor();
        // A plain wait, unlike stopCommandThread: no events are processed while the window is
        // being destroyed.
        thread.wait();
    }
}

// Most values are shown once and then connected, because the signals report only later changes.
// The client's names, versions, paths and start time are written once and have no connection here.
void RPCConsole::setClientModel(ClientModel* model)
{
    clientModel = model;
    ui->trafficGraph->setClientModel(model);
    if (model && model->getPeerTableModel() && model->getBanTableModel()) {
        showConnectionCounts();
        connect(model, &ClientModel::numConnectionsChanged, this, &RPCConsole::setNumConnections);

        // The last argument marks the numbers as blocks, since setNumBlocks drops calls made for
        // headers.
        setNumBlocks(model->getNumBlocks(), model->getLastBlockDate(), model->getVerificationProgress(nullptr), false);
        connect(model, &ClientModel::numBlocksChanged, this, &RPCConsole::setNumBlocks);

        showConnectionCounts();
        connect(model, &ClientModel::networkActiveChanged, this, &RPCConsole::setNetworkActive);

        ui->masternodeCount->setText(model->getMasternodeCountString());
        connect(model, &ClientModel::strMasternodesChanged, this, &RPCConsole::setMasternodeCount);

        updateTrafficStats(model->getTotalBytesRecv(), model->getTotalBytesSent());
        connect(model, &ClientModel::bytesChanged, this, &RPCConsole::updateTrafficStats);

        // No starting value is set here, so the mempool fields keep their text until the first
        // signal.
        connect(model, &ClientModel::mempoolSizeChanged, this, &RPCConsole::setMempoolSize);

        attachPeerTable();
        attachBanTable();

        ui->clientVersion->setText(model->formatFullVersion());
        ui->clientUserAgent->setText(model->formatSubVersion());
        ui->clientName->setText(model->clientName());
        ui->dataDir->setText(model->dataDir());
        ui->startupTime->setText(model->formatClientStartupTime());
        ui->networkName->setText(QString::fromStdString(Params().NetworkIDString()));

        attachCompleter();
        // A thread still running from an earlier attach is kept, as a QThread object runs one
        // thread at a time.
        if (!thread.isRunning()) startCommandThread();
    }
    // clientModel is already null at this point. Events handled during the wait can therefore
    // reach showConnectionCounts, showEvent or hideEvent, which test the pointer and skip the
    // model.
    if (!model && thread.isRunning()) stopCommandThread();
}

// Each round waits up to 50 ms and then handles pending events once; wait returns true as soon as
// the thread has ended. A command that needs another second thus leaves room for about twenty
// rounds of painting.
void RPCConsole::stopCommandThread()
{
    Q_EMIT stopExecutor();
    // A command that never looks at the RPC run flag may take long: the windows go on painting
    // meanwhile (the shutdown notice among them), but take no input.
    while (!thread.wait(COMMAND_THREAD_POLL_MS)) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Builds the whole line anew from the model, where 1 selects inbound and 2 outbound connections: 3
// in and 5 out read "8 (In: 3 / Out: 5)", with a further note when the network is off.
void RPCConsole::showConnectionCounts()
{
    if (!clientModel) return;
    QString connections = QString::number(clientModel->getNumConnections()) + QStringLiteral(" (") + tr("In:") +
                          QLatin1Char(' ') + QString::number(clientModel->getNumConnections(1)) +
                          QStringLiteral(" / ") + tr("Out:") + QLatin1Char(' ') +
                          QString::number(clientModel->getNumConnections(2)) + QLatin1Char(')');
    if (!clientModel->getNetworkActive()) {
        connections += QStringLiteral(" (") + tr("Network activity disabled") + QLatin1Char(')');
    }
    ui->numberOfConnections->setText(connections);
}

// The reported number is ignored, because the line also needs the split by direction, which only
// the model gives.
void RPCConsole::setNumConnections(int)
{
    if (clientModel) showConnectionCounts();
}

void RPCConsole::setNetworkActive(bool) { showConnectionCounts(); }

void RPCConsole::setNumBlocks(int count, const QDateTime& blockDate, double, bool headers)
{
    // The signal also reports progress in headers, whose count would overwrite the block height.
    if (headers) return;
    ui->numberOfBlocks->setText(QString::number(count));
    ui->lastBlockTime->setText(blockDate.toString());
}

void RPCConsole::setMempoolSize(long numberOfTxs, size_t dynUsage)
{
    ui->mempoolNumberTxs->setText(QString::number(numberOfTxs));
    // Decimal units with two places, unlike formatByteCount: 1500 bytes read "1.50 KB" and 1000000
    // read "1.00 MB".
    if (dynUsage < 1000000) {
        ui->mempoolSize->setText(QString::number(dynUsage / 1000.0, 'f', 2) + QStringLiteral(" KB"));
    } else {
        ui->mempoolSize->setText(QString::number(dynUsage / 1000000.0, 'f', 2) + QStringLiteral(" MB"));
    }
}

void RPCConsole::setMasternodeCount(const QString& strMasternodes) { ui->masternodeCount->setText(strMasternodes); }

// Division drops the remainder, so 1536 bytes read "1 KB" and one byte less than a gigabyte reads
// "1023 MB". GB is the largest unit, so larger totals just get a bigger number, such as "2048 GB".
QString RPCConsole::formatByteCount(quint64 bytes)
{
    if (bytes < 1024) return tr("%1 B").arg(bytes);
    if (bytes < 1024 * 1024) return tr("%1 KB").arg(bytes / 1024);
    if (bytes < 1024 * 1024 * 1024) return tr("%1 MB").arg(bytes / 1024 / 1024);
    return tr("%1 GB").arg(bytes / 1024 / 1024 / 1024);
}

void RPCConsole::updateTrafficStats(quint64 totalBytesIn, quint64 totalBytesOut)
{
    ui->lblBytesIn->setText(formatByteCount(totalBytesIn));
    ui->lblBytesOut->setText(formatByteCount(totalBytesOut));
}

void RPCConsole::on_sldGraphRange_valueChanged(int value) { setTrafficRange(value); }

void RPCConsole::setTrafficRange(int rangeIndex)
{
    // rangeIndex is a position in RangeMinutes, not a number of minutes; one outside the table
    // leaves the current range in place.
    if (rangeIndex < 0 || rangeIndex >= GRAPH_RANGE_COUNT) return;
    ui->trafficGraph->setGraphRangeMins(rangeIndex);
    // formatDuration is given seconds, so a range of 10 minutes is passed as 600.
    ui->lblGraphRange->setText(GUIUtil::formatDuration(RangeMinutes[rangeIndex] * 60));
}

void RPCConsole::on_openDebugLogfileButton_clicked() { GUIUtil::openDebugLog(); }

// The enum value is used as the tab's position, so TabTypes must keep the order of the tabs in the
// form.
void RPCConsole::setTabFocus(TabTypes tabType) { ui->tabWidget->setCurrentIndex(tabType); }

// Compares page widgets instead of positions, so this works in any tab order. The selected peer
// survives a visit to the console and is dropped on the tabs other than console and peers.
void RPCConsole::on_tabWidget_currentChanged(int index)
{
    if (ui->tabWidget->widget(index) == ui->tab_console) {
        ui->lineEdit->setFocus();
    } else if (ui->tabWidget->widget(index) != ui->tab_peers) {
        clearSelectedNode();
    }
}

void RPCConsole::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the console only as a window of its own; embedded as a plain child widget it
    // stays open.
    if (windowType() != Qt::Widget && event->key() == Qt::Key_Escape) close();
}

void RPCConsole::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

// Together with hideEvent this limits the peer table's automatic refresh to the time the window is
// visible. The checks cover a window shown before a model is attached or after it is detached.
void RPCConsole::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (clientModel && clientModel->getPeerTableModel()) clientModel->getPeerTableModel()->startAutoRefresh();
}

void RPCConsole::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (clientModel && clientModel->getPeerTableModel()) clientModel->getPeerTableModel()->stopAutoRefresh();
}

// Only announces the new arguments; the restart is up to whoever receives the signal. The list
// from QCoreApplication begins with the program path, which RepairRestartArguments skips.
void RPCConsole::restartWithRepairOption(const QString& option)
{
    Q_EMIT handleRestart(RepairRestartArguments(QCoreApplication::arguments(), option));
}

// Each slot supplies one switch, since a button's clicked signal cannot carry it. The two zap
// slots differ only in the value after the equals sign.
void RPCConsole::walletSalvage() { restartWithRepairOption(SALVAGEWALLET); }
void RPCConsole::walletRescan() { restartWithRepairOption(RESCAN); }
void RPCConsole::walletZaptxes1() { restartWithRepairOption(ZAPTXES1); }
void RPCConsole::walletZaptxes2() { restartWithRepairOption(ZAPTXES2); }
void RPCConsole::walletUpgrade() { restartWithRepairOption(UPGRADEWALLET); }
void RPCConsole::walletReindex() { restartWithRepairOption(REINDEX); }
