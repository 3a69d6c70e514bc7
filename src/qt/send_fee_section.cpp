// The send page's fee section: the recommended or custom fee, the required-fee shortcut and the
// zero-fee switch, kept in seven settings and pushed into the wallet's process-wide fee settings
// (written without a lock, as the fee command of the RPC does) once the page has its model.
#include "qt/send_coins_dialog.h"

#include "qt/amount_field.h"
#include "qt/client_model.h"
#include "qt/coin_control_dialog.h"
#include "qt/ferrox_units.h"
#include "qt/options_model.h"
#include "ui_sendcoinsdialog.h"

#include "mempool/txmempool.h"
#include "wallet/coin_control.h"
#include "wallet/wallet.h"
#include "wallet/wallet_settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>

#include <algorithm>

namespace {

// Slider position p stands for a target of 25 - p blocks.
constexpr int DEFAULT_CONFIRM_TARGET = 25;
// Fees are handled per 1000 bytes, the "/kB" of the labels.
constexpr unsigned int RATE_BYTES = 1000;

// Position 0 gives 25 blocks and position 15 gives 10, so a higher position asks for faster
// confirmation.
int TargetOf(const QSlider* slider) { return DEFAULT_CONFIRM_TARGET - slider->value(); }

// "nFeeRadio" and "nCustomFeeRadio" start on their second button when a custom fee was stored.
void SeedFeeRadio(QSettings& settings, const char* key)
{
    // A choice already stored is left alone. A stored fee of 0 counts as none, so it makes no
    // difference whether nTransactionFee is seeded before or after this.
    if (!settings.contains(key) && settings.contains("nTransactionFee") &&
        settings.value("nTransactionFee").toLongLong() > 0) {
        settings.setValue(key, 1);
    }
    if (!settings.contains(key)) settings.setValue(key, 0);
}

// Writes the default only while the key is absent, so a stored value survives.
void SeedSetting(QSettings& settings, const char* key, const QVariant& value)
{
    if (!settings.contains(key)) settings.setValue(key, value);
}

} // namespace

// Fills in missing settings first, then copies them into the controls; the code after the seeding
// can therefore read each key without a default.
void SendCoinsDialog::loadFeeSettings()
{
    QSettings settings;
    SeedSetting(settings, "fFeeSectionMinimized", true);
    SeedFeeRadio(settings, "nFeeRadio");
    SeedFeeRadio(settings, "nCustomFeeRadio");
    SeedSetting(settings, "nSmartFeeSliderPosition", 0);
    SeedSetting(settings, "nTransactionFee", qint64(0));
    SeedSetting(settings, "fPayOnlyMinFee", false);
    SeedSetting(settings, "fSendFreeTransactions", false);

    // These ids are the numbers stored under nFeeRadio and nCustomFeeRadio and read back through
    // checkedId(). Swapping them would turn round the meaning of settings already on disk.
    ui->groupFee->setId(ui->radioSmartFee, 0);
    ui->groupFee->setId(ui->radioCustomFee, 1);
    // A stored 7 becomes 1 and a stored -3 becomes 0. Without the limits, button() would return
    // null for an unknown id and the call on it would crash.
    ui->groupFee->button(std::max(0, std::min(1, settings.value("nFeeRadio").toInt())))->setChecked(true);
    ui->groupCustomFee->setId(ui->radioCustomPerKilobyte, 0);
    ui->groupCustomFee->setId(ui->radioCustomAtLeast, 1);
    ui->groupCustomFee->button(std::max(0, std::min(1, settings.value("nCustomFeeRadio").toInt())))->setChecked(true);
    ui->sliderSmartFee->setValue(settings.value("nSmartFeeSliderPosition").toInt());
    ui->customFee->setValue(settings.value("nTransactionFee").toLongLong());
    ui->checkBoxMinimumFee->setChecked(settings.value("fPayOnlyMinFee").toBool());
    ui->checkBoxFreeTx->setChecked(settings.value("fSendFreeTransactions").toBool());
    setFeeSectionMinimized(settings.value("fFeeSectionMinimized").toBool());
}

// Writes back the same seven keys that loadFeeSettings reads; a new fee control needs a line in
// both.
void SendCoinsDialog::saveFeeSettings()
{
    QSettings settings;
    settings.setValue("fFeeSectionMinimized", fFeeSectionMinimized);
    settings.setValue("nFeeRadio", ui->groupFee->checkedId());
    settings.setValue("nCustomFeeRadio", ui->groupCustomFee->checkedId());
    settings.setValue("nSmartFeeSliderPosition", ui->sliderSmartFee->value());
    // The cast picks a type that QVariant holds directly; loading reads it back with toLongLong().
    settings.setValue("nTransactionFee", qint64(ui->customFee->value()));
    settings.setValue("fPayOnlyMinFee", ui->checkBoxMinimumFee->isChecked());
    settings.setValue("fSendFreeTransactions", ui->checkBoxFreeTx->isChecked());
}

// To be run once, as a second run would connect each slot twice. Slots of one signal run in the
// order they were connected, so the fee variables are written before the coin control labels are
// refreshed.
void SendCoinsDialog::wireFeeSection()
{
    connect(ui->sliderSmartFee, &QSlider::valueChanged, this, &SendCoinsDialog::updateSmartFeeLabel);
    connect(ui->sliderSmartFee, &QSlider::valueChanged, this, &SendCoinsDialog::updateGlobalFeeVariables);
    connect(ui->sliderSmartFee, &QSlider::valueChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    // buttonClicked comes from the user's clicks, not from setChecked() in code, so code that
    // switches a radio button has to bring about the updates itself.
    connect(ui->groupFee, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this, &SendCoinsDialog::updateFeeSectionControls);
    connect(ui->groupFee, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this, &SendCoinsDialog::updateGlobalFeeVariables);
    connect(ui->groupFee, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this, &SendCoinsDialog::coinControlUpdateLabels);
    // updateFeeSectionControls is not connected here, because what it enables does not depend on
    // which of these two buttons is chosen.
    connect(ui->groupCustomFee, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this, &SendCoinsDialog::updateGlobalFeeVariables);
    connect(ui->groupCustomFee, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(ui->customFee, &FerroxAmountField::valueChanged, this, &SendCoinsDialog::updateGlobalFeeVariables);
    connect(ui->customFee, &FerroxAmountField::valueChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    // Must stay ahead of the other three: it puts the required fee into the field that
    // updateGlobalFeeVariables then reads. It runs when the box is cleared as well, which leaves
    // the required fee as the starting amount.
    connect(ui->checkBoxMinimumFee, &QCheckBox::stateChanged, this, &SendCoinsDialog::setMinimumFee);
    connect(ui->checkBoxMinimumFee, &QCheckBox::stateChanged, this, &SendCoinsDialog::updateFeeSectionControls);
    connect(ui->checkBoxMinimumFee, &QCheckBox::stateChanged, this, &SendCoinsDialog::updateGlobalFeeVariables);
    connect(ui->checkBoxMinimumFee, &QCheckBox::stateChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(ui->checkBoxFreeTx, &QCheckBox::stateChanged, this, &SendCoinsDialog::updateGlobalFeeVariables);
    connect(ui->checkBoxFreeTx, &QCheckBox::stateChanged, this, &SendCoinsDialog::coinControlUpdateLabels);

    // One step of the amount field is the required fee for 1000 bytes.
    ui->customFee->setSingleStep(CWallet::GetRequiredFee(RATE_BYTES));
    // Values put into the controls before the connections above reached none of these slots, so
    // the enabled states, labels and wallet variables are brought in line by hand.
    updateFeeSectionControls();
    updateMinFeeLabel();
    updateSmartFeeLabel();
    updateGlobalFeeVariables();
}

// The labels hold finished text with the unit in it and have to be rebuilt. The folded summary
// follows too, through updateSmartFeeLabel.
void SendCoinsDialog::updateFeeUnit()
{
    if (!model || !model->getOptionsModel()) return;
    ui->customFee->setDisplayUnit(model->getOptionsModel()->getDisplayUnit());
    updateMinFeeLabel();
    updateSmartFeeLabel();
}

void SendCoinsDialog::setClientModel(ClientModel* clientModelIn)
{
    clientModel = clientModelIn;
    // Null is accepted and just stored. With a model, a new block refreshes the label, since the
    // estimate may have moved.
    if (clientModel) {
        connect(clientModel, &ClientModel::numBlocksChanged, this, &SendCoinsDialog::updateSmartFeeLabel);
    }
}

// Swaps the one-line summary for the full controls or back. The flag set at the end is what
// saveFeeSettings stores.
void SendCoinsDialog::setFeeSectionMinimized(bool fMinimize)
{
    ui->labelFeeMinimized->setVisible(fMinimize);
    ui->buttonChooseFee->setVisible(fMinimize);
    ui->buttonMinimizeFee->setVisible(!fMinimize);
    ui->frameFeeSelection->setVisible(!fMinimize);
    ui->horizontalLayoutSmartFee->setContentsMargins(0, fMinimize ? 0 : 6, 0, 0);
    fFeeSectionMinimized = fMinimize;
}

void SendCoinsDialog::on_buttonChooseFee_clicked() { setFeeSectionMinimized(false); }

void SendCoinsDialog::on_buttonMinimizeFee_clicked()
{
    // Editing the custom fee or switching modes does not refresh the summary by itself, so it is
    // brought up to date just before it becomes visible.
    updateFeeSummaryLabel();
    setFeeSectionMinimized(true);
}

void SendCoinsDialog::setMinimumFee()
{
    // The amount set next is a rate per 1000 bytes. With the "at least" button still chosen,
    // updateGlobalFeeVariables would also take it as a minimum for the whole fee.
    ui->radioCustomPerKilobyte->setChecked(true);
    ui->customFee->setValue(CWallet::GetRequiredFee(RATE_BYTES));
}

// Enables controls in steps: the recommended group or the custom one by the radio button, then
// within the custom one the amount and its two buttons, unless the required-fee box is ticked.
void SendCoinsDialog::updateFeeSectionControls()
{
    const bool fSmart = ui->radioSmartFee->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{ui->sliderSmartFee, ui->labelSmartFee, ui->labelSmartFee2,
                                                      ui->labelSmartFee3, ui->labelFeeEstimation,
                                                      ui->labelSmartFeeNormal, ui->labelSmartFeeFast}) {
        w->setEnabled(fSmart);
    }
    ui->checkBoxMinimumFee->setEnabled(!fSmart);
    ui->labelMinFeeWarning->setEnabled(!fSmart);
    // With the required fee ticked the amount is given by setMinimumFee, so the user may not edit
    // it.
    const bool fCustomAmount = !fSmart && !ui->checkBoxMinimumFee->isChecked();
    ui->radioCustomPerKilobyte->setEnabled(fCustomAmount);
    ui->customFee->setEnabled(fCustomAmount);
    // A minimum for the whole fee is offered just while coins are selected by hand. The selection
    // is read at the moment of the call, so a later change shows after the next one.
    ui->radioCustomAtLeast->setEnabled(fCustomAmount && CoinControlDialog::coinControl->HasSelected());
}

// Copies the controls into the wallet's fee settings. Both branches write the target, the rate and
// the minimum, so nothing of the mode left behind stays in force.
void SendCoinsDialog::updateGlobalFeeVariables()
{
    if (ui->radioSmartFee->isChecked()) {
        nTxConfirmTarget = TargetOf(ui->sliderSmartFee);
        // Clears a custom rate set earlier, which would otherwise remain beside the chosen target.
        payTxFee = CFeeRate(0);
        CoinControlDialog::coinControl->nMinimumTotalFee = 0;
    } else {
        nTxConfirmTarget = DEFAULT_CONFIRM_TARGET;
        const CAmount amount = ui->customFee->value();
        payTxFee = CFeeRate(amount, RATE_BYTES);
        // An amount of 5000 gives a rate of 5000 per 1000 bytes with either button. "At least"
        // also sets a minimum total of 5000, while "per kilobyte" sets that to 0.
        CoinControlDialog::coinControl->nMinimumTotalFee = ui->radioCustomAtLeast->isChecked() ? amount : 0;
    }
    // Taken over in both modes, as the switch does not depend on how the fee is chosen.
    fSendFreeTransactions = ui->checkBoxFreeTx->isChecked();
}

void SendCoinsDialog::updateFeeSummaryLabel()
{
    if (!model || !model->getOptionsModel()) return;
    if (ui->radioSmartFee->isChecked()) {
        // Copies the text already on the recommended-fee label, so that label has to be current
        // before this runs.
        ui->labelFeeMinimized->setText(ui->labelSmartFee->text());
    } else {
        // "/kB" marks a rate; with "at least" the amount is a total and stands without it.
        ui->labelFeeMinimized->setText(FerroxUnits::formatWithUnit(displayUnit(), ui->customFee->value()) +
                                       (ui->radioCustomPerKilobyte->isChecked() ? "/kB" : ""));
    }
}

void SendCoinsDialog::updateMinFeeLabel()
{
    if (!model || !model->getOptionsModel()) return;
    ui->checkBoxMinimumFee->setText(
        tr("Pay only the required fee of %1")
            .arg(FerroxUnits::formatWithUnit(displayUnit(), CWallet::GetRequiredFee(RATE_BYTES)) + "/kB"));
}

void SendCoinsDialog::updateSmartFeeLabel()
{
    if (!model || !model->getOptionsModel()) return;
    const int nBlocksToConfirm = TargetOf(ui->sliderSmartFee);
    // Starts as the target asked for and is passed by pointer, so the estimator can report a
    // different one; the text below names this number, not the slider's.
    int estimateFoundAtBlocks = nBlocksToConfirm;
    const CFeeRate feeRate = mempool.EstimateSmartFee(nBlocksToConfirm, &estimateFoundAtBlocks);
    const CAmount required = CWallet::GetRequiredFee(RATE_BYTES);
    // A rate of zero or less means there is no estimate. The fallback fee is shown instead,
    // together with the extra label, and the block count is blanked.
    if (feeRate <= CFeeRate(0)) {
        ui->labelSmartFee->setText(
            FerroxUnits::formatWithUnit(displayUnit(), std::max(fallbackFee.GetFee(RATE_BYTES), required)) + "/kB");
        ui->labelSmartFee2->show();
        ui->labelFeeEstimation->setText(QString());
    } else {
        // The required fee is the floor: an estimate of 600 with 1000 required shows 1000, an
        // estimate of 3000 shows 3000.
        ui->labelSmartFee->setText(
            FerroxUnits::formatWithUnit(displayUnit(), std::max(feeRate.GetFee(RATE_BYTES), required)) + "/kB");
        ui->labelSmartFee2->hide();
        // The number goes in as tr()'s count, so that a translation can pick the right plural form
        // for %n.
        ui->labelFeeEstimation->setText(
            tr("Estimated to begin confirmation within %n block(s).", "", estimateFoundAtBlocks));
    }
    // Comes last because the summary copies the label text set above.
    updateFeeSummaryLabel();
}
