/*
 * Asks for the passphrases of one wallet operation and carries it out. The mode given to the
 * constructor decides which fields show, which of them must be filled before OK is enabled, and
 * which wallet model call accept makes. On OK the texts move from the fields into SecureStrings
 * and the fields are emptied before the model is called, so a retry starts with empty fields.
 * setModel has to come first, as accept does nothing without a model. Key presses in the fields
 * and in the dialog also feed a guess of the Caps Lock state, shown as a warning.
 */
#include "qt/ask_passphrase_dialog.h"

#include "ui_askpassphrasedialog.h"

#include "qt/secure_text.h"
#include "qt/wallet_model.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A letter as the Caps Lock guess counts it: ASCII letters, and letters from code 128 up.
bool IsLetter(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return true;
    return u >= 128 && c.isLetter();
}

} // namespace

AskPassphraseDialog::AskPassphraseDialog(Mode modeIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::AskPassphraseDialog), mode(modeIn)
{
    ui->setupUi(this);

    for (QLineEdit* edit : {ui->passEdit1, ui->passEdit2, ui->passEdit3}) {
        edit->setMinimumSize(edit->sizeHint());
        edit->setMaxLength(MAX_PASSPHRASE_SIZE);
        // A focused field gets its key presses before the dialog does and uses up those that type
        // text. Without the filter event() would not see the letters that the Caps Lock guess
        // relies on.
        edit->installEventFilter(this);
    }

    switch (mode) {
    case Encrypt:
        ui->warningLabel->setText(tr("Enter the new passphrase to the wallet.<br/>Please use a passphrase of "
                                     "<b>ten or more random characters</b>, or <b>eight or more words</b>."));
        ui->passLabel1->hide();
        ui->passEdit1->hide();
        setWindowTitle(tr("Encrypt wallet"));
        break;
    case UnlockMixing:
        ui->mixingOnlyCheckBox->show();
        // accept passes this box to setWalletLocked in both unlock modes. Only this mode shows and
        // ticks it; plain Unlock reads it as the form set it up.
        ui->mixingOnlyCheckBox->setChecked(true);
        // Otherwise the same as a full unlock.
        [[fallthrough]];
    case Unlock:
        ui->warningLabel->setText(tr("This operation needs your wallet passphrase to unlock the wallet."));
        hideNewPassphraseFields();
        setWindowTitle(tr("Unlock wallet"));
        break;
    case Decrypt:
        ui->warningLabel->setText(tr("This operation needs your wallet passphrase to decrypt the wallet."));
        hideNewPassphraseFields();
        setWindowTitle(tr("Decrypt wallet"));
        break;
    // Needs the old passphrase and the new one twice, so all three fields stay visible.
    case ChangePass:
        setWindowTitle(tr("Change passphrase"));
        ui->warningLabel->setText(tr("Enter the old passphrase and new passphrase to the wallet."));
        break;
    }
    // Called by hand because no field has changed yet: the fields are empty, so OK starts
    // disabled. The connections below keep it up to date from then on.
    textChanged();
    for (QLineEdit* edit : {ui->passEdit1, ui->passEdit2, ui->passEdit3}) {
        connect(edit, &QLineEdit::textChanged, this, &AskPassphraseDialog::textChanged);
    }
}

AskPassphraseDialog::~AskPassphraseDialog()
{
    // Must come before ui is deleted: it reaches the fields through ui, and emptying them emits
    // textChanged, whose slot uses ui as well.
    secureClearPassFields();
    delete ui;
}

void AskPassphraseDialog::hideNewPassphraseFields()
{
    // The casts give the list a single element type; labels and line edits mixed would not compile
    // in this loop.
    for (QWidget* widget : {static_cast<QWidget*>(ui->passLabel2), static_cast<QWidget*>(ui->passEdit2),
                            static_cast<QWidget*>(ui->passLabel3), static_cast<QWidget*>(ui->passEdit3)}) {
        widget->hide();
    }
}

// The dialog keeps the pointer without owning it, so the model must live as long as accept can
// still be called.
void AskPassphraseDialog::setModel(WalletModel* modelIn) { model = modelIn; }

void AskPassphraseDialog::showCritical(const QString& title, const QString& text)
{
    QMessageBox::critical(this, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void AskPassphraseDialog::accept()
{
    // Returns before the fields are read, so the dialog stays open with its texts in place.
    if (!model) return;

    SecureString oldpass, newpass1, newpass2;
    // Room is set aside up front, so that filling the strings does not have to move a half-copied
    // passphrase to a larger buffer as long as it fits.
    oldpass.reserve(MAX_PASSPHRASE_SIZE);
    newpass1.reserve(MAX_PASSPHRASE_SIZE);
    newpass2.reserve(MAX_PASSPHRASE_SIZE);
    {
        // These copies share the fields' buffers; once the fields are cleared they own them
        // alone and can overwrite them.
        QString text1 = ui->passEdit1->text();
        QString text2 = ui->passEdit2->text();
        QString text3 = ui->passEdit3->text();
        AssignSecureUtf8(text1, oldpass);
        AssignSecureUtf8(text2, newpass1);
        AssignSecureUtf8(text3, newpass2);
        secureClearPassFields();
        WipeText(text1);
        WipeText(text2);
        WipeText(text3);
    }

    switch (mode) {
    case Encrypt: {
        // textChanged keeps OK disabled while either field is empty, so this catches an accept
        // that did not come from the button. The dialog stays open.
        if (newpass1.empty() || newpass2.empty()) break;
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, tr("Confirm wallet encryption"),
            tr("Warning: If you encrypt your wallet and lose your passphrase, you will <b>LOSE ALL OF YOUR "
               "QVX</b>!") +
                "<br><br>" + tr("Are you sure you wish to encrypt your wallet?"),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
        // Anything but Yes, closing the question included, closes the whole dialog as rejected,
        // and the wallet has not been touched.
        if (answer != QMessageBox::Yes) {
            reject();
            break;
        }
        // Compared only after the confirmation. On a mismatch the dialog stays open, but both
        // fields are already empty and have to be typed again.
        if (newpass1 != newpass2) {
            showCritical(tr("Wallet encryption failed"), tr("The supplied passphrases do not match."));
            break;
        }
        QStringList filesInTheClear;
        if (model->setWalletEncrypted(true, newpass1, &filesInTheClear)) {
            QString keptText;
            if (!filesInTheClear.isEmpty()) {
                // The box shows rich text, so the file names are escaped: a name such as
                // "a<b>.dat" would otherwise be read as markup and shown wrongly.
                keptText = "<br><br><b>" +
                           tr("These files, kept by a salvage of the wallet, still hold keys in the clear: %1. "
                              "Move them to a safe place or destroy them.")
                               .arg(filesInTheClear.join(", ").toHtmlEscaped()) +
                           "</b>";
            }
            // The box is modal and blocks until it is dismissed, so the user has read it before
            // the quit below. keptText is empty when no file was reported and then adds nothing.
            QMessageBox::warning(
                this, tr("Wallet encrypted"),
                "<qt>" +
                    tr("Zorvane will close now to finish the encryption process. Remember that encrypting your "
                       "wallet cannot fully protect your zorvanes from being stolen by malware infecting your "
                       "computer.") +
                    "<br><br><b>" +
                    tr("IMPORTANT: Any previous backups you have made of your wallet file should be replaced "
                       "with the newly generated, encrypted wallet file. For security reasons, previous backups "
                       "of the unencrypted wallet file will become useless as soon as you start using the new, "
                       "encrypted wallet.") +
                    "</b>" + keptText + "</qt>",
                QMessageBox::Ok, QMessageBox::NoButton);
            // The program's ordered shutdown follows the end of the main event loop.
            QApplication::quit();
        } else if (model->lastWriteFailure() == WalletModel::ChangesMayBeWritten) {
            // The commit may have reached the disk: the wallet may be encrypted after the restart.
            showCritical(tr("Wallet encryption failed"),
                         WalletModel::writeFailureText(WalletModel::ChangesMayBeWritten));
        } else {
            // Reached only when the model does not report ChangesMayBeWritten; in that case this
            // text could not promise that the wallet was not encrypted.
            showCritical(tr("Wallet encryption failed"),
                         tr("Wallet encryption failed due to an internal error. Your wallet was not encrypted."));
        }
        // Runs after success and failure alike, so an accepted result means that encryption was
        // tried, not that the wallet is now encrypted.
        QDialog::accept();
        break;
    }
    case UnlockMixing:
    case Unlock:
        // The first argument false asks for an unlock. On a refusal the dialog stays open for
        // another try.
        if (model->setWalletLocked(false, oldpass, ui->mixingOnlyCheckBox->isChecked())) {
            QDialog::accept();
        } else {
            showCritical(tr("Wallet unlock failed"),
                         tr("The passphrase entered for the wallet decryption was incorrect."));
        }
        break;
    case Decrypt:
        if (model->setWalletEncrypted(false, oldpass)) {
            QDialog::accept();
        } else {
            showCritical(tr("Wallet decryption failed"),
                         tr("The passphrase entered for the wallet decryption was incorrect."));
        }
        break;
    case ChangePass:
        // Checked before the model is called, so a typing slip in the new passphrase leaves the
        // wallet's old one in force.
        if (newpass1 != newpass2) {
            showCritical(tr("Wallet encryption failed"), tr("The supplied passphrases do not match."));
        } else if (model->changePassphrase(oldpass, newpass1)) {
            QMessageBox::information(this, tr("Wallet encrypted"), tr("Wallet passphrase was successfully changed."),
                                     QMessageBox::Ok, QMessageBox::NoButton);
            QDialog::accept();
        } else if (const WalletModel::WriteFailure failure = model->lastWriteFailure();
                   failure == WalletModel::ChangesMayBeWritten) {
            // The new master key record may or may not be the one on the disk.
            showCritical(tr("Wallet encryption failed"),
                         WalletModel::writeFailureText(failure) + " " +
                             tr("The old or the new passphrase may unlock the wallet then."));
        } else if (failure == WalletModel::ChangesNotWritten) {
            // failure was declared in the condition above and stays in scope for the remaining
            // branches. It is read only after changePassphrase returned false, so it tells about
            // this attempt.
            showCritical(tr("Wallet encryption failed"), WalletModel::writeFailureText(failure));
        } else {
            // No write failed, so the refusal is put down to the old passphrase.
            showCritical(tr("Wallet encryption failed"),
                         tr("The passphrase entered for the wallet decryption was incorrect."));
        }
        break;
    }
}

// Tests only that the fields the mode needs are filled; whether the two new texts agree is left to
// accept. It also runs while the fields are being wiped: in Unlock mode "abc" becomes three
// blanks, which still enable OK, and then the empty text, which disables it.
void AskPassphraseDialog::textChanged()
{
    bool acceptable = false;
    switch (mode) {
    case Encrypt: acceptable = !ui->passEdit2->text().isEmpty() && !ui->passEdit3->text().isEmpty(); break;
    case UnlockMixing:
    case Unlock:
    case Decrypt: acceptable = !ui->passEdit1->text().isEmpty(); break;
    case ChangePass:
        acceptable = !ui->passEdit1->text().isEmpty() && !ui->passEdit2->text().isEmpty() &&
                     !ui->passEdit3->text().isEmpty();
        break;
    }
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(acceptable);
}

void AskPassphraseDialog::showCapsLockWarning()
{
    if (fCapsLock) {
        ui->capsLabel->setText(tr("Warning: The Caps Lock key is on!"));
    } else {
        ui->capsLabel->clear();
    }
}

bool AskPassphraseDialog::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        // The Caps Lock key gives no text, so the filter leaves the guess alone and the press is
        // counted here. This only flips the guess: if it was wrong before, it is wrong after,
        // until the next typed letter corrects it.
        if (keyEvent->key() == Qt::Key_CapsLock) fCapsLock = !fCapsLock;
        showCapsLockWarning();
    }
    return QDialog::event(event);
}

bool AskPassphraseDialog::eventFilter(QObject* object, QEvent* event)
{
    // No platform call tells the key's state: a letter whose case disagrees with Shift says
    // that Caps Lock is on, one that agrees says it is off.
    if (event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const QString text = keyEvent->text();
        if (!text.isEmpty()) {
            // Only the first character of the key's text is judged.
            const QChar c = text.at(0);
            const bool fShift = keyEvent->modifiers() & Qt::ShiftModifier;
            // Shift with "a" or no Shift with "A" sets the guess to on. Shift with "A" falls to
            // the next branch and sets it to off. A digit such as "7" matches neither branch and
            // leaves the guess as it was.
            if ((fShift && c >= 'a' && c <= 'z') || (!fShift && c >= 'A' && c <= 'Z')) {
                fCapsLock = true;
                showCapsLockWarning();
            } else if (IsLetter(c)) {
                fCapsLock = false;
                showCapsLockWarning();
            }
        }
    }
    // The key press is only watched: the base class decides on it, so the letter still reaches the
    // field.
    return QDialog::eventFilter(object, event);
}

void AskPassphraseDialog::secureClearPassFields()
{
    // Goes over all three fields, hidden ones too, so callers need not know the mode. Both steps
    // emit textChanged, which leaves OK disabled once the fields are empty.
    for (QLineEdit* edit : {ui->passEdit1, ui->passEdit2, ui->passEdit3}) {
        // Blanks over the old text first, so that the line edit's own buffer is written over
        // where it can be; then the field is emptied.
        edit->setText(QString(edit->text().size(), QLatin1Char(' ')));
        edit->clear();
    }
}
