/*
 * Destroys the wallet files a salvage kept once the wallet is found to hold their secrets.
 * RemoveSalvageLeftovers lists the data directory, then has each kept wallet file read and its
 * records checked one by one against the wallet. A file that does not read whole, a secret that is
 * not matched or a failed removal leaves the file in place. Paths that stay are logged and
 * returned, and DescribeKeptLeftovers turns them into a sentence for the user.
 */
#include "wallet/salvage_leftovers.h"

#include "key/hdchain.h"
#include "key/pubkey.h"
#include "serialize/streams.h"
#include "util/datadir.h"
#include "util/log.h"
#include "wallet/db_handle.h"
#include "wallet/file_wipe.h"
#include "wallet/wallet.h"
#include "wallet/wallet_salvage.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>

namespace fs = boost::filesystem;

namespace {

// Whether the wallet holds the secret of a record read from a kept file: the key of a plain "key"
// or "wkey" record, the HD chain of a plain "hdchain" record. Other records hold no secret in the
// clear. A record of those types that does not parse is not the wallet's.
bool WalletHoldsSecretOf(const CWallet& wallet, const KeyValPair& record)
{
    // The stream operators throw on truncated data; the catch turns that into "not held", which
    // keeps the file.
    try {
        CDataStream ssKey(record.first.data(), record.first.data() + record.first.size(), SER_DISK,
                          WALLET_DB_VERSION);
        std::string strType;
        ssKey >> strType;
        if (strType == "key" || strType == "wkey") {
            CPubKey pubkey;
            ssKey >> pubkey;
            // The record is matched by the public key stored in its database key. An invalid one
            // counts as not held.
            return pubkey.IsValid() && wallet.HaveKey(pubkey.GetID());
        }
        if (strType == "hdchain") {
            CDataStream ssValue(record.second.data(), record.second.data() + record.second.size(), SER_DISK,
                                WALLET_DB_VERSION);
            CHDChain chain;
            ssValue >> chain;
            CHDChain own;
            // GetHDChain returns false for a wallet without a chain, so such a wallet does not
            // count as holding the one in the file.
            return wallet.GetHDChain(own) && own.GetID() == chain.GetID();
        }
        // Reaching this line lets the file be wiped, so a new record type that stores a secret in
        // the clear needs its own branch above.
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Whether the kept file at path holds nothing the wallet lacks: it reads whole, and the wallet
// holds every secret it has in the clear.
bool HoldsNothingTheWalletLacks(const CWallet& wallet, const fs::path& dataDir, const fs::path& path)
{
    std::vector<KeyValPair> vRecords;
    bool fWhole = false;
    // Both results are needed: a read can succeed and still leave fWhole false, with records
    // missing from vRecords.
    if (!ReadFileRecords(dataDir, wallet.strFileName, path, vRecords, fWhole) || !fWhole) {
        LogPrintf("%s does not read whole: it may hold keys the wallet lacks\n", path.string());
        return false;
    }
    // all_of is true for an empty list, so a file that reads whole but has no records counts as
    // covered and is removed.
    const bool fCovered = std::all_of(vRecords.begin(), vRecords.end(),
                                      [&wallet](const KeyValPair& record) { return WalletHoldsSecretOf(wallet, record); });
    if (!fCovered) LogPrintf("%s holds keys in the clear that the wallet lacks\n", path.string());
    return fCovered;
}

} // namespace

SalvageLeftovers RemoveSalvageLeftovers(const CWallet& wallet)
{
    SalvageLeftovers result;
    const fs::path dataDir = GetDataDirectory();
    std::vector<fs::path> vFiles;
    std::vector<fs::path> vLogDirs;
    boost::system::error_code ec;
    // Paths are collected before a file is removed, so the directory does not change under the
    // iterator. The error_code forms end the loop on an error instead of throwing.
    for (fs::directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string strName = it->path().filename().string();
        if (IsSalvageBackupName(strName, "wallet")) vFiles.push_back(it->path());
        if (IsSalvageBackupName(strName, "database")) vLogDirs.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the log and the result come out in name order.
    std::sort(vFiles.begin(), vFiles.end());
    std::sort(vLogDirs.begin(), vLogDirs.end());

    for (const fs::path& path : vFiles) {
        if (HoldsNothingTheWalletLacks(wallet, dataDir, path)) {
            try {
                WipeFile(path);
                // Recorded only after WipeFile returns. If it throws a filesystem_error, control
                // falls through to vKept, so a covered file that could not be removed is still
                // reported.
                result.vRemoved.push_back(path.string());
                LogPrintf("Overwrote and removed %s: a wallet file a salvage kept, holding nothing the wallet "
                          "lacks\n",
                          path.string());
                continue;
            } catch (const fs::filesystem_error& e) {
                LogPrintf("Could not remove %s, a wallet file a salvage kept: %s\n", path.string(), e.what());
            }
        }
        result.vKept.push_back(path.string());
    }
    for (const fs::path& path : vLogDirs) result.vKept.push_back(path.string());
    for (const std::string& strKept : result.vKept) {
        LogPrintf("%s, kept by a salvage of the wallet, still holds keys in the clear: move it to a safe place or "
                  "destroy it\n",
                  strKept);
    }
    return result;
}

std::string DescribeKeptLeftovers(const std::vector<std::string>& vKept)
{
    if (vKept.empty()) return std::string();
    std::string strText = "These files, kept by a salvage of the wallet, still hold keys in the clear: ";
    // The separator goes before each path but the first, so "a" and "b" give "a, b".
    for (size_t i = 0; i < vKept.size(); i++) strText += (i ? ", " : "") + vKept[i];
    return strText + ". Move them to a safe place or destroy them.";
}
