// Small whole files read and written as raw bytes: the onion service key, the upgrade notice and
// Tor's authentication cookie.
#ifndef ZORVANE_NET_BINARY_FILE_H
#define ZORVANE_NET_BINARY_FILE_H

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <limits>
#include <string>
#include <utility>

// Reads the file in blocks of 128 bytes until its end, or until more than maxsize bytes were
// collected (so up to maxsize + 128 bytes come back: callers that need an exact size check
// it). (false, "") when the file cannot be opened or a read fails; else (true, the bytes).
std::pair<bool, std::string> ReadBinaryFile(const boost::filesystem::path& filename,
                                            size_t maxsize = std::numeric_limits<size_t>::max());

// Replaces the file with data, readable and writable by its owner only (mode 0600, also when
// an older file had another mode). The bytes go to "<filename>.new" first, are flushed to the
// disk and then renamed over the file, and the directory is committed, so a failed write leaves
// the older file whole and a done one outlasts a power cut. False when any step fails; the
// temporary file is removed then. When only the directory's sync failed, the new bytes are in
// place, but a power cut may bring the older ones back.
[[nodiscard]] bool WriteOwnerOnlyFile(const boost::filesystem::path& filename, const std::string& data);

#endif // ZORVANE_NET_BINARY_FILE_H
