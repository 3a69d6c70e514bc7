// The block-import thread of start-up: re-indexing the node's own block files, importing
// "bootstrap.dat" once and the "-loadblock" files, then activating the best chain.
#ifndef ZORVANE_NODE_BLOCK_IMPORT_THREAD_H
#define ZORVANE_NODE_BLOCK_IMPORT_THREAD_H

#include <boost/filesystem/path.hpp>

#include <functional>
#include <vector>

// The thread's body, fImporting set while it runs. With fReindex: reads "blk00000.dat",
// "blk00001.dat", ... in place up to the first missing file, puts the entries found on the disk
// (block files first, then the index), then clears the re-index flag (in memory and, synced, in
// the block index database) and sets up the genesis block when none was found. A block file that
// exists but cannot be opened, or a failed write of what was found, stops the node through
// AbortNode with the flag kept, so that the next start re-indexes again instead of overwriting
// blocks it never read. Then imports "bootstrap.dat" of the network data directory and, once its
// blocks are on the disk, renames it to "bootstrap.dat.old", imports each of vImportFiles in order
// (an unopenable file is a logged warning), activates the best chain (a failure stops the node
// with a failure status), flushes everything when a file was read or the tip moved, and, with
// -stopafterblockimport, requests shutdown. Requires the database stack of start-up step 7 and no
// other import running (assertion). An interruption point between records of a file.
void ThreadImport(std::vector<boost::filesystem::path> vImportFiles);

// Runs fn once the import thread has activated the best chain (whatever the outcome): at once on
// the caller's thread when that has happened already, else on the import thread right after it.
// Callbacks run in the order they were handed in, holding no lock. An import that stops before
// activating the chain (a failed re-index, an interruption) runs none of them.
void RunAfterBlockImport(std::function<void()> fn);

// Marks an import as under way: RunAfterBlockImport calls wait for its end again (callbacks
// already waiting stay). ThreadImport calls it first; before any import nothing is done either.
void BeginBlockImport();
// Marks the import as done and runs the callbacks waiting for it; ThreadImport calls it. Later
// RunAfterBlockImport calls run at once.
void FinishBlockImport();

#endif // ZORVANE_NODE_BLOCK_IMPORT_THREAD_H
