#include "chain/block_files.h"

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

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cstring>
#include <set>

std::vector<CBlockFileInfo> vinfoBlockFile;

boost::filesystem::path GetBlockPosFilename(const CDiskBlockPos& pos, const char* prefix)
{
    return GetDataDirectory() / "blocks" / FormatToString("%s%05u.dat", prefix, pos.nFile);
}

FILE* OpenDiskFile(const CDiskBlockPos& pos, const char* prefix, bool fReadOnly)
{
    if (pos.IsNull()) return nullptr;
    const boost::filesystem::path path = GetBlockPosFilename(pos, prefix);
    boost::filesystem::create_directories(path.parent_path());
    FILE* file = fopen(path.string().c_str(), "rb+");
    if (!file && !fReadOnly) file = fopen(path.string().c_str(), "wb+");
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

void FlushBlockFile(bool fFinalize)
{
    LOCK(cs_LastBlockFile);
    const CDiskBlockPos posOld(nLastBlockFile, 0);
    // Without statistics for the file there is no used size to cut back to.
    const bool fKnownSizes = nLastBlockFile >= 0 && static_cast<size_t>(nLastBlockFile) < vinfoBlockFile.size();
    const bool fTruncate = fFinalize && fKnownSizes;
    if (FILE* fileOld = OpenBlockFile(posOld)) {
        if (fTruncate) TruncateFileTo(fileOld, vinfoBlockFile[nLastBlockFile].nSize);
        CommitFile(fileOld);
        fclose(fileOld);
    }
    if (FILE* fileOld = OpenUndoFile(posOld)) {
        if (fTruncate) TruncateFileTo(fileOld, vinfoBlockFile[nLastBlockFile].nUndoSize);
        CommitFile(fileOld);
        fclose(fileOld);
    }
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

// The end of what blk file nFile holds from nFrom on: past the whole records (start bytes, size,
// block) that follow one another from there, then past the last byte that is not zero (a record
// cut short); nFrom when the rest of the file is zeros (the pre-allocated tail) or missing. Whole
// records are walked because a block often ends in zeros (its last lock time).
unsigned int DataEndFrom(int nFile, unsigned int nFrom)
{
    CAutoFile file(OpenExistingBlockFile(CDiskBlockPos(nFile, 0)), SER_DISK, CLIENT_VERSION);
    if (file.IsNull() || std::fseek(file.Get(), 0, SEEK_END) != 0) return nFrom;
    const long nFileSize = std::ftell(file.Get());
    if (nFileSize < 0 || static_cast<unsigned long>(nFileSize) <= nFrom) return nFrom;
    const CChainParams::MessageStartChars& messageStart = Params().MessageStart();
    unsigned int nAt = nFrom;
    for (unsigned char header[8]; std::fseek(file.Get(), nAt, SEEK_SET) == 0 &&
                                  std::fread(header, 1, sizeof(header), file.Get()) == sizeof(header) &&
                                  std::memcmp(header, messageStart, sizeof(messageStart)) == 0;) {
        const uint32_t nSize = ReadLE32(header + 4);
        if (nSize == 0 || nSize > static_cast<unsigned long>(nFileSize) - nAt - sizeof(header)) break;
        nAt += static_cast<unsigned int>(sizeof(header)) + nSize;
    }
    unsigned int nEnd = nAt;
    if (std::fseek(file.Get(), nAt, SEEK_SET) != 0) return nEnd;
    std::vector<unsigned char> vBuffer(1 << 16);
    for (unsigned int nRead; (nRead = static_cast<unsigned int>(
                                  std::fread(vBuffer.data(), 1, vBuffer.size(), file.Get()))) > 0;
         nAt += nRead) {
        const auto last = std::find_if(vBuffer.rend() - nRead, vBuffer.rend(), [](unsigned char c) { return c != 0; });
        if (last != vBuffer.rend()) nEnd = nAt + static_cast<unsigned int>(vBuffer.rend() - last);
    }
    return nEnd;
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
        FlushBlockFile(!fKnown);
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
    return true;
}
