// Before a pruned node re-indexes: the block files that cannot be read back in order and every
// undo file go, since the re-index rebuilds the index from block file 0 up to the first gap.
#ifndef ZORVANE_NODE_PRUNE_REINDEX_CLEANUP_H
#define ZORVANE_NODE_PRUNE_REINDEX_CLEANUP_H

// In the "blocks" directory of the network data directory: deletes every "rev?????.dat" and every
// "blk?????.dat" after the first gap in the numbers from 00000 ("?????" five decimal digits; other
// names are left alone). Logs the clean-up first. Throws boost::filesystem::filesystem_error when
// the directory cannot be listed or a file cannot be deleted. On the start-up thread, before the
// import thread runs.
void CleanupBlockRevFiles();

#endif // ZORVANE_NODE_PRUNE_REINDEX_CLEANUP_H
