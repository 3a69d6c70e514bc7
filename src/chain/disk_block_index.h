// The block-tree database's record of one block index entry (the 'b' value; layout in
// doc/database_records.md): height, status, transaction count, the disk positions its status
// says are present, the block hash and the header fields, with the previous block's hash in
// place of the parent pointer. No merged-mining proof and no memory-only field is stored.
#ifndef ZORVANE_CHAIN_DISK_BLOCK_INDEX_H
#define ZORVANE_CHAIN_DISK_BLOCK_INDEX_H

#include "chain/chain.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstdint>

class CDiskBlockIndex : public CBlockIndex
{
public:
    // The hash the record was written under; zero in records that did not store one.
    uint256 hashBlock;
    uint256 hashPrev;

    CDiskBlockIndex() = default;
    // The entry's fields with its own hash and its parent's (zero without a parent). Requires the
    // entry's phashBlock.
    explicit CDiskBlockIndex(const CBlockIndex* pindex);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int nSerVersion)
    {
        // The writer's client version: recorded, never interpreted.
        int32_t nClientVersion = nSerVersion;
        READWRITE(VARINT(nClientVersion));
        READWRITE(VARINT(nHeight));
        READWRITE(VARINT(nStatus));
        READWRITE(VARINT(nTx));
        if (nStatus & (BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO)) READWRITE(VARINT(nFile));
        if (nStatus & BLOCK_HAVE_DATA) READWRITE(VARINT(nDataPos));
        if (nStatus & BLOCK_HAVE_UNDO) READWRITE(VARINT(nUndoPos));
        READWRITE(hashBlock);
        READWRITE(nVersion);
        READWRITE(hashPrev);
        READWRITE(hashMerkleRoot);
        READWRITE(nTime);
        READWRITE(nBits);
        READWRITE(nNonce);
    }

    // The double SHA-256 of the 80-byte header rebuilt from the record.
    uint256 GetHeaderHash() const;
    // The stored hash, or the rebuilt header's when the record stored a zero hash.
    uint256 GetStoredOrHeaderHash() const;
};

#endif // ZORVANE_CHAIN_DISK_BLOCK_INDEX_H
