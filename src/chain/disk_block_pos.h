// Positions in the block files: where a block (or its undo data) starts in the blk (rev) file of a
// number, and where a transaction starts inside a stored block. Both are stored in the block-tree
// database (see doc/database_records.md).
#ifndef ZORVANE_CHAIN_DISK_BLOCK_POS_H
#define ZORVANE_CHAIN_DISK_BLOCK_POS_H

#include "serialize/serialize.h"

#include <cstdint>
#include <string>

// A block's or undo record's position: file number (-1: no position) and byte offset of its
// first byte, past the record's start bytes and size. Form: VARINT(nFile), VARINT(nPos).
struct CDiskBlockPos {
    int32_t nFile = -1;
    uint32_t nPos = 0;

    CDiskBlockPos() = default;
    CDiskBlockPos(int32_t nFileIn, uint32_t nPosIn) : nFile(nFileIn), nPos(nPosIn) {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(VARINT(nFile));
        READWRITE(VARINT(nPos));
    }

    void SetNull()
    {
        nFile = -1;
        nPos = 0;
    }
    bool IsNull() const { return nFile == -1; }

    friend bool operator==(const CDiskBlockPos& a, const CDiskBlockPos& b)
    {
        return a.nFile == b.nFile && a.nPos == b.nPos;
    }
    friend bool operator!=(const CDiskBlockPos& a, const CDiskBlockPos& b) { return !(a == b); }

    // "CBlockDiskPos(nFile=%i, nPos=%i)".
    std::string ToString() const;
};

// A transaction's position (the transaction-index value): its block's position and the offset
// of the transaction counted from the end of the block header. Form: the block position, then
// VARINT(nTxOffset).
struct CDiskTxPos : public CDiskBlockPos {
    uint32_t nTxOffset = 0;

    CDiskTxPos() = default;
    CDiskTxPos(const CDiskBlockPos& blockIn, uint32_t nTxOffsetIn) : CDiskBlockPos(blockIn), nTxOffset(nTxOffsetIn) {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(static_cast<CDiskBlockPos&>(*this));
        READWRITE(VARINT(nTxOffset));
    }

    void SetNull()
    {
        CDiskBlockPos::SetNull();
        nTxOffset = 0;
    }
};

#endif // ZORVANE_CHAIN_DISK_BLOCK_POS_H
