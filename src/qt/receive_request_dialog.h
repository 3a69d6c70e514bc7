// ReceiveRequestDialog: one payment request shown to the payee: an HTML summary with the payment
// URI as a link, the URI as a QR code, and buttons to copy the URI or the address and to save
// the code. Modeless; the receive page sets it to delete on close. It follows the options
// model's display unit while open. GUI thread.
#ifndef ZORVANE_QT_RECEIVE_REQUEST_DIALOG_H
#define ZORVANE_QT_RECEIVE_REQUEST_DIALOG_H

#include "qt/send_coins_recipient.h"

#include <QDialog>

class OptionsModel;

namespace Ui {
class ReceiveRequestDialog;
}

class ReceiveRequestDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReceiveRequestDialog(QWidget* parent = nullptr);
    ~ReceiveRequestDialog() override;

    // Without an options model the dialog shows nothing.
    void setModel(OptionsModel* model);
    void setRecipient(const SendCoinsRecipient& info);

    // The summary's HTML for a request and display unit; the font and html elements stay open.
    static QString summaryHtml(const SendCoinsRecipient& info, int unit);

private Q_SLOTS:
    void on_btnCopyURI_clicked();
    void on_btnCopyAddress_clicked();

public Q_SLOTS:
    // Rebuilds the title, the summary and the code from the request.
    void update();

private:
    Ui::ReceiveRequestDialog* ui;
    OptionsModel* model;
    SendCoinsRecipient info;
};

#endif // ZORVANE_QT_RECEIVE_REQUEST_DIALOG_H
