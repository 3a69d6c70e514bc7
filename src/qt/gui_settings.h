// The keys of the options model in the GUI's settings store, with their types and defaults, and
// typed reads of them. The store is the toolkit's native one of the application (on this
// platform an INI file under $XDG_CONFIG_HOME/<organisation>/); every value comes back as text
// there, so each read converts it to its key's type. GUI thread.
#ifndef ZORVANE_QT_GUI_SETTINGS_H
#define ZORVANE_QT_GUI_SETTINGS_H

#include <QString>
#include <QVariant>

#include <vector>

class QSettings;

enum class SettingType { Flag, Int32, Int64, Text };

struct SettingSpec {
    const char* key;
    SettingType type;
    QVariant defaultValue;
};

// The options model's keys in the order in which its start-up seeds them.
const std::vector<SettingSpec>& OptionSettingSpecs();
// The entry of key; every key passed must be one of OptionSettingSpecs (asserted).
const SettingSpec& OptionSettingSpec(const char* key);

// value as the type: a flag from a flag, "true"/"false" or "1"/"0"; an integer from decimal text;
// any value as text. An invalid variant when it does not convert.
QVariant ConvertSetting(const QVariant& value, SettingType type);
// The stored value of the key in its type; its default when missing or when the stored value does
// not convert (nothing is written either way).
QVariant ReadSetting(const QSettings& settings, const SettingSpec& spec);
QVariant ReadSetting(const QSettings& settings, const char* key);

#endif // ZORVANE_QT_GUI_SETTINGS_H
