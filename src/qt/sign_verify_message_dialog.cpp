/*
 * Signs a message on one tab and checks a signature on the other, with each outcome written to
 * that tab's status label. Both button handlers begin in ReadKeyAddress, which turns the address
 * field into a key id or shows why it cannot. Signing then unlocks the wallet, fetches the private
 * key and fills the signature field. Verifying needs no wallet: it decodes the signature, recovers
 * a public key from it and the message, and compares that key's address with the entered one. The
 * event filter clears the status when a field is clicked or gets the focus.
 */
#include "qt/sign_verify_message_dialog.h"

#include "ui_signverifymessagedialog.h"

#include "qt/address_book_page.h"
#include "qt/desktop_helpers.h"
#include "qt/platform_style.h"
#include "qt/wallet_model.h"
#include "qt/widget_helpers.h"

#include "key/key.h"
#include "key/pubkey.h"
#include "textforms/base58_address.h"
#include "textforms/message_signer.h"
#include "util/strencodings.h"
#include "wallet/wallet.h"

#include <QClipboard>
#include <QGuiApplication>

#include <string>
#include <vector>

namespace {

const QString FAILURE_STYLE = QStringLiteral("QLabel { color: red; }");
const QString SUCCESS_STYLE = QStringLiteral("QLabel { color: green; }");

// Free functions have no tr() of their own, so the dialog's class name is passed as the context.
// It must match the context in the QT_TRANSLATE_NOOP marks, or the lookup finds nothing and the
// English text is shown.
QString Tr(const char* text) { return QCoreApplication::translate("SignVerifyMessageDialog", text); }

// Two translated sentences, as the status label shows a failure with its advice.
QString Sentences(const char* first, const char* second) { return Tr(first) + QLatin1Char(' ') + Tr(second); }

// A short outcome kept on one line.
QString Unbroken(const char* text) { return QStringLiteral("<nobr>") + Tr(text) + QStringLiteral("</nobr>"); }

// Sets colour and text together, so the green of an earlier success cannot stay under a later
// failure.
void ShowStatus(QLabel* label, bool success, const QString& text)
{
    label->setStyleSheet(success ? SUCCESS_STYLE : FAILURE_STYLE);
    label->setText(text);
}

// The key id of the field's address; false with the failure shown otherwise. An address that
// does not parse is left to the field's check validator to mark.
bool ReadKeyAddress(QValidatedLineEdit* field, QLabel* status, CKeyID& keyID)
{
    const CFerroxAddress address(field->text().toStdString());
    if (!address.IsValid()) {
        ShowStatus(status, false,
                   Sentences(QT_TRANSLATE_NOOP("SignVerifyMessageDialog", "The entered address is invalid."),
                             QT_TRANSLATE_NOOP("SignVerifyMessageDialog", "Please check the address and try again.")));
        return false;
    }
    // An address can be valid and still hold no key id, for example one that pays to a script;
    // there is then no single key to sign with or to compare. On success keyID is filled for the
    // caller.
    if (!address.GetKeyID(keyID)) {
        // This address did parse, so the field is marked here rather than left to its validator.
        field->setValid(false);
        ShowStatus(status, false,
                   Sentences(QT_TRANSLATE_NOOP("SignVerifyMessageDialog", "The entered address does not refer to a key."),
                             QT_TRANSLATE_NOOP("SignVerifyMessageDialog", "Please check the address and try again.")));
        return false;
    }
    return true;
}

// The message as the hash takes it: the box's plain text in UTF-8, line breaks and blanks kept.
std::string MessageText(const QPlainTextEdit* edit) { return edit->document()->toPlainText().toStdString(); }

} // namespace

SignVerifyMessageDialog::SignVerifyMessageDialog(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::SignVerifyMessageDialog), platformStyle(platformStyleIn)
{
    ui->setupUi(this);

    ui->signatureOut_SM->setPlaceholderText(tr("Click \"Sign Message\" to generate signature"));

    const QString icons = QStringLiteral(":/icons/") + GUIUtil::getThemeName();
    // One-colour icons on the theme's blue buttons: white, as the buttons' text.
    ui->signMessageButton_SM->setIcon(PushButtonIcon(icons + "/edit"));
    ui->clearButton_SM->setIcon(QIcon(icons + "/remove"));
    ui->verifyMessageButton_VM->setIcon(PushButtonIcon(icons + "/transaction_0"));
    ui->clearButton_VM->setIcon(QIcon(icons + "/remove"));
    ui->addressBookButton_SM->setIcon(QIcon(icons + "/address-book"));
    ui->pasteButton_SM->setIcon(QIcon(icons + "/editpaste"));
    ui->copySignatureButton_SM->setIcon(QIcon(icons + "/editcopy"));
    ui->addressBookButton_VM->setIcon(QIcon(icons + "/address-book"));

    // The verify field is prepared last, so it ends as the dialog's focus proxy.
    GUIUtil::setupAddressWidget(ui->addressIn_SM, this);
    GUIUtil::setupAddressWidget(ui->addressIn_VM, this);

    // A field missing from this list would keep the old status on screen when clicked, as
    // eventFilter would not see its events. The casts give the list a single element type.
    for (QWidget* watched : {static_cast<QWidget*>(ui->addressIn_SM), static_cast<QWidget*>(ui->messageIn_SM),
                             static_cast<QWidget*>(ui->signatureOut_SM), static_cast<QWidget*>(ui->addressIn_VM),
                             static_cast<QWidget*>(ui->messageIn_VM), static_cast<QWidget*>(ui->signatureIn_VM)}) {
        watched->installEventFilter(this);
    }

    ui->signatureOut_SM->setFont(GUIUtil::fixedPitchFont());
    ui->signatureIn_VM->setFont(GUIUtil::fixedPitchFont());
}

// Only the ui holder is deleted by hand; the widgets it points to are children of the dialog and
// go with it.
SignVerifyMessageDialog::~SignVerifyMessageDialog() { delete ui; }

void SignVerifyMessageDialog::setModel(WalletModel* modelIn) { model = modelIn; }

void SignVerifyMessageDialog::setSignAddress(const QString& address)
{
    ui->addressIn_SM->setText(address);
    // When the focus moves here, the FocusIn event also clears the tab's old status through
    // eventFilter.
    ui->messageIn_SM->setFocus();
}

void SignVerifyMessageDialog::setVerifyAddress(const QString& address)
{
    ui->addressIn_VM->setText(address);
    ui->messageIn_VM->setFocus();
}

void SignVerifyMessageDialog::showSignTab(bool show)
{
    // Index 0 is the Sign tab and 1 the Verify tab. eventFilter tests the same numbers, so the
    // order of the tabs in the form and both places must change together.
    ui->tabWidget->setCurrentIndex(0);
    // The parameter hides the method of the same name, hence the explicit this.
    if (show) this->show();
}

void SignVerifyMessageDialog::showVerifyTab(bool show)
{
    ui->tabWidget->setCurrentIndex(1);
    if (show) this->show();
}

void SignVerifyMessageDialog::on_addressBookButton_SM_clicked()
{
    const QString address = chooseAddress(AddressBookPage::ReceivingTab);
    // An empty result means nothing was picked; the field then keeps the address it had.
    if (!address.isEmpty()) setSignAddress(address);
}

void SignVerifyMessageDialog::on_pasteButton_SM_clicked()
{
    // The clipboard text is passed on even when it is empty, unlike a cancelled pick from the
    // address book. ReadKeyAddress judges it once the sign button is pressed.
    setSignAddress(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

void SignVerifyMessageDialog::on_signMessageButton_SM_clicked()
{
    if (!model) return;

    // The old signature goes first, so that no failure below leaves it standing beside a new
    // address or message.
    ui->signatureOut_SM->clear();

    CKeyID keyID;
    // Checked before the unlock, so a mistyped address never brings up the passphrase dialog.
    if (!ReadKeyAddress(ui->addressIn_SM, ui->statusLabel_SM, keyID)) return;

    // Puts the wallet back as it was found when the signature is made (or refused).
    const WalletModel::UnlockContext ctx(model->requestUnlock());
    // ctx has to live until the function ends: both the key lookup and the signing below happen
    // while the wallet is unlocked.
    if (!ctx.isValid()) {
        ShowStatus(ui->statusLabel_SM, false, tr("Wallet unlock was cancelled."));
        return;
    }

    CKey key;
    // Fails when the wallet does not hold the private key, as for someone else's address, even
    // though the address itself is well formed.
    if (!model->getWallet()->GetKey(keyID, key)) {
        ShowStatus(ui->statusLabel_SM, false, tr("Private key for the entered address is not available."));
        return;
    }

    std::vector<unsigned char> vchSig;
    if (!CMessageSigner::SignMessage(MessageText(ui->messageIn_SM), vchSig, key)) {
        // QT_TR_NOOP only marks the text for translation and returns it unchanged; Unbroken does
        // the lookup at run time.
        ShowStatus(ui->statusLabel_SM, false, Unbroken(QT_TR_NOOP("Message signing failed.")));
        return;
    }

    ShowStatus(ui->statusLabel_SM, true, Unbroken(QT_TR_NOOP("Message signed.")));
    // The 65 signature bytes become 88 base64 characters: 22 groups of four, the last one padded.
    ui->signatureOut_SM->setText(QString::fromStdString(EncodeBase64Bytes(vchSig.data(), vchSig.size())));
}

void SignVerifyMessageDialog::on_copySignatureButton_SM_clicked()
{
    GUIUtil::setClipboard(ui->signatureOut_SM->text());
}

void SignVerifyMessageDialog::on_clearButton_SM_clicked()
{
    ui->addressIn_SM->clear();
    ui->messageIn_SM->clear();
    ui->signatureOut_SM->clear();
    ui->statusLabel_SM->clear();
    ui->addressIn_SM->setFocus();
}

void SignVerifyMessageDialog::on_addressBookButton_VM_clicked()
{
    // The sending tab is opened here, as a signature to check usually comes from someone else; the
    // Sign tab opens the receiving one.
    const QString address = chooseAddress(AddressBookPage::SendingTab);
    if (!address.isEmpty()) setVerifyAddress(address);
}

QString SignVerifyMessageDialog::chooseAddress(int tab)
{
    if (!model || !model->getAddressTableModel()) return QString();
    // The page lives on the stack and exec() blocks until it is closed, so the chosen address is
    // read before the page is destroyed. A result of 0 from exec() means it was cancelled.
    AddressBookPage page(platformStyle, AddressBookPage::ForSelection, AddressBookPage::Tab(tab), this);
    page.setModel(model->getAddressTableModel());
    if (!page.exec()) return QString();
    return page.getReturnValue();
}

void SignVerifyMessageDialog::on_verifyMessageButton_VM_clicked()
{
    CKeyID keyID;
    // The model is not tested here, since the check uses nothing but the three fields.
    if (!ReadKeyAddress(ui->addressIn_VM, ui->statusLabel_VM, keyID)) return;

    bool fInvalid = false;
    const std::vector<unsigned char> vchSig = DecodeBase64Bytes(ui->signatureIn_VM->text().toStdString().c_str(),
                                                                &fInvalid);
    // This catches text that is not base64; bytes that decode but form no usable signature are
    // caught by RecoverCompact below.
    if (fInvalid) {
        ui->signatureIn_VM->setValid(false);
        ShowStatus(ui->statusLabel_VM, false,
                   Sentences(QT_TR_NOOP("The signature could not be decoded."),
                             QT_TR_NOOP("Please check the signature and try again.")));
        return;
    }

    CPubKey pubkey;
    // A compact signature allows the signer's public key to be computed from the message hash, so
    // the user need not supply it. The hash must be built exactly as for signing, hence the shared
    // MessageText: one extra blank or line break gives another hash.
    if (!pubkey.RecoverCompact(CMessageSigner::GetMessageHash(MessageText(ui->messageIn_VM)), vchSig)) {
        ui->signatureIn_VM->setValid(false);
        ShowStatus(ui->statusLabel_VM, false,
                   Sentences(QT_TR_NOOP("The signature did not match the message digest."),
                             QT_TR_NOOP("Please check the signature and try again.")));
        return;
    }

    // Recovery alone proves little, because an altered message usually still yields some key, only
    // a different one. The comparison with the entered address decides. No field is marked
    // invalid, as the mismatch may lie in the address, the message or the signature.
    if (!(CFerroxAddress(pubkey.GetID()) == CFerroxAddress(keyID))) {
        ShowStatus(ui->statusLabel_VM, false, Unbroken(QT_TR_NOOP("Message verification failed.")));
        return;
    }
    ShowStatus(ui->statusLabel_VM, true, Unbroken(QT_TR_NOOP("Message verified.")));
}

void SignVerifyMessageDialog::on_clearButton_VM_clicked()
{
    ui->addressIn_VM->clear();
    ui->signatureIn_VM->clear();
    ui->messageIn_VM->clear();
    ui->statusLabel_VM->clear();
    ui->addressIn_VM->setFocus();
}

bool SignVerifyMessageDialog::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
        // The current tab, not the object, decides which label is cleared, so the status of the
        // other tab stays.
        if (ui->tabWidget->currentIndex() == 0) {
            ui->statusLabel_SM->clear();
            if (object == ui->signatureOut_SM) {
                ui->signatureOut_SM->selectAll();
                // Stopping the event keeps the line edit from handling the click itself, which
                // would place the cursor and drop the selection just made.
                return true;
            }
        } else if (ui->tabWidget->currentIndex() == 1) {
            ui->statusLabel_VM->clear();
        }
    }
    return QDialog::eventFilter(object, event);
}
