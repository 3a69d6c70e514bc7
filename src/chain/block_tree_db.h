// The persistent half of the block index: the LevelDB database "index" inside "blocks", holding a
// record per known block, the statistics of every block file, the last file number, the
// reindexing record, named flags, and the optional transaction, address, timestamp and spent
// indexes (record layouts in doc/database_records.md). Opened without obfuscation: a database
// this program creates stores values plain, one that carries a key is used with it.
//
// The writers (flush, connect, disconnect) and the index load run under cs_main; the explorer
// readers run under their callers' locks. LevelDB failures throw dbwrapper_error.
#ifndef ZORVANE_CHAIN_BLOCK_TREE_DB_H
#define ZORVANE_CHAIN_BLOCK_TREE_DB_H

#include "chain/block_file_info.h"
#include "chain/chain.h"
#include "chain/dbwrapper.h"
#include "chain/disk_block_pos.h"
#include "chain/index_records.h"
#include "serialize/uint256.h"
#include "util/amount.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace leveldb {
class Env;
}

// Key prefixes of the block-tree database.
inline constexpr char DB_BLOCK_FILES = 'f';
inline constexpr char DB_TXINDEX = 't';
inline constexpr char DB_ADDRESSINDEX = 'a';
inline constexpr char DB_ADDRESSUNSPENTINDEX = 'u';
inline constexpr char DB_TIMESTAMPINDEX = 's';
inline constexpr char DB_SPENTINDEX = 'p';
inline constexpr char DB_BLOCK_INDEX = 'b';
inline constexpr char DB_FLAG = 'F';
inline constexpr char DB_REINDEX_FLAG = 'R';
inline constexpr char DB_LAST_BLOCK = 'l';

class CBlockTreeDB : public CDBWrapper
{
public:
    // Opens "blocks/index" in the network data directory (memory only: never touches it; wipe:
    // starts empty but for the reindexing record, synced before the old index is gone for good;
    // an open that finds a wipe cut short finishes it the same way). env as for CDBWrapper (tests
    // only). Throws dbwrapper_error.
    explicit CBlockTreeDB(size_t nCacheSize, bool fMemory = false, bool fWipe = false, leveldb::Env* env = nullptr);

    // One batch: an 'f' record per file, the 'l' record, a 'b' record per entry (entries need
    // phashBlock). With fSync it is on the disk when this returns; without, it survives the
    // process being killed but not a power loss. True, or dbwrapper_error with nothing written.
    [[nodiscard]] bool WriteIndexBatch(const std::vector<std::pair<int, const CBlockFileInfo*>>& fileInfo,
                                       int nLastFile, const std::vector<const CBlockIndex*>& blockinfo, bool fSync);
    // WriteIndexBatch with fSync.
    [[nodiscard]] bool WriteBatchSync(const std::vector<std::pair<int, const CBlockFileInfo*>>& fileInfo,
                                      int nLastFile, const std::vector<const CBlockIndex*>& blockinfo)
    {
        return WriteIndexBatch(fileInfo, nLastFile, blockinfo, true);
    }
    // False when absent (or unparsable).
    bool ReadBlockFileInfo(int nFile, CBlockFileInfo& info);
    bool ReadLastBlockFile(int& nFile);

    // true writes the reindexing record, false erases it; synced.
    [[nodiscard]] bool WriteReindexing(bool fReindexing);
    // Always true; fReindexing says whether the record exists.
    bool ReadReindexing(bool& fReindexing);

    [[nodiscard]] bool WriteFlag(const std::string& name, bool fValue);
    // False, fValue untouched, when the flag was never written.
    bool ReadFlag(const std::string& name, bool& fValue);

    bool ReadTxIndex(const uint256& txid, CDiskTxPos& pos);
    [[nodiscard]] bool WriteTxIndex(const std::vector<std::pair<uint256, CDiskTxPos>>& list);

    [[nodiscard]] bool WriteAddressIndex(const std::vector<std::pair<CAddressIndexKey, CAmount>>& vect);
    [[nodiscard]] bool EraseAddressIndex(const std::vector<std::pair<CAddressIndexKey, CAmount>>& vect);
    // The records of the address (the type is not compared), in height then block-position order;
    // with start and end both above 0 only heights start..end, with end alone above 0 up to end.
    // False (an error line in the log) on an unparsable value.
    bool ReadAddressIndex(const uint160& addressHash, unsigned int type,
                          std::vector<std::pair<CAddressIndexKey, CAmount>>& addressIndex, int start = 0, int end = 0);

    // A null value erases its key, any other value writes it; one batch.
    [[nodiscard]] bool
    UpdateAddressUnspentIndex(const std::vector<std::pair<CAddressUnspentKey, CAddressUnspentValue>>& vect);
    // The unspent records of the address (the type is not compared). False on an unparsable value.
    bool ReadAddressUnspentIndex(const uint160& addressHash, unsigned int type,
                                 std::vector<std::pair<CAddressUnspentKey, CAddressUnspentValue>>& unspentOutputs);

    [[nodiscard]] bool WriteTimestampIndex(const CTimestampIndexKey& timestampIndex);
    // Appends the hashes of the blocks with low <= time <= high, in time order; always true.
    bool ReadTimestampIndex(unsigned int high, unsigned int low, std::vector<uint256>& vect);

    // A null value erases its key, any other value writes it; one batch.
    [[nodiscard]] bool UpdateSpentIndex(const std::vector<std::pair<CSpentIndexKey, CSpentIndexValue>>& vect);
    bool ReadSpentIndex(const CSpentIndexKey& key, CSpentIndexValue& value);

    // Reads every 'b' record into the entries insertBlockIndex gives for a hash (null for the
    // zero hash; otherwise found or created), linking each to its parent's entry. A SHA-256d
    // record that is not merged-mined must meet its bits. False (an error line in the log) on an
    // unparsable record or a failed proof of work. Requires cs_main; an interruption point.
    bool LoadBlockIndexGuts(const std::function<CBlockIndex*(const uint256&)>& insertBlockIndex);
};

// The block-tree database; created by start-up.
extern std::unique_ptr<CBlockTreeDB> pblocktree;

#endif // ZORVANE_CHAIN_BLOCK_TREE_DB_H
