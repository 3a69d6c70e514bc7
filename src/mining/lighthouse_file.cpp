/*
 * Loads and stores a single notice through the stream serialization, with no check of its
 * contents; verification is left to the caller.
 */
#include "mining/lighthouse_file.h"

#include "net/binary_file.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <cstdio>
#include <string>

std::optional<CLighthouseNotice> ReadLighthouseFile(const boost::filesystem::path& path)
{
    CAutoFile file(std::fopen(path.string().c_str(), "rb"), SER_DISK, CLIENT_VERSION);
    // A failed open gives no notice instead of an error, so a missing file is an ordinary case.
    if (file.IsNull()) return std::nullopt;
    CLighthouseNotice notice;
    file >> notice;
    return notice;
}

boost::filesystem::path LighthouseTemporaryPath(const boost::filesystem::path& path)
{
    return path.string() + ".new";
}

bool SaveLighthouseFile(const boost::filesystem::path& path, const CLighthouseNotice& notice)
{
    // Serialised in memory first, so writing starts with the complete bytes.
    CDataStream bytes(SER_DISK, CLIENT_VERSION);
    bytes << notice;
    // The helper writes under the same temporary name, so a failed save leaves nothing behind.
    return WriteOwnerOnlyFile(path, std::string(bytes.begin(), bytes.end()));
}
