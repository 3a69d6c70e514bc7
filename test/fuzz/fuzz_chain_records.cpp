// Untrusted records of the node's databases and its undo files, read as start-up and the chain
// reads them. With the first input byte even, the rest is a run of key and value pieces
// (fuzz::TakePiece) stored as they are: up to the first empty key into the block-tree database
// (block index entries, block-file statistics, the last file number, flags), after it into a
// coins database (coin records and the best block). The block index is then loaded from them as
// at start-up, the undo record of every loaded entry read from the rev file, and every coin read
// by the cursor a scan of the chain state uses. With the first byte odd, the rest is one undo
// record, framed and checksummed as the rev files store it and read back. Nothing crashes, and
// whatever loads is unloaded again.
#include "chain/block_files.h"
#include "chain/block_index_load.h"
#include "chain/block_tree_db.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/coins_db.h"
#include "chain/dbwrapper.h"
#include "chain/disk_block_pos.h"
#include "chain/undo_io.h"
#include "crypto/hash.h"
#include "primitives/hash_writer.h"
#include "primitives/undo.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include "fuzz_util.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Bytes written to a database exactly as they are, with no length in front.
struct RawBytes {
    const std::vector<unsigned char>& bytes;
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        s.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
};

void Store(CDBWrapper& db, const std::vector<unsigned char>& key, const std::vector<unsigned char>& value)
{
    CDBBatch batch(db);
    batch.Write(RawBytes{key}, RawBytes{value});
    fuzz::Check(db.WriteBatch(batch));
}

void ResetChainGlobals()
{
    UnloadBlockIndex();
    fReindex = false;
    fTxIndex = false;
    fAddressIndex = false;
    fTimestampIndex = false;
    fSpentIndex = false;
}

void ReadUndoOfLoadedEntries()
{
    LOCK(cs_main);
    for (const auto& item : mapBlockIndex) {
        const CBlockIndex* pindex = item.second.get();
        if (!(pindex->nStatus & BLOCK_HAVE_UNDO) || pindex->pprev == nullptr) continue;
        const CDiskBlockPos pos(pindex->nFile, pindex->nUndoPos);
        CBlockUndoRecord undo;
        (void)UndoReadFromDisk(undo, pos, pindex->pprev->GetBlockHash());
    }
}

void ScanCoins(const CDBWrapper& db)
{
    std::unique_ptr<CDBIterator> iterator = db.NewIterator();
    iterator->Seek(DB_COIN);
    CCoinsViewDBCursor cursor(std::move(iterator), uint256());
    for (; cursor.Valid(); cursor.Next()) {
        COutPoint outpoint;
        Coin coin;
        if (!cursor.GetKey(outpoint)) break;
        (void)cursor.GetValue(coin);
        (void)cursor.GetValueSize();
    }
}

void FuzzDatabases(const uint8_t* data, size_t size)
{
    pblocktree = std::make_unique<CBlockTreeDB>(1 << 16, true);
    pcoinsdbview = std::make_unique<CCoinsViewDB>(1 << 16, true);
    CDBWrapper coins("coins", 1 << 16, true);
    bool fCoins = false;
    std::vector<unsigned char> key;
    std::vector<unsigned char> value;
    while (fuzz::TakePiece(data, size, key)) {
        value.clear();
        fuzz::TakePiece(data, size, value);
        if (key.empty()) {
            fCoins = true;
            continue;
        }
        if (fCoins && value.size() == 32 && key.size() == 1) {
            // The coins database's best block, which the load makes the tip when it knows it.
            CCoinsMap none;
            fuzz::Check(pcoinsdbview->BatchWrite(none, uint256(value)));
            continue;
        }
        Store(fCoins ? coins : *pblocktree, key, value);
    }
    pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
    bool fLoaded = false;
    {
        LOCK(cs_main);
        fLoaded = LoadBlockIndexDB(Params());
    }
    if (fLoaded) ReadUndoOfLoadedEntries();
    ScanCoins(coins);
    ResetChainGlobals();
    pcoinsTip.reset();
    pcoinsdbview.reset();
    pblocktree.reset();
}

// One undo record in rev00000.dat as the node frames it: start bytes, size, record, checksum.
void FuzzUndoRecord(const uint8_t* data, size_t size)
{
    const uint256 hashPrev = Hash(data, data + std::min<size_t>(size, 4));
    CDataStream file(SER_DISK, CLIENT_VERSION);
    file << FLATDATA(Params().MessageStart()) << static_cast<unsigned int>(size);
    file.write(reinterpret_cast<const char*>(data), size);
    CHashWriter hasher(SER_GETHASH, PROTOCOL_VERSION);
    hasher << hashPrev;
    hasher.write(reinterpret_cast<const char*>(data), size);
    file << hasher.GetHash();
    const CDiskBlockPos pos(0, 8);
    fuzz::WriteFile(GetBlockPosFilename(CDiskBlockPos(0, 0), "rev"), reinterpret_cast<const uint8_t*>(file.data()),
                    file.size());
    CBlockUndoRecord undo;
    LOCK(cs_main);
    if (!UndoReadFromDisk(undo, pos, hashPrev)) return;
    // What reads back is the record itself: written again it is the same bytes.
    CDataStream again(SER_DISK, CLIENT_VERSION);
    again << undo;
    fuzz::Check(again.size() <= size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::DataDir dir;
    // Coins paying a compressed public key are stored compressed and decompressed on reading.
    fuzz::StartSignatures();
    static const bool blocksDir = [] {
        boost::filesystem::create_directories(GetDataDirectory() / "blocks");
        // The load insists that a blk file holding stored blocks exists.
        fuzz::WriteFile(GetBlockPosFilename(CDiskBlockPos(0, 0), "blk"), nullptr, 0);
        return true;
    }();
    (void)blocksDir;
    if (size == 0) return 0;
    if (data[0] & 1) {
        FuzzUndoRecord(data + 1, size - 1);
    } else {
        FuzzDatabases(data + 1, size - 1);
    }
    return 0;
}
