// FerroxGUI: the main window. Wallet mode (the default) holds the tabs toolbar over the wallet
// pages; node-only mode ("-disablewallet") has no toolbar and no "T&ools" menu and shows the debug
// window as its central widget. The window owns the debug window, the command-line help dialog,
// the sync overlay, the tray icon with its notificator and the status bar (unit, encryption, HD,
// connections and blocks indicators, the sync label and bar). It is the one handler of the core's
// ShowMessageBox and AskQuestion from construction to destruction: a modal message blocks the
// calling thread until answered (a direct call on the GUI thread), unless that thread holds a lock
// the GUI thread may wait for; others are queued.
//
// In wallet mode the wallet frame under the toolbar holds the wallet pages; the wallet actions and
// page slots reach it (in node-only mode they only check their action). The application connects
// quitRequested (Exit, a close without MinimizeOnClose, the shutdown poll) and requestedRestart.
// GUI thread only, except ThreadSafeMessageBox.
#ifndef ZORVANE_QT_FERROX_GUI_H
#define ZORVANE_QT_FERROX_GUI_H

#include "qt/core_message_queue.h"
#include "util/amount.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QStringList>
#include <QSystemTrayIcon>

#include <boost/signals2/connection.hpp>

#include <string>
#include <vector>

class ClientModel;
class HelpMessageDialog;
class ModalOverlay;
class NetworkStyle;
class Notificator;
class PlatformStyle;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QProgressDialog;
class RPCConsole;
class SendCoinsRecipient;
class UnitDisplayStatusBarControl;
class WalletFrame;
class WalletModel;

namespace GUIUtil {
class ClickableLabel;
class ClickableProgressBar;
} // namespace GUIUtil

class FerroxGUI : public QMainWindow
{
    Q_OBJECT

public:
    static const QString defaultWalletName;
    static const std::string defaultUiPlatform;

    explicit FerroxGUI(const PlatformStyle* platformStyle, const NetworkStyle* networkStyle, QWidget* parent = nullptr);
    ~FerroxGUI() override;

    // A model's block count and the synchronisation's current state are shown at once. Null
    // detaches the window (at shutdown); the status bar keeps its last content.
    void setClientModel(ClientModel* clientModel);
    // False while there is no wallet frame. The new view shows the synchronisation's current state.
    bool addWallet(const QString& name, WalletModel* walletModel);
    bool setCurrentWallet(const QString& name);
    void removeAllWallets();

    // The handler of the core's message signals: the caption and message go to message() on the
    // GUI thread with the secure bit cleared. True only for a modal message answered with Ok.
    // Modal messages of other threads are shown one at a time, in the order they came; the calling
    // thread waits for the answer unless it holds a critical section (HoldsCriticalSection), which
    // the GUI thread may be waiting for: then it gets false at once, a question's box shows its
    // nonInteractiveMessage (when given) with an Ok button alone, and during a stop that a failure
    // forced the box is a pending failure report until it was answered.
    static bool ThreadSafeMessageBox(FerroxGUI* gui, const std::string& message, const std::string& caption,
                                     unsigned int style, const std::string& nonInteractiveMessage = "");
    // The notification text of a wallet transaction and its title.
    static QString transactionNoticeText(const QString& date, int unit, const CAmount& amount, const QString& type,
                                         const QString& address, const QString& label);
    static QString transactionNoticeTitle(const CAmount& amount);

    bool isWalletMode() const { return enableWallet; }
    // Null in node-only mode.
    WalletFrame* walletFrameWidget() const { return walletFrame; }
    RPCConsole* debugWindow() const { return rpcConsole; }
    ModalOverlay* syncOverlay() const { return modalOverlay; }
    QSystemTrayIcon* systemTrayIcon() const { return trayIcon; }
    QProgressDialog* currentProgressDialog() const { return progressDialog; }
    // Whether the desktop shows tray icons; without one, hiding to the tray minimises instead.
    bool hasSystemTray() const { return trayHostAvailable; }
    void setSystemTrayAvailable(bool available) { trayHostAvailable = available; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* e) override;

Q_SIGNALS:
    void receivedURI(const QString& uri);
    void requestedRestart(QStringList args);
    // The application should quit (and then run its ordered shutdown).
    void quitRequested();

public Q_SLOTS:
    void setNumConnections(int count);
    void setNetworkActive(bool networkActive);
    // Emits requestedRestart unless a shutdown was already requested.
    void handleRestart(QStringList args);
    void setNumBlocks(int count, const QDateTime& blockDate, double nVerificationProgress, bool headers);
    void setAdditionalDataSyncProgress(double nSyncProgress);
    // A modal style runs a box and writes through ret (when not null) whether it closed with Ok;
    // other styles are notifications. After a termination signal no box is shown, and one that is
    // open closes: the answer is false.
    void message(const QString& title, const QString& message, unsigned int style, bool* ret);
    void message(const QString& title, const QString& msg, unsigned int style) { message(title, msg, style, nullptr); }
    void setHDStatus(int hdEnabled);
    void setEncryptionStatus(int status);
    bool handlePaymentRequest(const SendCoinsRecipient& recipient);
    void incomingTransaction(const QString& date, int unit, const CAmount& amount, const QString& type,
                             const QString& address, const QString& label);

private Q_SLOTS:
    void gotoOverviewPage();
    void gotoHistoryPage();
    void gotoMasternodePage();
    void gotoReceiveCoinsPage();
    void gotoSendCoinsPage(QString addr);
    void gotoSendCoinsPage() { gotoSendCoinsPage(QString()); }
    void gotoSignMessageTab(QString addr);
    void gotoSignMessageTab() { gotoSignMessageTab(QString()); }
    void gotoVerifyMessageTab(QString addr);
    void gotoVerifyMessageTab() { gotoVerifyMessageTab(QString()); }
    void openClicked();
    void optionsClicked();
    void aboutClicked();
    void showDebugWindow();
    void showInfo();
    void showConsole();
    void showGraph();
    void showPeers();
    void showRepair();
    void showConfEditor();
    void showMNConfEditor();
    void showBackups();
    void showHelpMessageClicked();
    void showCloakPayHelpClicked();
    void trayIconActivated(QSystemTrayIcon::ActivationReason reason);

public Q_SLOTS:
    void showNormalIfMinimized(bool fToggleHidden);
    void showNormalIfMinimized() { showNormalIfMinimized(false); }
    void toggleHidden();
    // Polled by the application every 200 ms: a requested shutdown hides the debug window and
    // asks the application to quit; after a stop that a failure forced, only once no failure
    // report is pending and no modal box is open, so that the user has read why. A termination
    // signal quits at once.
    void detectShutdown();
    // 0 opens a dialog (closing one still open), 100 closes it, other values move it.
    void showProgress(const QString& title, int nProgress);
    void setTrayIconVisible(bool fHideTrayIcon);
    void toggleNetworkActive();
    void showModalOverlay();

private:
    void createActions();
    void createMenuBar();
    void createToolBars();
    void createTrayIcon(const NetworkStyle* networkStyle);
    void fillTrayIconMenu();
    void createStatusBar();
    void enableWalletActions(bool enabled);
    void subscribeToCoreSignals();
    void unsubscribeFromCoreSignals();
    void updateConnectionsIcon();
    void updateHeaderSyncLabel();
    void setIndicatorIcon(QLabel* label, const QIcon& icon, const QString& name);
    void setSpinnerIcon();
    // The sync label and bar share one tool tip with the blocks indicator.
    void setSyncToolTip(const QString& tooltip);
    // The synchronisation tracker's current stage and progress, shown as if its notice had just
    // come: it raises one only when it moves, so a finish during start-up comes before anything
    // listens. Nothing without a client model.
    void showCurrentSyncStage();
    bool masternodesTabShown() const;
    // The wallet actions' connections to the frame (wallet mode).
    void connectWalletActions();
    // Hides (or, without a tray, minimises) the window.
    void hideToTray();
    // One box of coreMessages; true when answered with Ok.
    bool showCoreMessage(const CoreMessageQueue::Message& box);

    const bool enableWallet;
    ClientModel* clientModel = nullptr;
    WalletFrame* walletFrame = nullptr;
    UnitDisplayStatusBarControl* unitDisplayControl = nullptr;
    QLabel* labelWalletEncryptionIcon = nullptr;
    QLabel* labelWalletHDStatusIcon = nullptr;
    GUIUtil::ClickableLabel* labelConnectionsIcon = nullptr;
    GUIUtil::ClickableLabel* labelBlocksIcon = nullptr;
    QLabel* progressBarLabel = nullptr;
    GUIUtil::ClickableProgressBar* progressBar = nullptr;
    QPointer<QProgressDialog> progressDialog;

    QMenuBar* appMenuBar = nullptr;
    QAction* overviewAction = nullptr;
    QAction* historyAction = nullptr;
    QAction* masternodeAction = nullptr;
    QAction* quitAction = nullptr;
    QAction* sendCoinsAction = nullptr;
    QAction* sendCoinsMenuAction = nullptr;
    QAction* usedSendingAddressesAction = nullptr;
    QAction* usedReceivingAddressesAction = nullptr;
    QAction* signMessageAction = nullptr;
    QAction* verifyMessageAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* receiveCoinsAction = nullptr;
    QAction* receiveCoinsMenuAction = nullptr;
    QAction* optionsAction = nullptr;
    QAction* toggleHideAction = nullptr;
    QAction* encryptWalletAction = nullptr;
    QAction* backupWalletAction = nullptr;
    QAction* changePassphraseAction = nullptr;
    QAction* unlockWalletAction = nullptr;
    QAction* lockWalletAction = nullptr;
    QAction* aboutQtAction = nullptr;
    QAction* openInfoAction = nullptr;
    QAction* openRPCConsoleAction = nullptr;
    QAction* openGraphAction = nullptr;
    QAction* openPeersAction = nullptr;
    QAction* openRepairAction = nullptr;
    QAction* openConfEditorAction = nullptr;
    QAction* openMNConfEditorAction = nullptr;
    QAction* showBackupsAction = nullptr;
    QAction* openAction = nullptr;
    QAction* showHelpMessageAction = nullptr;

    QSystemTrayIcon* trayIcon = nullptr;
    QMenu* trayIconMenu = nullptr;
    Notificator* notificator = nullptr;
    RPCConsole* rpcConsole = nullptr;
    HelpMessageDialog* helpMessageDialog = nullptr;
    ModalOverlay* modalOverlay = nullptr;
    int prevBlocks = 0;
    int spinnerFrame = 0;
    const PlatformStyle* platformStyle;
    bool trayHostAvailable;
    std::vector<boost::signals2::connection> coreConnections;
    // The modal messages of the core's threads; a child of the window.
    CoreMessageQueue* coreMessages = nullptr;
};

#endif // ZORVANE_QT_FERROX_GUI_H
