/*
 * Turns a stored object into one checksummed block of bytes on disk and back. Write builds the
 * whole envelope in memory before the file is touched; Read checks it from the outside in, first
 * the checksum, then the magic text, the network bytes and last the content. Load and Dump wrap
 * these as the start-up and shutdown steps, and both leave it to ReportReadResult which failures
 * may be passed over.
 */
#include "masternode/flat_file_cache.h"

#include "chainparams/chainparams.h"
#include "crypto/hash.h"
#include "net/binary_file.h"
#include "net/checksummed_file.h"
#include "serialize/version.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/time.h"

#include <cstring>
#include <exception>

namespace {

// Writing and reading must use the same type and version: the envelope stores neither, so a reader
// could not tell that they differ.
constexpr int CACHE_STREAM_TYPE = SER_DISK;
constexpr int CACHE_STREAM_VERSION = CLIENT_VERSION;

CacheReadResult ToCacheReadResult(ChecksummedRead result)
{
    switch (result) {
    case ChecksummedRead::OK: return CACHE_READ_OK;
    case ChecksummedRead::NO_FILE: return CACHE_NO_FILE;
    case ChecksummedRead::UNREADABLE: return CACHE_UNREADABLE;
    case ChecksummedRead::BAD_CHECKSUM: return CACHE_BAD_CHECKSUM;
    }
    // A value outside the enumerators counts as unreadable, which makes Load and Dump stop rather
    // than go on.
    return CACHE_UNREADABLE;
}

} // namespace

// The name serves twice here: joined to the data directory it gives the path to open, and on its
// own it appears in the log lines.
CFlatFileCache::CFlatFileCache(const std::string& strFileNameIn, const std::string& strMagicTextIn)
    : CFlatFileCache(GetDataDirectory(true) / strFileNameIn, strFileNameIn, strMagicTextIn)
{
}

CFlatFileCache::CFlatFileCache(const boost::filesystem::path& path, const std::string& strFileNameIn,
                               const std::string& strMagicTextIn)
    : pathCache(path), strFileName(strFileNameIn), strMagicText(strMagicTextIn)
{
}

bool CFlatFileCache::Write(const CCacheContent& content) const
{
    const int64_t nStart = GetTimeMilliseconds();
    CDataStream stream(CACHE_STREAM_TYPE, CACHE_STREAM_VERSION);
    stream << strMagicText;
    stream << FLATDATA(Params().MessageStart());
    content.WriteTo(stream);
    // Hashed before it is appended, so the checksum covers the magic text, start bytes and content
    // but not itself.
    const uint256 checksum = Hash(stream.begin(), stream.end());
    stream << checksum;

    if (!WriteOwnerOnlyFile(pathCache, std::string(stream.begin(), stream.end()))) {
        return error("%s: Failed to open file %s", "Write", pathCache.string());
    }
    LogPrintf("Written info to %s  %dms\n", strFileName, GetTimeMilliseconds() - nStart);
    LogPrintf("     %s\n", content.Summary());
    return true;
}

CacheReadResult CFlatFileCache::Read(CCacheContent& content, bool fDryRun) const
{
    const int64_t nStart = GetTimeMilliseconds();
    CDataStream stream(CACHE_STREAM_TYPE, CACHE_STREAM_VERSION);
    // Returning here, or at the two checks below, leaves content as it was.
    const CacheReadResult envelope = ToCacheReadResult(ReadChecksummedBytes(pathCache, stream));
    if (envelope != CACHE_READ_OK) return envelope;

    try {
        std::string strMagicRead;
        stream >> strMagicRead;
        // Checked before the network bytes, so another kind of file from another network is
        // reported as CACHE_BAD_MAGIC_TEXT.
        if (strMagicRead != strMagicText) {
            error("%s: Invalid magic message", "Read");
            return CACHE_BAD_MAGIC_TEXT;
        }
        unsigned char pchStart[4];
        stream >> FLATDATA(pchStart);
        if (std::memcmp(pchStart, Params().MessageStart(), sizeof(pchStart)) != 0) {
            error("%s: Invalid network magic number", "Read");
            return CACHE_WRONG_NETWORK;
        }
        // Bytes after the content are covered by the checksum and ignored.
        content.ReadFrom(stream);
    } catch (const std::exception& e) {
        // ReadFrom may have filled part of the object before it threw. A throw while reading the
        // magic text or the start bytes ends here too and also empties it.
        content.Clear();
        error("%s: Deserialize or I/O error - %s", "Read", e.what());
        return CACHE_BAD_CONTENT;
    }

    LogPrintf("Loaded info from %s  %dms\n", strFileName, GetTimeMilliseconds() - nStart);
    LogPrintf("     %s\n", content.Summary());
    // The summary above shows what the file held, the one after the clean-up what was kept.
    if (!fDryRun) {
        LogPrintf("%s: Cleaning....\n", "Read");
        content.CleanAfterLoad();
        LogPrintf("     %s\n", content.Summary());
    }
    return CACHE_READ_OK;
}

bool CFlatFileCache::ReportReadResult(CacheReadResult result, const char* strStep) const
{
    switch (result) {
    case CACHE_READ_OK:
        return true;
    case CACHE_NO_FILE:
        LogPrintf("Missing file %s, will try to recreate\n", strFileName);
        return true;
    // The checksum matched but the bytes could not be parsed: Load goes on with the emptied
    // object, and Dump goes on to replace the file.
    case CACHE_BAD_CONTENT:
        LogPrintf("Error reading %s: ", strFileName);
        LogPrintf("%s: Magic is ok but data has invalid format, will try to recreate\n", strStep);
        return true;
    // Such a file may not be this cache's own, so the step ends before Dump could overwrite it.
    case CACHE_UNREADABLE:
    case CACHE_BAD_CHECKSUM:
    case CACHE_BAD_MAGIC_TEXT:
    case CACHE_WRONG_NETWORK:
        break;
    }
    LogPrintf("Error reading %s: ", strFileName);
    LogPrintf("%s: File format is unknown or invalid, please fix it manually\n", strStep);
    return false;
}

bool CFlatFileCache::Load(CCacheContent& content) const
{
    LogPrintf("Reading info from %s...\n", strFileName);
    return ReportReadResult(Read(content), "Load");
}

bool CFlatFileCache::Dump(const CCacheContent& content) const
{
    const int64_t nStart = GetTimeMilliseconds();
    LogPrintf("Verifying %s format...\n", strFileName);
    {
        // A throwaway object takes the old content, because reading into the live one would
        // overwrite the data about to be saved. The inner scope frees it before the write.
        const std::unique_ptr<CCacheContent> fresh = content.MakeFresh();
        if (!ReportReadResult(Read(*fresh, true), "Dump")) return false;
    }
    LogPrintf("Writing info to %s...\n", strFileName);
    Write(content);
    LogPrintf("%s dump finished  %dms\n", strFileName, GetTimeMilliseconds() - nStart);
    return true;
}
