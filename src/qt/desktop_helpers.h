// The helpers that reach outside the windows: GUI text <-> file-system path, opening the node's
// files with the desktop's applications, starting the program at login, the style theme and
// its sheet, and a one-time clean-up of old GUI settings. GUI thread.
#ifndef ZORVANE_QT_DESKTOP_HELPERS_H
#define ZORVANE_QT_DESKTOP_HELPERS_H

#include <boost/filesystem/path.hpp>

#include <QString>

namespace GUIUtil {

// Paths are UTF-8 both ways.
boost::filesystem::path qstringToPath(const QString& path);
QString pathToQString(const boost::filesystem::path& path);

// Each opens its target with the desktop's associated application when something exists there;
// otherwise nothing happens (no file is created, no message shown).
void openDebugLog();
void openConfigFile();
void openMasternodeConfigFile();
void openBackupsFolder();

// The freedesktop autostart entry of the selected chain in $XDG_CONFIG_HOME/autostart
// (~/.config/autostart when unset): "zorvane.desktop", "zorvane-testnet.desktop" or
// "zorvane-<chain>.desktop".
boost::filesystem::path autostartShortcutPath();
bool getStartOnLogin();
// Replaces any old entry; with on false only removes it. False when an old entry cannot be
// removed or the new one cannot be written.
bool setStartOnLogin(bool on);

// "mrvblue": the only theme; the stored "theme" setting is not consulted.
QString getThemeName();
// The theme's style sheet resource, empty when it cannot be opened.
QString loadStyleSheet();

// Once per settings store: drops "theme", "nWindowPos" and "nWindowSize", then stores
// "fMigrationDone121".
void migrateSettings();

} // namespace GUIUtil

#endif // ZORVANE_QT_DESKTOP_HELPERS_H
