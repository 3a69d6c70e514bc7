// Finding block records in a file the way an import reads them: the network's start bytes, a size
// a block can have, then a block that parses within that size; whatever else lies between records
// is passed over a byte at a time. A record cut short parses on into the bytes behind it (often
// with success), so a block found whose transactions do not hash to its header's merkle root is
// searched again from inside: a whole record that starts within the bytes another parse took is
// still found. A block that matches its root is whole and the search goes on behind it. An import
// ("-loadblock", "bootstrap.dat", a reindex) and the look past a block file's recorded size both
// read files through it, so that the look keeps exactly the blocks an import would find there.
#ifndef ZORVANE_CHAIN_BLOCK_RECORD_SCAN_H
#define ZORVANE_CHAIN_BLOCK_RECORD_SCAN_H

#include "chainparams/chainparams.h"
#include "serialize/streams.h"

#include <cstdint>
#include <cstdio>
#include <string>

class CBlock;

// The sizes a record may claim: a header alone up to the largest block. Start bytes followed by
// any other size are taken for noise.
inline constexpr unsigned int MIN_IMPORT_BLOCK_SIZE = 80;
inline constexpr unsigned int MAX_IMPORT_BLOCK_SIZE = 2000000;
// The search steps back to one byte after the start bytes of the record it just read, whose last
// byte lies at most a record of the largest size further on; a fill of the buffer reads ahead up
// to buffer less rewind bytes from there, and the window reaches back from the furthest byte
// read. So the window holds two records of the largest size, and a fill one more.
inline constexpr uint64_t IMPORT_RECORD_MAX = MAX_IMPORT_BLOCK_SIZE + 8;
inline constexpr uint64_t IMPORT_REWIND_LIMIT = 2 * IMPORT_RECORD_MAX;
inline constexpr uint64_t IMPORT_BUFFER_SIZE = IMPORT_REWIND_LIMIT + IMPORT_RECORD_MAX;

class BlockRecordScan
{
public:
    enum class Found {
        BLOCK,    // a block parsed: BlockPos() and End() say where it lies
        UNPARSED, // start bytes and a size, then bytes that are no block of that size
        END,      // no further start bytes: the end of the file, or a read that failed
    };

    // Takes over file (closed with the scan; null reads as an empty file) and reads it from its
    // current position, which is byte nOrigin of the file: every offset given out is one of the
    // file.
    BlockRecordScan(FILE* file, uint64_t nOrigin, const CChainParams::MessageStartChars& messageStart);
    BlockRecordScan(const BlockRecordScan&) = delete;
    BlockRecordScan& operator=(const BlockRecordScan&) = delete;

    // The next record, searched from the byte after the start bytes of the last record read,
    // parsed or not (from the end of the last block when it matched its merkle root); records are given out in the order of their offsets. BLOCK fills block;
    // UNPARSED gives the reason in strError (start bytes within the bytes of a block that parsed
    // are taken for its data unless a block parses there: no UNPARSED). After END every call gives
    // END. Throws only what the parse of a block cannot catch (an interruption of the thread is no
    // exception of the standard family).
    Found Next(CBlock& block, std::string& strError);

    // Of the last BLOCK: the offset of its first byte (its header) and the offset after the last
    // byte of it that was parsed (a size field claiming more than the block holds does not move
    // it).
    uint64_t BlockPos() const { return nOrigin + nBlockPos; }
    uint64_t End() const { return nOrigin + nBlockEnd; }

    // Whether reading the file failed (rather than ended) at some point.
    bool ReadFailed() const;

private:
    FILE* const file; // owned by blkdat
    CBufferedFile blkdat;
    const uint64_t nOrigin;
    unsigned char messageStart[sizeof(CChainParams::MessageStartChars)];
    // Where the next search starts, where the last block began and ended, and the furthest end of
    // any block, as positions of blkdat.
    uint64_t nRewind = 0;
    uint64_t nBlockPos = 0;
    uint64_t nBlockEnd = 0;
    uint64_t nParsedEnd = 0;
    bool fEnded = false;
};

#endif // ZORVANE_CHAIN_BLOCK_RECORD_SCAN_H
