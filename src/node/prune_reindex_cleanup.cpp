/*
 * Deletes the undo files while it lists the directory and collects the block files by number, then
 * deletes those that do not continue the run from 0.
 */
#include "node/prune_reindex_cleanup.h"

#include "chain/block_files.h"
#include "util/datadir.h"
#include "util/log.h"

#include <boost/filesystem/operations.hpp>

#include <map>
#include <string>

void CleanupBlockRevFiles()
{
    LogPrintf("Removing unusable blk?????.dat and rev?????.dat files for -reindex with -prune\n");
    const boost::filesystem::path blocksDir = GetDataDirectory() / "blocks";
    std::map<int, boost::filesystem::path> mapBlockFiles;
    for (boost::filesystem::directory_iterator it(blocksDir), end; it != end; ++it) {
        if (!boost::filesystem::is_regular_file(it->status())) continue;
        std::string prefix;
        int nFile = 0;
        if (!ParseBlockFileName(it->path().filename().string(), prefix, nFile)) continue;
        if (prefix == "blk") {
            mapBlockFiles[nFile] = it->path();
        } else {
            boost::filesystem::remove(it->path());
        }
    }

    int nContiguousCounter = 0;
    // The map yields ascending numbers, and the counter stops at the first gap: with files 0, 1, 3
    // and 4 it stays at 2, so 3 and 4 go. Without file 0, every block file goes.
    for (const auto& item : mapBlockFiles) {
        if (item.first == nContiguousCounter) {
            nContiguousCounter++;
            continue;
        }
        boost::filesystem::remove(item.second);
    }
}
