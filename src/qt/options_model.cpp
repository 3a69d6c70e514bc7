/*
 * Bridges three places that hold the options: the persistent GUI settings, the node's arguments
 * and live program state such as the mixing client. Init runs at construction; it seeds missing
 * settings, caches some in members and pushes stored values into arguments that are not set yet.
 * After that, data and setData serve the rows of the options window: a change either takes effect
 * at once, in some cases with a signal, or is stored and raises the restart flag. That flag lives
 * in the settings, so it outlasts the dialog, and the next Init lowers it.
 */
#include "qt/options_model.h"

#include "qt/desktop_helpers.h"
#include "qt/gui_settings.h"
#include "qt/proxy_address_text.h"

#include "net/port_mapping.h"
#include "net/proxy.h"
#include "util/arguments.h"
#include "wallet/mixing_client_settings.h"

#include <QNetworkProxy>
#include <QSettings>

namespace {

const char* const RESTART_REQUIRED_KEY = "fRestartRequired";
// The older name of the mixing amount: read once to seed its successor, never written.
const char* const LEGACY_MIXING_AMOUNT_KEY = "nAnonymizeMervoAmount";

QString Key(const char* key) { return QLatin1String(key); }

std::string SettingText(const QSettings& settings, const char* key)
{
    return ReadSetting(settings, key).toString().toStdString();
}

bool SettingFlag(const QSettings& settings, const char* key) { return ReadSetting(settings, key).toBool(); }

} // namespace

OptionsModel::OptionsModel(QObject* parent, bool resetSettingsIn) : QAbstractListModel(parent)
{
    Init(resetSettingsIn);
}

// Adds one piece to a running text: -dbcache with the value 300 adds "-dbcache=300 ". The value
// listed is the one the node has, not the stored one.
void OptionsModel::addOverriddenOption(const std::string& option)
{
    strOverriddenByCommandLine += QString::fromStdString(option) + QLatin1Char('=') +
                                  QString::fromStdString(GetArgString(option, "")) + QLatin1Char(' ');
}

void OptionsModel::pushOption(const std::string& option, const std::string& value)
{
    // An argument that is already set keeps its value; the stored setting gives way and the option
    // is listed as overriding it.
    if (!SetArgIfUnset(option, value)) addOverriddenOption(option);
}

void OptionsModel::pushFlagOption(const std::string& option, bool value)
{
    if (!SetBoolArgIfUnset(option, value)) addOverriddenOption(option);
}

void OptionsModel::pushProxyOption(const std::string& option, const char* useKey, const char* addressKey)
{
    QSettings settings;
    // With the proxy switched off nothing is pushed, but a value the node was given anyway is
    // still listed, since the settings ask for none.
    if (SettingFlag(settings, useKey)) {
        pushOption(option, SettingText(settings, addressKey));
    } else if (!GetArgString(option, "").empty()) {
        addOverriddenOption(option);
    }
}

void OptionsModel::Init(bool resetSettingsIn)
{
    // Comes before the seeding, so that cleared keys get their defaults in the same run.
    if (resetSettingsIn) Reset();
    resetSettings = resetSettingsIn;

    QSettings settings;
    // This start takes up the changes stored earlier, so the pending flag drops here.
    settings.setValue(Key(RESTART_REQUIRED_KEY), false);
    for (const SettingSpec& spec : OptionSettingSpecs()) {
        if (settings.contains(Key(spec.key))) continue;
        QVariant seed = spec.defaultValue;
        if (Key(spec.key) == QLatin1String("nCloakPayAmount") && settings.contains(Key(LEGACY_MIXING_AMOUNT_KEY))) {
            // A legacy amount of 1500 seeds 1500; one that does not convert to Int32 leaves the
            // default. Once stored, the new key exists and this branch is skipped at later starts.
            const QVariant legacy = ConvertSetting(settings.value(Key(LEGACY_MIXING_AMOUNT_KEY)), SettingType::Int32);
            if (legacy.isValid()) seed = legacy;
        }
        settings.setValue(Key(spec.key), seed);
    }

    fHideTrayIcon = SettingFlag(settings, "fHideTrayIcon");
    // Hiding the icon wins, but just in the cached flag: the stored fMinimizeToTray is not changed
    // here.
    fMinimizeToTray = SettingFlag(settings, "fMinimizeToTray") && !fHideTrayIcon;
    fMinimizeOnClose = SettingFlag(settings, "fMinimizeOnClose");
    nDisplayUnit = ReadSetting(settings, "nDisplayUnit").toInt();
    strThirdPartyTxUrls = ReadSetting(settings, "strThirdPartyTxUrls").toString();
    fCoinControlFeatures = SettingFlag(settings, "fCoinControlFeatures");
    fShowAdvancedCPUI = SettingFlag(settings, "fShowAdvancedCPUI");

    pushOption("-dbcache", SettingText(settings, "nDatabaseCache"));
    pushOption("-par", SettingText(settings, "nThreadsScriptVerif"));
    pushFlagOption("-spendzeroconfchange", SettingFlag(settings, "bSpendZeroConfChange"));
    pushOption("-cloakpayrounds", SettingText(settings, "nCloakPayRounds"));
    // The mixing client gets the value directly, besides the argument. setData later updates the
    // client but not the argument.
    mixingClientSettings.nRounds = ReadSetting(settings, "nCloakPayRounds").toInt();
    pushOption("-cloakpayamount", SettingText(settings, "nCloakPayAmount"));
    mixingClientSettings.nAmount = ReadSetting(settings, "nCloakPayAmount").toInt();
    pushFlagOption("-cloakpaymultisession", SettingFlag(settings, "fCloakPayMultiSession"));
    mixingClientSettings.fCloakPayMultiSession = SettingFlag(settings, "fCloakPayMultiSession");
    pushFlagOption("-upnp", SettingFlag(settings, "fUseUPnP"));
    pushFlagOption("-listen", SettingFlag(settings, "fListen"));
    pushProxyOption("-proxy", "fUseProxy", "addrProxy");
    pushProxyOption("-onion", "fUseSeparateProxyTor", "addrSeparateProxyTor");
    pushOption("-lang", SettingText(settings, "language"));
    language = ReadSetting(settings, "language").toString();
}

void OptionsModel::Reset()
{
    QSettings settings;
    settings.clear();
    resetSettings = true;
    // Starting at login is read and set through GUIUtil, not through a key here, so it is switched
    // off by a call of its own.
    if (GUIUtil::getStartOnLogin()) GUIUtil::setStartOnLogin(false);
}

int OptionsModel::rowCount(const QModelIndex& /*parent*/) const { return OptionIDRowCount; }

QVariant OptionsModel::proxyPart(const char* key, bool port) const
{
    const ProxyAddressParts parts = SplitProxyAddress(ReadSetting(QSettings(), key).toString());
    return port ? parts.port : parts.address;
}

QVariant OptionsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::EditRole) return QVariant();
    const QSettings settings;
    // Rows cached in members are answered from them: after a start with a hidden icon
    // MinimizeToTray reads false even if true is stored.
    switch (index.row()) {
    case StartAtStartup: return GUIUtil::getStartOnLogin();
    case HideTrayIcon: return fHideTrayIcon;
    case MinimizeToTray: return fMinimizeToTray;
    case MapPortUPnP: return ReadSetting(settings, "fUseUPnP");
    case MinimizeOnClose: return fMinimizeOnClose;
    case ProxyUse: return ReadSetting(settings, "fUseProxy");
    case ProxyIP: return proxyPart("addrProxy", false);
    case ProxyPort: return proxyPart("addrProxy", true);
    case ProxyUseTor: return ReadSetting(settings, "fUseSeparateProxyTor");
    case ProxyIPTor: return proxyPart("addrSeparateProxyTor", false);
    case ProxyPortTor: return proxyPart("addrSeparateProxyTor", true);
    case DisplayUnit: return nDisplayUnit;
    case ThirdPartyTxUrls: return strThirdPartyTxUrls;
    case Digits: return ReadSetting(settings, "digits");
    case Theme: return themeName(settings);
    case Language: return ReadSetting(settings, "language");
    case CoinControlFeatures: return fCoinControlFeatures;
    case ThreadsScriptVerif: return ReadSetting(settings, "nThreadsScriptVerif");
    case DatabaseCache: return ReadSetting(settings, "nDatabaseCache");
    case SpendZeroConfChange: return ReadSetting(settings, "bSpendZeroConfChange");
    case ShowMasternodesTab: return ReadSetting(settings, "fShowMasternodesTab");
    case ShowAdvancedCPUI: return fShowAdvancedCPUI;
    case LowKeysWarning: return ReadSetting(settings, "fLowKeysWarning");
    case CloakPayRounds: return ReadSetting(settings, "nCloakPayRounds");
    case CloakPayAmount: return ReadSetting(settings, "nCloakPayAmount");
    case CloakPayMultiSession: return ReadSetting(settings, "fCloakPayMultiSession");
    case Listen: return ReadSetting(settings, "fListen");
    default: return QVariant();
    }
}

QString OptionsModel::themeName(const QSettings& settings)
{
    // No theme chosen yet is the one the program draws with.
    const QString stored = ReadSetting(settings, "theme").toString();
    return stored.isEmpty() ? GUIUtil::getThemeName() : stored;
}

// The result says whether a write took place, and the restart rows use it as the need for a
// restart. OK submits all mapped rows, so without the comparison a press with no edits would ask
// for one.
bool OptionsModel::storeIfChanged(const char* key, const QVariant& value)
{
    // A combo box without a current entry hands over an invalid value: there is nothing to store.
    if (!value.isValid()) return false;
    QSettings settings;
    if (ReadSetting(settings, key) == value) return false;
    settings.setValue(Key(key), value);
    return true;
}

bool OptionsModel::setProxyPart(const char* key, bool port, const QString& part)
{
    QSettings settings;
    const ProxyAddressParts parts = SplitProxyAddress(ReadSetting(settings, key).toString());
    if ((port ? parts.port : parts.address) == part) return false;
    settings.setValue(Key(key), port ? JoinProxyAddress(parts.address, part) : JoinProxyAddress(part, parts.port));
    return true;
}

bool OptionsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    bool successful = true;
    if (role == Qt::EditRole) {
        QSettings settings;
        bool restart = false;
        switch (index.row()) {
        case StartAtStartup:
            successful = GUIUtil::setStartOnLogin(value.toBool());
            break;
        case HideTrayIcon:
            fHideTrayIcon = value.toBool();
            settings.setValue(Key("fHideTrayIcon"), fHideTrayIcon);
            Q_EMIT hideTrayIconChanged(fHideTrayIcon);
            break;
        case MinimizeToTray:
            fMinimizeToTray = value.toBool();
            settings.setValue(Key("fMinimizeToTray"), fMinimizeToTray);
            break;
        case MapPortUPnP:
            settings.setValue(Key("fUseUPnP"), value.toBool());
            // Applied to the running program at once, so this row asks for no restart.
            SetPortMapping(value.toBool());
            break;
        case MinimizeOnClose:
            fMinimizeOnClose = value.toBool();
            settings.setValue(Key("fMinimizeOnClose"), fMinimizeOnClose);
            break;
        case ProxyUse: restart = storeIfChanged("fUseProxy", value.toBool()); break;
        case ProxyIP: restart = setProxyPart("addrProxy", false, value.toString()); break;
        case ProxyPort: restart = setProxyPart("addrProxy", true, value.toString()); break;
        case ProxyUseTor: restart = storeIfChanged("fUseSeparateProxyTor", value.toBool()); break;
        case ProxyIPTor: restart = setProxyPart("addrSeparateProxyTor", false, value.toString()); break;
        case ProxyPortTor: restart = setProxyPart("addrSeparateProxyTor", true, value.toString()); break;
        case DisplayUnit: setDisplayUnit(value); break;
        case ThirdPartyTxUrls:
            // Not done by storeIfChanged because the cached member has to change together with the
            // setting.
            if (strThirdPartyTxUrls != value.toString()) {
                strThirdPartyTxUrls = value.toString();
                settings.setValue(Key("strThirdPartyTxUrls"), strThirdPartyTxUrls);
                restart = true;
            }
            break;
        case Digits: restart = storeIfChanged("digits", value); break;
        // With no theme stored, the box is given the theme in use. OK hands that same name back,
        // and the first test stops it from being stored and from asking for a restart.
        case Theme: restart = value != themeName(settings) && storeIfChanged("theme", value); break;
        case Language: restart = storeIfChanged("language", value); break;
        case CoinControlFeatures:
            fCoinControlFeatures = value.toBool();
            settings.setValue(Key("fCoinControlFeatures"), fCoinControlFeatures);
            Q_EMIT coinControlFeaturesChanged(fCoinControlFeatures);
            break;
        case ThreadsScriptVerif: restart = storeIfChanged("nThreadsScriptVerif", value); break;
        case DatabaseCache: restart = storeIfChanged("nDatabaseCache", value); break;
        case SpendZeroConfChange: restart = storeIfChanged("bSpendZeroConfChange", value); break;
        case ShowMasternodesTab: restart = storeIfChanged("fShowMasternodesTab", value); break;
        case ShowAdvancedCPUI:
            fShowAdvancedCPUI = value.toBool();
            settings.setValue(Key("fShowAdvancedCPUI"), fShowAdvancedCPUI);
            Q_EMIT advancedCPUIChanged(fShowAdvancedCPUI);
            break;
        case LowKeysWarning: settings.setValue(Key("fLowKeysWarning"), value); break;
        case CloakPayRounds:
            // The client is updated and the signal sent just on a real change, so pressing OK
            // without edits triggers nothing here.
            if (storeIfChanged("nCloakPayRounds", value.toInt())) {
                mixingClientSettings.nRounds = value.toInt();
                Q_EMIT cloakPayRoundsChanged();
            }
            break;
        case CloakPayAmount:
            if (storeIfChanged("nCloakPayAmount", value.toInt())) {
                mixingClientSettings.nAmount = value.toInt();
                Q_EMIT cloakPaidAmountChanged();
            }
            break;
        case CloakPayMultiSession:
            if (storeIfChanged("fCloakPayMultiSession", value.toBool())) {
                mixingClientSettings.fCloakPayMultiSession = value.toBool();
            }
            break;
        case Listen: restart = storeIfChanged("fListen", value); break;
        default: break;
        }
        // Raised here but not lowered: setting an option back to its former value leaves the
        // restart pending.
        if (restart) setRestartRequired(true);
    }
    // Names the written row alone. The mapper reloads controls inside the announced range, so a
    // wider one would replace edits that submit has not reached yet with stored values.
    Q_EMIT dataChanged(index, index);
    return successful;
}

void OptionsModel::setDisplayUnit(const QVariant& value)
{
    // A null value holds no choice, and toInt would turn it into 0 and store that as the unit.
    if (value.isNull()) return;
    nDisplayUnit = value.toInt();
    QSettings().setValue(Key("nDisplayUnit"), nDisplayUnit);
    Q_EMIT displayUnitChanged(nDisplayUnit);
}

bool OptionsModel::getProxySettings(QNetworkProxy& proxy) const
{
    // Reports the proxy in force for IPv4, not the stored setting, so a proxy change that waits
    // for a restart does not show here yet.
    CProxySetting setting;
    if (!GetNetworkProxy(NET_IPV4, setting)) {
        proxy.setType(QNetworkProxy::NoProxy);
        return false;
    }
    proxy.setType(QNetworkProxy::Socks5Proxy);
    proxy.setHostName(QString::fromStdString(setting.proxy.ToStringIP()));
    proxy.setPort(setting.proxy.GetPort());
    return true;
}

bool OptionsModel::isRestartRequired() const
{
    const QSettings settings;
    // A settings file can hand a flag back as text, so it is converted; a missing key counts as no
    // restart needed.
    return ConvertSetting(settings.value(Key(RESTART_REQUIRED_KEY), false), SettingType::Flag).toBool();
}

void OptionsModel::setRestartRequired(bool fRequired)
{
    QSettings().setValue(Key(RESTART_REQUIRED_KEY), fRequired);
}
