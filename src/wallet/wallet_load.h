// Reading the wallet file into a wallet object: the result of the whole-file operations, the
// tallies of one load, and the decoder of one record that the load and the salvage share.
#ifndef ZORVANE_WALLET_WALLET_LOAD_H
#define ZORVANE_WALLET_WALLET_LOAD_H

#include "primitives/script_ids.h"
#include "serialize/streams.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CWallet;

// The result of CWalletDB::LoadWallet, FindWalletTx, ZapWalletTx and ReorderTransactions.
enum WalletLoadResult {
    LOAD_OK = 0,
    LOAD_CORRUPT = 1,         // key material unreadable, or the file could not be walked
    LOAD_RECORDS_SKIPPED = 2, // every key read; some other record not
    LOAD_TOO_NEW = 3,         // "minversion" above what this program reads
    LOAD_WRITE_FAILED = 4,    // a record the load repaired or re-positioned could not be written back
    LOAD_NEEDS_REWRITE = 5,   // an old encrypted file: the caller rewrites it without its key pool
    LOAD_ENCRYPTION_UNFINISHED = 6, // the keys an encryption left in the clear could not be removed
};

// The highest "minversion" this program reads, and the "version" a clean load stores.
inline constexpr int WALLET_FILE_VERSION = 5020200;

// What one load found.
struct CWalletLoadState {
    unsigned int nPlainKeys = 0;
    unsigned int nCryptedKeys = 0;
    unsigned int nKeyMetas = 0;
    bool fEncrypted = false;
    bool fUnordered = false; // an item without order position was met
    int nFileVersion = 0;
    std::vector<uint256> vUpgradeTx; // "tx" records repaired in memory, to be written back
    // The key each "pool" record names, by index: whether the wallet holds it is known only once
    // every key record is read.
    std::map<int64_t, CKeyID> mapPoolKeys;
};

// Whether a record of this type holds key material: failing to read one makes the file corrupt.
bool IsKeyType(const std::string& strType);

// Decodes the record in ssKey and ssValue into the wallet (nothing is written). True when taken or
// ignored as unknown; false when it could not be read or loaded. strType receives the record's
// type (empty when even that is unreadable); strErr receives a message for some failures and for
// the two repairs of old transaction records, and is otherwise left alone. Callers hold cs_main
// and the wallet's cs_wallet.
bool ReadWalletRecord(CWallet& wallet, CDataStream& ssKey, CDataStream& ssValue, CWalletLoadState& state,
                      std::string& strType, std::string& strErr);

#endif // ZORVANE_WALLET_WALLET_LOAD_H
