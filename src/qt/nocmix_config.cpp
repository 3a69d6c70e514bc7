/*
 * Offers three mixing presets that differ only in the number of rounds. Each button's slot calls
 * choosePreset, which stores the values through applyPreset, confirms them in a message box and
 * closes the dialog. The model is used only to pick the unit of the amount in that message.
 */
#include "qt/nocmix_config.h"

#include "ui_nocmixconfig.h"

#include "qt/ferrox_units.h"
#include "qt/options_model.h"
#include "qt/wallet_model.h"

#include "util/amount.h"
#include "wallet/mixing_client_settings.h"

#include <QMessageBox>
#include <QSettings>

namespace {

// Every preset mixes up to this many whole coins.
constexpr int PRESET_COINS = 1000;

} // namespace

NocmixConfig::NocmixConfig(QWidget* parent) : QDialog(parent), ui(new Ui::NocmixConfig)
{
    ui->setupUi(this);
    connect(ui->buttonBasic, &QPushButton::clicked, this, &NocmixConfig::clickBasic);
    connect(ui->buttonHigh, &QPushButton::clicked, this, &NocmixConfig::clickHigh);
    connect(ui->buttonMax, &QPushButton::clicked, this, &NocmixConfig::clickMax);
}

// ui is a raw pointer owned by the dialog, so it is freed here.
NocmixConfig::~NocmixConfig() { delete ui; }

// Not owned. It may stay null: choosePreset then falls back to QVX as the unit.
void NocmixConfig::setModel(WalletModel* modelIn) { model = modelIn; }

void NocmixConfig::clickBasic()
{
    // The %1 stays in the translated text until choosePreset fills in the formatted amount; a
    // translation has to keep it.
    choosePreset(2, tr("CloakPay was successfully set to basic (%1 and 2 rounds). You can change this at any "
                       "time by opening Zorvane's configuration screen."));
}

void NocmixConfig::clickHigh()
{
    choosePreset(8, tr("CloakPay was successfully set to high (%1 and 8 rounds). You can change this at any "
                       "time by opening Zorvane's configuration screen."));
}

void NocmixConfig::clickMax()
{
    choosePreset(16, tr("CloakPay was successfully set to maximum (%1 and 16 rounds). You can change this at any "
                        "time by opening Zorvane's configuration screen."));
}

void NocmixConfig::choosePreset(int rounds, const QString& confirmation)
{
    // Stored before the message appears, so the preset holds however the box is closed.
    applyPreset(true, PRESET_COINS, rounds);
    const OptionsModel* options = model ? model->getOptionsModel() : nullptr;
    const int unit = options ? options->getDisplayUnit() : FerroxUnits::QVX;
    const QString amountText =
        FerroxUnits::formatWithUnit(unit, PRESET_COINS * PILTS_PER_COIN, false, FerroxUnits::separatorStandard);
    QMessageBox::information(this, tr("CloakPay Configuration"), confirmation.arg(amountText), QMessageBox::Ok);
    close();
}

// Writes the values twice: QSettings keeps them for later starts, mixingClientSettings changes
// them in the running program. The amount is in whole coins, so 1000 is stored as 1000 and not in
// pilts. The first parameter has no effect.
void NocmixConfig::applyPreset(bool /*enabled*/, int coins, int rounds)
{
    QSettings settings;
    settings.setValue(QStringLiteral("nCloakPayRounds"), rounds);
    settings.setValue(QStringLiteral("nCloakPayAmount"), coins);
    mixingClientSettings.nRounds = rounds;
    mixingClientSettings.nAmount = coins;
}
