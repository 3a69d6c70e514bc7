// Coins and coin views: the ledger of unspent transaction outputs as the rest of the node sees it.
//
// A Coin is one unspent output with the height and coinbase flag of the transaction that created
// it; a spent Coin (null output) is how views say "no coin". CCoinsView is the interface of a view
// keyed by COutPoint, CCoinsViewBacked forwards to another view, and CCoinsViewCache keeps an
// in-memory map over a parent view, remembers which entries differ from it, and merges them into
// the parent on Flush. Caches stack: changes travel down one level per Flush.
//
// None of these types locks: a view and its caches are used by one thread at a time (callers
// hold cs_main or own the view). Misuse of a cache (adding over an unspent coin, a FRESH entry
// over an unspent parent coin) throws std::logic_error; violated preconditions that only a
// programming error can reach are assertions.
#ifndef ZORVANE_PRIMITIVES_COINS_H
#define ZORVANE_PRIMITIVES_COINS_H

#include "primitives/compressor.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"
#include "util/amount.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// One unspent output. The chain-state form is VARINT(nHeight * 2 + fCoinBase) followed by the
// compressed output (CTxOutCompressor); see doc/coins_format.md.
class Coin
{
public:
    // The output; null (nValue -1) when the coin is spent.
    CTxOut out;
    // Bit 0 of the height word: the creating transaction is a coinbase.
    unsigned int fCoinBase : 1;
    // Bits 1..31: height of the block holding the creating transaction.
    uint32_t nHeight : 31;

    // A spent coin.
    Coin() : fCoinBase(false), nHeight(0) {}
    Coin(CTxOut&& outIn, int nHeightIn, bool fCoinBaseIn)
        : out(std::move(outIn)), fCoinBase(fCoinBaseIn), nHeight(static_cast<uint32_t>(nHeightIn))
    {
    }
    Coin(const CTxOut& outIn, int nHeightIn, bool fCoinBaseIn)
        : out(outIn), fCoinBase(fCoinBaseIn), nHeight(static_cast<uint32_t>(nHeightIn))
    {
    }

    bool IsSpent() const { return out.IsNull(); }
    bool IsCoinBase() const { return fCoinBase; }

    // Makes the coin spent again and gives back the script's heap block.
    void Clear()
    {
        out.SetNull();
        fCoinBase = false;
        nHeight = 0;
    }

    // Estimated heap use of the script: 0 while its bytes live inside the object.
    size_t DynamicMemoryUsage() const;

    // Writing a spent coin is a programming error (assertion).
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        assert(!IsSpent());
        WriteVarInt<Stream, uint32_t>(s, HeightCode());
        ::Serialize(s, CTxOutCompressor(REF(out)));
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        SetHeightCode(ReadVarInt<Stream, uint32_t>(s));
        CTxOutCompressor txout(out);
        ::Unserialize(s, txout);
    }

    // nHeight * 2 + fCoinBase, the number the serialized forms carry.
    uint32_t HeightCode() const { return (static_cast<uint32_t>(nHeight) << 1) | fCoinBase; }
    void SetHeightCode(uint32_t code)
    {
        nHeight = code >> 1;
        fCoinBase = code & 1;
    }
};

// The process-wide spent coin that AccessCoin and AccessByTxid return when they find nothing.
extern const Coin coinEmpty;

// Hashes outpoints with SipHash under two keys drawn at construction, so bucket placement differs
// per map and per run and cannot be steered from outside.
class SaltedOutpointHasher
{
public:
    SaltedOutpointHasher();
    size_t operator()(const COutPoint& id) const;

private:
    // Declaration order is draw order: k0 is drawn first.
    const uint64_t k0;
    const uint64_t k1;
};

struct CCoinsCacheEntry {
    enum Flags : unsigned char {
        // May differ from the parent view: must be written down on Flush.
        DIRTY = (1 << 0),
        // The parent holds no unspent coin for this outpoint: once spent, the entry may simply be
        // dropped instead of written down.
        FRESH = (1 << 1),
    };

    Coin coin;
    unsigned char flags = 0;

    CCoinsCacheEntry() = default;
    explicit CCoinsCacheEntry(Coin&& coinIn) : coin(std::move(coinIn)) {}
};

// Entries are separate nodes that keep their address until erased; AccessCoin relies on it.
using CCoinsMap = std::unordered_map<COutPoint, CCoinsCacheEntry, SaltedOutpointHasher>;

// The unspent coins a transaction's inputs spend, one per input in input order, as filled by
// CCoinsViewCache::FetchInputs: each points into that cache and stays valid until its entry is
// changed or erased there.
using InputCoins = std::vector<const Coin*>;

// A cursor over the coins of a view, owned by the caller. Only the chain-state database has one.
class CCoinsViewCursor
{
public:
    explicit CCoinsViewCursor(const uint256& hashBlockIn) : hashBlock(hashBlockIn) {}
    virtual ~CCoinsViewCursor() = default;

    // False when not positioned on a coin record.
    virtual bool GetKey(COutPoint& key) const = 0;
    // False when the current record does not decode.
    virtual bool GetValue(Coin& coin) const = 0;
    virtual unsigned int GetValueSize() const = 0;
    virtual bool Valid() const = 0;
    virtual void Next() = 0;

    // The view's best block when the cursor was created.
    const uint256& GetBestBlock() const { return hashBlock; }

private:
    uint256 hashBlock;
};

// The interface of a coin view. The defaults describe an empty view.
class CCoinsView
{
public:
    // When a coin (possibly spent) is known for the outpoint, copies it into coin and returns
    // true; otherwise false with coin untouched. Read errors of a database view are its own
    // exceptions.
    virtual bool GetCoin(const COutPoint& outpoint, Coin& coin) const;
    // Whether an unspent coin exists (through GetCoin).
    virtual bool HaveCoin(const COutPoint& outpoint) const;
    // Whether an unspent coin exists at (txid, n) for some n in outputs (ascending, no repeats),
    // as HaveCoin would answer for each; caches load nothing for it. outputs is the caller's
    // scratch list: a view may drop from it the indexes it answered itself. The default asks
    // HaveCoin for each.
    virtual bool HaveAnyCoin(const uint256& txid, std::vector<uint32_t>& outputs) const;
    // The block up to which the view is current; zero when unknown.
    virtual uint256 GetBestBlock() const;
    // Takes over the entries of a child cache's map (erasing them from it) and the best block.
    // The default writes nothing, leaves the map unchanged and returns false.
    [[nodiscard]] virtual bool BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock);
    // A cursor over all coins, or null when the view has none.
    virtual std::unique_ptr<CCoinsViewCursor> Cursor() const;
    virtual ~CCoinsView() = default;
    // Estimated storage of the view's coins in bytes; 0 when unknown.
    virtual size_t EstimateSize() const { return 0; }
};

// A view that forwards every operation to another view, which it does not own and which must
// outlive it (or be replaced with SetBackend first).
class CCoinsViewBacked : public CCoinsView
{
public:
    explicit CCoinsViewBacked(CCoinsView* viewIn) : base(viewIn) {}

    bool GetCoin(const COutPoint& outpoint, Coin& coin) const override { return base->GetCoin(outpoint, coin); }
    bool HaveCoin(const COutPoint& outpoint) const override { return base->HaveCoin(outpoint); }
    bool HaveAnyCoin(const uint256& txid, std::vector<uint32_t>& outputs) const override
    {
        return base->HaveAnyCoin(txid, outputs);
    }
    uint256 GetBestBlock() const override { return base->GetBestBlock(); }
    [[nodiscard]] bool BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock) override
    {
        return base->BatchWrite(mapCoins, hashBlock);
    }
    std::unique_ptr<CCoinsViewCursor> Cursor() const override { return base->Cursor(); }
    size_t EstimateSize() const override { return base->EstimateSize(); }

    void SetBackend(CCoinsView& viewIn) { base = &viewIn; }

protected:
    CCoinsView* base;
};

// An in-memory cache of coins over a parent view. Reads fill the cache (hence const methods on
// mutable state); changes stay here until Flush. Destroying a cache discards unflushed changes.
class CCoinsViewCache : public CCoinsViewBacked
{
public:
    explicit CCoinsViewCache(CCoinsView* baseIn);
    // References handed out by AccessCoin point into this cache.
    CCoinsViewCache(const CCoinsViewCache&) = delete;
    CCoinsViewCache& operator=(const CCoinsViewCache&) = delete;

    // Loads the entry when absent. With an entry, copies its coin (also a spent one) into coin
    // and returns whether it is unspent; false, coin untouched, without one.
    bool GetCoin(const COutPoint& outpoint, Coin& coin) const override;
    // An unspent coin exists (loading it when absent).
    bool HaveCoin(const COutPoint& outpoint) const override;
    // The cache answers the outputs it holds entries for (a spent entry answers "none"), the
    // parent the rest, in one call.
    bool HaveAnyCoin(const uint256& txid, std::vector<uint32_t>& outputs) const override;
    // An unspent coin is already cached; never asks the parent.
    bool HaveCoinInCache(const COutPoint& outpoint) const;
    // The cached coin (loading it when absent), else coinEmpty. The reference stays valid until
    // that entry is changed or erased, also while other entries are inserted.
    const Coin& AccessCoin(const COutPoint& outpoint) const;

    // Adds an unspent coin (a spent one is an assertion failure). An unspendable script is not
    // stored at all. The parent is not asked: without possible_overwrite the caller guarantees
    // that no view below holds an unspent coin there (the new entry is then FRESH); an unspent
    // coin already in this cache is std::logic_error "Adding new coin that replaces non-pruned
    // entry", the cache unchanged.
    void AddCoin(const COutPoint& outpoint, Coin&& coin, bool possible_overwrite);
    // Spends the coin (loading it when absent), moving it into moveto when given. False when no
    // view knows the outpoint; spending a spent coin again is true.
    bool SpendCoin(const COutPoint& outpoint, Coin* moveto = nullptr);
    // SpendCoin without looking the entry up again: fetched is the coin FetchInputs handed out
    // for outpoint, its entry unchanged since.
    void SpendFetchedCoin(const COutPoint& outpoint, const Coin& fetched, Coin* moveto);

    // Learns the best block from the parent while it is still zero here.
    uint256 GetBestBlock() const override;
    void SetBestBlock(const uint256& hashBlock);

    // Merges a child's map into this cache and takes its best block; the child map is empty
    // afterwards. A FRESH child entry over an unspent coin here is std::logic_error "FRESH flag
    // misapplied to cache entry for base transaction with spendable outputs": entries before it
    // are merged and gone from mapCoins, it and those after it stay, the best block is unchanged.
    [[nodiscard]] bool BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock) override;
    // Always std::logic_error "CCoinsViewCache cursor iteration not supported.".
    std::unique_ptr<CCoinsViewCursor> Cursor() const override;

    // Hands all entries and the best block to the parent's BatchWrite and empties the cache,
    // whatever the parent answered; returns the parent's answer. An exception from the parent
    // propagates with the entries it had not taken still cached.
    [[nodiscard]] bool Flush();
    // Drops the entry when it equals the parent (flags 0); otherwise does nothing.
    void Uncache(const COutPoint& outpoint);

    size_t GetCacheSize() const { return cacheCoins.size(); }
    // 128 bytes per entry, the bucket array, and the scripts' heap blocks.
    size_t DynamicMemoryUsage() const;

    // Sum of the input values; 0 for a coinbase. A missing input adds -1 (coinEmpty's value):
    // call HaveInputs first.
    CAmount GetValueIn(const CTransaction& tx) const;
    // Every input's coin exists (true for a coinbase).
    bool HaveInputs(const CTransaction& tx) const;
    // HaveInputs with the same loads, also handing back the coins: coins receives every input's
    // unspent coin (none for a coinbase) and the answer is true, or it stops at the first input
    // without one and the answer is false (coins then holds only those before it).
    bool FetchInputs(const CTransaction& tx, InputCoins& coins) const;
    // Sum over the inputs confirmed at or below nHeight of value * age, over the transaction's
    // modified size; inChainInputValue receives the sum of those inputs' values. 0 for a coinbase.
    double GetPriority(const CTransaction& tx, int nHeight, CAmount& inChainInputValue) const;

private:
    // The entry of outpoint, loading it from the parent when absent; cacheCoins.end() when no view
    // knows it (nothing is inserted then).
    CCoinsMap::iterator FetchCoin(const COutPoint& outpoint) const;
    // SpendCoin after the lookup: the coin leaves the entry (into moveto when given); true when
    // the entry is FRESH and the caller must erase it, else it is left spent and DIRTY.
    bool SpendEntry(CCoinsCacheEntry& entry, Coin* moveto);
    // BatchWrite's step for one child entry: merges it into the entry here and returns false, or,
    // when this cache has no entry for it and it must be kept, sets its flags for here, counts its
    // usage and returns true (the caller then moves the child's node in). Throws as BatchWrite.
    bool MergeChildEntry(const COutPoint& outpoint, CCoinsCacheEntry& child);
    // Recounts cachedCoinsUsage from the entries left after a parent's BatchWrite threw.
    void RecountUsage();

protected:
    // Open to subclasses so that tests can set up and inspect entry states directly.
    mutable uint256 hashBlock;
    mutable CCoinsMap cacheCoins;
    // Sum of DynamicMemoryUsage of the cached coins, kept current by every change.
    mutable size_t cachedCoinsUsage = 0;
};

// Adds every output of tx at nHeight, overwriting allowed exactly for a coinbase (whose hash may
// repeat an earlier coinbase's).
void AddCoins(CCoinsViewCache& cache, const CTransaction& tx, int nHeight);

// The first unspent output of the transaction txid that the cache can reach, trying indexes
// upwards to the most outputs a block can hold; coinEmpty when there is none.
const Coin& AccessByTxid(const CCoinsViewCache& cache, const uint256& txid);

#endif // ZORVANE_PRIMITIVES_COINS_H
