#include "chain/block_record_scan.h"

#include "primitives/block.h"
#include "primitives/merkle.h"
#include "serialize/version.h"

#include <algorithm>
#include <cstring>
#include <exception>

BlockRecordScan::BlockRecordScan(FILE* fileIn, uint64_t nOriginIn, const CChainParams::MessageStartChars& start)
    : file(fileIn), blkdat(fileIn, IMPORT_BUFFER_SIZE, IMPORT_REWIND_LIMIT, SER_DISK, CLIENT_VERSION),
      nOrigin(nOriginIn)
{
    std::memcpy(messageStart, start, sizeof(messageStart));
}

namespace {

// Whether the transactions parsed are those the header commits to. A record cut short that parsed
// on into the bytes behind it cannot be such a block, so the bytes of one are its own: no record
// starts inside them, and start bytes a crafted block carries in its transactions cost no parse.
// The transactions' hashes were made as they were read: this adds only the tree's hashes.
bool IsWholeBlock(const CBlock& block)
{
    // Every block has its coinbase; a parse without transactions is a header cut short.
    if (block.vtx.empty()) return false;
    bool fMutated = false;
    return BlockMerkleRoot(block, &fMutated) == block.hashMerkleRoot && !fMutated;
}

} // namespace

BlockRecordScan::Found BlockRecordScan::Next(CBlock& block, std::string& strError)
{
    while (!fEnded) {
        // A parse that ran to the end of the file leaves the search behind it, not at the end.
        blkdat.SetPos(nRewind);
        if (blkdat.eof()) break;
        blkdat.SetLimit();
        unsigned int nSize = 0;
        uint64_t nCandidate = 0;
        try {
            unsigned char buf[sizeof(messageStart)];
            blkdat.FindByte(static_cast<char>(messageStart[0]));
            nCandidate = blkdat.GetPos();
            // Whatever this candidate turns out to be, the search resumes one byte after it: a
            // record cut short parses on into the bytes of the records behind it, so the bytes of
            // a block that parsed are searched as well.
            nRewind = nCandidate + 1;
            blkdat >> FLATDATA(buf);
            if (std::memcmp(buf, messageStart, sizeof(buf)) != 0) continue;
            blkdat >> nSize;
            if (nSize < MIN_IMPORT_BLOCK_SIZE || nSize > MAX_IMPORT_BLOCK_SIZE) continue;
        } catch (const std::exception&) {
            // The end of the file (or of what could be read of it): no further record.
            break;
        }
        try {
            const uint64_t nStart = blkdat.GetPos();
            blkdat.SetLimit(nStart + nSize);
            blkdat >> block;
            nBlockPos = nStart;
            nBlockEnd = blkdat.GetPos();
            nParsedEnd = std::max(nParsedEnd, nBlockEnd);
            if (IsWholeBlock(block)) nRewind = nBlockEnd;
            return Found::BLOCK;
        } catch (const std::exception& e) {
            // Start bytes inside a block that parsed are its own data, unless they begin a block.
            if (nCandidate < nParsedEnd) continue;
            strError = e.what();
            return Found::UNPARSED;
        }
    }
    fEnded = true;
    return Found::END;
}

bool BlockRecordScan::ReadFailed() const { return file != nullptr && std::ferror(file) != 0; }
