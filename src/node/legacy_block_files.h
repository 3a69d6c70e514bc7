// Block files of the older layout, "blk%04u.dat" numbered from 1 directly in the data directory,
// taken over into the "blocks" directory at the first start that finds no such directory.
#ifndef ZORVANE_NODE_LEGACY_BLOCK_FILES_H
#define ZORVANE_NODE_LEGACY_BLOCK_FILES_H

#include <boost/filesystem/path.hpp>

// When dataDir has no "blocks" directory: creates it and hard-links "blk0001.dat", "blk0002.dat",
// ... (up to the first that is missing, at most 9999) as "blocks/blk00000.dat", "blk00001.dat",
// ..., logging each link; a link that cannot be made is logged and ends the run. The new names are
// synced to the disk (a failed sync is logged). True when at least one link was made: the blocks
// must then be re-indexed. Throws
// boost::filesystem::filesystem_error when "blocks" cannot be created.
bool HardlinkLegacyBlockFiles(const boost::filesystem::path& dataDir);

#endif // ZORVANE_NODE_LEGACY_BLOCK_FILES_H
