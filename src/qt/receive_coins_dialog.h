// ReceiveCoinsDialog: the receive page of a wallet view. Its form requests a payment (label,
// amount, message, optionally reusing an earlier receiving address), shows the request with its
// QR code in a modeless ReceiveRequestDialog and stores it through the wallet model's requests
// model; below it lists the requests made so far, to show, remove or copy from. An embedded page:
// accept and reject only clear the form. Inactive (every button a no-op) until setModel gives a
// wallet model with options, address table and requests models. GUI thread.
#ifndef ZORVANE_QT_RECEIVE_COINS_DIALOG_H
#define ZORVANE_QT_RECEIVE_COINS_DIALOG_H

#include <QDialog>
#include <QItemSelection>
#include <QModelIndex>
#include <QPoint>

class PlatformStyle;
class SendCoinsRecipient;
class QMenu;
class WalletModel;

namespace GUIUtil {
class TableViewLastColumnResizingFixer;
}

namespace Ui {
class ReceiveCoinsDialog;
}

class ReceiveCoinsDialog : public QDialog
{
    Q_OBJECT

public:
    enum ColumnWidths {
        DATE_COLUMN_WIDTH = 130,
        LABEL_COLUMN_WIDTH = 120,
        AMOUNT_MINIMUM_COLUMN_WIDTH = 160,
        MINIMUM_COLUMN_WIDTH = 130,
    };

    explicit ReceiveCoinsDialog(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~ReceiveCoinsDialog() override;

    void setModel(WalletModel* model);

public Q_SLOTS:
    void clear();
    void reject() override;
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Ui::ReceiveCoinsDialog* ui;
    GUIUtil::TableViewLastColumnResizingFixer* columnResizingFixer;
    WalletModel* model;
    QMenu* contextMenu;
    const PlatformStyle* platformStyle;

    // The first selected row, or an invalid index without one (or without the models).
    QModelIndex firstSelectedRow();
    void copyColumnText(int column);
    // The address to request payment to: a new receiving address, or with "reuseAddress" the
    // one chosen in the address book (its label into *label when that is empty). Empty when the
    // user cancelled the choice or no new address could be made (the user was told why).
    QString requestAddress(QString* label);
    // A modeless request dialog, child of the page, deleted when closed.
    void showRequest(const SendCoinsRecipient& info);

private Q_SLOTS:
    void on_receiveButton_clicked();
    void on_showRequestButton_clicked();
    void on_removeRequestButton_clicked();
    void on_recentRequestsView_doubleClicked(const QModelIndex& index);
    void recentRequestsView_selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void updateDisplayUnit();
    void showMenu(const QPoint& point);
    void copyURI();
    void copyLabel();
    void copyMessage();
    void copyAmount();
};

#endif // ZORVANE_QT_RECEIVE_COINS_DIALOG_H
