/*
 * Connects the GUI with the user's desktop: it opens node files, manages the login entry and looks
 * after theme and settings. The file openers share one helper that checks for existence first. The
 * three autostart functions all derive the entry's path from the selected chain, so they act on
 * that chain's entry alone. No state is kept between calls except in the file system and in
 * QSettings.
 */
#include "qt/desktop_helpers.h"

#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"

#include <boost/filesystem/operations.hpp>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QUrl>

namespace GUIUtil {

namespace {

void OpenIfPresent(const boost::filesystem::path& path)
{
    // With an error code, a failed check (an unreadable parent directory, say) counts as absent
    // instead of throwing into the GUI.
    boost::system::error_code ec;
    if (boost::filesystem::exists(path, ec)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(pathToQString(path)));
    }
}

// A word of a desktop entry's Exec line: quoted, with the characters that are special inside
// the quotes escaped, "%" doubled, and the backslashes escaped once more for the entry's string
// syntax.
QString QuotedExecArgument(const QString& argument)
{
    QString quoted;
    for (const QChar ch : argument) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') || ch == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += ch;
        if (ch == QLatin1Char('%')) quoted += QLatin1Char('%');
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // Doubling comes last so that it also covers the backslashes added above: a$b becomes a\$b and
    // then a\\$b, and a single backslash ends up as four.
    return quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
}

QString AutostartEntry(const std::string& chain)
{
    // The two numbers are filled in before the path is joined on, so a "%" in the path is never
    // taken for a place marker. On the main chain the options read -testnet=0 -regtest=0.
    const QString exec = QuotedExecArgument(QCoreApplication::applicationFilePath()) +
                         QStringLiteral(" -min -testnet=%1 -regtest=%2")
                             .arg(GetArgBool("-testnet", false) ? 1 : 0)
                             .arg(GetArgBool("-regtest", false) ? 1 : 0);
    const QString name = chain == "main" ? QStringLiteral("Zorvane")
                                         : QStringLiteral("Zorvane (%1)")
                                               .arg(chain == "test" ? QStringLiteral("testnet")
                                                                    : QString::fromStdString(chain));
    // Both texts go in with one arg call: with chained calls, a "%2" inside the name or path could
    // be replaced in turn.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Terminal=false\n"
                          "Hidden=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(name, exec);
}

} // namespace

boost::filesystem::path qstringToPath(const QString& path)
{
    return boost::filesystem::path(path.toUtf8().toStdString());
}

QString pathToQString(const boost::filesystem::path& path)
{
    return QString::fromUtf8(path.string().c_str());
}

void openDebugLog()
{
    OpenIfPresent(GetDataDirectory(true) / "debug.log");
}

void openConfigFile()
{
    OpenIfPresent(GetConfigFilePath());
}

void openMasternodeConfigFile()
{
    OpenIfPresent(GetMasternodeConfigFilePath());
}

void openBackupsFolder()
{
    OpenIfPresent(GetBackupsDir());
}

boost::filesystem::path autostartShortcutPath()
{
    const std::string chain = ChainNameFromCommandLine();
    QString config_home = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (config_home.isEmpty()) config_home = QDir::homePath() + QStringLiteral("/.config");
    std::string file_name = "zorvane.desktop";
    if (chain == "test") {
        file_name = "zorvane-testnet.desktop";
    } else if (chain != "main") {
        file_name = "zorvane-" + chain + ".desktop";
    }
    return qstringToPath(config_home) / "autostart" / file_name;
}

bool getStartOnLogin()
{
    boost::system::error_code ec;
    return boost::filesystem::exists(autostartShortcutPath(), ec);
}

bool setStartOnLogin(bool on)
{
    const boost::filesystem::path entry = autostartShortcutPath();
    boost::system::error_code ec;
    // A missing entry is no error here, so switching off twice succeeds. Once this has passed, a
    // failure further down leaves the chain without an entry.
    boost::filesystem::remove(entry, ec);
    if (ec) return false;
    if (!on) return true;

    boost::filesystem::create_directories(entry.parent_path(), ec);
    if (ec) return false;
    // QSaveFile writes to a temporary file and puts it in place at commit(); each early return
    // before that drops it, so a half-written entry never appears.
    QSaveFile file(pathToQString(entry));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    const QByteArray content = AutostartEntry(ChainNameFromCommandLine()).toUtf8();
    if (file.write(content) != content.size()) return false;
    return file.commit();
}

QString getThemeName()
{
    return QStringLiteral("mrvblue");
}

QString loadStyleSheet()
{
    QFile sheet(QStringLiteral(":/css/") + getThemeName());
    if (!sheet.open(QFile::ReadOnly)) return QString();
    // The sheet's bytes are read as Latin-1, one character per byte, so text beyond ASCII in UTF-8
    // would come out garbled.
    return QLatin1String(sheet.readAll());
}

void migrateSettings()
{
    QSettings settings;
    if (settings.value(QStringLiteral("fMigrationDone121"), false).toBool()) return;
    settings.remove(QStringLiteral("theme"));
    settings.remove(QStringLiteral("nWindowPos"));
    settings.remove(QStringLiteral("nWindowSize"));
    // Stored after the removals, so that a run cut short before this point repeats them next time;
    // removing an absent key does nothing.
    settings.setValue(QStringLiteral("fMigrationDone121"), true);
}

} // namespace GUIUtil
