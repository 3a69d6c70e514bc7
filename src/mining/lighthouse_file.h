// "lighthouse.dat": the held upgrade notice in its serialization and nothing else (no magic, no
// checksum: the signature guards it).
#ifndef ZORVANE_MINING_LIGHTHOUSE_FILE_H
#define ZORVANE_MINING_LIGHTHOUSE_FILE_H

#include "mining/lighthouse_notice.h"

#include <boost/filesystem/path.hpp>

#include <optional>

// The notice at the start of the file (bytes behind it are ignored); nothing when the file cannot
// be opened. A short or malformed file throws the stream's std::ios_base::failure. The file is
// never changed.
std::optional<CLighthouseNotice> ReadLighthouseFile(const boost::filesystem::path& path);

// The name the notice is written under before it takes the place of the file.
boost::filesystem::path LighthouseTemporaryPath(const boost::filesystem::path& path);

// Writes the notice to LighthouseTemporaryPath(path), flushes it to the disk and renames it over
// path. False when any step fails: the temporary file is gone then and the old file unchanged.
bool SaveLighthouseFile(const boost::filesystem::path& path, const CLighthouseNotice& notice);

#endif // ZORVANE_MINING_LIGHTHOUSE_FILE_H
