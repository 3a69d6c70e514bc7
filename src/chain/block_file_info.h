// The statistics of one block file: how many blocks it holds, the used bytes of its blk and rev
// files, and the range of heights and times of its blocks. Stored in the block-tree database as
// seven VARINTs in field order (see doc/database_records.md).
#ifndef ZORVANE_CHAIN_BLOCK_FILE_INFO_H
#define ZORVANE_CHAIN_BLOCK_FILE_INFO_H

#include "serialize/serialize.h"

#include <cstdint>
#include <string>

class CBlockFileInfo
{
public:
    uint32_t nBlocks = 0;      // blocks stored in the file
    uint32_t nSize = 0;        // used bytes of the blk file
    uint32_t nUndoSize = 0;    // used bytes of the rev file
    uint32_t nHeightFirst = 0; // lowest block height in the file
    uint32_t nHeightLast = 0;  // highest block height in the file
    uint64_t nTimeFirst = 0;   // earliest block time in the file
    uint64_t nTimeLast = 0;    // latest block time in the file

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(VARINT(nBlocks));
        READWRITE(VARINT(nSize));
        READWRITE(VARINT(nUndoSize));
        READWRITE(VARINT(nHeightFirst));
        READWRITE(VARINT(nHeightLast));
        READWRITE(VARINT(nTimeFirst));
        READWRITE(VARINT(nTimeLast));
    }

    void SetNull() { *this = CBlockFileInfo(); }

    // Counts a block of that height and time: the first block, or a lower one, sets the lowest
    // height (time); the highest height and last time only grow.
    void AddBlock(uint32_t nHeightIn, uint64_t nTimeIn);

    // "CBlockFileInfo(blocks=%u, size=%u, heights=%u...%u, time=%s...%s)", times as dates.
    std::string ToString() const;
};

#endif // ZORVANE_CHAIN_BLOCK_FILE_INFO_H
