// The main window's construction, actions, menus, pages and window behaviour.
#include "qt/ferrox_gui.h"

#include "qt/client_model.h"
#include "qt/clickable_widgets.h"
#include "qt/desktop_helpers.h"
#include "qt/gui_settings.h"
#include "qt/help_message_dialog.h"
#include "qt/modal_overlay.h"
#include "qt/network_style.h"
#include "qt/open_uri_dialog.h"
#include "qt/options_dialog.h"
#include "qt/options_model.h"
#include "qt/platform_style.h"
#include "qt/open_uri_dialog.h"
#include "qt/rpc_console.h"
#include "qt/wallet_frame.h"
#include "qt/widget_helpers.h"

#include "util/arguments.h"
#include "util/shutdown.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

const QString FerroxGUI::defaultWalletName = QStringLiteral("~Default");
const std::string FerroxGUI::defaultUiPlatform = "windows";

namespace {

// With the theme "mrvblue" the name "send" becomes ":/icons/mrvblue/send" in the program's
// resources. A name that is not there gives an icon that draws nothing, with no error reported.
QIcon ThemedIcon(const QString& name)
{
    return QIcon(QStringLiteral(":/icons/") + GUIUtil::getThemeName() + QLatin1Char('/') + name);
}

// An action with its icon (may be empty) and status tip, a child of the window.
QAction* MakeAction(QObject* parent, const QIcon& icon, const QString& text, const QString& statusTip)
{
    auto* action = new QAction(icon, text, parent);
    action->setStatusTip(statusTip);
    return action;
}

// A page action: checkable, in the exclusive group, tool tip equal to the status tip.
QAction* MakePageAction(QActionGroup* group, const QString& icon, const QString& text, const QString& tip, int key)
{
    // The parent is the group, not the window; createActions() makes the group a child of the
    // window, so page actions are still deleted along with it.
    QAction* action = MakeAction(group, ThemedIcon(icon), text, tip);
    action->setToolTip(tip);
    action->setCheckable(true);
    // The keys createActions() passes make these Alt+1 for the overview up to Alt+5 for the
    // masternodes.
    action->setShortcut(QKeySequence(Qt::ALT + key));
    // A QActionGroup is exclusive by default: checking one page action unchecks the one before.
    // The goto functions rely on this and only ever check their own action.
    group->addAction(action);
    return action;
}

// The menu twin of a page action: same icon, text and tips, neither checkable nor grouped.
QAction* MakeMenuTwin(QObject* parent, const QString& icon, const QAction* page)
{
    // Text and tip are copied once, here; a later change to the page action does not reach its
    // twin.
    QAction* twin = MakeAction(parent, ThemedIcon(icon), page->text(), page->statusTip());
    twin->setToolTip(twin->statusTip());
    return twin;
}

} // namespace

// The order of the steps matters. The console and the wallet frame must exist before
// createActions() connects to them, and the actions before the menus and the tool bar take them.
// The overlay comes after createToolBars(), because with a wallet the central widget it is given
// is set only there.
FerroxGUI::FerroxGUI(const PlatformStyle* style, const NetworkStyle* networkStyle, QWidget* parent)
    : QMainWindow(parent), enableWallet(!GetArgBool("-disablewallet", false)), platformStyle(style),
      trayHostAvailable(QSystemTrayIcon::isSystemTrayAvailable())
{
    setStyleSheet(GUIUtil::loadStyleSheet());
    // Uses the same key under which the destructor saves the placement; the two have to change
    // together.
    GUIUtil::restoreWindowPlacement(QStringLiteral("nWindow"), QSize(850, 550), this);

    // With the wallet enabled and -windowtitle=Lab the untranslated title reads "Zorvane Core -
    // Wallet - Lab", followed by a space and the network's own text.
    QString windowTitle = tr("Zorvane Core") + QStringLiteral(" - ") + (enableWallet ? tr("Wallet") : tr("Node"));
    const QString userTitle = QString::fromStdString(GetArgString("-windowtitle", ""));
    if (!userTitle.isEmpty()) windowTitle += QStringLiteral(" - ") + userTitle;
    windowTitle += QLatin1Char(' ') + networkStyle->getTitleAddText();
    setWindowIcon(networkStyle->getTrayAndWindowIcon());
    setWindowTitle(windowTitle);

    // Has no parent, so that with a wallet it is a separate top-level window. In node-only mode it
    // becomes the central widget instead, and the main window takes it over.
    rpcConsole = new RPCConsole(platformStyle, nullptr);
    helpMessageDialog = new HelpMessageDialog(this, HelpMessageDialog::cmdline);
    // walletFrame is set only here. The methods below test it for null to tell node-only mode,
    // where wallet requests are ignored or answered with false.
    if (enableWallet) {
        walletFrame = new WalletFrame(platformStyle, this);
    } else {
        setCentralWidget(rpcConsole);
    }
    setAcceptDrops(true);

    createActions();
    createMenuBar();
    createToolBars();
    createTrayIcon(networkStyle);
    createStatusBar();
    installEventFilter(this);
    // The wallet actions stay disabled until addWallet() turns them on.
    enableWalletActions(false);
    // Created before the core signals are subscribed, so a message raised on another thread finds
    // the queue ready. It is a child of the window and goes with it, dropping whatever was not yet
    // shown.
    coreMessages = new CoreMessageQueue([this](const CoreMessageQueue::Message& box) { return showCoreMessage(box); },
                                        this);
    subscribeToCoreSignals();
    connect(labelConnectionsIcon, &GUIUtil::ClickableLabel::clicked, this, &FerroxGUI::showPeers);

    modalOverlay = new ModalOverlay(centralWidget());
    if (walletFrame) {
        connect(walletFrame, &WalletFrame::requestedSyncWarningInfo, this, &FerroxGUI::showModalOverlay);
        connect(labelBlocksIcon, &GUIUtil::ClickableLabel::clicked, this, &FerroxGUI::showModalOverlay);
        connect(progressBar, &GUIUtil::ClickableProgressBar::clicked, this, &FerroxGUI::showModalOverlay);
    }
}

FerroxGUI::~FerroxGUI()
{
    // Comes first, so that no core signal calls into a window that is already being taken apart.
    unsubscribeFromCoreSignals();
    GUIUtil::saveWindowPlacement(QStringLiteral("nWindow"), this);
    if (trayIcon) trayIcon->hide();
    // In node-only mode the debug window is the central widget: take it back before deleting it.
    if (!enableWallet) takeCentralWidget();
    // By now the console has no parent in either mode, so nothing else deletes it.
    delete rpcConsole;
}

// Reads the stored setting afresh on each call, so the answer can change while the window lives.
// masternodeAction, however, is created only if the setting was on in createActions(); callers
// therefore check both the setting and the pointer.
bool FerroxGUI::masternodesTabShown() const
{
    return ReadSetting(QSettings(), "fShowMasternodesTab").toBool();
}

void FerroxGUI::createActions()
{
    auto* tabGroup = new QActionGroup(this);
    // Qt runs slots in the order they were connected, so the window is brought up before the page
    // changes. The overload without parameters is chosen on purpose: the bool one would receive
    // the checked flag of triggered() as fToggleHidden, and a click on a page button, which leaves
    // it checked, could then hide the window.
    auto pageSlot = [this](QAction* action, void (FerroxGUI::*slot)()) {
        connect(action, &QAction::triggered, this, qOverload<>(&FerroxGUI::showNormalIfMinimized));
        connect(action, &QAction::triggered, this, slot);
    };

    overviewAction = MakePageAction(tabGroup, QStringLiteral("overview"), tr("&Overview"),
                                    tr("Show general overview of wallet"), Qt::Key_1);
    sendCoinsAction = MakePageAction(tabGroup, QStringLiteral("send"), tr("&Send"),
                                     tr("Send coins to a Zorvane address"), Qt::Key_2);
    sendCoinsMenuAction = MakeMenuTwin(this, QStringLiteral("send"), sendCoinsAction);
    receiveCoinsAction = MakePageAction(tabGroup, QStringLiteral("receiving_addresses"), tr("&Receive"),
                                        tr("Request payments (generates QR codes and zorvane: URIs)"), Qt::Key_3);
    receiveCoinsMenuAction = MakeMenuTwin(this, QStringLiteral("receiving_addresses"), receiveCoinsAction);
    historyAction = MakePageAction(tabGroup, QStringLiteral("history"), tr("&Transactions"),
                                   tr("Browse transaction history"), Qt::Key_4);
    if (masternodesTabShown()) {
        masternodeAction = MakePageAction(tabGroup, QStringLiteral("masternodes"), tr("&Masternodes"),
                                          tr("Browse masternodes"), Qt::Key_5);
        pageSlot(masternodeAction, &FerroxGUI::gotoMasternodePage);
    }
    pageSlot(overviewAction, &FerroxGUI::gotoOverviewPage);
    pageSlot(sendCoinsAction, qOverload<>(&FerroxGUI::gotoSendCoinsPage));
    pageSlot(sendCoinsMenuAction, qOverload<>(&FerroxGUI::gotoSendCoinsPage));
    pageSlot(receiveCoinsAction, &FerroxGUI::gotoReceiveCoinsPage);
    pageSlot(receiveCoinsMenuAction, &FerroxGUI::gotoReceiveCoinsPage);
    pageSlot(historyAction, &FerroxGUI::gotoHistoryPage);

    quitAction = MakeAction(this, ThemedIcon(QStringLiteral("quit")), tr("E&xit"), tr("Quit application"));
    quitAction->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Q));
    // On macOS the menu roles move Exit, About, About Qt and Options into the application menu; on
    // other platforms the entries stay where createMenuBar() puts them.
    quitAction->setMenuRole(QAction::QuitRole);
    aboutAction = MakeAction(this, ThemedIcon(QStringLiteral("about")), tr("&About Zorvane Core"),
                             tr("Show information about Zorvane Core"));
    aboutAction->setMenuRole(QAction::AboutRole);
    aboutAction->setEnabled(false);
    aboutQtAction = MakeAction(this, ThemedIcon(QStringLiteral("about_qt")), tr("About &Qt"), tr("Show information about Qt"));
    aboutQtAction->setMenuRole(QAction::AboutQtRole);
    optionsAction = MakeAction(this, ThemedIcon(QStringLiteral("options")), tr("&Options..."),
                               tr("Modify configuration options for Zorvane Core"));
    optionsAction->setMenuRole(QAction::PreferencesRole);
    optionsAction->setEnabled(false);
    toggleHideAction = MakeAction(this, ThemedIcon(QStringLiteral("about")), tr("&Show / Hide"),
                                  tr("Show or hide the main Window"));

    encryptWalletAction = MakeAction(this, ThemedIcon(QStringLiteral("lock_closed")), tr("&Encrypt Wallet..."),
                                     tr("Encrypt the private keys that belong to your wallet"));
    encryptWalletAction->setCheckable(true);
    backupWalletAction = MakeAction(this, ThemedIcon(QStringLiteral("filesave")), tr("&Backup Wallet..."),
                                    tr("Backup wallet to another location"));
    changePassphraseAction = MakeAction(this, ThemedIcon(QStringLiteral("key")), tr("&Change Passphrase..."),
                                        tr("Change the passphrase used for wallet encryption"));
    unlockWalletAction = new QAction(tr("&Unlock Wallet..."), this);
    unlockWalletAction->setToolTip(tr("Unlock wallet"));
    lockWalletAction = new QAction(tr("&Lock Wallet"), this);
    signMessageAction = MakeAction(this, ThemedIcon(QStringLiteral("edit")), tr("Sign &message..."),
                                   tr("Sign messages with your Zorvane addresses to prove you own them"));
    verifyMessageAction = MakeAction(this, ThemedIcon(QStringLiteral("transaction_0")), tr("&Verify message..."),
                                     tr("Verify messages to ensure they were signed with specified Zorvane addresses"));

    openInfoAction = MakeAction(this, QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation),
                                tr("&Information"), tr("Show diagnostic information"));
    openRPCConsoleAction = MakeAction(this, ThemedIcon(QStringLiteral("debugwindow")), tr("&Debug console"),
                                      tr("Open debugging console"));
    openGraphAction = MakeAction(this, ThemedIcon(QStringLiteral("connect_4")), tr("&Network Monitor"),
                                 tr("Show network monitor"));
    openPeersAction = MakeAction(this, ThemedIcon(QStringLiteral("connect_4")), tr("&Peers list"), tr("Show peers info"));
    openRepairAction = MakeAction(this, ThemedIcon(QStringLiteral("options")), tr("Wallet &Repair"),
                                  tr("Show wallet repair options"));
    // Together with About and Options these stay disabled until showEvent() enables them.
    for (QAction* tool : {openInfoAction, openRPCConsoleAction, openGraphAction, openPeersAction, openRepairAction}) {
        tool->setEnabled(false);
    }
    openConfEditorAction = MakeAction(this, ThemedIcon(QStringLiteral("edit")), tr("Open Wallet &Configuration File"),
                                      tr("Open configuration file"));
    openMNConfEditorAction = MakeAction(this, ThemedIcon(QStringLiteral("edit")),
                                        tr("Open &Masternode Configuration File"), tr("Open Masternode configuration file"));
    showBackupsAction = MakeAction(this, ThemedIcon(QStringLiteral("browse")), tr("Show Automatic &Backups"),
                                   tr("Show automatically created wallet backups"));
    usedSendingAddressesAction = MakeAction(this, ThemedIcon(QStringLiteral("address-book")), tr("&Sending addresses..."),
                                            tr("Show the list of used sending addresses and labels"));
    usedReceivingAddressesAction = MakeAction(this, ThemedIcon(QStringLiteral("address-book")),
                                              tr("&Receiving addresses..."),
                                              tr("Show the list of used receiving addresses and labels"));
    openAction = MakeAction(this, QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon), tr("Open &URI..."),
                            tr("Open a zorvane: URI or payment request"));
    showHelpMessageAction = MakeAction(
        this, QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation), tr("&Command-line options"),
        tr("Show the Zorvane Core help message to get a list with possible Zorvane Core command-line options"));
    // Keeps Qt on macOS from guessing a role from the text and moving the entry into the
    // application menu.
    showHelpMessageAction->setMenuRole(QAction::NoRole);

    connect(quitAction, &QAction::triggered, this, &FerroxGUI::quitRequested);
    // With a wallet the console is a window of its own and would otherwise stay on the screen
    // after the user chose to quit.
    connect(quitAction, &QAction::triggered, rpcConsole, &QWidget::hide);
    connect(aboutAction, &QAction::triggered, this, &FerroxGUI::aboutClicked);
    connect(aboutQtAction, &QAction::triggered, qApp, &QApplication::aboutQt);
    connect(optionsAction, &QAction::triggered, this, &FerroxGUI::optionsClicked);
    connect(toggleHideAction, &QAction::triggered, this, &FerroxGUI::toggleHidden);
    connect(showHelpMessageAction, &QAction::triggered, this, &FerroxGUI::showHelpMessageClicked);
    connect(openInfoAction, &QAction::triggered, this, &FerroxGUI::showInfo);
    connect(openRPCConsoleAction, &QAction::triggered, this, &FerroxGUI::showConsole);
    connect(openGraphAction, &QAction::triggered, this, &FerroxGUI::showGraph);
    connect(openPeersAction, &QAction::triggered, this, &FerroxGUI::showPeers);
    connect(openRepairAction, &QAction::triggered, this, &FerroxGUI::showRepair);
    connect(openConfEditorAction, &QAction::triggered, this, &FerroxGUI::showConfEditor);
    connect(openMNConfEditorAction, &QAction::triggered, this, &FerroxGUI::showMNConfEditor);
    connect(showBackupsAction, &QAction::triggered, this, &FerroxGUI::showBackups);
    if (enableWallet) connect(openAction, &QAction::triggered, this, &FerroxGUI::openClicked);
    connect(rpcConsole, &RPCConsole::handleRestart, this, &FerroxGUI::handleRestart);
    // walletFrame was created by the constructor just before, and only with a wallet;
    // connectWalletActions() uses it without a check.
    if (walletFrame) connectWalletActions();

    // Ctrl+Shift+I, C, G, P and R open the matching console tab. These shortcuts are separate from
    // the tool actions, so they also work in node-only mode, where the menu bar has no Tools menu.
    // They belong to this window and fire only while it is the active one.
    const std::pair<int, void (FerroxGUI::*)()> tabKeys[] = {
        {Qt::Key_I, &FerroxGUI::showInfo}, {Qt::Key_C, &FerroxGUI::showConsole}, {Qt::Key_G, &FerroxGUI::showGraph},
        {Qt::Key_P, &FerroxGUI::showPeers}, {Qt::Key_R, &FerroxGUI::showRepair}};
    for (const auto& [key, slot] : tabKeys) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + key), this);
        connect(shortcut, &QShortcut::activated, this, slot);
    }
}

void FerroxGUI::connectWalletActions()
{
    connect(encryptWalletAction, &QAction::triggered, walletFrame, &WalletFrame::encryptWallet);
    connect(backupWalletAction, &QAction::triggered, walletFrame, &WalletFrame::backupWallet);
    connect(changePassphraseAction, &QAction::triggered, walletFrame, &WalletFrame::changePassphrase);
    connect(unlockWalletAction, &QAction::triggered, walletFrame, &WalletFrame::unlockWallet);
    connect(lockWalletAction, &QAction::triggered, walletFrame, &WalletFrame::lockWallet);
    connect(signMessageAction, &QAction::triggered, this, qOverload<>(&FerroxGUI::gotoSignMessageTab));
    connect(verifyMessageAction, &QAction::triggered, this, qOverload<>(&FerroxGUI::gotoVerifyMessageTab));
    connect(usedSendingAddressesAction, &QAction::triggered, walletFrame, &WalletFrame::usedSendingAddresses);
    connect(usedReceivingAddressesAction, &QAction::triggered, walletFrame, &WalletFrame::usedReceivingAddresses);
}

void FerroxGUI::createMenuBar()
{
    appMenuBar = menuBar();
    QMenu* file = appMenuBar->addMenu(tr("&File"));
    // createActions() builds the wallet actions in both modes; node-only mode just leaves them out
    // of the menus. There the File menu holds only Exit, the Settings menu only Options, and the
    // Tools menu is missing.
    if (enableWallet) {
        file->addActions({openAction, backupWalletAction, signMessageAction, verifyMessageAction});
        file->addSeparator();
        file->addActions({usedSendingAddressesAction, usedReceivingAddressesAction});
        file->addSeparator();
    }
    file->addAction(quitAction);

    QMenu* settings = appMenuBar->addMenu(tr("&Settings"));
    if (enableWallet) {
        settings->addActions({encryptWalletAction, changePassphraseAction, unlockWalletAction, lockWalletAction});
        settings->addSeparator();
    }
    settings->addAction(optionsAction);

    if (enableWallet) {
        // Alt+T belongs to the pages: the send page's "Pay &To:" and the masternodes' "S&tart alias".
        QMenu* tools = appMenuBar->addMenu(tr("T&ools"));
        tools->addActions({openInfoAction, openRPCConsoleAction, openGraphAction, openPeersAction, openRepairAction});
        tools->addSeparator();
        tools->addActions({openConfEditorAction, openMNConfEditorAction, showBackupsAction});
    }

    QMenu* help = appMenuBar->addMenu(tr("&Help"));
    help->addAction(showHelpMessageAction);
    help->addSeparator();
    help->addActions({aboutAction, aboutQtAction});
}

void FerroxGUI::createToolBars()
{
    // In node-only mode the console is already the central widget, and the setCentralWidget() call
    // below would replace it; there is also no wallet frame to place.
    if (!enableWallet) return;
    auto* toolbar = new QToolBar(tr("Tabs toolbar"), this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->addActions({overviewAction, sendCoinsAction, receiveCoinsAction, historyAction});
    if (masternodeAction) toolbar->addAction(masternodeAction);
    toolbar->setMovable(false);
    // setChecked() does not emit triggered(), so this only marks the button and opens no page.
    overviewAction->setChecked(true);

    // The tool bar sits in a plain layout above the wallet frame, not in the main window's tool
    // bar area. The stretch of 1 gives the frame all the height the tool bar does not need.
    auto* container = new QWidget(this);
    auto* layout = new QVBoxLayout(container);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addWidget(walletFrame, 1);
    setCentralWidget(container);
}

// Needs trayIconMenu to exist already. Apart from the two page twins these are the same action
// objects the menu bar uses, so enabling or disabling one shows in both places. The twins stand in
// for the page actions because those are checkable and would show a check mark in this menu.
void FerroxGUI::fillTrayIconMenu()
{
    trayIconMenu->addAction(toggleHideAction);
    trayIconMenu->addSeparator();
    trayIconMenu->addActions({sendCoinsMenuAction, receiveCoinsMenuAction});
    trayIconMenu->addSeparator();
    trayIconMenu->addActions({signMessageAction, verifyMessageAction});
    trayIconMenu->addSeparator();
    trayIconMenu->addActions(
        {optionsAction, openInfoAction, openRPCConsoleAction, openGraphAction, openPeersAction, openRepairAction});
    trayIconMenu->addSeparator();
    trayIconMenu->addActions({openConfEditorAction, openMNConfEditorAction, showBackupsAction});
    trayIconMenu->addSeparator();
    trayIconMenu->addAction(quitAction);
}

// Switches everything that needs a loaded wallet. The unlock and lock actions are not in the list,
// so their state is not changed here.
void FerroxGUI::enableWalletActions(bool enabled)
{
    for (QAction* action : {overviewAction, sendCoinsAction, sendCoinsMenuAction, receiveCoinsAction,
                            receiveCoinsMenuAction, historyAction, encryptWalletAction, backupWalletAction,
                            changePassphraseAction, signMessageAction, verifyMessageAction,
                            usedSendingAddressesAction, usedReceivingAddressesAction, openAction}) {
        action->setEnabled(enabled);
    }
    // The pointer is null when the tab was off at start. If the setting was turned off since, the
    // action keeps the state it had.
    if (masternodeAction && masternodesTabShown()) masternodeAction->setEnabled(enabled);
}

// False in node-only mode or when the frame does not take the wallet; the sync display is
// refreshed only after the wallet was added.
bool FerroxGUI::addWallet(const QString& name, WalletModel* walletModel)
{
    if (!walletFrame) return false;
    enableWalletActions(true);
    if (!walletFrame->addWallet(name, walletModel)) return false;
    showCurrentSyncStage();
    return true;
}

bool FerroxGUI::setCurrentWallet(const QString& name)
{
    return walletFrame && walletFrame->setCurrentWallet(name);
}

void FerroxGUI::removeAllWallets()
{
    if (!walletFrame) return;
    // Disabled before the wallets go, so that no menu entry, button or shortcut can start
    // something on a wallet that is being removed.
    enableWalletActions(false);
    walletFrame->removeAllWallets();
}

bool FerroxGUI::handlePaymentRequest(const SendCoinsRecipient& recipient)
{
    if (!walletFrame || !walletFrame->handlePaymentRequest(recipient)) return false;
    // With false a window that is already in front stays there; true would send it to the tray. A
    // refused request returns above and leaves the window as it was.
    showNormalIfMinimized(false);
    gotoSendCoinsPage(QString());
    return true;
}

void FerroxGUI::handleRestart(QStringList args)
{
    // A restart asked for while the node is already stopping is dropped, so that it does not
    // compete with the shutdown under way.
    if (!ShutdownRequested()) Q_EMIT requestedRestart(args);
}

void FerroxGUI::gotoOverviewPage()
{
    // Page changes also come from code, as in handlePaymentRequest(), and not only from a click on
    // the button. Checking the action here keeps the tool bar in step with the page; after a click
    // it is already checked and nothing changes. The other goto functions do the same.
    overviewAction->setChecked(true);
    if (walletFrame) walletFrame->gotoOverviewPage();
}

void FerroxGUI::gotoHistoryPage()
{
    historyAction->setChecked(true);
    if (walletFrame) walletFrame->gotoHistoryPage();
}

void FerroxGUI::gotoMasternodePage()
{
    // Keeps the page closed while the setting is off, even if its button still exists. If the
    // setting was turned on after start, there is no button to check, but the frame is still asked
    // for the page.
    if (!masternodesTabShown()) return;
    if (masternodeAction) masternodeAction->setChecked(true);
    if (walletFrame) walletFrame->gotoMasternodePage();
}

void FerroxGUI::gotoReceiveCoinsPage()
{
    receiveCoinsAction->setChecked(true);
    if (walletFrame) walletFrame->gotoReceiveCoinsPage();
}

void FerroxGUI::gotoSendCoinsPage(QString addr)
{
    sendCoinsAction->setChecked(true);
    if (walletFrame) walletFrame->gotoSendCoinsPage(addr);
}

void FerroxGUI::gotoSignMessageTab(QString addr)
{
    // No page action is checked, as signing has no button in the tool bar; the mark stays on the
    // page last chosen.
    if (walletFrame) walletFrame->gotoSignMessageTab(addr);
}

void FerroxGUI::gotoVerifyMessageTab(QString addr)
{
    if (walletFrame) walletFrame->gotoVerifyMessageTab(addr);
}

void FerroxGUI::openClicked()
{
    OpenURIDialog dlg(this);
    // exec() returns zero when the dialog is cancelled, and then no URI is sent on.
    if (dlg.exec()) Q_EMIT receivedURI(dlg.getURI());
}

void FerroxGUI::optionsClicked()
{
    // showEvent() enables the Options entry without looking at the models, so a click can come
    // before the client model is set or after it was taken away. It then does nothing.
    if (!clientModel || !clientModel->getOptionsModel()) return;
    OptionsDialog dialog(this, enableWallet);
    dialog.setModel(clientModel->getOptionsModel());
    dialog.exec();
}

void FerroxGUI::aboutClicked()
{
    if (!clientModel) return;
    HelpMessageDialog dialog(this, HelpMessageDialog::about);
    dialog.exec();
}

void FerroxGUI::showCloakPayHelpClicked()
{
    if (!clientModel) return;
    HelpMessageDialog dialog(this, HelpMessageDialog::cloakpayInfo);
    dialog.exec();
}

void FerroxGUI::showHelpMessageClicked()
{
    // Opened with show(), so it does not block the window. It is the one instance made in the
    // constructor; a second click brings up the same dialog, and it needs no client model.
    helpMessageDialog->show();
}

// Brings the console up from any state: showNormal() undoes a minimized one, raise() lifts it
// above other windows and activateWindow() asks for the keyboard focus. The callers below choose
// the tab first, so that the window comes up with the right one.
void FerroxGUI::showDebugWindow()
{
    rpcConsole->showNormal();
    rpcConsole->show();
    rpcConsole->raise();
    rpcConsole->activateWindow();
}

void FerroxGUI::showInfo()
{
    rpcConsole->setTabFocus(RPCConsole::TAB_INFO);
    showDebugWindow();
}

void FerroxGUI::showConsole()
{
    rpcConsole->setTabFocus(RPCConsole::TAB_CONSOLE);
    showDebugWindow();
}

void FerroxGUI::showGraph()
{
    rpcConsole->setTabFocus(RPCConsole::TAB_GRAPH);
    showDebugWindow();
}

void FerroxGUI::showPeers()
{
    rpcConsole->setTabFocus(RPCConsole::TAB_PEERS);
    showDebugWindow();
}

void FerroxGUI::showRepair()
{
    rpcConsole->setTabFocus(RPCConsole::TAB_REPAIR);
    showDebugWindow();
}

void FerroxGUI::showConfEditor()
{
    GUIUtil::openConfigFile();
}

void FerroxGUI::showMNConfEditor()
{
    GUIUtil::openMasternodeConfigFile();
}

void FerroxGUI::showBackups()
{
    GUIUtil::openBackupsFolder();
}

void FerroxGUI::toggleNetworkActive()
{
    // Sets the opposite of the state the model reports at this moment; the window keeps no copy of
    // its own that could go stale.
    if (clientModel) clientModel->setNetworkActive(!clientModel->getNetworkActive());
}

void FerroxGUI::showNormalIfMinimized(bool fToggleHidden)
{
    // Does nothing while there is no client model. Otherwise the first case that fits decides: a
    // hidden, minimized or covered window is brought up whatever fToggleHidden says, and only one
    // that is none of these can be hidden. With true, as from toggleHidden(), a minimized window
    // is therefore restored by the first call, and a second call hides it if nothing covers it by
    // then.
    if (!clientModel) return;
    if (isHidden()) {
        show();
        activateWindow();
    } else if (isMinimized()) {
        showNormal();
        activateWindow();
    } else if (GUIUtil::isWindowCovered(this)) {
        GUIUtil::raiseWithOwnWindows(this);
        activateWindow();
    } else if (fToggleHidden) {
        hideToTray();
    }
}

void FerroxGUI::toggleHidden()
{
    showNormalIfMinimized(true);
}

void FerroxGUI::hideToTray()
{
    // Without a tray a hidden window would have no icon to bring it back, so it is minimized
    // instead. trayHostAvailable is set in the constructor, so a tray that appears later does not
    // count here.
    if (trayHostAvailable) {
        hide();
    } else {
        showMinimized();
    }
}

void FerroxGUI::showEvent(QShowEvent* event)
{
    // Runs each time the window is shown; enabling an enabled action again changes nothing.
    for (QAction* action : {openInfoAction, openRPCConsoleAction, openGraphAction, openPeersAction, openRepairAction,
                            aboutAction, optionsAction}) {
        action->setEnabled(true);
    }
    QMainWindow::showEvent(event);
}

void FerroxGUI::closeEvent(QCloseEvent* event)
{
    // Three outcomes. If the options do not ask to minimize on close, the program is asked to
    // quit. If they do but there is no tray, the close is refused and the window minimized. In all
    // other cases, including a window without options, the base class handles the close.
    OptionsModel* options = clientModel ? clientModel->getOptionsModel() : nullptr;
    if (options && !options->getMinimizeOnClose()) {
        // With a wallet the console is a separate window, and closing the main one would leave it
        // open.
        rpcConsole->close();
        Q_EMIT quitRequested();
    } else if (options && !trayHostAvailable) {
        // No tray to come back from: keep the window reachable on the task bar.
        event->ignore();
        // The zero timer puts the change off until the event loop runs again, after this close
        // event has been dealt with.
        QTimer::singleShot(0, this, &QWidget::showMinimized);
        return;
    }
    QMainWindow::closeEvent(event);
}

void FerroxGUI::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // The type check also makes the cast below valid: Qt sends window state changes as
    // QWindowStateChangeEvent.
    if (e->type() != QEvent::WindowStateChange || !clientModel || !clientModel->getOptionsModel()) return;
    if (!clientModel->getOptionsModel()->getMinimizeToTray() || !trayHostAvailable) return;
    auto* stateEvent = static_cast<QWindowStateChangeEvent*>(e);
    // Acts only on the step into the minimized state. From normal to minimized the old state lacks
    // the flag and the window is hidden; when it is restored, isMinimized() is false and nothing
    // happens.
    if (!(stateEvent->oldState() & Qt::WindowMinimized) && isMinimized()) {
        // Hidden from the event loop and not here, since the window is still in the middle of its
        // state change.
        QTimer::singleShot(0, this, &QWidget::hide);
        e->ignore();
    }
}
