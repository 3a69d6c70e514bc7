// SignVerifyMessageDialog: signs a text with the private key of one of the wallet's key-hash
// addresses (the Sign tab) and checks such a signature by anyone (the Verify tab). A signature is
// the 65-byte recoverable compact signature of the message hash the node's signmessage and
// verifymessage commands use, shown as base64. Outcomes go to the tab's status label, red or
// green, never to the log. Signing asks the wallet model for a full unlock, which may run the
// passphrase dialog, and puts the wallet back as it was. GUI thread only; the wallet view makes a
// fresh one for each request and deletes it on close.
#ifndef ZORVANE_QT_SIGN_VERIFY_MESSAGE_DIALOG_H
#define ZORVANE_QT_SIGN_VERIFY_MESSAGE_DIALOG_H

#include <QDialog>

class PlatformStyle;
class WalletModel;

namespace Ui {
class SignVerifyMessageDialog;
}

class SignVerifyMessageDialog : public QDialog
{
    Q_OBJECT

public:
    // platformStyle is not owned and must outlive the dialog (the address book uses it).
    SignVerifyMessageDialog(const PlatformStyle* platformStyle, QWidget* parent);
    ~SignVerifyMessageDialog() override;

    // Not owned; without one signing does nothing (verifying needs none).
    void setModel(WalletModel* model);
    // The address into the tab's field, the focus to its message.
    void setSignAddress(const QString& address);
    void setVerifyAddress(const QString& address);

    // Makes the tab current, and shows the dialog when show is true.
    void showSignTab(bool show);
    void showVerifyTab(bool show);

protected:
    // A click or focus on a field of the current tab clears its status; on the signature output
    // it also selects the whole signature (and the event stops there).
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    void on_addressBookButton_SM_clicked();
    void on_pasteButton_SM_clicked();
    void on_signMessageButton_SM_clicked();
    void on_copySignatureButton_SM_clicked();
    void on_clearButton_SM_clicked();
    void on_addressBookButton_VM_clicked();
    void on_verifyMessageButton_VM_clicked();
    void on_clearButton_VM_clicked();

private:
    // The address picked in a modal address book page on that AddressBookPage::Tab; empty when
    // cancelled or when the model has no address book.
    QString chooseAddress(int tab);

    Ui::SignVerifyMessageDialog* ui;
    WalletModel* model = nullptr;
    const PlatformStyle* platformStyle;
};

#endif // ZORVANE_QT_SIGN_VERIFY_MESSAGE_DIALOG_H
