#include "chain/block_files.h"

#include "chain/abort_node.h"
#include "chain/block_record_scan.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/disk_space.h"
#include "chain/validation_state.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/datadir.h"
#include "util/file_helpers.h"
#include "util/format.h"
#include "util/log.h"

#include <boost/filesystem/operations.hpp>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <limits>
#include <map>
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

// The rev files other than the last one's that took undo data since they were last committed: a
// block stored in a file the node has moved on from gets its undo data there when it is connected.
// Guarded by cs_LastBlockFile.
std::set<int> setUncommittedUndoFiles;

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
    struct Commit {
        CDiskBlockPos pos;
        const char* prefix;
        const char* name;
        bool fTruncate;
        unsigned int nUsed;
    };
    std::vector<Commit> commits = {
        {posOld, "blk", "block", fTruncate, fKnownSizes ? vinfoBlockFile[nLastBlockFile].nSize : 0},
        {posOld, "rev", "undo", fTruncate, fKnownSizes ? vinfoBlockFile[nLastBlockFile].nUndoSize : 0}};
    // What the index is to name next must be on the disk first, wherever it lies.
    for (const int nFile : setUncommittedUndoFiles) {
        if (nFile != nLastBlockFile) commits.push_back({CDiskBlockPos(nFile, 0), "rev", "undo", false, 0});
    }
    for (const Commit& commit : commits) {
        const CommitOutcome outcome = CommitDiskFile(commit.pos, commit.prefix, commit.fTruncate, commit.nUsed);
        if (outcome == CommitOutcome::COMMITTED) continue;
        strCommitFailure = FormatToString("Failed to flush %s file %s to disk", commit.name,
                                          GetBlockPosFilename(commit.pos, commit.prefix).filename().string());
        return AbortNode(state, strCommitFailure);
    }
    setUncommittedUndoFiles.clear();
    return true;
}

bool ParseBlockFileName(const std::string& name, std::string& prefix, int& nFile)
{
    constexpr size_t NUMBER_LENGTH = 5;
    // "blk" or "rev", five digits, ".dat".
    if (name.size() != 3 + NUMBER_LENGTH + 4 || name.compare(3 + NUMBER_LENGTH, 4, ".dat") != 0) return false;
    const std::string number = name.substr(3, NUMBER_LENGTH);
    // A name like "blk0000x.dat" is nobody's block file.
    if (!std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) return false;
    prefix = name.substr(0, 3);
    if (prefix != "blk" && prefix != "rev") return false;
    nFile = std::stoi(number);
    return true;
}

bool CommitNewestBlockFiles()
{
    const boost::filesystem::path dir = GetDataDirectory() / "blocks";
    // The highest number of each kind: where a run stores its blocks and, mostly, their undo data.
    std::map<std::string, int> mapNewest;
    boost::system::error_code ec;
    for (boost::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string prefix;
        int nFile = 0;
        if (!ParseBlockFileName(it->path().filename().string(), prefix, nFile)) continue;
        const auto inserted = mapNewest.emplace(prefix, nFile);
        if (!inserted.second) inserted.first->second = std::max(inserted.first->second, nFile);
    }
    // No directory yet: nothing was stored.
    bool fCommitted = !ec || !boost::filesystem::exists(dir);
    for (const auto& newest : mapNewest) {
        const boost::filesystem::path path = GetBlockPosFilename(CDiskBlockPos(newest.second, 0), newest.first.c_str());
        if (CommitFileAt(path)) continue;
        LogPrintf("%s: cannot commit %s to disk\n", "CommitNewestBlockFiles", path.filename().string());
        fCommitted = false;
    }
    return fCommitted;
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

// One past the last byte of the blk file of pos, from pos on, that is not zero; pos.nPos when all
// of it is zeros. fReadFailed is set when the file could not be read to its end.
uint64_t NonZeroEnd(const CDiskBlockPos& pos, bool& fReadFailed)
{
    CAutoFile file(OpenExistingBlockFile(pos), SER_DISK, CLIENT_VERSION);
    if (file.IsNull()) {
        fReadFailed = true;
        return pos.nPos;
    }
    uint64_t nEnd = pos.nPos;
    std::vector<unsigned char> vBuffer(1 << 16);
    uint64_t nAt = pos.nPos; // the file offset of vBuffer[0]
    for (size_t nRead; (nRead = std::fread(vBuffer.data(), 1, vBuffer.size(), file.Get())) > 0; nAt += nRead) {
        const auto end = vBuffer.begin() + static_cast<std::ptrdiff_t>(nRead);
        const auto lastNonZero = std::find_if(std::make_reverse_iterator(end), vBuffer.rend(),
                                              [](unsigned char c) { return c != 0; });
        if (lastNonZero != vBuffer.rend()) {
            nEnd = std::max(nEnd, nAt + static_cast<uint64_t>(lastNonZero.base() - vBuffer.begin()));
        }
    }
    if (std::ferror(file.Get())) fReadFailed = true;
    return nEnd;
}

// The end of what blk file nFile holds from nFrom on: past every block an import would read there
// (found as it finds them, each up to the end of what it parsed), and past the last non-zero byte
// after the last of them (a record cut short, or noise). A block often ends in zeros (its lock
// time), so only the bytes behind the last block are judged by their last non-zero byte. nFrom
// when the rest of the file is zeros (the pre-allocated tail) or missing; the file's size when
// it cannot be read to its end, as nothing unread may be written over.
unsigned int DataEndFrom(int nFile, unsigned int nFrom)
{
    const CDiskBlockPos pos(nFile, nFrom);
    const boost::filesystem::path path = GetBlockPosFilename(pos, "blk");
    boost::system::error_code ec;
    const uintmax_t nFileSize = boost::filesystem::file_size(path, ec);
    if (ec || nFileSize <= nFrom) return nFrom;

    uint64_t nEnd = nFrom;
    bool fReadFailed = false;
    {
        FILE* file = OpenExistingBlockFile(pos);
        if (file == nullptr) fReadFailed = true;
        BlockRecordScan scan(file, nFrom, Params().MessageStart());
        CBlock block;
        std::string strError;
        for (BlockRecordScan::Found found; (found = scan.Next(block, strError)) != BlockRecordScan::Found::END;) {
            if (found == BlockRecordScan::Found::BLOCK) nEnd = std::max(nEnd, scan.End());
        }
        if (scan.ReadFailed()) fReadFailed = true;
    }
    if (!fReadFailed) {
        nEnd = std::max(nEnd, NonZeroEnd(CDiskBlockPos(nFile, static_cast<unsigned int>(nEnd)), fReadFailed));
    }
    if (fReadFailed) {
        LogPrintf("%s: cannot read all of %s past %u; it is kept as it is\n", "FindBlockPos", path.filename().string(),
                  nFrom);
        nEnd = nFileSize;
    }
    return static_cast<unsigned int>(std::min<uint64_t>(nEnd, std::numeric_limits<unsigned int>::max()));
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
    setUncommittedUndoFiles.clear();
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
    if (nFile != nLastBlockFile) setUncommittedUndoFiles.insert(nFile);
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
