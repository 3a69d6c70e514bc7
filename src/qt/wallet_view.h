// WalletView: the pages of one wallet in a stack (the history page with its "Selected amount:"
// row and export button; the overview, receive, send and masternode pages join it), beside it the
// two address-book windows of used sending and receiving addresses. It hands the client and
// wallet models to its pages, relays their messages and the wallet's encryption and HD status to
// the main window, announces the first row of each insertion into the history (never during the
// initial block download or a replay of held-back notifications), and runs the wallet's
// maintenance dialogs: backup, encryption, passphrase change, unlock, lock, and the progress of
// long wallet operations. The wallet frame creates one per wallet and calls setFerroxGUI,
// setClientModel, setWalletModel and showOutOfSyncWarning, in that order.
//
// GUI thread only. The wallet model's requireUnlock is connected directly: the passphrase dialog
// runs inside the model's unlock request.
#ifndef ZORVANE_QT_WALLET_VIEW_H
#define ZORVANE_QT_WALLET_VIEW_H

#include "util/amount.h"

#include <QPointer>
#include <QStackedWidget>

class AddressBookPage;
class ClientModel;
class FerroxGUI;
class PlatformStyle;
class QLabel;
class QModelIndex;
class QProgressDialog;
class SendCoinsRecipient;
class TransactionView;
class WalletModel;

class WalletView : public QStackedWidget
{
    Q_OBJECT

public:
    // platformStyle is not owned and must outlive the view.
    explicit WalletView(const PlatformStyle* platformStyle, QWidget* parent);

    // Connects the view's notices to the window; null connects nothing.
    void setFerroxGUI(FerroxGUI* gui);
    // Neither model is owned; each must outlive the view (or be replaced first).
    void setClientModel(ClientModel* clientModel);
    void setWalletModel(WalletModel* walletModel);

    // The send page's answer; false while there is no send page.
    bool handlePaymentRequest(const SendCoinsRecipient& recipient);
    void showOutOfSyncWarning(bool fShow);
    // The last flag given to showOutOfSyncWarning (the overview shows it).
    bool outOfSyncWarningShown() const { return outOfSync; }

    TransactionView* transactionView() const { return historyView; }
    QWidget* transactionsPage() const { return historyPage; }
    AddressBookPage* sendingAddressesWindow() const { return usedSendingAddressesPage; }
    AddressBookPage* receivingAddressesWindow() const { return usedReceivingAddressesPage; }
    // The open progress dialog, or null.
    QProgressDialog* currentProgressDialog() const { return progressDialog; }

Q_SIGNALS:
    void showNormalIfMinimized();
    void message(const QString& title, const QString& message, unsigned int style);
    void encryptionStatusChanged(int status);
    void hdEnabledStatusChanged(int hdEnabled);
    void incomingTransaction(const QString& date, int unit, const CAmount& amount, const QString& type,
                             const QString& address, const QString& label);
    void outOfSyncWarningClicked();

public Q_SLOTS:
    void gotoOverviewPage();
    void gotoHistoryPage();
    void gotoMasternodePage();
    void gotoReceiveCoinsPage();
    void gotoSendCoinsPage(QString addr = QString());
    // Each call opens one more dialog, deleted when closed.
    void gotoSignMessageTab(QString addr = QString());
    void gotoVerifyMessageTab(QString addr = QString());

    // Announces row start under parent of the history model; end is ignored.
    void processNewTransaction(const QModelIndex& parent, int start, int /*end*/);
    // status true: encrypt; false: decrypt.
    void encryptWallet(bool status);
    void backupWallet();
    void changePassphrase();
    // Asks only while the wallet is locked or unlocked for mixing only.
    void unlockWallet(bool fAnonymizeOnly = false);
    void lockWallet();
    void usedSendingAddresses();
    void usedReceivingAddresses();
    void updateEncryptionStatus();
    // 0 opens a modal progress dialog, 100 closes it, other values move an open one.
    void showProgress(const QString& title, int nProgress);
    void requestedSyncWarningInfo();
    void trxAmount(QString amount);

private:
    // The window stays up and is brought to the front.
    static void raiseWindow(QWidget* window);
    void openSignVerifyDialog(bool signTab, const QString& addr);

    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;

    QWidget* historyPage = nullptr;
    AddressBookPage* usedSendingAddressesPage = nullptr;
    AddressBookPage* usedReceivingAddressesPage = nullptr;
    TransactionView* historyView = nullptr;
    QPointer<QProgressDialog> progressDialog;
    QLabel* transactionSum = nullptr;
    const PlatformStyle* platformStyle;
    bool outOfSync = false;
};

#endif // ZORVANE_QT_WALLET_VIEW_H
