/*
 * Builds the pages of one wallet, wires them to each other and then relays between them, the two
 * models and the window. Models come in through the setters, are stored here and handed on to the
 * pages; notices go the other way, from a page or the wallet model through a signal of this view
 * to the window. setFerroxGUI has to come before setWalletModel, which emits the encryption and HD
 * status at once: with no window connected, those first notices would be lost. Announcing a
 * transaction needs both stored models.
 */
#include "qt/wallet_view.h"

#include "qt/address_book_page.h"
#include "qt/ask_passphrase_dialog.h"
#include "qt/client_model.h"
#include "qt/desktop_helpers.h"
#include "qt/ferrox_gui.h"
#include "qt/masternode_list.h"
#include "qt/options_model.h"
#include "qt/overview_page.h"
#include "qt/platform_style.h"
#include "qt/progress_dialog_steps.h"
#include "qt/receive_coins_dialog.h"
#include "qt/send_coins_dialog.h"
#include "qt/sign_verify_message_dialog.h"
#include "qt/transaction_table_model.h"
#include "qt/transaction_view.h"
#include "qt/wallet_model.h"
#include "qt/widget_helpers.h"
#include "util/ui_interface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// Runs the passphrase dialog of that mode on the model.
void RunPassphraseDialog(AskPassphraseDialog::Mode mode, WalletModel* model, QWidget* parent)
{
    // exec() runs its own event loop and returns once the dialog is closed, so a caller can read
    // the wallet's new state on its next line, as encryptWallet does.
    AskPassphraseDialog dialog(mode, parent);
    dialog.setModel(model);
    dialog.exec();
}

} // namespace

// The pages are built without models, which the setters bring later; connections to the window
// wait for setFerroxGUI.
WalletView::WalletView(const PlatformStyle* style, QWidget* parent) : QStackedWidget(parent), platformStyle(style)
{
    overviewPage = new OverviewPage(platformStyle);

    historyPage = new QWidget(this);
    auto* vbox = new QVBoxLayout(historyPage);
    historyView = new TransactionView(platformStyle, this);
    vbox->addWidget(historyView);

    auto* hbox = new QHBoxLayout();
    hbox->addStretch();
    auto* sumLabel = new QLabel(tr("Selected amount:"));
    sumLabel->setObjectName(QStringLiteral("transactionSumLabel"));
    hbox->addWidget(sumLabel);
    transactionSum = new QLabel();
    transactionSum->setObjectName(QStringLiteral("transactionSum"));
    transactionSum->setMinimumSize(200, 8);
    // Lets the user mark the sum with the mouse and copy it.
    transactionSum->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hbox->addWidget(transactionSum);
    auto* exportButton = new QPushButton(tr("&Export"), this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setToolTip(tr("Export the data in the current tab to a file"));
    if (platformStyle->getImagesOnButtons()) {
        exportButton->setIcon(PushButtonIcon(QStringLiteral(":/icons/") + GUIUtil::getThemeName() + QStringLiteral("/export")));
    }
    hbox->addWidget(exportButton);
    vbox->addLayout(hbox);

    receivePage = new ReceiveCoinsDialog(platformStyle);
    sendPage = new SendCoinsDialog(platformStyle);

    // These two are not added to the stack; raiseWindow shows the same two objects each time they
    // are asked for.
    usedSendingAddressesPage =
        new AddressBookPage(platformStyle, AddressBookPage::ForEditing, AddressBookPage::SendingTab, this);
    usedReceivingAddressesPage =
        new AddressBookPage(platformStyle, AddressBookPage::ForEditing, AddressBookPage::ReceivingTab, this);

    // addWidget makes the stack the parent of each page, so the pages built above without a parent
    // are deleted with the view. A stack shows the first widget added until told otherwise, which
    // makes the overview the starting page.
    addWidget(overviewPage);
    addWidget(historyPage);
    addWidget(receivePage);
    addWidget(sendPage);
    // The setting is read anew at each use, but the page is made only here. Switching the setting
    // on later gives an existing view no page, and switching it off leaves the page in the stack,
    // so later code tests both the pointer and the setting.
    if (masternodesTabShown()) {
        masternodePage = new MasternodeList(platformStyle);
        addWidget(masternodePage);
    }

    // First the history row is selected, then (setFerroxGUI) every view shows its history page.
    connect(overviewPage, &OverviewPage::transactionClicked, historyView, &TransactionView::focusTransaction);
    connect(overviewPage, &OverviewPage::outOfSyncWarningClicked, this, &WalletView::requestedSyncWarningInfo);
    connect(historyView, &TransactionView::doubleClicked, historyView, &TransactionView::showDetails);
    connect(historyView, &TransactionView::trxAmount, this, &WalletView::trxAmount);
    connect(exportButton, &QPushButton::clicked, historyView, &TransactionView::exportClicked);
    connect(sendPage, &SendCoinsDialog::message, this, &WalletView::message);
    connect(historyView, &TransactionView::message, this, &WalletView::message);
}

bool WalletView::masternodesTabShown()
{
    // A missing key reads as off here; the options model stores it on at start-up.
    return QSettings().value("fShowMasternodesTab", false).toBool();
}

void WalletView::setFerroxGUI(FerroxGUI* gui)
{
    if (!gui) return;
    // The window's page slot is private to it: reached by name.
    connect(overviewPage, SIGNAL(transactionClicked(QModelIndex)), gui, SLOT(gotoHistoryPage()));
    // qOverload picks the window's three-argument message by its signature.
    connect(this, &WalletView::message, gui, qOverload<const QString&, const QString&, unsigned int>(&FerroxGUI::message));
    connect(this, &WalletView::encryptionStatusChanged, gui, &FerroxGUI::setEncryptionStatus);
    connect(this, &WalletView::incomingTransaction, gui, &FerroxGUI::incomingTransaction);
    connect(this, &WalletView::hdEnabledStatusChanged, gui, &FerroxGUI::setHDStatus);
}

void WalletView::setClientModel(ClientModel* model)
{
    clientModel = model;
    overviewPage->setClientModel(model);
    sendPage->setClientModel(model);
    if (masternodePage && masternodesTabShown()) masternodePage->setClientModel(model);
}

// Null is allowed and detaches the pages: each of them gets null before the early return.
void WalletView::setWalletModel(WalletModel* model)
{
    walletModel = model;
    historyView->setModel(model);
    overviewPage->setWalletModel(model);
    if (masternodePage && masternodesTabShown()) masternodePage->setWalletModel(model);
    receivePage->setModel(model);
    sendPage->setModel(model);
    // Both windows work on the one address table of the model; which side of it they show was
    // fixed by the tab given at construction.
    usedReceivingAddressesPage->setModel(model ? model->getAddressTableModel() : nullptr);
    usedSendingAddressesPage->setModel(model ? model->getAddressTableModel() : nullptr);
    if (!model) return;

    connect(model, &WalletModel::message, this, &WalletView::message);
    connect(model, &WalletModel::encryptionStatusChanged, this, &WalletView::encryptionStatusChanged);
    // The connection above reports only later changes, so the present state is pushed once by
    // hand; the HD status is likewise sent here.
    updateEncryptionStatus();
    Q_EMIT hdEnabledStatusChanged(model->hdEnabled());

    // Connected after the pages have their model, so rows already in the table are not announced,
    // only those inserted from now on.
    if (model->getTransactionTableModel()) {
        connect(model->getTransactionTableModel(), &QAbstractItemModel::rowsInserted, this,
                &WalletView::processNewTransaction);
    }
    // Direct: the dialog runs inside the model's unlock request.
    connect(model, &WalletModel::requireUnlock, this, &WalletView::unlockWallet, Qt::DirectConnection);
    connect(model, &WalletModel::showProgress, this, &WalletView::showProgress);
}

void WalletView::processNewTransaction(const QModelIndex& parent, int start, int /*end*/)
{
    // Without a client model the download state cannot be asked, so nothing is announced then
    // either. During the initial download past transactions would otherwise raise one notice after
    // another.
    if (!walletModel || !clientModel || clientModel->inInitialBlockDownload()) return;
    TransactionTableModel* ttm = walletModel->getTransactionTableModel();
    if (!ttm || ttm->processingQueuedTransactions()) return;

    const QString date = ttm->index(start, TransactionTableModel::Date, parent).data().toString();
    // The edit role is read as a plain number, where the display role used for date and type gives
    // text for the eye.
    const qint64 amount = ttm->index(start, TransactionTableModel::Amount, parent).data(Qt::EditRole).toLongLong();
    const QString type = ttm->index(start, TransactionTableModel::Type, parent).data().toString();
    const QModelIndex index = ttm->index(start, 0, parent);
    const QString address = ttm->data(index, TransactionTableModel::AddressRole).toString();
    const QString label = ttm->data(index, TransactionTableModel::LabelRole).toString();
    // Without an options model the unit falls back to 0.
    const int unit = walletModel->getOptionsModel() ? walletModel->getOptionsModel()->getDisplayUnit() : 0;
    Q_EMIT incomingTransaction(date, unit, amount, type, address, label);
}

void WalletView::gotoOverviewPage() { setCurrentWidget(overviewPage); }

void WalletView::gotoHistoryPage() { setCurrentWidget(historyPage); }

void WalletView::gotoMasternodePage()
{
    // When the tab is off the current page simply stays.
    if (masternodePage && masternodesTabShown()) setCurrentWidget(masternodePage);
}

void WalletView::gotoReceiveCoinsPage() { setCurrentWidget(receivePage); }

void WalletView::gotoSendCoinsPage(QString addr)
{
    setCurrentWidget(sendPage);
    // An empty address only switches the page and leaves what the user has already entered there.
    if (!addr.isEmpty()) sendPage->setAddress(addr);
}

void WalletView::openSignVerifyDialog(bool signTab, const QString& addr)
{
    // Made on the heap because it outlives this call. Its parent is the view, so without the
    // delete-on-close attribute each closed dialog would stay in memory until the view goes.
    auto* dialog = new SignVerifyMessageDialog(platformStyle, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModel(walletModel);
    if (signTab) {
        dialog->showSignTab(true);
        if (!addr.isEmpty()) dialog->setSignAddress(addr);
    } else {
        dialog->showVerifyTab(true);
        if (!addr.isEmpty()) dialog->setVerifyAddress(addr);
    }
}

void WalletView::gotoSignMessageTab(QString addr) { openSignVerifyDialog(true, addr); }

void WalletView::gotoVerifyMessageTab(QString addr) { openSignVerifyDialog(false, addr); }

bool WalletView::handlePaymentRequest(const SendCoinsRecipient& recipient)
{
    return sendPage->handlePaymentRequest(recipient);
}

void WalletView::showOutOfSyncWarning(bool fShow)
{
    outOfSync = fShow;
    overviewPage->showOutOfSyncWarning(fShow);
}

void WalletView::encryptWallet(bool status)
{
    if (!walletModel) return;
    RunPassphraseDialog(status ? AskPassphraseDialog::Encrypt : AskPassphraseDialog::Decrypt, walletModel, this);
    // The state is asked of the model, not taken from the requested status, because the user may
    // have cancelled the dialog.
    updateEncryptionStatus();
}

void WalletView::backupWallet()
{
    // The filter also supplies the suffix: a name typed as "copy" comes back as "copy.dat". A
    // cancelled dialog gives an empty name, and the function then ends without a message.
    const QString filename =
        GUIUtil::getSaveFileName(this, tr("Backup Wallet"), GUIUtil::documentsFile(QStringLiteral("wallet-backup.dat")),
                                 tr("Wallet Data (*.dat)"), nullptr);
    if (filename.isEmpty() || !walletModel) return;
    // If this fails, lastWriteFailure is asked before anything else is done with the model, since
    // it tells of the last write outcome and is not tied to this backup.
    if (walletModel->backupWallet(filename)) {
        Q_EMIT message(tr("Backup Successful"), tr("The wallet data was successfully saved to %1.").arg(filename),
                       CClientUIInterface::MSG_INFORMATION);
    } else if (walletModel->lastWriteFailure() == WalletModel::ChangesMayBeWritten) {
        // The copy is complete at its name, which a power cut may take.
        Q_EMIT message(tr("Backup Failed"), WalletModel::writeFailureText(WalletModel::ChangesMayBeWritten),
                       CClientUIInterface::MSG_ERROR);
    } else {
        // Reached for ChangesNotWritten and also for NoWriteFailure, which lastWriteFailure
        // returns for a plain FAILED outcome as well.
        Q_EMIT message(tr("Backup Failed"), tr("There was an error trying to save the wallet data to %1.").arg(filename),
                       CClientUIInterface::MSG_ERROR);
    }
}

void WalletView::changePassphrase()
{
    RunPassphraseDialog(AskPassphraseDialog::ChangePass, walletModel, this);
}

void WalletView::unlockWallet(bool fAnonymizeOnly)
{
    if (!walletModel) return;
    const WalletModel::EncryptionStatus status = walletModel->getEncryptionStatus();
    // A wallet unlocked for mixing only still gets the dialog, since it can be raised to a full
    // unlock; in the remaining states there is nothing to ask. The function returns nothing, so
    // whoever requested the unlock has to read the result from the model's state.
    if (status != WalletModel::Locked && status != WalletModel::UnlockedForMixingOnly) return;
    RunPassphraseDialog(fAnonymizeOnly ? AskPassphraseDialog::UnlockMixing : AskPassphraseDialog::Unlock, walletModel,
                        this);
}

void WalletView::lockWallet()
{
    // No status is emitted here; the window hears of the lock through the model's
    // encryptionStatusChanged, relayed since setWalletModel.
    if (walletModel) walletModel->setWalletLocked(true, SecureString(), false);
}

void WalletView::raiseWindow(QWidget* window)
{
    // Shown first, because raising or activating a hidden window has no visible effect.
    window->show();
    window->raise();
    window->activateWindow();
}

void WalletView::usedSendingAddresses()
{
    // The window gets its address table in setWalletModel, so without a model there would be
    // nothing to list.
    if (walletModel) raiseWindow(usedSendingAddressesPage);
}

void WalletView::usedReceivingAddresses()
{
    if (walletModel) raiseWindow(usedReceivingAddressesPage);
}

void WalletView::updateEncryptionStatus()
{
    // Uses the same signal that relays the model's own changes, so a receiver may be told the same
    // state twice and must cope with that.
    if (walletModel) Q_EMIT encryptionStatusChanged(walletModel->getEncryptionStatus());
}

void WalletView::showProgress(const QString& title, int nProgress)
{
    // The pointer lives in the view between calls, as one operation reports through many of them.
    // Being a QPointer it turns null by itself when the dialog is deleted.
    ShowProgressStep(progressDialog, title, nProgress);
}

void WalletView::requestedSyncWarningInfo()
{
    // Passes the overview's click on as a signal of the view, so that a listener need not know the
    // page.
    Q_EMIT outOfSyncWarningClicked();
}

void WalletView::trxAmount(QString amount)
{
    // The amount arrives as finished text from the history view and is shown unchanged.
    transactionSum->setText(amount);
}
