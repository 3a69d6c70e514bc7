#include "util/datadir.h"

#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/config_file_lines.h"
#include "util/directory_sync.h"
#include "util/log.h"
#include "util/sync.h"
#include "util/translation.h"

#include <boost/filesystem/operations.hpp>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

namespace fs = boost::filesystem;

namespace {

CCriticalSection csDataDirCache;
fs::path pathDataDirCache;
fs::path pathNetDataDirCache;

CCriticalSection csBackupsDirCache;
fs::path pathBackupsDirCache;

// The last read of the configuration file: the file it read, and the command line and where
// "-conf" resolved once the file's own options were merged (a "datadir=" or "conf=" line in it
// moves that).
CCriticalSection csConfigFileRead;
fs::path pathConfigFileRead;
fs::path pathConfigResolvedAfterRead;
uint64_t nConfigReadCommandLine = 0;

// Cleared by a program that only looks for the node's files (the RPC client).
std::atomic<bool> fCreateDataFiles{true};

std::mutex mutexStatusWarning;
std::string strStatusWarning;

// Creates p and its missing parents; the directories made here are private to the user, and their
// names are put on the disk (a power cut must not take the wallet's directory with it).
void CreatePrivateDirectories(const fs::path& p)
{
    if (p.empty() || fs::is_directory(p)) return;
    CreatePrivateDirectories(p.parent_path());
    if (::mkdir(p.c_str(), 0700) != 0) {
        if (errno == EEXIST && fs::is_directory(p)) return;
        throw fs::filesystem_error("cannot create directory", p,
                                   boost::system::error_code(errno, boost::system::system_category()));
    }
    if (!CommitDirectoryOf(p)) {
        throw fs::filesystem_error("cannot sync the directory holding", p,
                                   boost::system::error_code(errno, boost::system::system_category()));
    }
}

// Where "-conf" points with the options as they stand, creating no directory: only compared with
// what it was after the last read.
fs::path ResolveConfigFileOption()
{
    const fs::path p(GetArgString("-conf", "zorvane.conf"));
    if (p.is_complete()) return p;
    const fs::path base =
        IsArgSet("-datadir") ? fs::absolute(fs::path(GetArgString("-datadir", ""))) : GetDefaultDataDirectory();
    return base / p;
}

void RememberConfigFileRead(const fs::path& path)
{
    const fs::path resolved = ResolveConfigFileOption();
    const uint64_t nCommandLine = CommandLineGeneration();
    LOCK(csConfigFileRead);
    pathConfigFileRead = path;
    pathConfigResolvedAfterRead = resolved;
    nConfigReadCommandLine = nCommandLine;
}

} // namespace

fs::path GetDefaultDataDirectory()
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (home == nullptr || *home == '\0') return fs::path(".zorvane");
    return fs::path(home) / ".zorvane";
}

const fs::path& GetDataDirectory(bool net)
{
    LOCK(csDataDirCache);
    fs::path& path = net ? pathNetDataDirCache : pathDataDirCache;
    if (!path.empty()) return path;

    if (IsArgSet("-datadir")) {
        path = fs::absolute(fs::path(GetArgString("-datadir", "")));
        if (!fs::is_directory(path)) {
            path.clear();
            return path;
        }
    } else {
        path = GetDefaultDataDirectory();
    }
    if (net) path /= BaseParams().DataDir();

    if (fCreateDataFiles) CreatePrivateDirectories(path);
    return path;
}

void SetDataFilesCreation(bool fCreate) { fCreateDataFiles = fCreate; }

void ClearDataDirCache()
{
    pathDataDirCache.clear();
    pathNetDataDirCache.clear();
    // The default backups folder lies in the data directory: it moves with it.
    LOCK(csBackupsDirCache);
    pathBackupsDirCache.clear();
}

fs::path GetConfigFilePath()
{
    // The file start-up read stays the one in use: the node reads it again at its next start.
    const fs::path resolved = ResolveConfigFileOption();
    const uint64_t nCommandLine = CommandLineGeneration();
    {
        LOCK(csConfigFileRead);
        if (!pathConfigFileRead.empty() && nCommandLine == nConfigReadCommandLine &&
            resolved == pathConfigResolvedAfterRead) {
            return pathConfigFileRead;
        }
    }
    fs::path p(GetArgString("-conf", "zorvane.conf"));
    if (!p.is_complete()) p = GetDataDirectory(false) / p;
    return p;
}

fs::path GetMasternodeConfigFilePath()
{
    fs::path p(GetArgString("-mnconf", "masternode.conf"));
    if (!p.is_complete()) p = GetDataDirectory(true) / p;
    return p;
}

void ReadConfigFileArgs()
{
    const fs::path path = GetConfigFilePath();
    std::ifstream stream(path.string());
    if (!stream.good()) {
        // Create an empty file so the user finds where to write; never touch an existing one.
        if (fCreateDataFiles) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (fd >= 0) ::close(fd);
        }
        RememberConfigFileRead(path);
        return;
    }

    const std::string strText{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    ForEachConfigFileLine(strText, [](const ConfigFileLine& line) {
        if (!line.strOption.empty()) AddConfigFileArg(line.strOption, line.strValue);
    });
    ClearDataDirCache();
    RememberConfigFileRead(path);
}

const fs::path& GetBackupsDir()
{
    LOCK(csBackupsDirCache);
    if (!pathBackupsDirCache.empty()) return pathBackupsDirCache;

    if (IsArgSet("-walletbackupsdir")) {
        pathBackupsDirCache = fs::absolute(fs::path(GetArgString("-walletbackupsdir", "")));
        if (fs::is_directory(pathBackupsDirCache)) return pathBackupsDirCache;
        LogPrintf("%s: Warning: incorrect parameter -walletbackupsdir, path must exist! Using default path.\n",
                  "GetBackupsDir");
        SetStatusWarning(
            TranslateText("Warning: incorrect parameter -walletbackupsdir, path must exist! Using default path."));
    }
    pathBackupsDirCache = GetDataDirectory(true) / "backups";
    return pathBackupsDirCache;
}

std::string GetStatusWarning()
{
    std::lock_guard<std::mutex> guard(mutexStatusWarning);
    return strStatusWarning;
}

void SetStatusWarning(const std::string& warning)
{
    std::lock_guard<std::mutex> guard(mutexStatusWarning);
    strStatusWarning = warning;
}
