// AskPassphraseDialog: the modal dialog that reads a passphrase to encrypt, unlock (fully or for
// mixing only), re-key or decrypt the wallet, and has the wallet model carry out the request.
// Passphrases exist only in page-locked buffers while accept runs; the fields are wiped as soon
// as they are read, after a failure, and when the dialog is destroyed. It warns when the typed
// letters suggest that Caps Lock is on. No passphrase reaches a log, a setting or a message.
// GUI thread only; one dialog per request, run with exec.
#ifndef ZORVANE_QT_ASK_PASSPHRASE_DIALOG_H
#define ZORVANE_QT_ASK_PASSPHRASE_DIALOG_H

#include <QDialog>

class WalletModel;

namespace Ui {
class AskPassphraseDialog;
}

class AskPassphraseDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode {
        Encrypt,      // the new passphrase twice, then encrypt
        UnlockMixing, // the passphrase, with the mixing-only box shown and ticked
        Unlock,       // the passphrase
        ChangePass,   // the old passphrase and the new one twice
        Decrypt,      // the passphrase
    };

    // The longest passphrase a field takes, in characters.
    static constexpr int MAX_PASSPHRASE_SIZE = 1024;

    explicit AskPassphraseDialog(Mode mode, QWidget* parent = nullptr);
    ~AskPassphraseDialog() override;

    // Not owned; without one OK does nothing.
    void setModel(WalletModel* model);

    // Reads the fields, wipes them, and asks the model; closes on success (and after an encryption
    // attempt), stays open with empty fields after a failure.
    void accept() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    void textChanged();
    void secureClearPassFields();

private:
    // The modal boxes, parented to the dialog, with only an OK button.
    void showCritical(const QString& title, const QString& text);
    void showCapsLockWarning();
    // The modes that read one passphrase.
    void hideNewPassphraseFields();

    Ui::AskPassphraseDialog* ui;
    Mode mode;
    WalletModel* model = nullptr;
    bool fCapsLock = false;
};

#endif // ZORVANE_QT_ASK_PASSPHRASE_DIALOG_H
