// Where the node keeps its files: the data directory (with the selected network's
// subdirectory), the wallet backup directory, and the configuration files' paths; plus the
// reading of "zorvane.conf" into the option store.
#ifndef ZORVANE_UTIL_DATADIR_H
#define ZORVANE_UTIL_DATADIR_H

#include <boost/filesystem/path.hpp>

#include <string>

// The cached data directory: the base one for net = false, the selected network's for true
// (which asserts that a network is selected). Created (mode 0700 for new directories, each new
// name synced to the disk) on first use, unless SetDataFilesCreation turned that off. An empty
// path means "-datadir" does not name an existing directory; nothing is cached then. Throws
// boost::filesystem::filesystem_error when the directory cannot be created or a new name not
// synced.
const boost::filesystem::path& GetDataDirectory(bool net = true);
// Whether GetDataDirectory creates the directories it returns and ReadConfigFileArgs a missing
// configuration file (true unless set otherwise). A program that only looks for the node's files,
// the RPC client, turns it off before its first lookup.
void SetDataFilesCreation(bool fCreate);
// Forgets both cached data directories and the backups folder (after the configuration file was
// read).
void ClearDataDirCache();
// $HOME/.zorvane (a relative ".zorvane" when no home directory is known).
boost::filesystem::path GetDefaultDataDirectory();

// "-conf" (default "zorvane.conf"), relative to the base data directory. After a read, the file
// that read took, as long as the command line is the same and the options resolve as they did
// right after it: a "datadir=" or "conf=" line in the file does not move it, while a new command
// line or a "-datadir" or "-conf" set since does.
boost::filesystem::path GetConfigFilePath();
// "-mnconf" (default "masternode.conf"), relative to the network data directory.
boost::filesystem::path GetMasternodeConfigFilePath();

// Merges the configuration file (GetConfigFilePath) into the option store without overriding
// what is set. A missing file is created empty (mode 0600), unless SetDataFilesCreation turned
// that off. Throws
// boost::program_options::invalid_syntax on a line without "="; entries read before it stay.
// Clears the data-directory cache after a successful read.
void ReadConfigFileArgs();

// "-walletbackupsdir" when it names an existing directory, else "backups" in the network data
// directory (with a one-time warning in the log and in the status warning).
const boost::filesystem::path& GetBackupsDir();

// The warning shown to the user in the status bar and the information commands.
std::string GetStatusWarning();
void SetStatusWarning(const std::string& warning);

#endif // ZORVANE_UTIL_DATADIR_H
