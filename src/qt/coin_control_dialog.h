// CoinControlDialog: the modal choice of the outputs a payment spends, with the locks against
// automatic spending and the figures of the chosen outputs. The choice lives in one coin control
// object for the whole program, with the pay amounts and the subtract-fee flag the send page
// (and the masternode set-up) last gave; updateLabels writes the figures into any dialog that
// carries the coin control labels. List mode, sort column and order are kept in the settings,
// written when a dialog is destroyed. The model and the platform style are not owned. GUI thread;
// the wallet model takes the locks.
#ifndef ZORVANE_QT_COIN_CONTROL_DIALOG_H
#define ZORVANE_QT_COIN_CONTROL_DIALOG_H

#include "util/amount.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class CCoinControl;
class PlatformStyle;
class QAbstractButton;
class QAction;
class QMenu;
class QTreeWidgetItem;
class Ui_CoinControlDialog;
class WalletModel;

class CoinControlDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CoinControlDialog(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~CoinControlDialog() override;

    // Lists the coins and figures once the model, its options model and its address table model
    // are there (labels answer from the wallet's own book without the last).
    void setModel(WalletModel* model);

    // The figures of the program's coin control for payAmounts into the labels of dialog;
    // nothing without a model.
    static void updateLabels(WalletModel* model, QDialog* dialog);

    // The program's one coin control; never freed.
    static CCoinControl* coinControl;
    // One amount per visible send entry.
    static QList<CAmount> payAmounts;
    static bool fSubtractFeeFromAmount;

    enum {
        COLUMN_CHECKBOX = 0,
        COLUMN_AMOUNT,
        COLUMN_LABEL,
        COLUMN_ADDRESS,
        COLUMN_CLOAKPAY_ROUNDS,
        COLUMN_DATE,
        COLUMN_CONFIRMATIONS,
        COLUMN_TXHASH,
        COLUMN_VOUT_INDEX,
        COLUMN_AMOUNT_INT64,
        COLUMN_DATE_INT64,
    };

    int sortColumn;
    Qt::SortOrder sortOrder;

private:
    // The coin-control selection follows the check box of an output row (a locked output is
    // unticked again); true when it selected a non-anonymized output while CloakPay is on.
    bool applyOutputCheck(QTreeWidgetItem* item);
    // Says that CloakPay is off now because of such an output, and turns it off.
    void warnNonAnonymized();
    std::unique_ptr<Ui_CoinControlDialog> ui;
    WalletModel* model;
    QMenu* contextMenu;
    QTreeWidgetItem* contextMenuItem;
    QAction* copyTransactionHashAction;
    QAction* lockAction;
    QAction* unlockAction;
    const PlatformStyle* platformStyle;

    void refreshCoinList();
    void applySort(int column, Qt::SortOrder order);
    // The sort indicator on the shown column of the current sort.
    void showSortIndicator();
    void setLockedLook(QTreeWidgetItem* item, bool locked);

public:
    static QString padLeft(const QString& text, int length, const QString& pad = QStringLiteral(" "));

private Q_SLOTS:
    void showMenu(const QPoint& point);
    void copyAmount();
    void copyLabel();
    void copyAddress();
    void copyTransactionHash();
    void lockCoin();
    void unlockCoin();
    void clipboardQuantity();
    void clipboardAmount();
    void clipboardFee();
    void clipboardAfterFee();
    void clipboardBytes();
    void clipboardLowOutput();
    void clipboardChange();
    void radioTreeMode(bool checked);
    void radioListMode(bool checked);
    void viewItemChanged(QTreeWidgetItem* item, int column);
    void headerSectionClicked(int logicalIndex);
    void buttonBoxClicked(QAbstractButton* button);
    void buttonSelectAllClicked();
    void buttonToggleLockClicked();
    void updateLabelLocked();
};

#endif // ZORVANE_QT_COIN_CONTROL_DIALOG_H
