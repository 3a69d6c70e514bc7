// A builder of synthetic block-header trees for the chain tests: real headers (each one's
// hashPrevBlock is its parent's hash) turned into linked block index entries with heights, skip
// pointers, status, transaction counts and chain work, with any version, time and bits per entry,
// so that trees of several algorithms and with forks are a few lines of a test.
//
//   HeaderTree tree;                                   // entries in a map of its own
//   CBlockIndex* g = tree.Genesis();
//   CBlockIndex* a = tree.Extend(g, 10);                // ten blocks on top of genesis
//   CBlockIndex* b = tree.Extend(tree.At(g, 5), 3, HeaderSpec().Version(MakeVersion(BLOCK_VERSION_X11)));
//
// Proof of work is not searched for: the headers carry whatever bits they are given. Chain work
// is one unit per block unless a work function (or a per-entry work) says otherwise.
#ifndef ZORVANE_TEST_UNIT_CHAIN_HEADER_TREE_H
#define ZORVANE_TEST_UNIT_CHAIN_HEADER_TREE_H

#include "chain/block_map.h"
#include "chain/chain.h"
#include "primitives/block.h"
#include "serialize/arith_uint256.h"
#include "serialize/uint256.h"

#include <cassert>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace headertree {

// The top bits every version-bits era header carries.
inline constexpr int32_t VERSION_TOP_BITS = 0x20000000;

// A version of the algorithm bits given (BLOCK_VERSION_SHA256D, BLOCK_VERSION_X11, or 0 for
// scrypt), with the merged-mining flag when asked, over base (the version-bits top bits by
// default; pass a chain id times 65536 for a merged-mined header's chain id).
inline int32_t MakeVersion(int32_t algoBits, bool auxpow = false, int32_t base = VERSION_TOP_BITS)
{
    return base | algoBits | (auxpow ? BLOCK_VERSION_AUXPOW : 0);
}

// What one entry looks like; every field left unset takes the builder's default.
struct HeaderSpec {
    std::optional<int32_t> nVersion;
    std::optional<uint32_t> nTime;   // default: the parent's time plus the builder's spacing
    std::optional<uint32_t> nBits;
    std::optional<uint32_t> nNonce;  // default: a running counter, so that siblings differ
    std::optional<uint32_t> nStatus;
    std::optional<uint32_t> nTx;
    std::optional<uint32_t> nSequenceId;
    std::optional<arith_uint256> work;  // the block's own work, in place of the work function

    HeaderSpec& Version(int32_t v) { nVersion = v; return *this; }
    HeaderSpec& Time(uint32_t t) { nTime = t; return *this; }
    HeaderSpec& Bits(uint32_t b) { nBits = b; return *this; }
    HeaderSpec& Nonce(uint32_t n) { nNonce = n; return *this; }
    HeaderSpec& Status(uint32_t s) { nStatus = s; return *this; }
    HeaderSpec& Tx(uint32_t n) { nTx = n; return *this; }
    HeaderSpec& SequenceId(uint32_t id) { nSequenceId = id; return *this; }
    HeaderSpec& Work(const arith_uint256& w) { work = w; return *this; }
};

class HeaderTree
{
public:
    // The work a block adds, given its entry with everything but nChainWork set.
    using WorkFunction = std::function<arith_uint256(const CBlockIndex&)>;

    // Entries go into a map of the tree's own.
    HeaderTree() : m_map(&m_ownMap) {}
    // Entries go into target (the node's mapBlockIndex, say); the tree erases the entries it
    // added from it when destroyed, so the target must outlive the tree.
    explicit HeaderTree(BlockMap& target) : m_map(&target) {}
    ~HeaderTree()
    {
        if (m_map != &m_ownMap) {
            for (const uint256& hash : m_added) m_map->erase(hash);
        }
    }
    HeaderTree(const HeaderTree&) = delete;
    HeaderTree& operator=(const HeaderTree&) = delete;

    // Builder defaults for the fields a spec leaves unset.
    int32_t defaultVersion = MakeVersion(0);
    uint32_t defaultBits = 0x207fffff;
    uint32_t genesisTime = 1500000000;
    uint32_t spacing = 40;
    uint32_t defaultStatus = BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_DATA;
    uint32_t defaultTx = 1;

    void SetWorkFunction(WorkFunction f) { m_work = std::move(f); }

    BlockMap& Map() { return *m_map; }

    // The header of a new entry on top of parent (null for a genesis header).
    CBlockHeader MakeHeader(const CBlockIndex* parent, const HeaderSpec& spec = {})
    {
        CBlockHeader header;
        header.nVersion = spec.nVersion.value_or(defaultVersion);
        if (parent) header.hashPrevBlock = parent->GetBlockHash();
        header.hashMerkleRoot = ArithToUint256(arith_uint256(0x6d65726b6c65ULL + m_counter));
        header.nTime = spec.nTime.value_or(parent ? parent->nTime + spacing : genesisTime);
        header.nBits = spec.nBits.value_or(defaultBits);
        header.nNonce = spec.nNonce.value_or(m_counter);
        ++m_counter;
        return header;
    }

    // A new entry for the header on top of parent (null for genesis), linked and with its chain
    // work, status and transaction counts. A header already in the map gives its existing entry.
    CBlockIndex* AddHeader(CBlockIndex* parent, const CBlockHeader& header, const HeaderSpec& spec = {})
    {
        const uint256 hash = header.GetHash();
        if (CBlockIndex* known = LookupBlockIndex(*m_map, hash)) return known;
        CBlockIndex* pindex = EmplaceBlockIndex(*m_map, header);
        m_added.push_back(hash);
        pindex->pprev = parent;
        pindex->nHeight = parent ? parent->nHeight + 1 : 0;
        // Above a root the skip list may not reach below the root's height.
        const int floor = parent ? m_floor[parent] : 0;
        m_floor[pindex] = floor;
        if (GetSkipHeight(pindex->nHeight) >= floor) pindex->BuildSkip();
        pindex->nStatus = spec.nStatus.value_or(defaultStatus);
        pindex->nTx = spec.nTx.value_or(defaultTx);
        pindex->nChainTx = (parent == nullptr || parent->nChainTx != 0) && pindex->nTx != 0
                               ? (parent ? parent->nChainTx : 0) + pindex->nTx
                               : 0;
        pindex->nSequenceId = spec.nSequenceId.value_or(0);
        const arith_uint256 work = spec.work ? *spec.work : (m_work ? m_work(*pindex) : arith_uint256(1));
        pindex->nChainWork = (parent ? parent->nChainWork : arith_uint256()) + work;
        return pindex;
    }

    // One entry on top of parent (null for genesis).
    CBlockIndex* Add(CBlockIndex* parent, const HeaderSpec& spec = {})
    {
        return AddHeader(parent, MakeHeader(parent, spec), spec);
    }

    CBlockIndex* Genesis(const HeaderSpec& spec = {}) { return Add(nullptr, spec); }

    // An entry without a parent at any height, for rules tied to heights far up a chain (the fork
    // heights of the main network). Entries above it reach no ancestor below it: such rules must
    // stop at it, and GetAncestor below it stops the program.
    CBlockIndex* Root(int height, const HeaderSpec& spec = {})
    {
        CBlockIndex* pindex = Add(nullptr, spec);
        pindex->nHeight = height;
        m_floor[pindex] = height;
        if (!spec.work) pindex->nChainWork = m_work ? m_work(*pindex) : arith_uint256(1);
        return pindex;
    }

    // count entries, each on the previous one, from parent; returns the last (parent for 0).
    CBlockIndex* Extend(CBlockIndex* parent, int count, const HeaderSpec& spec = {})
    {
        for (int i = 0; i < count; i++) parent = Add(parent, spec);
        return parent;
    }

    // One entry per spec, each on the previous one, from parent; returns the last.
    CBlockIndex* Extend(CBlockIndex* parent, const std::vector<HeaderSpec>& specs)
    {
        for (const HeaderSpec& spec : specs) parent = Add(parent, spec);
        return parent;
    }

    // A chain of height entries above a genesis block: element h is the entry at height h.
    std::vector<CBlockIndex*> Chain(int height, const HeaderSpec& spec = {})
    {
        std::vector<CBlockIndex*> chain{Genesis(spec)};
        for (int h = 1; h <= height; h++) chain.push_back(Add(chain.back(), spec));
        return chain;
    }

    // The ancestor of pindex at that height (asserted to exist).
    static CBlockIndex* At(CBlockIndex* pindex, int height)
    {
        CBlockIndex* ancestor = pindex->GetAncestor(height);
        assert(ancestor != nullptr);
        return ancestor;
    }

    // The 80-byte header an entry was built from (without any merged-mining record).
    static CBlockHeader HeaderOf(const CBlockIndex* pindex)
    {
        CBlockHeader header;
        header.nVersion = pindex->nVersion;
        if (pindex->pprev) header.hashPrevBlock = pindex->pprev->GetBlockHash();
        header.hashMerkleRoot = pindex->hashMerkleRoot;
        header.nTime = pindex->nTime;
        header.nBits = pindex->nBits;
        header.nNonce = pindex->nNonce;
        return header;
    }

private:
    BlockMap m_ownMap;
    BlockMap* m_map;
    std::vector<uint256> m_added;
    std::unordered_map<const CBlockIndex*, int> m_floor;  // the height of each entry's root
    WorkFunction m_work;
    uint32_t m_counter = 0;
};

}  // namespace headertree

#endif  // ZORVANE_TEST_UNIT_CHAIN_HEADER_TREE_H
