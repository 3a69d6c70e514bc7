// The container of "peers.dat" and "banlist.dat": the selected network's message start bytes, a
// payload, and the double SHA-256 of both. Files are written whole under a temporary name and
// renamed over the old one, so a crash while writing never leaves half a file under the final name.
#ifndef ZORVANE_NET_CHECKSUMMED_FILE_H
#define ZORVANE_NET_CHECKSUMMED_FILE_H

#include "serialize/streams.h"
#include "serialize/version.h"

#include <boost/filesystem/path.hpp>

#include <functional>
#include <string>

// The stream type and version of both files' payloads.
inline constexpr int NETWORK_FILE_STREAM_TYPE = SER_DISK;
inline constexpr int NETWORK_FILE_STREAM_VERSION = CLIENT_VERSION;

// The temporary name beside path: its file name, "." and four lower-case hex digits of a 16-bit
// value drawn with GetRandBytes.
boost::filesystem::path MakeTemporaryFilePath(const boost::filesystem::path& path);

// Writes the start bytes of Params(), what writePayload appends, and the checksum to a temporary
// file beside path, forces it to disk, renames it over path and syncs the directory. False with
// one "ERROR: " log line ("Write: ...") when the temporary file cannot be opened, written whole
// (also at its flush, sync or close) or renamed; the old file then stays as it was and the
// temporary file is removed. False, logged, too when the directory's sync fails: the new file is
// in place, but a power cut may bring the old one back.
[[nodiscard]] bool WriteChecksummedFile(const boost::filesystem::path& path, const std::function<void(CDataStream&)>& writePayload);

// How reading the checksummed bytes of a file ended.
enum class ChecksummedRead {
    OK,
    NO_FILE,      // the file cannot be opened
    UNREADABLE,   // shorter than a checksum, or a read failed
    BAD_CHECKSUM, // the stored checksum is not that of the bytes before it
};

// Reads the file at path into data (everything before the checksum) and checks the checksum.
// Every result but OK comes with one "ERROR: " log line ("Read: ...").
ChecksummedRead ReadChecksummedBytes(const boost::filesystem::path& path, CDataStream& data);
// The same, true for OK.
bool ReadChecksummedFile(const boost::filesystem::path& path, CDataStream& data);

// Takes the start bytes from the front of data and, when they are those of Params(), runs
// readPayload over the rest. False with one "ERROR: " log line when the start bytes differ or
// when reading throws; onException (if given) runs before that line in the second case.
bool ReadNetworkPayload(CDataStream& data, const std::function<void(CDataStream&)>& readPayload,
                        const std::function<void()>& onException = {});

#endif // ZORVANE_NET_CHECKSUMMED_FILE_H
