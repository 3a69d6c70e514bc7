/*
 * Searches a file for block records, one per call of Next. The calls share nRewind, the place
 * where the next search starts: it moves just past a candidate's first byte before the candidate
 * is tested, and to the end of a block once one has parsed. Noise and broken records therefore
 * cost one byte of progress and cannot hide a record that begins inside them.
 */
#include "chain/block_record_scan.h"

#include "primitives/block.h"
#include "serialize/version.h"

#include <cstring>
#include <exception>

BlockRecordScan::BlockRecordScan(FILE* fileIn, uint64_t nOriginIn, const CChainParams::MessageStartChars& start)
    : file(fileIn), blkdat(fileIn, IMPORT_BUFFER_SIZE, IMPORT_REWIND_LIMIT, SER_DISK, CLIENT_VERSION),
      nOrigin(nOriginIn)
{
    std::memcpy(messageStart, start, sizeof(messageStart));
}

BlockRecordScan::Found BlockRecordScan::Next(CBlock& block, std::string& strError)
{
    while (!fEnded && !blkdat.eof()) {
        blkdat.SetPos(nRewind);
        // Lifts the limit set for the previous record, which would otherwise stop the search at
        // that record's end.
        blkdat.SetLimit();
        unsigned int nSize = 0;
        try {
            unsigned char buf[sizeof(messageStart)];
            blkdat.FindByte(static_cast<char>(messageStart[0]));
            // A false start resumes the search one byte after this candidate.
            nRewind = blkdat.GetPos() + 1;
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
            // A parse that runs beyond the claimed size throws here instead of eating into the
            // next record.
            blkdat.SetLimit(nStart + nSize);
            blkdat >> block;
            nBlockPos = nStart;
            nRewind = blkdat.GetPos();
            return Found::BLOCK;
        } catch (const std::exception& e) {
            // fEnded stays false, so the caller may call again to search on.
            strError = e.what();
            return Found::UNPARSED;
        }
    }
    fEnded = true;
    return Found::END;
}

bool BlockRecordScan::ReadFailed() const { return file != nullptr && std::ferror(file) != 0; }
