// CWalletDB: a handle of the wallet file with one operation per record type. Each record's key is
// its type string followed by the key items of the record (doc/wallet_file_format.md has every
// layout). Writers replace an existing record (overwrite) or refuse to (no overwrite: the old
// record stays and the write returns false); erasing a missing record succeeds; a read returns
// false when the record is missing or does not parse. On a closed handle every operation returns
// false. Writers and erasers need a handle opened for writing ("r+" or "cr+"), and count in
// nWalletDbUpdateCount, successful or not, except WriteMinVersion, WriteAccount and the
// WriteAccountingEntry with an explicit number.
//
// A handle is used by one thread at a time; each caller opens its own around the records it
// touches.
#ifndef ZORVANE_WALLET_WALLETDB_H
#define ZORVANE_WALLET_WALLETDB_H

#include "key/key.h"
#include "key/pubkey.h"
#include "primitives/block_locator.h"
#include "primitives/script.h"
#include "primitives/script_ids.h"
#include "serialize/uint256.h"
#include "util/amount.h"
#include "wallet/db_handle.h"
#include "wallet/wallet_load.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class CAccount;
class CAccountingEntry;
class CHDChain;
struct CHDPubKey;
class CKeyMetadata;
class CKeyPool;
class CMasterKey;
class CWallet;
class CWalletTx;

// The modes of -zapwallettxes: the transactions found again get their metadata back, or not.
inline constexpr int ZAP_KEEP_METADATA = 1;
inline constexpr int ZAP_DROP_METADATA = 2;

// The serialized key of the "cryptpending" record: its type alone.
inline constexpr char ENCRYPTION_PENDING_KEY[] = "\x0c"
                                                 "cryptpending";

class CWalletDB : public CDB
{
public:
    // Opens strFilename as CDB does (same modes and errors).
    CWalletDB(const std::string& strFilename, const char* pszMode = "r+", bool fFlushWhenClosedIn = true)
        : CDB(strFilename, pszMode, fFlushWhenClosedIn)
    {
    }

    [[nodiscard]] bool WriteName(const std::string& strAddress, const std::string& strName);
    [[nodiscard]] bool EraseName(const std::string& strAddress);
    [[nodiscard]] bool WritePurpose(const std::string& strAddress, const std::string& strPurpose);
    [[nodiscard]] bool ErasePurpose(const std::string& strAddress);
    [[nodiscard]] bool WriteDestData(const std::string& strAddress, const std::string& strKey,
                                     const std::string& strValue);
    [[nodiscard]] bool EraseDestData(const std::string& strAddress, const std::string& strKey);

    // The "tx" record; writing changes wtx's value map while it runs (see CWalletTx).
    [[nodiscard]] bool WriteTx(const uint256& hash, const CWalletTx& wtx);
    [[nodiscard]] bool EraseTx(const uint256& hash);

    // The "keymeta" record (no overwrite), then the "key" record with its check value (no
    // overwrite). Nothing more when the first fails.
    [[nodiscard]] bool WriteKey(const CPubKey& vchPubKey, const CPrivKey& vchPrivKey, const CKeyMetadata& keyMeta);
    // The "keymeta" record (overwrite) and the "ckey" record (no overwrite); only once that is
    // stored, the plain "key" and "wkey" records of the key are erased. False when any of them
    // fails.
    [[nodiscard]] bool WriteCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret,
                                       const CKeyMetadata& keyMeta);
    [[nodiscard]] bool WriteMasterKey(unsigned int nID, const CMasterKey& kMasterKey);

    // No overwrite: a script already stored stays.
    [[nodiscard]] bool WriteCScript(const CScriptID& hash, const CScript& redeemScript);

    [[nodiscard]] bool WriteWatchOnly(const CScript& script);
    [[nodiscard]] bool EraseWatchOnly(const CScript& script);

    // "bestblock" holds an empty locator, "bestblock_nomerkle" the locator; true when both were
    // written.
    [[nodiscard]] bool WriteBestBlock(const CBlockLocator& locator);
    // Erases both best-block records: the next start rescans from the first block.
    [[nodiscard]] bool EraseBestBlock();
    // The "bestblock" locator when it holds a hash, else the "bestblock_nomerkle" one.
    bool ReadBestBlock(CBlockLocator& locator);

    [[nodiscard]] bool WriteOrderPosNext(int64_t nOrderPosNext);
    [[nodiscard]] bool WriteDefaultKey(const CPubKey& vchPubKey);

    bool ReadPool(int64_t nPool, CKeyPool& keypool);
    [[nodiscard]] bool WritePool(int64_t nPool, const CKeyPool& keypool);
    [[nodiscard]] bool ErasePool(int64_t nPool);

    [[nodiscard]] bool WriteMinVersion(int nVersion);

    // The "cryptpending" record: the time (seconds) of an encryption whose clean-up of the keys it
    // left in the clear has not finished. Written in the encryption's own transaction; the rewrite
    // that ends the clean-up leaves it out (ENCRYPTION_PENDING_KEY).
    [[nodiscard]] bool WriteEncryptionPending(int64_t nTime);
    bool ReadEncryptionPending(int64_t& nTime);

    // The records of a -zapwallettxes start whose rescan has not yet put the transactions back
    // (doc/wallet_file_format.md): "zappending", the zap's mode (ZAP_KEEP_METADATA or
    // ZAP_DROP_METADATA), and per transaction whose metadata waits to be restored "zappedtx", the
    // "tx" record as it was.
    [[nodiscard]] bool WriteZapPending(int nMode);
    bool ReadZapPending(int& nMode);
    [[nodiscard]] bool EraseZapPending();
    [[nodiscard]] bool WriteZappedTx(const uint256& hash, const CWalletTx& wtx);
    [[nodiscard]] bool EraseZappedTx(const uint256& hash);
    bool HasZappedTx(const uint256& hash);

    // Resets account to an invalid key, then reads the "acc" record into it.
    bool ReadAccount(const std::string& strAccount, CAccount& account);
    [[nodiscard]] bool WriteAccount(const std::string& strAccount, const CAccount& account);

    // The "acentry" record under the entry's account and nAccEntryNum (overwrite). An entry whose
    // stored form would not read back (other account or stored comment over 65536 bytes, or a NUL
    // in the comment) is refused: false, nothing stored.
    [[nodiscard]] bool WriteAccountingEntry(uint64_t nAccEntryNum, const CAccountingEntry& acentry);
    // The same under the next number of nAccountingEntryCounter (which a refused entry does not
    // use up). The entry's own nEntryNo is left as it is.
    [[nodiscard]] bool WriteAccountingEntry(const CAccountingEntry& acentry);

    [[nodiscard]] bool WriteHDChain(const CHDChain& chain);
    // The "chdchain" record; once it is stored, the plain "hdchain" record is erased. False when
    // either fails.
    [[nodiscard]] bool WriteCryptedHDChain(const CHDChain& chain);
    // The "keymeta" record under the key's public key (no overwrite), then the "hdpubkey" record
    // (no overwrite). Nothing more when the first fails.
    [[nodiscard]] bool WriteHDPubKey(const CHDPubKey& hdPubKey, const CKeyMetadata& keyMeta);

    // ---- Whole-file operations (wallet_file_load.cpp) ----

    // Reads every record into the wallet (doc/wallet_file_format.md). A bad record never stops
    // the walk: a key record makes the result LOAD_CORRUPT, any other LOAD_RECORDS_SKIPPED (a bad
    // "tx" also sets "-rescan" unless given). Only a clean load repairs, upgrades and writes the
    // file; LOAD_NEEDS_REWRITE writes nothing. Takes cs_main, then cs_wallet. A thread interruption
    // passes through; ListAccountCreditDebit's errors are thrown.
    WalletLoadResult LoadWallet(CWallet& wallet);
    // Appends every stored transaction and its id, in key order. LOAD_CORRUPT at the first one that
    // does not parse, LOAD_TOO_NEW for a too new file. Takes cs_wallet.
    WalletLoadResult FindWalletTx(CWallet& wallet, std::vector<uint256>& vTxHash, std::vector<CWalletTx>& vWtx);
    // FindWalletTx, then, in one transaction (all or none: LOAD_CORRUPT), erases those "tx"
    // records and the best block and writes "zappending" with nMode: until the rescan of a later
    // start has put the transactions back, every start finds the zap unfinished and rescans from
    // the first block. With ZAP_KEEP_METADATA each transaction is kept as "zappedtx", unless an
    // unfinished earlier zap kept it already (that copy is older than the rescan that did not
    // restore it); with ZAP_DROP_METADATA the copies of such an earlier zap are erased.
    [[nodiscard]] WalletLoadResult ZapWalletTx(CWallet& wallet, int nMode);
    // The "zappedtx" records, in key order: every id in vTxHash, every record that parses in
    // vWtx (one that does not is logged). False, logged, when the walk fails.
    bool FindZappedTx(std::vector<uint256>& vTxHash, std::vector<CWalletTx>& vWtx);
    // Erases "zappending" and every "zappedtx" in one transaction; false when that fails.
    [[nodiscard]] bool EraseZapRecords();
    // Gives order positions to the transactions and the empty-named account's entries that lack
    // one, in time order, shifting later positions up, and writes what moved. LOAD_WRITE_FAILED
    // at the first failed write. Takes cs_wallet.
    [[nodiscard]] WalletLoadResult ReorderTransactions(CWallet& wallet);
    // Appends the accounting entries of the account ("*": of every account) in key order. Throws
    // std::runtime_error "CWalletDB::ListAccountCreditDebit(): cannot create DB cursor" or
    // "...: error scanning DB".
    void ListAccountCreditDebit(const std::string& strAccount, std::list<CAccountingEntry>& entries);
    // The sum of the amounts ListAccountCreditDebit lists; throws as it does.
    CAmount GetAccountCreditDebit(const std::string& strAccount);

private:
    [[nodiscard]] bool WriteAccountingEntryRecord(uint64_t nAccEntryNum, const CAccountingEntry& acentry);
};

#endif // ZORVANE_WALLET_WALLETDB_H
