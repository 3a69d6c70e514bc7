/*
 * Holds one table of the stored GUI options, each with a key, a type and a default, and reads
 * settings through it. A read finds the entry, converts the stored value to the entry's type and
 * falls back to the default when the conversion gives an invalid variant. The table is built on
 * the first call and is constant afterwards.
 */
#include "qt/gui_settings.h"

#include "chain/script_check_threads.h"
#include "net/local_address.h"
#include "net/port_mapping.h"
#include "node/option_defaults.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/wallet_settings.h"

#include <QSettings>

#include <cassert>
#include <cstring>

namespace {

// A namespace-scope object that the table copies, so the table must not be requested for the first
// time during another file's static initialisation.
const QString DEFAULT_PROXY_ADDRESS = QStringLiteral("127.0.0.1:9050");

} // namespace

const std::vector<SettingSpec>& OptionSettingSpecs()
{
    // ReadSetting returns a default as it stands, without conversion, so its variant type must
    // agree with the type column. Hence the qint64 cast for the Int64 key, and "2" as text for
    // "digits".
    static const std::vector<SettingSpec> specs = {
        {"fHideTrayIcon", SettingType::Flag, false},
        {"fMinimizeToTray", SettingType::Flag, false},
        {"fMinimizeOnClose", SettingType::Flag, false},
        {"nDisplayUnit", SettingType::Int32, 0},
        {"strThirdPartyTxUrls", SettingType::Text, QString()},
        {"theme", SettingType::Text, QString()},
        {"fCoinControlFeatures", SettingType::Flag, false},
        {"digits", SettingType::Text, QStringLiteral("2")},
        {"fShowMasternodesTab", SettingType::Flag, true},
        {"fShowAdvancedCPUI", SettingType::Flag, false},
        {"fLowKeysWarning", SettingType::Flag, true},
        {"nDatabaseCache", SettingType::Int64, qint64(DEFAULT_DB_CACHE)},
        {"nThreadsScriptVerif", SettingType::Int32, DEFAULT_SCRIPTCHECK_THREADS},
        {"bSpendZeroConfChange", SettingType::Flag, DEFAULT_SPEND_ZEROCONF_CHANGE},
        {"nCloakPayRounds", SettingType::Int32, DEFAULT_MIXING_ROUNDS},
        {"nCloakPayAmount", SettingType::Int32, DEFAULT_MIXING_AMOUNT},
        {"fCloakPayMultiSession", SettingType::Flag, false},
        {"fUseUPnP", SettingType::Flag, DEFAULT_UPNP},
        {"fListen", SettingType::Flag, DEFAULT_LISTEN},
        {"fUseProxy", SettingType::Flag, false},
        {"addrProxy", SettingType::Text, DEFAULT_PROXY_ADDRESS},
        {"fUseSeparateProxyTor", SettingType::Flag, false},
        {"addrSeparateProxyTor", SettingType::Text, DEFAULT_PROXY_ADDRESS},
        {"language", SettingType::Text, QString()},
    };
    return specs;
}

const SettingSpec& OptionSettingSpec(const char* key)
{
    // Compares the characters, not the pointers, so a key may come from any string.
    for (const SettingSpec& spec : OptionSettingSpecs()) {
        if (std::strcmp(spec.key, key) == 0) return spec;
    }
    assert(!"unknown settings key");
    return OptionSettingSpecs().front();
}

QVariant ConvertSetting(const QVariant& value, SettingType type)
{
    if (!value.isValid()) return QVariant();
    switch (type) {
    case SettingType::Flag: {
        if (value.type() == QVariant::Bool) return value;
        // " True " becomes "true" and is accepted; "yes" matches neither pair and yields an
        // invalid variant.
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
        if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
        return QVariant();
    }
    case SettingType::Int32: {
        bool ok = false;
        // Decimal only, and out-of-range text fails: "3000000000" is invalid here but converts as
        // an Int64.
        const int number = value.toString().trimmed().toInt(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    case SettingType::Int64: {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    case SettingType::Text:
        return value.canConvert<QString>() ? QVariant(value.toString()) : QVariant();
    }
    return QVariant();
}

QVariant ReadSetting(const QSettings& settings, const SettingSpec& spec)
{
    const QVariant converted = ConvertSetting(settings.value(QLatin1String(spec.key)), spec.type);
    // Validity is tested, not truth: a stored "false" for fShowMasternodesTab stays false although
    // its default is true.
    return converted.isValid() ? converted : spec.defaultValue;
}

QVariant ReadSetting(const QSettings& settings, const char* key)
{
    return ReadSetting(settings, OptionSettingSpec(key));
}
