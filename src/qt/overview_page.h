// OverviewPage: the wallet view's first page: the wallet's balances (own and watch-only, plus the
// mixed balance), the node's alerts, the most recent transactions (5 rows, 7 with the advanced
// mixing controls, always 5 in lite mode; a click is forwarded mapped to the history model), red
// "(out of sync)" marks while the node catches up, and the CloakPay panel. The panel's frame stays
// hidden, but its one-second status timer still keeps the labels current, warns when the key pool
// runs low while mixing is on, makes the automatic wallet backups (the mixing client's own are
// switched off) and switches mixing off when a backup fails.
//
// The panel's state is fixed at construction: lite mode (nothing touched, no timer), unavailable
// (masternode mode or automatic backups off: controls disabled, no timer) or ready (timer
// running); a failed backup later disables it for good. A status tick that opens a message box
// lets no further tick run until the box is closed. A tick never waits for a core thread: while
// one holds the chain or the wallet (a send being prepared, a rescan) the tick is skipped.
//
// GUI thread only. The models are not owned and must outlive the page or be replaced first. The
// mixing client's flags and figures are its atomic settings; its session fields are read under
// its cs_nocmix, the wallet's under cs_wallet, nothing else held.
#ifndef ZORVANE_QT_OVERVIEW_PAGE_H
#define ZORVANE_QT_OVERVIEW_PAGE_H

#include "util/amount.h"

#include <QModelIndex>
#include <QString>
#include <QWidget>

#include <memory>

class ClientModel;
class PlatformStyle;
class QTimer;
class TransactionFilterProxy;
class TxViewDelegate;
class WalletModel;

namespace Ui {
class OverviewPage;
}

class OverviewPage : public QWidget
{
    Q_OBJECT

public:
    // platformStyle is not owned and may be null.
    explicit OverviewPage(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~OverviewPage() override;

    // Alerts follow the model's alertsChanged; null stops nothing already connected.
    void setClientModel(ClientModel* clientModel);
    // With a model that has an options model: balances shown and followed, the recent list set up
    // with 5 rows, the buttons connected. Call once, after setClientModel.
    void setWalletModel(WalletModel* walletModel);
    // The three "(out of sync)" marks.
    void showOutOfSyncWarning(bool fShow);

public Q_SLOTS:
    void cloakPayStatus();
    void setBalance(const CAmount& balance, const CAmount& unconfirmedBalance, const CAmount& immatureBalance,
                    const CAmount& anonymizedBalance, const CAmount& watchOnlyBalance,
                    const CAmount& watchUnconfBalance, const CAmount& watchImmatureBalance);

Q_SIGNALS:
    // index belongs to the history model (TransactionTableModel).
    void transactionClicked(const QModelIndex& index);
    void outOfSyncWarningClicked();

private Q_SLOTS:
    void toggleCloakPay();
    void cloakPayAuto();
    void cloakPayReset();
    void cloakPayInfo();
    void updateDisplayUnit();
    void updateCloakPayProgress();
    void updateAdvancedCPUI(bool fShowAdvancedCPUI);
    void handleTransactionClicked(const QModelIndex& index);
    void updateAlerts(const QString& warnings);
    void updateWatchOnlyLabels(bool showWatchOnly);
    void handleOutOfSyncWarningClicks();

private:
    // The list's height for rows; with a wallet model's options model also a new filter of the
    // history limited to rows, newest first, conflicted rows hidden.
    void setupRecentList(int nRecords);
    // Buttons read "(Disabled)", the frame is inert, mixing is switched off.
    void disableMixingControls();
    // The steps of cloakPayStatus after the figures, which it reads under the chain's and the
    // wallet's locks; this part runs without them (it may open boxes).
    void refreshCloakPayStatus(int64_t nKeysLeft);
    // The low-keys warning (when the setting asks for it) and the automatic backup.
    void backupOnLowKeys();
    // Whether the mixing minimum, the unlock and the preset dialog let mixing start.
    bool mayStartMixing();
    // The amount line of the panel for the target and the amount that can be mixed.
    void showAmountAndRounds(CAmount nTarget, CAmount nMaxToMix);
    // A modal warning (or information) box with OK alone, over the page.
    void showMessageBox(const QString& text, bool fInformation = false);
    // The three "(out of sync)" labels.
    void setSyncLabels(const QString& text);

    Ui::OverviewPage* ui;
    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;
    // The balances last shown, in setBalance's order; -1 until known.
    CAmount currentBalance = -1;
    CAmount currentUnconfirmedBalance = -1;
    CAmount currentImmatureBalance = -1;
    CAmount currentAnonymizedBalance = -1;
    CAmount currentWatchOnlyBalance = -1;
    CAmount currentWatchUnconfBalance = -1;
    CAmount currentWatchImmatureBalance = -1;
    int nDisplayUnit = 0;
    bool fShowAdvancedCPUI = false;
    // A status tick is running (possibly inside one of its message boxes).
    bool fInCloakPayStatus = false;

    TxViewDelegate* txdelegate;
    QTimer* timer = nullptr;
    std::unique_ptr<TransactionFilterProxy> filter;
};

#endif // ZORVANE_QT_OVERVIEW_PAGE_H
