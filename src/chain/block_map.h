// The map from block hash to block index entry that owns every entry. An entry lives as long as
// its map node: it is freed when the map is cleared or destroyed, and its phashBlock points at the
// node's key, which never moves. Pointers to entries (pprev, the active chain, the candidate sets)
// stay valid until then. No locking of its own: the node's map is guarded by cs_main.
#ifndef ZORVANE_CHAIN_BLOCK_MAP_H
#define ZORVANE_CHAIN_BLOCK_MAP_H

#include "chain/chain.h"
#include "serialize/uint256.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

// The first 8 bytes of the block hash, little-endian: hashes are already uniform.
struct BlockHasher {
    size_t operator()(const uint256& hash) const { return static_cast<size_t>(hash.GetUint64(0)); }
};

using BlockMap = std::unordered_map<uint256, std::unique_ptr<CBlockIndex>, BlockHasher>;

// The entry of hash, creating it with every field zero when the map has none; phashBlock points
// at the map's key. An existing entry is returned unchanged.
CBlockIndex* EmplaceBlockIndex(BlockMap& map, const uint256& hash);

// The entry of the header's hash, creating it from the header's fields (CBlockIndex's header
// constructor) when the map has none. An existing entry is returned unchanged.
CBlockIndex* EmplaceBlockIndex(BlockMap& map, const CBlockHeader& header);

// The entry of hash, or null.
CBlockIndex* LookupBlockIndex(const BlockMap& map, const uint256& hash);

#endif  // ZORVANE_CHAIN_BLOCK_MAP_H
