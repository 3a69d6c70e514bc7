// Importing block files: a blk file being reindexed in place, "bootstrap.dat" or a "-loadblock"
// file, read record by record as chain/block_record_scan.h finds them (the network's start bytes,
// the block's size, the block; anything between records is skipped) and fed to block acceptance. A block whose parent is not known yet
// waits, by its position, until the parent arrives.
#ifndef ZORVANE_VALIDATION_BLOCK_IMPORT_H
#define ZORVANE_VALIDATION_BLOCK_IMPORT_H

#include <cstdio>

class CChainParams;
struct CDiskBlockPos;

// Reads every block of fileIn (taken over and closed) and accepts each one whose data the index
// lacks, its earlier children right after it. With dbp (a reindex: dbp names the file being read)
// the blocks stay where they lie and their positions are recorded; children met before their
// parent wait for it across calls. Without dbp the blocks are copied into the node's block files,
// and a block whose parent is unknown is dropped. Records that do not parse are logged and
// skipped; the end of the file, or a read failure while looking for the next record, ends the
// import; a node error (disk full, failed write) stops it too, and a runtime failure of the
// buffered file outside a record aborts the node. True when at least one block was loaded. Takes
// cs_main per block; must be called without it. An interruption point between records.
bool LoadExternalBlockFile(const CChainParams& chainparams, FILE* fileIn, CDiskBlockPos* dbp = nullptr);

#endif // ZORVANE_VALIDATION_BLOCK_IMPORT_H
