#include "chain/block_files.h"

#include "chain/abort_node.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/disk_space.h"
#include "chain/validation_state.h"
#include "compat/endian.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/datadir.h"
#include "util/file_helpers.h"
#include "util/format.h"
#include "util/log.h"
#include "util/shutdown.h"

#include <boost/filesystem/operations.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

std::vector<CBlockFileInfo> vinfoBlockFile;

boost::filesystem::path GetBlockPosFilename(const CDiskBlockPos& pos, const char* prefix)
{
    return GetDataDirectory() / "blocks" / FormatToString("%s%05u.dat", prefix, pos.nFile);
}

FILE* OpenDiskFile(const CDiskBlockPos& pos, const char* prefix, bool fReadOnly)
{
    if (pos.IsNull()) return nullptr;
    const boost::filesystem::path path = GetBlockPosFilename(pos, prefix);
    if (!CreateDirectoriesAndCommit(path.parent_path())) {
        LogPrintf("Unable to sync the directory entry of %s\n", path.parent_path().string());
        return nullptr;
    }
    FILE* file = fopen(path.string().c_str(), "rb+");
    if (!file && !fReadOnly) {
        file = fopen(path.string().c_str(), "wb+");
        // A new file's name lasts only with its directory: the blocks written into it, and the
        // index naming them, must not outlast it. Without its name on the disk it is not used.
        if (file && !CommitDirectoryOf(path)) {
            LogPrintf("Unable to sync the directory entry of %s\n", path.string());
            fclose(file);
            ::unlink(path.string().c_str());
            return nullptr;
        }
    }
    if (!file) {
        LogPrintf("Unable to open file %s\n", path.string());
        return nullptr;
    }
    if (pos.nPos != 0 && fseek(file, static_cast<long>(pos.nPos), SEEK_SET) != 0) {
        LogPrintf("Unable to seek to position %u of %s\n", pos.nPos, path.string());
        fclose(file);
        return nullptr;
    }
    return file;
}

FILE* OpenBlockFile(const CDiskBlockPos& pos, bool fReadOnly) { return OpenDiskFile(pos, "blk", fReadOnly); }

FILE* OpenUndoFile(const CDiskBlockPos& pos, bool fReadOnly) { return OpenDiskFile(pos, "rev", fReadOnly); }

namespace {

// Why the block files could not be committed in this run; empty while they always were. Guarded
// by cs_LastBlockFile.
std::string strCommitFailure;

enum class CommitOutcome { COMMITTED, NOT_OPENED, NOT_SYNCED };

// Opens the file of pos, with fTruncate cuts it back to nUsed bytes, and commits it to the disk.
// A failed cut only leaves zeros behind the used bytes and is logged.
CommitOutcome CommitDiskFile(const CDiskBlockPos& pos, const char* prefix, bool fTruncate, unsigned int nUsed)
{
    FILE* file = OpenDiskFile(pos, prefix, false);
    if (file == nullptr) return CommitOutcome::NOT_OPENED;
    if (fTruncate && !TruncateFileTo(file, nUsed)) {
        LogPrintf("%s: cannot cut %s back to %u bytes\n", "FlushBlockFile",
                  GetBlockPosFilename(pos, prefix).filename().string(), nUsed);
    }
    const bool fCommitted = CommitFile(file);
    return std::fclose(file) == 0 && fCommitted ? CommitOutcome::COMMITTED : CommitOutcome::NOT_SYNCED;
}

} // namespace

bool FlushBlockFile(CValidationState& state, bool fFinalize)
{
    LOCK(cs_LastBlockFile);
    // A sync that failed may have dropped what it could not write, and a later one that succeeds
    // does not bring it back: nothing recorded later in this run may count on these files.
    if (!strCommitFailure.empty()) return AbortNode(state, strCommitFailure);
    const CDiskBlockPos posOld(nLastBlockFile, 0);
    // Without statistics for the file there is no used size to cut back to.
    const bool fKnownSizes = nLastBlockFile >= 0 && static_cast<size_t>(nLastBlockFile) < vinfoBlockFile.size();
    const bool fTruncate = fFinalize && fKnownSizes;
    struct Kind {
        const char* prefix;
        const char* name;
        unsigned int nUsed;
    };
    const Kind kinds[] = {{"blk", "block", fKnownSizes ? vinfoBlockFile[nLastBlockFile].nSize : 0},
                          {"rev", "undo", fKnownSizes ? vinfoBlockFile[nLastBlockFile].nUndoSize : 0}};
    for (const Kind& kind : kinds) {
        const CommitOutcome outcome = CommitDiskFile(posOld, kind.prefix, fTruncate, kind.nUsed);
        if (outcome == CommitOutcome::COMMITTED) continue;
        strCommitFailure = FormatToString("Failed to flush %s file %s to disk", kind.name,
                                          GetBlockPosFilename(posOld, kind.prefix).filename().string());
        // The system took bytes it then could not write: blocks the node already reported may be
        // gone, which no orderly stop makes good. A file that would not open says nothing of that.
        if (outcome == CommitOutcome::NOT_SYNCED) RequestFailureExit();
        return AbortNode(state, strCommitFailure);
    }
    return true;
}

namespace {

unsigned int ChunksFor(unsigned int nSize, unsigned int nChunkSize) { return (nSize + nChunkSize - 1) / nChunkSize; }

// The used size of the file of pos grows from pos.nPos to nNewSize: the volume must keep its
// reserve beyond the record (and beyond the new chunk when one is started), or the node stops.
// Across a chunk boundary a prune check becomes due, and the file is extended to the end of the
// last chunk touched. Requires cs_main and cs_LastBlockFile.
bool PreAllocate(CValidationState& state, const CDiskBlockPos& pos, unsigned int nNewSize, unsigned int nChunkSize,
                 const char* prefix)
{
    const unsigned int nOldChunks = ChunksFor(pos.nPos, nChunkSize);
    const unsigned int nNewChunks = ChunksFor(nNewSize, nChunkSize);
    if (nNewChunks <= nOldChunks) {
        if (!CheckDiskSpace(nNewSize - pos.nPos)) return state.Error("out of disk space");
        return true;
    }
    if (fPruneMode) fCheckForPruning = true;
    const unsigned int nEnd = nNewChunks * nChunkSize;
    if (!CheckDiskSpace(nEnd - pos.nPos)) return state.Error("out of disk space");
    if (FILE* file = OpenDiskFile(pos, prefix, false)) {
        LogPrintf("Pre-allocating up to position 0x%x in %s%05u.dat\n", nEnd, prefix, pos.nFile);
        ReserveFileRange(file, pos.nPos, nEnd - pos.nPos);
        fclose(file);
    }
    return true;
}

void GrowFileInfo(size_t nFile)
{
    if (vinfoBlockFile.size() <= nFile) vinfoBlockFile.resize(nFile + 1);
}

// The end of the current file, or the start of the first later one with room for nAddSize
// bytes; grows the statistics to that file. Requires cs_LastBlockFile.
CDiskBlockPos ChooseBlockPos(unsigned int nAddSize)
{
    unsigned int nFile = static_cast<unsigned int>(nLastBlockFile);
    GrowFileInfo(nFile);
    while (vinfoBlockFile[nFile].nSize + nAddSize >= MAX_BLOCKFILE_SIZE) {
        nFile++;
        GrowFileInfo(nFile);
    }
    return CDiskBlockPos(static_cast<int>(nFile), vinfoBlockFile[nFile].nSize);
}

// The blk file of pos opened read-only at pos; null, quietly, when there is no such file.
FILE* OpenExistingBlockFile(const CDiskBlockPos& pos)
{
    if (!boost::filesystem::exists(GetBlockPosFilename(pos, "blk"))) return nullptr;
    return OpenBlockFile(pos, true);
}

// The blk files whose tail past their recorded size was looked at in this run. Guarded by
// cs_LastBlockFile.
std::set<int> setTailChecked;

// A block record's start bytes and size.
constexpr size_t RECORD_HEADER_SIZE = 8;

// Past the whole records of file that follow one another from nFrom: where the first thing that
// is not one begins (or the file ends).
unsigned int WholeRecordsEnd(FILE* file, unsigned int nFrom, uint64_t nFileSize,
                             const CChainParams::MessageStartChars& messageStart)
{
    unsigned int nAt = nFrom;
    for (unsigned char header[RECORD_HEADER_SIZE];
         std::fseek(file, nAt, SEEK_SET) == 0 && std::fread(header, 1, sizeof(header), file) == sizeof(header) &&
         std::memcmp(header, messageStart, sizeof(messageStart)) == 0;) {
        const uint32_t nSize = ReadLE32(header + 4);
        if (nSize == 0 || nSize > nFileSize - nAt - sizeof(header)) break;
        nAt += static_cast<unsigned int>(sizeof(header)) + nSize;
    }
    return nAt;
}

// The end of what file holds from nFrom, where whole records no longer follow one another: the
// end of the last record found further on (start bytes with a size a block can have that fits in
// the file, as an import scanning the file would take it), or past the last non-zero byte after
// it, whichever is later; nFrom when all of it is zeros.
unsigned int DataEndPastBreak(FILE* file, unsigned int nFrom, uint64_t nFileSize,
                              const CChainParams::MessageStartChars& messageStart)
{
    uint64_t nEnd = nFrom;
    if (std::fseek(file, nFrom, SEEK_SET) != 0) return nFrom;
    // A header may straddle two reads: the last bytes of one read stay in front of the next.
    constexpr size_t CARRIED = RECORD_HEADER_SIZE - 1;
    std::vector<unsigned char> vBuffer(CARRIED + (1 << 16));
    size_t nCarried = 0;
    uint64_t nBufferPos = nFrom; // the file offset of vBuffer[0]
    for (size_t nRead; (nRead = std::fread(vBuffer.data() + nCarried, 1, vBuffer.size() - nCarried, file)) > 0;) {
        const size_t nLength = nCarried + nRead;
        const auto begin = vBuffer.begin() + static_cast<std::ptrdiff_t>(nCarried);
        const auto endData = vBuffer.begin() + static_cast<std::ptrdiff_t>(nLength);
        const auto lastNonZero =
            std::find_if(std::make_reverse_iterator(endData), std::make_reverse_iterator(begin),
                         [](unsigned char c) { return c != 0; });
        if (lastNonZero.base() != begin) {
            nEnd = nBufferPos + static_cast<uint64_t>(lastNonZero.base() - vBuffer.begin());
        }
        for (size_t i = 0; i + RECORD_HEADER_SIZE <= nLength; i++) {
            if (vBuffer[i] != messageStart[0] || std::memcmp(&vBuffer[i], messageStart, sizeof(messageStart)) != 0) {
                continue;
            }
            const uint32_t nSize = ReadLE32(&vBuffer[i + sizeof(messageStart)]);
            const uint64_t nRecordEnd = nBufferPos + i + RECORD_HEADER_SIZE + nSize;
            if (nSize >= MIN_IMPORT_BLOCK_SIZE && nSize <= MAX_IMPORT_BLOCK_SIZE && nRecordEnd <= nFileSize) {
                nEnd = std::max(nEnd, nRecordEnd);
            }
        }
        nCarried = std::min(nLength, CARRIED);
        std::memmove(vBuffer.data(), vBuffer.data() + nLength - nCarried, nCarried);
        nBufferPos += nLength - nCarried;
    }
    return static_cast<unsigned int>(nEnd);
}

// The end of what blk file nFile holds from nFrom on: past the whole records that follow one
// another from there, then, from the first place that is not one (a header cut short, zeros
// between pages a power cut left unwritten, a damaged size), past every record found further on
// and the last non-zero byte behind them. A block often ends in zeros (its last lock time), so
// only the bytes behind the last record are judged by their last non-zero byte. nFrom when the
// rest of the file is zeros (the pre-allocated tail) or missing.
unsigned int DataEndFrom(int nFile, unsigned int nFrom)
{
    CAutoFile file(OpenExistingBlockFile(CDiskBlockPos(nFile, 0)), SER_DISK, CLIENT_VERSION);
    if (file.IsNull() || std::fseek(file.Get(), 0, SEEK_END) != 0) return nFrom;
    const long nFileSize = std::ftell(file.Get());
    if (nFileSize < 0 || static_cast<unsigned long>(nFileSize) <= nFrom) return nFrom;
    const CChainParams::MessageStartChars& messageStart = Params().MessageStart();
    const uint64_t nSize = static_cast<uint64_t>(nFileSize);
    return DataEndPastBreak(file.Get(), WholeRecordsEnd(file.Get(), nFrom, nSize, messageStart), nSize, messageStart);
}

// ChooseBlockPos, past whatever a file holds beyond its recorded size: blocks the index lost (a
// cut index log) or a record cut short by a kill. Each file is looked at once per run. Requires
// cs_LastBlockFile.
CDiskBlockPos ChooseFreeBlockPos(unsigned int nAddSize)
{
    for (;;) {
        const CDiskBlockPos pos = ChooseBlockPos(nAddSize);
        if (!setTailChecked.insert(pos.nFile).second) return pos;
        const unsigned int nEnd = DataEndFrom(pos.nFile, pos.nPos);
        if (nEnd == pos.nPos) return pos;
        LogPrintf("%s: blk%05u.dat holds data from %u to %u that the block index does not know; new blocks go "
                  "after it\n",
                  "FindBlockPos", static_cast<unsigned int>(pos.nFile), pos.nPos, nEnd);
        vinfoBlockFile[pos.nFile].nSize = nEnd;
        setDirtyFileInfo.insert(pos.nFile);
    }
}

} // namespace

void ForgetCheckedBlockFiles()
{
    LOCK(cs_LastBlockFile);
    setTailChecked.clear();
}

CDiskBlockPos NextBlockPos(unsigned int nAddSize)
{
    LOCK(cs_LastBlockFile);
    return ChooseBlockPos(nAddSize);
}

bool BlockFileHoldsData(const CDiskBlockPos& pos, unsigned int nSize)
{
    const boost::filesystem::path path = GetBlockPosFilename(pos, "blk");
    if (!boost::filesystem::exists(path)) return false;
    CAutoFile file(OpenExistingBlockFile(pos), SER_DISK, CLIENT_VERSION);
    if (file.IsNull()) return true;
    std::vector<unsigned char> vBuffer(std::min<unsigned int>(nSize, 1 << 16));
    for (unsigned int nLeft = nSize; nLeft > 0;) {
        const size_t nRead = std::fread(vBuffer.data(), 1, std::min<size_t>(nLeft, vBuffer.size()), file.Get());
        if (std::any_of(vBuffer.begin(), vBuffer.begin() + nRead, [](unsigned char c) { return c != 0; })) return true;
        if (nRead == 0) break;
        nLeft -= static_cast<unsigned int>(nRead);
    }
    if (std::ferror(file.Get())) return error("%s: cannot read %s", "BlockFileHoldsData", path.string());
    return false;
}

bool FindBlockPos(CValidationState& state, CDiskBlockPos& pos, unsigned int nAddSize, unsigned int nHeight,
                  uint64_t nTime, bool fKnown)
{
    LOCK(cs_LastBlockFile);
    if (!fKnown) pos = ChooseFreeBlockPos(nAddSize);
    const unsigned int nFile = static_cast<unsigned int>(pos.nFile);
    GrowFileInfo(nFile);

    if (static_cast<int>(nFile) != nLastBlockFile) {
        if (!fKnown) {
            GrowFileInfo(static_cast<size_t>(nLastBlockFile));
            LogPrintf("Leaving block file %i: %s\n", nLastBlockFile, vinfoBlockFile[nLastBlockFile].ToString());
        }
        if (!FlushBlockFile(state, !fKnown)) return false;
        nLastBlockFile = static_cast<int>(nFile);
    }

    CBlockFileInfo& info = vinfoBlockFile[nFile];
    info.AddBlock(nHeight, nTime);
    if (fKnown) {
        info.nSize = std::max(pos.nPos + nAddSize, info.nSize);
    } else {
        info.nSize += nAddSize;
        if (!PreAllocate(state, pos, info.nSize, BLOCKFILE_CHUNK_SIZE, "blk")) return false;
    }
    setDirtyFileInfo.insert(static_cast<int>(nFile));
    return true;
}

bool FindUndoPos(CValidationState& state, int nFile, CDiskBlockPos& pos, unsigned int nAddSize)
{
    LOCK(cs_LastBlockFile);
    GrowFileInfo(static_cast<size_t>(nFile));
    CBlockFileInfo& info = vinfoBlockFile[nFile];
    pos.nFile = nFile;
    pos.nPos = info.nUndoSize;
    info.nUndoSize += nAddSize;
    setDirtyFileInfo.insert(nFile);
    return PreAllocate(state, pos, info.nUndoSize, UNDOFILE_CHUNK_SIZE, "rev");
}

bool WriteBlockToDisk(const CBlock& block, CDiskBlockPos& pos, const CChainParams::MessageStartChars& messageStart)
{
    CAutoFile fileout(OpenBlockFile(pos), SER_DISK, CLIENT_VERSION);
    if (fileout.IsNull()) return error("WriteBlockToDisk: OpenBlockFile failed");

    // Serialized once into memory and written in one call, instead of a file write per field.
    CDataStream data(fileout.GetType(), fileout.GetVersion());
    data << block;
    fileout << FLATDATA(messageStart) << static_cast<unsigned int>(data.size());

    const long fileOutPos = ftell(fileout.Get());
    if (fileOutPos < 0) return error("WriteBlockToDisk: ftell failed");
    pos.nPos = static_cast<unsigned int>(fileOutPos);
    fileout.write(data.data(), data.size());
    // What the buffer still holds would otherwise go down at the close, whose failure nobody sees.
    if (std::fflush(fileout.Get()) != 0) return error("WriteBlockToDisk: flush failed");
    return true;
}
