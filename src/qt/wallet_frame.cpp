/*
 * Holds one WalletView per wallet name in a stack of pages, with mapWalletViews as the index by
 * name. The client model must be set before wallets are added, and a new wallet shows only after
 * setCurrentWallet(). Page changes and the sync warning go to all the views, while dialogs and
 * wallet operations go to the current one and do nothing when there is none.
 */
#include "qt/wallet_frame.h"

#include "qt/ferrox_gui.h"
#include "qt/wallet_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>

WalletFrame::WalletFrame(const PlatformStyle* style, FerroxGUI* guiIn)
    : QFrame(guiIn), gui(guiIn), platformStyle(style)
{
    auto* walletFrameLayout = new QHBoxLayout(this);
    setContentsMargins(0, 0, 0, 0);
    walletStack = new QStackedWidget(this);
    walletFrameLayout->setContentsMargins(0, 0, 0, 0);
    walletFrameLayout->addWidget(walletStack);

    // The first page of the stack, and so the one shown until a wallet is selected. It is not in
    // mapWalletViews.
    auto* noWallet = new QLabel(tr("No wallet has been loaded."));
    noWallet->setAlignment(Qt::AlignCenter);
    walletStack->addWidget(noWallet);
}

WalletFrame::~WalletFrame() = default;

void WalletFrame::setClientModel(ClientModel* model)
{
    // Views that already exist are not told; addWallet() hands this model to those created later.
    clientModel = model;
}

bool WalletFrame::addWallet(const QString& name, WalletModel* walletModel)
{
    // A name already in the map is refused, so an existing view is never replaced.
    if (!gui || !clientModel || !walletModel || mapWalletViews.contains(name)) return false;

    auto* walletView = new WalletView(platformStyle, this);
    walletView->setFerroxGUI(gui);
    walletView->setClientModel(clientModel);
    walletView->setWalletModel(walletModel);
    // A wallet added after the last showOutOfSyncWarning() call starts with the state remembered
    // from it.
    walletView->showOutOfSyncWarning(bOutOfSync);
    walletView->gotoOverviewPage();

    // The stack already has a page, so adding this one does not change what is shown.
    walletStack->addWidget(walletView);
    mapWalletViews[name] = walletView;

    // showNormalIfMinimized is overloaded; qOverload<>() picks the version without parameters.
    connect(walletView, &WalletView::showNormalIfMinimized, gui, qOverload<>(&FerroxGUI::showNormalIfMinimized));
    connect(walletView, &WalletView::outOfSyncWarningClicked, this, &WalletFrame::outOfSyncWarningClicked);
    return true;
}

bool WalletFrame::setCurrentWallet(const QString& name)
{
    // value() gives null for an unknown name without inserting it, as operator[] would.
    WalletView* walletView = mapWalletViews.value(name);
    if (!walletView) return false;
    walletStack->setCurrentWidget(walletView);
    walletView->updateEncryptionStatus();
    return true;
}

bool WalletFrame::removeWallet(const QString& name)
{
    WalletView* walletView = mapWalletViews.take(name);
    if (!walletView) return false;
    // removeWidget() takes the view out of the stack but does not delete it; the stack remains its
    // parent.
    walletStack->removeWidget(walletView);
    return true;
}

void WalletFrame::removeAllWallets()
{
    for (WalletView* walletView : mapWalletViews) walletStack->removeWidget(walletView);
    // Cleared only after the loop, which walks this map. With the views out, the label is the one
    // page left and shows again.
    mapWalletViews.clear();
}

bool WalletFrame::handlePaymentRequest(const SendCoinsRecipient& recipient)
{
    WalletView* walletView = currentWalletView();
    // False also when no wallet is current, so the caller can tell that the request was not taken.
    return walletView && walletView->handlePaymentRequest(recipient);
}

void WalletFrame::showOutOfSyncWarning(bool fShow)
{
    bOutOfSync = fShow;
    for (WalletView* walletView : mapWalletViews) walletView->showOutOfSyncWarning(fShow);
}

QWidget* WalletFrame::currentPage() const
{
    return walletStack->currentWidget();
}

WalletView* WalletFrame::currentWalletView() const
{
    // The cast gives null while the label is the current page; the callers use that as their test
    // for "no wallet".
    return qobject_cast<WalletView*>(walletStack->currentWidget());
}

void WalletFrame::gotoOverviewPage()
{
    // All the views move together, so switching wallets stays on the same kind of page.
    for (WalletView* walletView : mapWalletViews) walletView->gotoOverviewPage();
}

void WalletFrame::gotoHistoryPage()
{
    for (WalletView* walletView : mapWalletViews) walletView->gotoHistoryPage();
}

void WalletFrame::gotoMasternodePage()
{
    for (WalletView* walletView : mapWalletViews) walletView->gotoMasternodePage();
}

void WalletFrame::gotoReceiveCoinsPage()
{
    for (WalletView* walletView : mapWalletViews) walletView->gotoReceiveCoinsPage();
}

void WalletFrame::gotoSendCoinsPage(QString addr)
{
    // The address reaches the send page of every wallet, not just the visible one.
    for (WalletView* walletView : mapWalletViews) walletView->gotoSendCoinsPage(addr);
}

void WalletFrame::gotoSignMessageTab(QString addr)
{
    // Unlike the page changes above, this concerns a single wallet, so only the visible view acts.
    if (WalletView* walletView = currentWalletView()) walletView->gotoSignMessageTab(addr);
}

void WalletFrame::gotoVerifyMessageTab(QString addr)
{
    if (WalletView* walletView = currentWalletView()) walletView->gotoVerifyMessageTab(addr);
}

void WalletFrame::encryptWallet(bool status)
{
    if (WalletView* walletView = currentWalletView()) walletView->encryptWallet(status);
}

void WalletFrame::backupWallet()
{
    if (WalletView* walletView = currentWalletView()) walletView->backupWallet();
}

void WalletFrame::changePassphrase()
{
    if (WalletView* walletView = currentWalletView()) walletView->changePassphrase();
}

void WalletFrame::unlockWallet()
{
    if (WalletView* walletView = currentWalletView()) walletView->unlockWallet(false);
}

void WalletFrame::lockWallet()
{
    if (WalletView* walletView = currentWalletView()) walletView->lockWallet();
}

void WalletFrame::usedSendingAddresses()
{
    if (WalletView* walletView = currentWalletView()) walletView->usedSendingAddresses();
}

void WalletFrame::usedReceivingAddresses()
{
    if (WalletView* walletView = currentWalletView()) walletView->usedReceivingAddresses();
}

void WalletFrame::outOfSyncWarningClicked()
{
    // Passes a click in any of the views on as the frame's own signal, so listeners need not
    // connect to each view.
    Q_EMIT requestedSyncWarningInfo();
}
