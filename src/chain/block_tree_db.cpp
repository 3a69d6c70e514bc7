/*
 * Turns block-index state, chain statistics and the optional explorer indexes into LevelDB
 * records, and back. A record's key is a one-character prefix, mostly paired with a further key,
 * so records of one kind lie next to each other in key order. Point lookups go straight through
 * the base wrapper. Range reads seek to the first possible key and walk forward until the prefix
 * or the searched range ends, which is correct only because LevelDB iterates in sorted order.
 * Writers of several records collect them in one batch, so a reader never meets half of an update.
 */
#include "chain/block_tree_db.h"

#include "chain/disk_block_index.h"
#include "chain/pow.h"
#include "chainparams/chainparams.h"
#include "util/datadir.h"
#include "util/log.h"

#include <boost/thread/thread.hpp>

std::unique_ptr<CBlockTreeDB> pblocktree;

CBlockTreeDB::CBlockTreeDB(size_t nCacheSize, bool fMemory, bool fWipe, leveldb::Env* env)
    : CDBWrapper(fMemory ? boost::filesystem::path("blocks") / "index" : GetDataDirectory() / "blocks" / "index",
                 nCacheSize, fMemory, fWipe, false, env,
                 // An index is wiped only to be rebuilt from the block files: a start after a power cut
                 // must find that a reindex is due, however little of it was done. The record
                 // WriteReindexing writes, written through the base, as this object is not built yet.
                 [](CDBWrapper& db) {
                     if (!db.Write(DB_REINDEX_FLAG, '1', true)) {
                         // A constructor has no result to return, so a write that reports false
                         // must also leave by exception; otherwise the wiped index would open
                         // without its record.
                         throw dbwrapper_error("Cannot write the reindexing record");
                     }
                 })
{
}

bool CBlockTreeDB::WriteIndexBatch(const std::vector<std::pair<int, const CBlockFileInfo*>>& fileInfo, int nLastFile,
                                   const std::vector<const CBlockIndex*>& blockinfo, bool fSync)
{
    // File statistics, last file number and entries go in together, so that a stored entry cannot
    // refer to a file whose record from the same flush is missing. Empty lists are fine: the last
    // file number is still written.
    CDBBatch batch(*this);
    for (const auto& file : fileInfo) batch.Write(std::make_pair(DB_BLOCK_FILES, file.first), *file.second);
    batch.Write(DB_LAST_BLOCK, nLastFile);
    for (const CBlockIndex* pindex : blockinfo) {
        // The key is read through phashBlock, and the entry's fields are taken as they stand now;
        // later changes to the entry need another write.
        batch.Write(std::make_pair(DB_BLOCK_INDEX, pindex->GetBlockHash()), CDiskBlockIndex(pindex));
    }
    return WriteBatch(batch, fSync);
}

bool CBlockTreeDB::ReadBlockFileInfo(int nFile, CBlockFileInfo& info)
{
    return Read(std::make_pair(DB_BLOCK_FILES, nFile), info);
}

bool CBlockTreeDB::ReadLastBlockFile(int& nFile) { return Read(DB_LAST_BLOCK, nFile); }

bool CBlockTreeDB::WriteReindexing(bool fReindexing)
{
    // Synced both ways: a reindex is resumed at the next start exactly while the record is on the disk.
    if (fReindexing) return Write(DB_REINDEX_FLAG, '1', true);
    return Erase(DB_REINDEX_FLAG, true);
}

bool CBlockTreeDB::ReadReindexing(bool& fReindexing)
{
    // Presence alone is the answer; the stored '1' is never looked at. That is why clearing the
    // state erases the record instead of writing another value.
    fReindexing = Exists(DB_REINDEX_FLAG);
    return true;
}

bool CBlockTreeDB::WriteFlag(const std::string& name, bool fValue)
{
    return Write(std::make_pair(DB_FLAG, name), fValue ? '1' : '0');
}

bool CBlockTreeDB::ReadFlag(const std::string& name, bool& fValue)
{
    char ch;
    if (!Read(std::make_pair(DB_FLAG, name), ch)) return false;
    // Any stored character other than '1' reads as false.
    fValue = ch == '1';
    return true;
}

bool CBlockTreeDB::ReadTxIndex(const uint256& txid, CDiskTxPos& pos)
{
    return Read(std::make_pair(DB_TXINDEX, txid), pos);
}

bool CBlockTreeDB::WriteTxIndex(const std::vector<std::pair<uint256, CDiskTxPos>>& list)
{
    CDBBatch batch(*this);
    // A txid that already has a record gets the new position, since a write replaces the value
    // under an equal key.
    for (const auto& item : list) batch.Write(std::make_pair(DB_TXINDEX, item.first), item.second);
    return WriteBatch(batch);
}

bool CBlockTreeDB::WriteAddressIndex(const std::vector<std::pair<CAddressIndexKey, CAmount>>& vect)
{
    CDBBatch batch(*this);
    for (const auto& item : vect) batch.Write(std::make_pair(DB_ADDRESSINDEX, item.first), item.second);
    return WriteBatch(batch);
}

bool CBlockTreeDB::EraseAddressIndex(const std::vector<std::pair<CAddressIndexKey, CAmount>>& vect)
{
    CDBBatch batch(*this);
    // Only the key matters here; the amount beside it is ignored, so the list that was written can
    // be passed back unchanged to undo it.
    for (const auto& item : vect) batch.Erase(std::make_pair(DB_ADDRESSINDEX, item.first));
    return WriteBatch(batch);
}

bool CBlockTreeDB::ReadAddressIndex(const uint160& addressHash, unsigned int type,
                                    std::vector<std::pair<CAddressIndexKey, CAmount>>& addressIndex, int start,
                                    int end)
{
    std::unique_ptr<CDBIterator> pcursor = NewIterator();
    // With start 100 and end 200 the seek lands on the first record at height 100 or above, and
    // the walk stops at the first one above 200. With start 100 and end 0 neither bound applies
    // and the walk begins at the lowest height.
    if (start > 0 && end > 0) {
        pcursor->Seek(std::make_pair(DB_ADDRESSINDEX, CAddressIndexIteratorHeightKey(type, addressHash, start)));
    } else {
        pcursor->Seek(std::make_pair(DB_ADDRESSINDEX, CAddressIndexIteratorKey(type, addressHash)));
    }
    while (pcursor->Valid()) {
        boost::this_thread::interruption_point();
        std::pair<char, CAddressIndexKey> key;
        // The key is parsed first, as the other two tests read what GetKey filled in. A key of
        // another index may not parse as this type, which ends the walk just like a foreign
        // prefix.
        if (!pcursor->GetKey(key) || key.first != DB_ADDRESSINDEX || key.second.hashBytes != addressHash) break;
        // Ending the walk, not just skipping the record, is right because an address's records
        // come in height order.
        if (end > 0 && key.second.blockHeight > end) break;
        CAmount nValue;
        if (!pcursor->GetValue(nValue)) return error("failed to get address index value");
        // Records are appended without clearing the list first, and those gathered before an
        // unparsable value stay in it.
        addressIndex.emplace_back(key.second, nValue);
        pcursor->Next();
    }
    return true;
}

bool CBlockTreeDB::UpdateAddressUnspentIndex(
    const std::vector<std::pair<CAddressUnspentKey, CAddressUnspentValue>>& vect)
{
    CDBBatch batch(*this);
    for (const auto& item : vect) {
        // One list can thus carry both new outputs and spent ones, applied together.
        if (item.second.IsNull()) {
            batch.Erase(std::make_pair(DB_ADDRESSUNSPENTINDEX, item.first));
        } else {
            batch.Write(std::make_pair(DB_ADDRESSUNSPENTINDEX, item.first), item.second);
        }
    }
    return WriteBatch(batch);
}

bool CBlockTreeDB::ReadAddressUnspentIndex(const uint160& addressHash, unsigned int type,
                                           std::vector<std::pair<CAddressUnspentKey, CAddressUnspentValue>>& unspentOutputs)
{
    std::unique_ptr<CDBIterator> pcursor = NewIterator();
    pcursor->Seek(std::make_pair(DB_ADDRESSUNSPENTINDEX, CAddressIndexIteratorKey(type, addressHash)));
    while (pcursor->Valid()) {
        // An interruption request leaves here as an exception, so a long walk does not hold up
        // shutdown.
        boost::this_thread::interruption_point();
        std::pair<char, CAddressUnspentKey> key;
        if (!pcursor->GetKey(key) || key.first != DB_ADDRESSUNSPENTINDEX || key.second.hashBytes != addressHash) break;
        CAddressUnspentValue nValue;
        if (!pcursor->GetValue(nValue)) return error("failed to get address unspent value");
        unspentOutputs.emplace_back(key.second, nValue);
        pcursor->Next();
    }
    return true;
}

bool CBlockTreeDB::WriteTimestampIndex(const CTimestampIndexKey& timestampIndex)
{
    CDBBatch batch(*this);
    // All the information is in the key; the zero only gives the record a value, and the reader
    // never fetches it.
    batch.Write(std::make_pair(DB_TIMESTAMPINDEX, timestampIndex), int32_t{0});
    return WriteBatch(batch);
}

bool CBlockTreeDB::ReadTimestampIndex(unsigned int high, unsigned int low, std::vector<uint256>& vect)
{
    std::unique_ptr<CDBIterator> pcursor = NewIterator();
    // The seek already enforces the lower bound, so the loop tests only the upper one. With low
    // 200 and high 100 the first key found is past high and nothing is appended.
    pcursor->Seek(std::make_pair(DB_TIMESTAMPINDEX, CTimestampIndexIteratorKey(low)));
    while (pcursor->Valid()) {
        boost::this_thread::interruption_point();
        std::pair<char, CTimestampIndexKey> key;
        if (!pcursor->GetKey(key) || key.first != DB_TIMESTAMPINDEX || key.second.timestamp > high) break;
        vect.push_back(key.second.blockHash);
        pcursor->Next();
    }
    return true;
}

bool CBlockTreeDB::UpdateSpentIndex(const std::vector<std::pair<CSpentIndexKey, CSpentIndexValue>>& vect)
{
    CDBBatch batch(*this);
    for (const auto& item : vect) {
        // Null marks a spend that is being undone, so its record goes away rather than being
        // stored empty.
        if (item.second.IsNull()) {
            batch.Erase(std::make_pair(DB_SPENTINDEX, item.first));
        } else {
            batch.Write(std::make_pair(DB_SPENTINDEX, item.first), item.second);
        }
    }
    return WriteBatch(batch);
}

bool CBlockTreeDB::ReadSpentIndex(const CSpentIndexKey& key, CSpentIndexValue& value)
{
    return Read(std::make_pair(DB_SPENTINDEX, key), value);
}

bool CBlockTreeDB::LoadBlockIndexGuts(const std::function<CBlockIndex*(const uint256&)>& insertBlockIndex)
{
    std::unique_ptr<CDBIterator> pcursor = NewIterator();
    pcursor->Seek(std::make_pair(DB_BLOCK_INDEX, uint256()));
    while (pcursor->Valid()) {
        boost::this_thread::interruption_point();
        std::pair<char, uint256> key;
        if (!pcursor->GetKey(key) || key.first != DB_BLOCK_INDEX) break;
        CDiskBlockIndex diskindex;
        if (!pcursor->GetValue(diskindex)) return error("%s: failed to read value", "LoadBlockIndexGuts");

        // Records come in hash order, not height order, so a parent may be created here by its
        // child before its own record is reached. The callback must then return that same entry
        // for the parent's hash, or the links would point at unfilled entries.
        CBlockIndex* pindexNew = insertBlockIndex(diskindex.GetStoredOrHeaderHash());
        pindexNew->pprev = insertBlockIndex(diskindex.hashPrev);
        pindexNew->nHeight = diskindex.nHeight;
        pindexNew->nFile = diskindex.nFile;
        pindexNew->nDataPos = diskindex.nDataPos;
        pindexNew->nUndoPos = diskindex.nUndoPos;
        pindexNew->nVersion = diskindex.nVersion;
        pindexNew->hashMerkleRoot = diskindex.hashMerkleRoot;
        pindexNew->nTime = diskindex.nTime;
        pindexNew->nBits = diskindex.nBits;
        pindexNew->nNonce = diskindex.nNonce;
        pindexNew->nStatus = diskindex.nStatus;
        // Chain work, chain transaction count and the skip pointer are not set here: they depend
        // on the ancestors, which may not have been read yet.
        pindexNew->nTx = diskindex.nTx;

        // Only a plain SHA-256d block's hash is its proof-of-work hash.
        const bool fSha256d = (pindexNew->nVersion & BLOCK_VERSION_ALGO) == BLOCK_VERSION_SHA256D;
        // A merged-mined block shows its work through the attached proof, so its own hash need not
        // meet nBits and is not tested.
        const bool fAuxpow = (pindexNew->nVersion & BLOCK_VERSION_AUXPOW) != 0;
        if (fSha256d && !fAuxpow &&
            !CheckProofOfWork(pindexNew->GetBlockHash(), pindexNew->nBits, Params().GetConsensus())) {
            // Entries filled before the failure, this one included, stay with the caller.
            return error("%s: CheckProofOfWork failed: %s", "LoadBlockIndexGuts", pindexNew->ToString());
        }
        pcursor->Next();
    }
    return true;
}
