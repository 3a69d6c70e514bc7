// The block index entry (one known block header with its position on disk, validation status and
// chain work), the skip list that reaches any ancestor in logarithmic steps, the ordering of tip
// candidates, and the active chain as a height-indexed vector of entries.
//
// Entries are owned by a BlockMap (chain/block_map.h); everything here only points at them. None
// of these types locks: the node's entries and its active chain are guarded by cs_main
// (chain/chainstate_globals.h), which every caller holds.
#ifndef ZORVANE_CHAIN_CHAIN_H
#define ZORVANE_CHAIN_CHAIN_H

#include "chain/disk_block_pos.h"
#include "primitives/block.h"
#include "primitives/block_locator.h"
#include "serialize/arith_uint256.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The bits of CBlockIndex::nStatus: a validity level in bits 0-2, what is stored, and failure.
enum BlockStatus : uint32_t {
    BLOCK_VALID_UNKNOWN = 0,
    BLOCK_VALID_HEADER = 1,
    BLOCK_VALID_TREE = 2,          // set on every entry when its header joins the index
    BLOCK_VALID_TRANSACTIONS = 3,  // set with BLOCK_HAVE_DATA once the block's data is stored
    BLOCK_VALID_CHAIN = 4,
    BLOCK_VALID_SCRIPTS = 5,       // set with BLOCK_HAVE_UNDO once the block is connected
    BLOCK_VALID_MASK = 7,

    BLOCK_HAVE_DATA = 8,   // the full block is stored at (nFile, nDataPos)
    BLOCK_HAVE_UNDO = 16,  // undo data is stored at (nFile, nUndoPos)
    BLOCK_HAVE_MASK = BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO,

    BLOCK_FAILED_VALID = 32,  // the block itself failed validation
    BLOCK_FAILED_CHILD = 64,  // an ancestor failed validation
    BLOCK_FAILED_MASK = BLOCK_FAILED_VALID | BLOCK_FAILED_CHILD,
};

// The height pskip of an entry at this height points to: 0 below 2; for odd heights
// InvertLowestOne(InvertLowestOne(h - 1)) + 1; for even ones InvertLowestOne(h), where
// InvertLowestOne clears the lowest set bit.
int GetSkipHeight(int height);

// One known block header. A new entry has every number 0, every pointer null and status 0.
// The previous-block hash of the header is reached through pprev.
class CBlockIndex
{
public:
    // The block hash; points at the key of the BlockMap that owns the entry.
    const uint256* phashBlock = nullptr;
    // Parent entry; null only for the genesis block.
    CBlockIndex* pprev = nullptr;
    // An ancestor at GetSkipHeight(nHeight), set by BuildSkip.
    CBlockIndex* pskip = nullptr;
    int32_t nHeight = 0;
    // The blk/rev file pair holding the block and its undo data.
    int32_t nFile = 0;
    // Offset of the block in its blk file; meaningful with BLOCK_HAVE_DATA.
    uint32_t nDataPos = 0;
    // Offset of the undo data in its rev file; meaningful with BLOCK_HAVE_UNDO.
    uint32_t nUndoPos = 0;
    // Total work of the chain from genesis up to and including this block.
    arith_uint256 nChainWork;
    // Transactions in the block; 0 while its data has not arrived.
    uint32_t nTx = 0;
    // Transactions in the chain up to and including this block; 0 while the data of this block or
    // of an ancestor is missing.
    uint32_t nChainTx = 0;
    // BlockStatus bits.
    uint32_t nStatus = 0;

    // Header fields.
    int32_t nVersion = 0;
    uint256 hashMerkleRoot;
    uint32_t nTime = 0;
    uint32_t nBits = 0;
    uint32_t nNonce = 0;

    // Memory only: arrival order of the block's data; 0 for entries loaded from disk.
    uint32_t nSequenceId = 0;
    // Memory only: how many blocks below the active tip the header was when it joined the index.
    int32_t nLateBlocks = 0;

    CBlockIndex() = default;
    // An entry with the header's version, merkle root, time, bits and nonce; the rest zero.
    explicit CBlockIndex(const CBaseBlockHeader& header);

    // Requires phashBlock to be set.
    uint256 GetBlockHash() const { return *phashBlock; }
    int64_t GetBlockTime() const { return static_cast<int64_t>(nTime); }

    // (nFile, nDataPos) with BLOCK_HAVE_DATA, else the null position.
    CDiskBlockPos GetBlockPos() const;
    // (nFile, nUndoPos) with BLOCK_HAVE_UNDO, else the null position.
    CDiskBlockPos GetUndoPos() const;

    // The header: for a merged-mined entry whose block is stored, the stored block's header with
    // its merged-mining proof (read from the blk file with the selected network's parameters);
    // otherwise built from the entry's fields, without a proof. An unreadable merged-mined block
    // logs "GetBlockHeader: could not read AuxPoW block <hash> from disk" and gives the built
    // header. Never fails. Defined beside the block readers (chain/block_read.cpp).
    CBlockHeader GetBlockHeader() const;

    // The median of the times of this entry and of up to ten ancestors (fewer near genesis).
    int64_t GetMedianTimePast() const;

    // False when a failed bit is set, else whether the validity level reaches nUpTo.
    bool IsValid(BlockStatus nUpTo = BLOCK_VALID_TRANSACTIONS) const;
    // Raises the validity level to nUpTo, leaving the other bits alone. False when a failed bit
    // is set or the level already reaches nUpTo; true when it was raised.
    bool RaiseValidity(BlockStatus nUpTo);

    // Sets pskip from pprev; call right after pprev and nHeight are set. O(log n).
    void BuildSkip();

    // The ancestor at that height (this entry at its own height); null for a negative height or
    // one above this entry's. O(log n) through the skip pointers. An entry above height 0 without
    // a parent breaks the index's invariant and stops the program ("pindexWalk->pprev").
    CBlockIndex* GetAncestor(int height);
    const CBlockIndex* GetAncestor(int height) const;

    // "CBlockIndex(pprev=%p, nHeight=%d, merkle=%s, hashBlock=%s)".
    std::string ToString() const;
};

// The order of tip candidates: true when a sorts before b. Less work first; among equal work
// the later arrival (higher nSequenceId, compared unsigned) first, then the higher address; so
// the best candidate, last in a set, is the one with most work that arrived earliest, and
// entries loaded from disk (id 0) rank above every arrival of this run.
struct CBlockIndexWorkComparator {
    bool operator()(const CBlockIndex* pa, const CBlockIndex* pb) const;
};

// A chain of entries from a genesis block up to a tip: element h is the entry at height h.
// Lookups by height and membership tests are O(1).
class CChain
{
public:
    // The first element; null when empty.
    CBlockIndex* Genesis() const { return vChain.empty() ? nullptr : vChain.front(); }
    // The last element; null when empty.
    CBlockIndex* Tip() const { return vChain.empty() ? nullptr : vChain.back(); }
    // The entry at that height; null outside 0..Height().
    CBlockIndex* operator[](int nHeight) const
    {
        if (nHeight < 0 || nHeight >= static_cast<int>(vChain.size())) return nullptr;
        return vChain[nHeight];
    }
    // Number of elements minus one: -1 for an empty chain.
    int Height() const { return static_cast<int>(vChain.size()) - 1; }

    // Whether the entry is this chain's element at its height (false for null).
    bool Contains(const CBlockIndex* pindex) const
    {
        return pindex != nullptr && (*this)[pindex->nHeight] == pindex;
    }
    // The element one above the entry when the chain contains it; else null (also at the tip).
    CBlockIndex* Next(const CBlockIndex* pindex) const
    {
        return Contains(pindex) ? (*this)[pindex->nHeight + 1] : nullptr;
    }

    // Makes the entry the tip; null empties the chain. Only the part that differs from the old
    // chain is rewritten. The new tip is published (PublishedTip) before this returns.
    void SetTip(CBlockIndex* pindex);

    // The tip's height and hash as SetTip last published them: -1 and zero for an empty chain.
    // Any thread, without the lock that guards the chain: whoever saw SetTip return (for a block
    // it submitted, say) reads that tip or a later one.
    struct TipSnapshot {
        int nHeight = -1;
        uint256 hash;
    };
    TipSnapshot PublishedTip() const;

    // Hashes from the entry (the tip when null) back to genesis: twelve one apart, then steps
    // doubling from 2, always ending with genesis. Empty for an empty chain and no entry.
    CBlockLocator GetLocator(const CBlockIndex* pindex = nullptr) const;

    // The last entry that this chain and the entry's ancestry share; null for a null entry or when
    // they share nothing.
    const CBlockIndex* FindFork(const CBlockIndex* pindex) const;

private:
    std::vector<CBlockIndex*> vChain;
    // Held only to copy the snapshot in or out.
    mutable std::mutex csPublishedTip;
    TipSnapshot publishedTip; // guarded by csPublishedTip
};

#endif  // ZORVANE_CHAIN_CHAIN_H
