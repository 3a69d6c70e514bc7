// RPCConsole: the debug window, a top-level widget with five tabs: the node's information, the
// RPC console, the traffic graph with byte totals, the peers (details, disconnect and ban) with the
// banned subnets, and the wallet-repair restarts.
//
// GUI thread only, except the command thread: it runs the RPCExecutor, which the window reaches
// by queued signals only, so commands run one at a time in typing order and their replies come
// back in that order. The thread runs from attaching a client model until detaching it (null),
// which waits for its end; the main window detaches before the node shuts down. The console's
// timer factory is registered from construction to destruction. The console keeps its history
// in memory only; the one thing it stores is the font size ("consoleFontSize"), and it logs no
// command line.
#ifndef ZORVANE_QT_RPC_CONSOLE_H
#define ZORVANE_QT_RPC_CONSOLE_H

#include "net/node.h"
#include "qt/rpc_executor.h"

#include <QItemSelection>
#include <QList>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include <memory>

class ClientModel;
struct CPeerRowStats;
class PlatformStyle;
class QCompleter;
class QMenu;
class QtRPCTimerInterface;

namespace Ui {
class RPCConsole;
}

class RPCConsole : public QWidget
{
    Q_OBJECT

public:
    explicit RPCConsole(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~RPCConsole() override;

    // Null detaches (and ends the command thread). A model without peer or ban table model only
    // reaches the traffic graph.
    void setClientModel(ClientModel* model);

    enum MessageClass { MC_ERROR = ::MC_ERROR, MC_DEBUG = ::MC_DEBUG, CMD_REQUEST = ::CMD_REQUEST,
                        CMD_REPLY = ::CMD_REPLY, CMD_ERROR = ::CMD_ERROR };
    enum TabTypes { TAB_INFO = 0, TAB_CONSOLE = 1, TAB_GRAPH = 2, TAB_PEERS = 3, TAB_REPAIR = 4 };

    // "cmd-request", "cmd-reply", "cmd-error", or "misc" for any other category.
    static QString categoryStyleClass(int category);
    // Powers of 1024, integer division: "1023 B", "1 KB", "1023 KB", "1 MB", "1 GB".
    static QString formatByteCount(quint64 bytes);

    // What the console holds now (tests and the main window read them).
    const QStringList& commandHistory() const { return history; }
    int fontSizePoints() const { return consoleFontSize; }
    bool isCommandThreadRunning() const { return thread.isRunning(); }

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private Q_SLOTS:
    void on_lineEdit_returnPressed();
    void on_tabWidget_currentChanged(int index);
    void on_openDebugLogfileButton_clicked();
    void on_sldGraphRange_valueChanged(int value);
    void updateTrafficStats(quint64 totalBytesIn, quint64 totalBytesOut);
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showPeersTableContextMenu(const QPoint& point);
    void showBanTableContextMenu(const QPoint& point);
    void showOrHideBanTableIfRequired();
    void clearSelectedNode();

public Q_SLOTS:
    void clear(bool clearHistory);
    void clear() { clear(true); }
    void fontBigger();
    void fontSmaller();
    // Sizes outside 4 to 40 points are ignored.
    void setFontSize(int newSize);
    void walletSalvage();
    void walletRescan();
    void walletZaptxes1();
    void walletZaptxes2();
    void walletUpgrade();
    void walletReindex();
    // One row: time, the category's icon, the text (escaped unless html).
    void message(int category, const QString& message, bool html);
    void message(int category, const QString& msg) { message(category, msg, false); }
    void setNumConnections(int count);
    void setNetworkActive(bool networkActive);
    void setMasternodeCount(const QString& strMasternodes);
    void setNumBlocks(int count, const QDateTime& blockDate, double nVerificationProgress, bool headers);
    void setMempoolSize(long numberOfTxs, size_t dynUsage);
    void browseHistory(int offset);
    void scrollToEnd();
    void peerSelected(const QItemSelection& selected, const QItemSelection& deselected);
    void peerLayoutAboutToChange();
    void peerLayoutChanged();
    void disconnectSelectedNode();
    void banSelectedNode(int bantime);
    void unbanSelectedNode();
    void setTabFocus(TabTypes tabType);

Q_SIGNALS:
    void stopExecutor();
    void cmdRequest(const QString& command);
    // The arguments to restart the program with (a wallet repair).
    void handleRestart(QStringList args);

private:
    // The console's part of construction: the stored font size, then a clear screen.
    void setupConsole();
    // The command names as the command line's completions.
    void attachCompleter();
    void startCommandThread();
    // Asks the command thread to end once its command returns and waits for it, keeping the
    // program's windows painted meanwhile.
    void stopCommandThread();
    void attachPeerTable();
    void attachBanTable();
    void showConnectionCounts();
    void setTrafficRange(int rangeIndex);
    void showPeerDetails(const CPeerRowStats* stats);
    void restartWithRepairOption(const QString& option);
    void registerConsoleImages();

    std::unique_ptr<Ui::RPCConsole> ui;
    ClientModel* clientModel = nullptr;
    QStringList history;
    int historyPtr = 0;
    QList<NodeId> cachedNodeids;
    const PlatformStyle* platformStyle;
    std::unique_ptr<QtRPCTimerInterface> rpcTimerInterface;
    QMenu* peersTableContextMenu = nullptr;
    QMenu* banTableContextMenu = nullptr;
    int consoleFontSize = 0;
    QCompleter* autoCompleter = nullptr;
    QThread thread;
};

#endif // ZORVANE_QT_RPC_CONSOLE_H
