// The salvage of a wallet file that failed verification. The file is judged outside the process's
// environment, on a copy in a scratch environment of its own without a log, which the database
// library's verifier and salvage read in a process of their own (db_file_check.h): a file whose
// pages only name a database log that is gone (a damaged log moved aside) verifies there and is
// kept whole, in a new file that names no log. What cannot be kept whole is salvaged record by
// record into a new file: pages a B-tree file cannot hold are cleared in the copy first
// (db_page_check.h), and what the salvage reads out of broken pages that is no wallet record is
// left out. The damaged file gives up its name only once its replacement is complete and on the
// disk, and it stays beside it as "wallet.<seconds>.bak"; when nothing can be salvaged it stays in
// place.
#ifndef ZORVANE_WALLET_WALLET_SALVAGE_H
#define ZORVANE_WALLET_WALLET_SALVAGE_H

#include "wallet/db_env.h"

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <string>
#include <vector>

// What SalvageWalletFile did.
struct WalletSalvage {
    // A replacement is in place under the file's name.
    bool fReplaced = false;
    // The file was whole: it verified on its own (whatever log its pages name).
    bool fWhole = false;
    // The salvage met no error and every record it found is in the replacement; when false, records
    // (keys among them) may be missing.
    bool fComplete = false;
    // How many records the replacement holds.
    size_t nRecords = 0;
    // The name, in the data directory, under which the replaced file was kept; empty when nothing
    // was replaced.
    std::string strBackup;
    // Why nothing was replaced when a write of the salvage failed (a full volume, an I/O error):
    // the failed step and its error; empty otherwise.
    std::string strWriteFailure;
    // Why nothing was replaced when the database library's check or salvage of the copy could not
    // run at all (CDBEnv::Verify's VERIFY_NOT_RUN), or the copy's environment could not be opened:
    // nothing is known of the file then. Empty otherwise.
    std::string strCheckNotRun;
};

// Salvages strFile of env (a file in env's directory that no handle uses and nothing caches: it
// failed verification, or fOnlyKeys asks for its keys alone) as the header describes. With
// fOnlyKeys only the readable key records and "hdpubkey" are kept, and a whole file is replaced
// too. Returns what was done; fReplaced is false, and the file is unchanged, when nothing could be
// salvaged or the replacement could not be written. Every step is logged. Takes env.cs_db.
WalletSalvage SalvageWalletFile(CDBEnv& env, const std::string& strFile, bool fOnlyKeys);

// The scratch directory of a salvage of strFile in dataDir; a salvage that was interrupted may
// have left it, with a copy of the wallet inside.
boost::filesystem::path SalvageScratchDirectory(const boost::filesystem::path& dataDir, const std::string& strFile);

// The name of a file that a salvage kept in dataDir ("wallet.<seconds>.bak"), the newest; empty
// when there is none.
std::string FindSalvageBackup(const boost::filesystem::path& dataDir);

// Whether strName has the shape of the name a salvage keeps a file under: strStem, a dot, the
// seconds since 1970 and ".bak" (strStem "wallet" for wallet files, "database" for log
// directories moved aside).
bool IsSalvageBackupName(const std::string& strName, const std::string& strStem);

// Reads the records of the database file at path as a salvage reads them, from a copy in the
// scratch directory of a salvage of strFile in dataDir (removed again). fWhole: the file verified
// on its own, whatever log its pages name, and every record was read. False when the copy cannot
// be made, its environment opened or the library's check run.
bool ReadFileRecords(const boost::filesystem::path& dataDir, const std::string& strFile,
                     const boost::filesystem::path& path, std::vector<KeyValPair>& vRecords, bool& fWhole);

#endif // ZORVANE_WALLET_WALLET_SALVAGE_H
