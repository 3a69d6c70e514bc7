/*
 * Finds or creates entries in a map keyed by block hash; both creating overloads share one helper
 * and differ only in whether a header fills the new entry.
 */
#include "chain/block_map.h"

namespace {
CBlockIndex* Emplace(BlockMap& map, const uint256& hash, const CBaseBlockHeader* header)
{
    auto it = map.find(hash);
    if (it != map.end()) return it->second.get();
    // Built before insertion, so that a failed allocation leaves no empty node behind.
    auto entry = header ? std::make_unique<CBlockIndex>(*header) : std::make_unique<CBlockIndex>();
    it = map.emplace(hash, std::move(entry)).first;
    // Points at the key inside the node, since the caller's hash may be a temporary, as in the
    // header overload.
    it->second->phashBlock = &it->first;
    return it->second.get();
}
}  // namespace

CBlockIndex* EmplaceBlockIndex(BlockMap& map, const uint256& hash) { return Emplace(map, hash, nullptr); }

CBlockIndex* EmplaceBlockIndex(BlockMap& map, const CBlockHeader& header)
{
    return Emplace(map, header.GetHash(), &header);
}

CBlockIndex* LookupBlockIndex(const BlockMap& map, const uint256& hash)
{
    const auto it = map.find(hash);
    return it == map.end() ? nullptr : it->second.get();
}
