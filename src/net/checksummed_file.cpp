/*
 * Frames a payload for disk and takes it apart again. Writing builds start bytes, payload and hash
 * in one memory stream, puts it in a temporary file, forces that to disk and renames it over the
 * target. Reading runs in two stages: the checksum is verified over the raw bytes first, and only
 * then are the start bytes compared and the payload parsed, so a parser meets no bytes that failed
 * the hash.
 */
#include "net/checksummed_file.h"

#include "chainparams/chainparams.h"
#include "crypto/hash.h"
#include "util/file_helpers.h"
#include "util/format.h"
#include "util/log.h"
#include "util/random.h"

#include <boost/filesystem/operations.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include <unistd.h>

namespace fs = boost::filesystem;

fs::path MakeTemporaryFilePath(const fs::path& path)
{
    unsigned char bytes[2];
    GetRandBytes(bytes, sizeof(bytes));
    // Bytes 0x34 and 0x12 give 0x1234, so "peers.dat" becomes "peers.dat.1234"; a small value is
    // padded, 0x000a to ".000a".
    const unsigned int suffix = bytes[0] | (static_cast<unsigned int>(bytes[1]) << 8);
    return path.parent_path() / FormatToString("%s.%04x", path.filename().string(), suffix);
}

bool WriteChecksummedFile(const fs::path& path, const std::function<void(CDataStream&)>& writePayload)
{
    const fs::path pathTmp = MakeTemporaryFilePath(path);

    CDataStream stream(NETWORK_FILE_STREAM_TYPE, NETWORK_FILE_STREAM_VERSION);
    stream << FLATDATA(Params().MessageStart());
    writePayload(stream);
    // Hashed before the checksum is appended, so it covers the start bytes and the payload but not
    // itself.
    const uint256 checksum = Hash(stream.begin(), stream.end());
    stream << checksum;

    CAutoFile fileout(std::fopen(pathTmp.string().c_str(), "wb"), NETWORK_FILE_STREAM_TYPE,
                      NETWORK_FILE_STREAM_VERSION);
    if (fileout.IsNull()) return LogError("%s: Failed to open file %s", "Write", pathTmp.string());
    // A file that did not reach the disk whole (a full disk fails the buffered write only at the
    // flush or the close) must never replace the old one, nor stay behind taking space.
    const auto fail = [&pathTmp](const std::string& strWhy) {
        std::remove(pathTmp.string().c_str());
        return LogError("%s: %s", "Write", strWhy);
    };
    try {
        fileout << stream;
    } catch (const std::exception& e) {
        // Closed before the file is removed, since the stream still owns the handle here.
        fileout.fclose();
        return fail(std::string("Serialize or I/O error - ") + e.what());
    }
    // Taking the handle out of its owner lets the result of the final close be checked.
    FILE* file = fileout.release();
    // The order matters: fflush hands the C library's buffer to the system, and fsync then forces
    // the system's copy to disk.
    const bool fWritten = std::fflush(file) == 0 && std::ferror(file) == 0 && ::fsync(fileno(file)) == 0;
    // fclose stands first in the condition so that the handle is closed even when an earlier step
    // failed.
    if (std::fclose(file) != 0 || !fWritten) return fail(FormatToString("Failed to write file %s", pathTmp.string()));

    if (!RenameFileOver(pathTmp, path)) return fail("Rename-into-place failed");
    // Until its directory is on the disk, a power cut may bring the old file back.
    if (!CommitDirectoryOf(path)) return LogError("%s: Failed to sync the directory of %s", "Write", path.string());
    return true;
}

ChecksummedRead ReadChecksummedBytes(const fs::path& path, CDataStream& data)
{
    CAutoFile filein(std::fopen(path.string().c_str(), "rb"), NETWORK_FILE_STREAM_TYPE, NETWORK_FILE_STREAM_VERSION);
    if (filein.IsNull()) {
        LogError("%s: Failed to open file %s", "Read", path.string());
        return ChecksummedRead::NO_FILE;
    }

    boost::system::error_code ec;
    const uintmax_t fileSize = fs::file_size(path, ec);
    // A 100-byte file holds 68 data bytes and a 32-byte checksum. Below 32 bytes the unsigned
    // subtraction would wrap, so the size becomes 0 and the checksum read then throws.
    const uintmax_t dataSize = (ec || fileSize < sizeof(uint256)) ? 0 : fileSize - sizeof(uint256);

    std::vector<unsigned char> vchData;
    uint256 checksum;
    try {
        // Inside the try, so a size that cannot be allocated ends as UNREADABLE.
        vchData.resize(static_cast<size_t>(dataSize));
        if (!vchData.empty()) filein.read(reinterpret_cast<char*>(vchData.data()), vchData.size());
        filein >> checksum;
    } catch (const std::exception& e) {
        LogError("%s: Deserialize or I/O error - %s", "Read", e.what());
        return ChecksummedRead::UNREADABLE;
    }
    filein.fclose();

    if (Hash(vchData.begin(), vchData.end()) != checksum) {
        LogError("%s: Checksum mismatch, data corrupted", "Read");
        return ChecksummedRead::BAD_CHECKSUM;
    }

    // Assigned only after the checksum matched; on every other result the caller's stream is
    // unchanged. The start bytes are still at its front, where ReadNetworkPayload expects them.
    data = CDataStream(vchData, NETWORK_FILE_STREAM_TYPE, NETWORK_FILE_STREAM_VERSION);
    return ChecksummedRead::OK;
}

bool ReadChecksummedFile(const fs::path& path, CDataStream& data)
{
    return ReadChecksummedBytes(path, data) == ChecksummedRead::OK;
}

bool ReadNetworkPayload(CDataStream& data, const std::function<void(CDataStream&)>& readPayload,
                        const std::function<void()>& onException)
{
    try {
        unsigned char magic[4];
        data >> FLATDATA(magic);
        if (std::memcmp(magic, Params().MessageStart(), sizeof(magic)) != 0) {
            return LogError("%s: Invalid network magic number", "Read");
        }
        readPayload(data);
    } catch (const std::exception& e) {
        // Lets the caller drop whatever readPayload had filled in before it threw. Differing start
        // bytes do not lead here, as nothing was parsed by then.
        if (onException) onException();
        return LogError("%s: Deserialize or I/O error - %s", "Read", e.what());
    }
    return true;
}
