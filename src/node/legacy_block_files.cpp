#include "node/legacy_block_files.h"

#include "util/file_helpers.h"
#include "util/format.h"
#include "util/log.h"

#include <boost/filesystem/operations.hpp>

bool HardlinkLegacyBlockFiles(const boost::filesystem::path& dataDir)
{
    const boost::filesystem::path blocksDir = dataDir / "blocks";
    if (boost::filesystem::exists(blocksDir)) return false;
    if (!CreateDirectoriesAndCommit(blocksDir)) {
        LogPrintf("Could not flush the directory entry of %s to disk\n", blocksDir.string());
    }

    bool fLinked = false;
    for (unsigned int i = 1; i < 10000; i++) {
        const boost::filesystem::path source = dataDir / FormatToString("blk%04u.dat", i);
        if (!boost::filesystem::exists(source)) break;
        const boost::filesystem::path dest = blocksDir / FormatToString("blk%05u.dat", i - 1);
        try {
            boost::filesystem::create_hard_link(source, dest);
            LogPrintf("Hardlinked %s -> %s\n", source.string(), dest.string());
            fLinked = true;
        } catch (const boost::filesystem::filesystem_error& e) {
            // Most often another file system under the data directory: no link is possible.
            LogPrintf("Error hardlinking blk%04u.dat: %s\n", i, e.what());
            break;
        }
    }
    // The reindex reads the new names: a power cut must not take them back.
    if (fLinked && !CommitDirectory(blocksDir)) {
        LogPrintf("Could not flush the directory entries of %s to disk\n", blocksDir.string());
    }
    return fLinked;
}
