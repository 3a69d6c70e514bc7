// Whether the node is still catching up with the network (initial block download). While it is,
// it relays less, warns of no forks and ChainGuard stays out of the way.
#ifndef ZORVANE_CHAIN_INITIAL_DOWNLOAD_H
#define ZORVANE_CHAIN_INITIAL_DOWNLOAD_H

// True while importing or reindexing, without an active tip, while the tip has less chain work
// than the selected network's nMinimumChainWork, or while the tip is older than "-maxtipage"
// seconds (default: the network's maximum tip age) - except that a tip one below nQVXOHeight ends
// the download whatever its age. Once false, false for the rest of the process (a latch), so the
// common case takes no lock; otherwise takes cs_main.
bool IsInitialBlockDownload();

// Opens the latch again. For tests, which run many chains in one process.
void ResetInitialBlockDownloadLatch();

#endif // ZORVANE_CHAIN_INITIAL_DOWNLOAD_H
