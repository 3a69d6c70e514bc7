// WalletFrame: the main window's central area. It holds one wallet view per wallet in a stack,
// keyed by name, behind a placeholder ("No wallet has been loaded.") that stays current until a
// wallet is made current. Page switches reach every view (in name order); wallet commands reach
// the current one and do nothing while the placeholder is current. Views taken out are hidden,
// not deleted: they stay children of the stack until the frame goes. GUI thread only.
#ifndef ZORVANE_QT_WALLET_FRAME_H
#define ZORVANE_QT_WALLET_FRAME_H

#include <QFrame>
#include <QMap>

class ClientModel;
class FerroxGUI;
class PlatformStyle;
class QStackedWidget;
class SendCoinsRecipient;
class WalletModel;
class WalletView;

class WalletFrame : public QFrame
{
    Q_OBJECT

public:
    // The window becomes the parent. platformStyle is not owned and must outlive the frame.
    WalletFrame(const PlatformStyle* platformStyle, FerroxGUI* gui);
    ~WalletFrame() override;

    // Views added later receive it; those present keep theirs.
    void setClientModel(ClientModel* clientModel);
    // False, adding nothing, without a window, client model or wallet model, or for a name taken.
    bool addWallet(const QString& name, WalletModel* walletModel);
    // False for an unknown name; otherwise that view is current and refreshes its encryption status.
    bool setCurrentWallet(const QString& name);
    bool removeWallet(const QString& name);
    void removeAllWallets();

    // False while no wallet view is current.
    bool handlePaymentRequest(const SendCoinsRecipient& recipient);
    // Remembered for views added later. Until the first call the frame counts as out of sync.
    void showOutOfSyncWarning(bool fShow);

    WalletView* currentWalletView() const;
    QWidget* currentPage() const;

Q_SIGNALS:
    void requestedSyncWarningInfo();

public Q_SLOTS:
    void gotoOverviewPage();
    void gotoHistoryPage();
    void gotoMasternodePage();
    void gotoReceiveCoinsPage();
    void gotoSendCoinsPage(QString addr = QString());
    void gotoSignMessageTab(QString addr = QString());
    void gotoVerifyMessageTab(QString addr = QString());

    void encryptWallet(bool status);
    void backupWallet();
    void changePassphrase();
    // A full unlock.
    void unlockWallet();
    void lockWallet();
    void usedSendingAddresses();
    void usedReceivingAddresses();
    void outOfSyncWarningClicked();

private:
    QStackedWidget* walletStack;
    FerroxGUI* gui;
    ClientModel* clientModel = nullptr;
    QMap<QString, WalletView*> mapWalletViews;
    bool bOutOfSync = true;
    const PlatformStyle* platformStyle;
};

#endif // ZORVANE_QT_WALLET_FRAME_H
