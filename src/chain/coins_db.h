// The chain state on disk: the unspent-output set and the block it corresponds to, in the
// LevelDB database "chainstate" (record layouts in doc/database_records.md).
//
// The views are called through pcoinsTip under cs_main; a cursor reads through its own iterator
// and its user decides the lock. Read failures of LevelDB throw dbwrapper_error.
#ifndef ZORVANE_CHAIN_COINS_DB_H
#define ZORVANE_CHAIN_COINS_DB_H

#include "chain/dbwrapper.h"
#include "primitives/coins.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace leveldb {
class Env;
}

// Key prefixes of the chain-state database.
inline constexpr char DB_COIN = 'C';
inline constexpr char DB_COINS = 'c';
inline constexpr char DB_BEST_BLOCK = 'B';

// The key of a 'C' record: the prefix, the outpoint's hash, VARINT of its index. Reading a key
// back stores the prefix byte found, so a scan can tell where the 'C' records end.
struct CoinEntry {
    COutPoint* outpoint;
    char key;
    explicit CoinEntry(const COutPoint* ptr) : outpoint(const_cast<COutPoint*>(ptr)), key(DB_COIN) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, key);
        ::Serialize(s, outpoint->hash);
        WriteVarInt<Stream, uint32_t>(s, outpoint->n);
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, key);
        ::Unserialize(s, outpoint->hash);
        outpoint->n = ReadVarInt<Stream, uint32_t>(s);
    }
};

class CCoinsViewDB final : public CCoinsView
{
public:
    // Opens "chainstate" in the network data directory with obfuscation on (memory only: never
    // touches the directory; wipe: starts empty, as does an open that finds a wipe cut short).
    // env as for CDBWrapper (tests only).
    // Throws dbwrapper_error when the database cannot be opened.
    explicit CCoinsViewDB(size_t nCacheSize, bool fMemory = false, bool fWipe = false,
                          leveldb::Env* env = nullptr);

    // False when the record is absent or does not parse.
    bool GetCoin(const COutPoint& outpoint, Coin& coin) const override;
    bool HaveCoin(const COutPoint& outpoint) const override;
    // One point read for a single output, else one seek to the transaction's records.
    bool HaveAnyCoin(const uint256& txid, std::vector<uint32_t>& outputs) const override;
    // The 'B' record; zero when there is none.
    uint256 GetBestBlock() const override;
    // Writes every DIRTY entry (a spent one as an erase) and, when hashBlock is not zero, the best
    // block, in one batch. The map is emptied only once the batch is written: when the write
    // throws dbwrapper_error, every entry is still there for the next attempt.
    [[nodiscard]] bool BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock) override;
    // A cursor over the 'C' records in key order, made at the current best block.
    std::unique_ptr<CCoinsViewCursor> Cursor() const override;
    // Approximate bytes of the 'C' records.
    size_t EstimateSize() const override;

    // Converts the records of the older per-transaction layout, in batches of at most 16 MiB,
    // each transaction's new records and the erase of its old one together. False on an old
    // record that does not parse, or when shutdown was requested during the conversion (what
    // was converted stays converted). Runs on the start-up thread before any other user.
    bool Upgrade();

private:
    CDBWrapper db;
};

// Walks the 'C' records in key order; it stops at the first key that is not a well-formed 'C' key.
class CCoinsViewDBCursor final : public CCoinsViewCursor
{
public:
    CCoinsViewDBCursor(std::unique_ptr<CDBIterator> pcursorIn, const uint256& hashBlockIn);

    bool GetKey(COutPoint& key) const override;
    bool GetValue(Coin& coin) const override;
    unsigned int GetValueSize() const override;
    bool Valid() const override;
    void Next() override;

private:
    // Reads the iterator's key into keyTmp; prefix 0 when exhausted or not a coin key.
    void ReadKey();

    std::unique_ptr<CDBIterator> pcursor;
    std::pair<char, COutPoint> keyTmp;
};

// The coins database; created by start-up (pcoinsTip, in chain/chainstate_globals.h, reads through
// it).
extern std::unique_ptr<CCoinsViewDB> pcoinsdbview;

#endif // ZORVANE_CHAIN_COINS_DB_H
