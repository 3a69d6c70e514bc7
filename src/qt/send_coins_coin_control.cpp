// The send page's coin control panel: its figures, the feature switch, the selection dialog and
// the custom change address.
#include "qt/send_coins_dialog.h"

#include "qt/address_book_access.h"
#include "qt/coin_control_dialog.h"
#include "qt/coin_control_figure_labels.h"
#include "qt/options_model.h"
#include "ui_sendcoinsdialog.h"
#include "qt/send_coins_entry.h"
#include "qt/validated_line_edit.h"
#include "qt/widget_helpers.h"

#include "textforms/base58_address.h"
#include "wallet/coin_control.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

void SendCoinsDialog::coinControlFeatureChanged(bool checked)
{
    ui->frameCoinControl->setVisible(checked);
    if (!checked && model) {
        // The reset drops the selection and the change address; the page's own CloakPay and
        // SwiftLock choices stay, so that no hidden switch changes what later sends spend.
        CCoinControl* coinControl = CoinControlDialog::coinControl;
        // The reset has to come before the two assignments: whatever it leaves in the flags, the
        // page's checkboxes decide their final values.
        coinControl->SetNull();
        coinControl->fUseCloakPay = ui->checkUseCloakPay->isChecked();
        coinControl->fUseSwiftLock = ui->checkUseSwiftLock->isChecked();
    }
    // Needed in both directions. The called method reads the switch from the options model, not
    // from checked, and either fills the panel or hides the "at least" radio button and returns.
    coinControlUpdateLabels();
}

// The selection lives in the static coinControl and not in the dialog object, so the local dialog
// may go away, and the figures are refreshed however it was closed.
void SendCoinsDialog::coinControlButtonClicked()
{
    CoinControlDialog dlg(platformStyle);
    dlg.setModel(model);
    dlg.exec();
    coinControlUpdateLabels();
}

// Unticking drops the custom destination but leaves the typed address in the field. Ticking again
// has to run that text through the check by hand, because textEdited reports the user's typing and
// not a change of this box.
void SendCoinsDialog::coinControlChangeChecked(int state)
{
    if (state == Qt::Unchecked) {
        CoinControlDialog::coinControl->destChange = CNoDestination();
        ui->labelCoinControlChangeLabel->clear();
    } else {
        coinControlChangeEdited(ui->lineEditCoinControlChange->text());
    }
    ui->lineEditCoinControlChange->setEnabled(state == Qt::Checked);
}

// Clears the destination and turns the label red first, so that each early return leaves no custom
// change address behind. The destination is set in the last line, once the address has parsed and
// the wallet is known to hold its key.
void SendCoinsDialog::coinControlChangeEdited(const QString& text)
{
    if (!model) return;
    CCoinControl* coinControl = CoinControlDialog::coinControl;
    coinControl->destChange = CNoDestination();
    ui->labelCoinControlChangeLabel->setStyleSheet(QStringLiteral("QLabel{color:red;}"));

    const CFerroxAddress addr(text.toStdString());
    if (text.isEmpty()) {
        ui->labelCoinControlChangeLabel->setText(QString());
        return;
    }
    if (!addr.IsValid()) {
        ui->labelCoinControlChangeLabel->setText(tr("Warning: Invalid Zorvane address"));
        return;
    }
    // A script address leaves the key id zero, which the wallet never holds.
    CKeyID keyid;
    addr.GetKeyID(keyid);
    if (!model->havePrivKey(keyid)) {
        ui->labelCoinControlChangeLabel->setText(tr("Warning: Unknown change address"));
        return;
    }
    ui->labelCoinControlChangeLabel->setStyleSheet(QStringLiteral("QLabel{color:black;}"));
    const QString associatedLabel = GUIUtil::addressBookLabel(model, text);
    ui->labelCoinControlChangeLabel->setText(associatedLabel.isEmpty() ? tr("(no label)") : associatedLabel);
    coinControl->destChange = addr.Get();
}

void SendCoinsDialog::coinControlUpdateLabels()
{
    if (!model || !model->getOptionsModel()) return;
    if (!model->getOptionsModel()->getCoinControlFeatures()) {
        ui->radioCustomAtLeast->setVisible(false);
        return;
    }
    CCoinControl* coinControl = CoinControlDialog::coinControl;
    ui->radioCustomAtLeast->setVisible(true);
    // The "at least" choice needs three things together: the custom fee chosen, the minimum fee
    // box unticked and coins selected by hand.
    ui->radioCustomAtLeast->setEnabled(ui->radioCustomFee->isChecked() && !ui->checkBoxMinimumFee->isChecked() &&
                                       coinControl->HasSelected());

    // The pay amounts and the subtract flag are static members of the dialog class, so they are
    // rebuilt from scratch on each pass; otherwise the amounts of earlier passes would pile up.
    CoinControlDialog::payAmounts.clear();
    CoinControlDialog::fSubtractFeeFromAmount = false;
    for (int i = 0; i < ui->entries->count(); ++i) {
        auto* entry = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget());
        // An entry being removed is hidden at once but deleted later, so it can still sit in the
        // layout here. Its amount must not count.
        if (!entry || entry->isHidden()) continue;
        const SendCoinsRecipient rcp = entry->getValue();
        CoinControlDialog::payAmounts.append(rcp.amount);
        if (rcp.fSubtractFeeFromAmount) CoinControlDialog::fSubtractFeeFromAmount = true;
    }

    // May emit stateChanged, which leads through updateDisplayUnit back into this method. The
    // recursion ends there: box and flag agree by then, and setChecked is silent when nothing
    // changes.
    ui->checkUseCloakPay->setChecked(coinControl->fUseCloakPay);

    if (coinControl->HasSelected()) {
        CoinControlDialog::updateLabels(model, this);
        ui->labelCoinControlAutomaticallySelected->hide();
        ui->widgetCoinControl->show();
    } else {
        ui->labelCoinControlAutomaticallySelected->show();
        ui->widgetCoinControl->hide();
        ui->labelCoinControlInsuffFunds->hide();
    }
}

void SendCoinsDialog::coinControlClipboardQuantity()
{
    GUIUtil::setClipboard(ui->labelCoinControlQuantity->text());
}
void SendCoinsDialog::coinControlClipboardAmount()
{
    GUIUtil::setClipboard(GUIUtil::figureClipboardText(ui->labelCoinControlAmount->text(), true));
}
void SendCoinsDialog::coinControlClipboardFee()
{
    GUIUtil::setClipboard(GUIUtil::figureClipboardText(ui->labelCoinControlFee->text(), true));
}
void SendCoinsDialog::coinControlClipboardAfterFee()
{
    GUIUtil::setClipboard(GUIUtil::figureClipboardText(ui->labelCoinControlAfterFee->text(), true));
}
void SendCoinsDialog::coinControlClipboardBytes()
{
    GUIUtil::setClipboard(GUIUtil::figureClipboardText(ui->labelCoinControlBytes->text(), false));
}
void SendCoinsDialog::coinControlClipboardLowOutput()
{
    GUIUtil::setClipboard(ui->labelCoinControlLowOutput->text());
}
void SendCoinsDialog::coinControlClipboardChange()
{
    GUIUtil::setClipboard(GUIUtil::figureClipboardText(ui->labelCoinControlChange->text(), true));
}
