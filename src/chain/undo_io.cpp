#include "chain/undo_io.h"

#include "chain/block_files.h"
#include "primitives/hash_writer.h"
#include "primitives/undo.h"
#include "serialize/streams.h"
#include "serialize/uint256.h"
#include "serialize/version.h"
#include "util/log.h"

#include <cstdio>
#include <exception>

bool UndoWriteToDisk(const CBlockUndoRecord& blockundo, CDiskBlockPos& pos, const uint256& hashPrev,
                     const CChainParams::MessageStartChars& messageStart)
{
    CAutoFile fileout(OpenUndoFile(pos), SER_DISK, CLIENT_VERSION);
    if (fileout.IsNull()) return error("%s: OpenUndoFile failed", "UndoWriteToDisk");
    try {
        // Serialized once: the same bytes give the size, go to the file in one write and, after
        // the parent's hash, make the checksum (the reader checks it over the bytes it reads).
        CDataStream record(fileout.GetType(), fileout.GetVersion());
        record << blockundo;
        fileout << FLATDATA(messageStart) << static_cast<unsigned int>(record.size());

        const long fileOutPos = ftell(fileout.Get());
        if (fileOutPos < 0) return error("%s: ftell failed", "UndoWriteToDisk");
        pos.nPos = static_cast<unsigned int>(fileOutPos);
        fileout.write(record.data(), record.size());

        CHashWriter hasher(SER_GETHASH, PROTOCOL_VERSION);
        hasher << hashPrev;
        hasher.write(record.data(), record.size());
        fileout << hasher.GetHash();
        // What the buffer still holds would otherwise go down at the close, whose failure nobody sees.
        if (std::fflush(fileout.Get()) != 0) return error("%s: flush failed", "UndoWriteToDisk");
    } catch (const std::exception& e) {
        // A full disk shows here; the caller stops the node.
        return error("%s: write failed - %s", "UndoWriteToDisk", e.what());
    }
    return true;
}

bool UndoReadFromDisk(CBlockUndoRecord& blockundo, const CDiskBlockPos& pos, const uint256& hashPrev)
{
    CAutoFile filein(OpenUndoFile(pos, true), SER_DISK, CLIENT_VERSION);
    if (filein.IsNull()) return error("%s: OpenBlockFile failed", "UndoReadFromDisk");

    CHashVerifier<CAutoFile> verifier(&filein);
    uint256 hashChecksum;
    try {
        verifier << hashPrev;
        verifier >> blockundo;
        filein >> hashChecksum;
    } catch (const std::exception& e) {
        return error("%s: Deserialize or I/O error - %s", "UndoReadFromDisk", e.what());
    }
    if (hashChecksum != verifier.GetHash()) return error("%s: Checksum mismatch", "UndoReadFromDisk");
    return true;
}
