/*
 * Builds a block index record from a live entry and rebuilds the header to recompute the block's
 * hash.
 */
#include "chain/disk_block_index.h"

#include "primitives/block.h"

CDiskBlockIndex::CDiskBlockIndex(const CBlockIndex* pindex) : CBlockIndex(*pindex)
{
    hashBlock = pindex->GetBlockHash();
    hashPrev = pprev ? pprev->GetBlockHash() : uint256();
}

uint256 CDiskBlockIndex::GetHeaderHash() const
{
    CBaseBlockHeader header;
    header.nVersion = nVersion;
    // Taken from hashPrev, not pprev, because reading a record sets no parent pointer.
    header.hashPrevBlock = hashPrev;
    header.hashMerkleRoot = hashMerkleRoot;
    header.nTime = nTime;
    header.nBits = nBits;
    header.nNonce = nNonce;
    return header.GetHash();
}

uint256 CDiskBlockIndex::GetStoredOrHeaderHash() const
{
    return hashBlock.IsNull() ? GetHeaderHash() : hashBlock;
}
