/*
 * Ties the controls of the options window to the rows of the options model through a data widget
 * mapper. The constructor prepares ranges, validators and lists and connects the proxy checks;
 * setModel then maps the controls, loads them and, last, connects the restart warnings. From there
 * edits stay in the controls: the proxy fields steer the OK button, and OK submits the mapper and
 * then refreshes what depends on the mixing settings. The status line is shared by the restart
 * warnings and the proxy error, so the later writer wins, and some steps are ordered for that
 * reason.
 */
#include "qt/options_dialog.h"

#include "qt/ferrox_units.h"
#include "qt/options_model.h"
#include "qt/proxy_address_validator.h"
#include "qt/validated_line_edit.h"

#include "ui_optionsdialog.h"

#include "chain/script_check_threads.h"
#include "net/proxy.h"
#include "node/option_defaults.h"
#include "util/threads.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/wallet.h"

#include <QApplication>
#include <QDataWidgetMapper>
#include <QDir>
#include <QIntValidator>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

#include <limits>

namespace {

const QString RED_TEXT = QStringLiteral("QLabel { color: red; }");
constexpr int MAX_PORT = 65535;

// "(default)" first, then one entry per compiled-in translation, in name order ignoring case.
void FillLanguages(QComboBox* lang)
{
    lang->addItem(QStringLiteral("(") + OptionsDialog::tr("default") + QStringLiteral(")"), QString());
    const QDir translations(QStringLiteral(":translations"));
    for (const QString& name : translations.entryList(QDir::NoFilter, QDir::Name | QDir::IgnoreCase)) {
        const QLocale locale(name);
        QString text = locale.nativeLanguageName();
        // A name with a region also shows the country, so that variants of one language can be
        // told apart; plain de becomes "Deutsch (de)".
        if (name.contains(QLatin1Char('_'))) text += QStringLiteral(" - ") + locale.nativeCountryName();
        lang->addItem(text + QStringLiteral(" (") + name + QStringLiteral(")"), name);
    }
}

} // namespace

OptionsDialog::OptionsDialog(QWidget* parent, bool enableWallet)
    : QDialog(parent), ui(new Ui::OptionsDialog), model(nullptr), mapper(nullptr)
{
    ui->setupUi(this);

    ui->databaseCache->setRange(DEFAULT_DB_CACHE_MIN, DEFAULT_DB_CACHE_MAX);
    // The lower end is negative and follows the machine: with 8 cores the box starts at -8.
    ui->threadsScriptVerif->setRange(-GetProcessorCoreCount(), MAX_SCRIPTCHECK_THREADS);

    ui->proxyIp->setEnabled(false);
    ui->proxyPort->setEnabled(false);
    ui->proxyPort->setValidator(new QIntValidator(1, MAX_PORT, this));
    ui->proxyIpTor->setEnabled(false);
    ui->proxyPortTor->setEnabled(false);
    ui->proxyPortTor->setValidator(new QIntValidator(1, MAX_PORT, this));

    // Slots run in the order they are connected: the fields are switched first, since
    // updateProxyValidationState lets a port pass when its field is disabled.
    connect(ui->connectSocks, &QCheckBox::toggled, ui->proxyIp, &QValidatedLineEdit::setEnabled);
    connect(ui->connectSocks, &QCheckBox::toggled, ui->proxyPort, &QWidget::setEnabled);
    connect(ui->connectSocks, &QCheckBox::toggled, this, &OptionsDialog::updateProxyValidationState);
    connect(ui->connectSocksTor, &QCheckBox::toggled, ui->proxyIpTor, &QValidatedLineEdit::setEnabled);
    connect(ui->connectSocksTor, &QCheckBox::toggled, ui->proxyPortTor, &QWidget::setEnabled);
    connect(ui->connectSocksTor, &QCheckBox::toggled, this, &OptionsDialog::updateProxyValidationState);

    // removeTab takes the page out of the tab bar without deleting it, so the mapper can still use
    // its controls.
    if (!enableWallet) ui->tabWidget->removeTab(ui->tabWidget->indexOf(ui->tabWallet));

    for (int digits = 2; digits <= 8; ++digits) {
        ui->digits->addItem(QString::number(digits), QString::number(digits));
    }
    ui->theme->addItem(QStringLiteral("MERVO-blue"), QStringLiteral("mrvblue"));
    FillLanguages(ui->lang);
    ui->thirdPartyTxUrls->setPlaceholderText(QStringLiteral("https://explorer.example.com/tx/%s"));
    ui->unit->setModel(new FerroxUnits(this));

    mapper = new QDataWidgetMapper(this);
    mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    // The model is a list with one option per row, so a control is mapped to a row; toFirst then
    // selects the single column.
    mapper->setOrientation(Qt::Vertical);

    ui->proxyIp->setCheckValidator(new ProxyAddressValidator(this));
    ui->proxyIpTor->setCheckValidator(new ProxyAddressValidator(this));
    connect(ui->proxyIp, &QValidatedLineEdit::validationDidChange, this, &OptionsDialog::updateProxyValidationState);
    connect(ui->proxyIpTor, &QValidatedLineEdit::validationDidChange, this,
            &OptionsDialog::updateProxyValidationState);
    connect(ui->proxyPort, &QLineEdit::textChanged, this, &OptionsDialog::updateProxyValidationState);
    connect(ui->proxyPortTor, &QLineEdit::textChanged, this, &OptionsDialog::updateProxyValidationState);
}

OptionsDialog::~OptionsDialog() { delete ui; }

void OptionsDialog::admitStoredValue(QSpinBox* box, int row)
{
    const int stored = model->data(model->index(row), Qt::EditRole).toInt();
    // Without this the spin box would clamp: with a maximum of 16, a stored 20 would load as 16
    // and OK would save 16.
    if (stored > box->maximum()) box->setMaximum(stored);
}

void OptionsDialog::setModel(OptionsModel* _model)
{
    model = _model;
    if (model) {
        const QString overridden = model->getOverriddenByCommandLine();
        ui->overriddenByCommandLineLabel->setText(overridden.isEmpty() ? tr("none") : overridden);

        // The order matters: setting another model drops existing mappings, the maxima must be
        // raised before toFirst fills the boxes, and updateDefaultProxyNets reads the proxy fields
        // that toFirst has filled.
        mapper->setModel(model);
        setMapper();
        admitStoredValue(ui->cloakPayRounds, OptionsModel::CloakPayRounds);
        admitStoredValue(ui->cloakPayAmount, OptionsModel::CloakPayAmount);
        mapper->toFirst();
        updateDefaultProxyNets();
        // After the load, whose proxy checks clear the status line.
        if (model->isRestartRequired()) showRestartWarning(true);
    }

    // After the first load, so that loading warns of nothing.
    const auto warn = [this] { showRestartWarning(); };
    connect(ui->databaseCache, QOverload<int>::of(&QSpinBox::valueChanged), this, warn);
    connect(ui->threadsScriptVerif, QOverload<int>::of(&QSpinBox::valueChanged), this, warn);
    // clicked comes from the user's action, not from setChecked, and it comes after toggled. So
    // the proxy check run by toggled, which may clear the status line, has finished before the
    // warning is written.
    for (QCheckBox* box : {ui->showMasternodesTab, ui->spendZeroConfChange, ui->allowIncoming, ui->connectSocks,
                           ui->connectSocksTor}) {
        connect(box, &QCheckBox::clicked, this, warn);
    }
    for (QValueComboBox* combo : {ui->digits, ui->theme, ui->lang}) {
        connect(combo, &QValueComboBox::valueChanged, this, warn);
    }
    connect(ui->thirdPartyTxUrls, &QLineEdit::textChanged, this, warn);
}

// submit writes the rows in the order of these calls. The proxy reach boxes are not mapped: they
// show the node's state and are not saved.
void OptionsDialog::setMapper()
{
    mapper->addMapping(ui->ferroxAtStartup, OptionsModel::StartAtStartup);
    mapper->addMapping(ui->threadsScriptVerif, OptionsModel::ThreadsScriptVerif);
    mapper->addMapping(ui->databaseCache, OptionsModel::DatabaseCache);

    mapper->addMapping(ui->coinControlFeatures, OptionsModel::CoinControlFeatures);
    mapper->addMapping(ui->showMasternodesTab, OptionsModel::ShowMasternodesTab);
    mapper->addMapping(ui->showAdvancedCPUI, OptionsModel::ShowAdvancedCPUI);
    mapper->addMapping(ui->lowKeysWarning, OptionsModel::LowKeysWarning);
    mapper->addMapping(ui->cloakPayMultiSession, OptionsModel::CloakPayMultiSession);
    mapper->addMapping(ui->spendZeroConfChange, OptionsModel::SpendZeroConfChange);
    mapper->addMapping(ui->cloakPayRounds, OptionsModel::CloakPayRounds);
    mapper->addMapping(ui->cloakPayAmount, OptionsModel::CloakPayAmount);

    mapper->addMapping(ui->mapPortUpnp, OptionsModel::MapPortUPnP);
    mapper->addMapping(ui->allowIncoming, OptionsModel::Listen);
    mapper->addMapping(ui->connectSocks, OptionsModel::ProxyUse);
    mapper->addMapping(ui->proxyIp, OptionsModel::ProxyIP);
    mapper->addMapping(ui->proxyPort, OptionsModel::ProxyPort);
    mapper->addMapping(ui->connectSocksTor, OptionsModel::ProxyUseTor);
    mapper->addMapping(ui->proxyIpTor, OptionsModel::ProxyIPTor);
    mapper->addMapping(ui->proxyPortTor, OptionsModel::ProxyPortTor);

    mapper->addMapping(ui->hideTrayIcon, OptionsModel::HideTrayIcon);
    mapper->addMapping(ui->minimizeToTray, OptionsModel::MinimizeToTray);
    mapper->addMapping(ui->minimizeOnClose, OptionsModel::MinimizeOnClose);

    mapper->addMapping(ui->digits, OptionsModel::Digits);
    mapper->addMapping(ui->theme, OptionsModel::Theme);
    mapper->addMapping(ui->lang, OptionsModel::Language);
    mapper->addMapping(ui->unit, OptionsModel::DisplayUnit);
    mapper->addMapping(ui->thirdPartyTxUrls, OptionsModel::ThirdPartyTxUrls);
}

void OptionsDialog::setOkButtonState(bool fState) { ui->okButton->setEnabled(fState); }

void OptionsDialog::on_resetButton_clicked()
{
    if (!model) return;
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, tr("Confirm options reset"),
        tr("Client restart required to activate changes.") + QStringLiteral("<br><br>") +
            tr("Client will be shut down. Do you want to proceed?"),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes) return;
    // Nothing is submitted on this path, so the values in the controls do not refill the cleared
    // settings. The defaults are stored by OptionsModel::Init at the next start.
    model->Reset();
    QApplication::quit();
}

void OptionsDialog::on_okButton_clicked()
{
    // Must come first: the rows reach the model and the mixing client here, and the amounts marked
    // dirty below have to be recomputed with the new rounds, not the old.
    mapper->submit();
    // The overview page recomputes its mixing progress at its next update.
    mixingClientSettings.nGuiBlockCount = std::numeric_limits<int>::max();
    // Cached amounts, the mixed ones among them, depend on the rounds setting.
    if (pwalletMain) pwalletMain->MarkAllDirty();
    accept();
}

void OptionsDialog::on_cancelButton_clicked() { reject(); }

void OptionsDialog::on_hideTrayIcon_stateChanged(int fState)
{
    // A hidden icon leaves nothing to minimize to, so the other box is cleared and locked. Showing
    // the icon again unlocks it but does not restore the tick.
    if (fState) {
        ui->minimizeToTray->setChecked(false);
        ui->minimizeToTray->setEnabled(false);
    } else {
        ui->minimizeToTray->setEnabled(true);
    }
}

void OptionsDialog::showRestartWarning(bool fPersistent)
{
    ui->statusLabel->setStyleSheet(RED_TEXT);
    // The persistent text starts no timer of its own, so it stays until other code writes or
    // clears the line.
    if (fPersistent) {
        ui->statusLabel->setText(tr("Client restart required to activate changes."));
        return;
    }
    ui->statusLabel->setText(tr("This change would require a client restart."));
    // A child timer, so that it dies with the dialog.
    QTimer* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &OptionsDialog::clearStatusLabel);
    // Without this, spent timers would pile up in the dialog until it is destroyed, one per short
    // warning.
    connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start(RESTART_WARNING_MSECS);
}

void OptionsDialog::clearStatusLabel() { ui->statusLabel->clear(); }

void OptionsDialog::updateProxyValidationState()
{
    // A disabled port passes, as its proxy is off. Empty text and "0" both convert to 0 and are
    // refused; the upper limit is left to the field's validator.
    const auto portAcceptable = [](const QLineEdit* port) {
        return !port->isEnabled() || port->text().toInt() > 0;
    };
    if (ui->proxyIp->isValid() && portAcceptable(ui->proxyPort) && portAcceptable(ui->proxyPortTor)) {
        setOkButtonState(ui->proxyIpTor->isValid());
        clearStatusLabel();
    } else {
        setOkButtonState(false);
        ui->statusLabel->setStyleSheet(RED_TEXT);
        ui->statusLabel->setText(tr("The supplied proxy address is invalid."));
    }
}

void OptionsDialog::updateDefaultProxyNets()
{
    const QString fields = ui->proxyIp->text() + QLatin1Char(':') + ui->proxyPort->text();
    const std::pair<Network, QCheckBox*> nets[] = {
        {NET_IPV4, ui->proxyReachIPv4}, {NET_IPV6, ui->proxyReachIPv6}, {NET_ONION, ui->proxyReachTor}};
    for (const auto& [net, box] : nets) {
        CProxySetting setting;
        const bool has = GetNetworkProxy(net, setting);
        const QString active = QString::fromStdString(setting.proxy.ToStringIP() + ":" + setting.proxy.ToStringPort());
        box->setChecked(has && active == fields);
    }
}
