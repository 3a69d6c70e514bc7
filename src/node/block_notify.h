// The "-blocknotify" command: an outside program the user names to be told of every new chain tip
// once the initial download is over.
#ifndef ZORVANE_NODE_BLOCK_NOTIFY_H
#define ZORVANE_NODE_BLOCK_NOTIFY_H

#include <string>

class CBlockIndex;
class uint256;

// strCommand with every "%s" replaced by the hash in hex (64 digits, most significant first).
std::string BlockNotifyCommand(const std::string& strCommand, const uint256& hashBlock);

// The handler of uiInterface.NotifyBlockTip: nothing during the initial download or for a null
// tip; otherwise runs the -blocknotify command for the tip's hash through the shell on a new
// detached thread (neither interrupted nor joined at shutdown) and returns at once.
void BlockNotifyCallback(bool fInitialDownload, const CBlockIndex* pBlockIndex);

#endif // ZORVANE_NODE_BLOCK_NOTIFY_H
