/*
 * Builds the user's command for a new tip and runs it without holding up the caller.
 */
#include "node/block_notify.h"

#include "chain/chain.h"
#include "util/arguments.h"
#include "util/process.h"

#include <boost/algorithm/string/replace.hpp>

#include <thread>

std::string BlockNotifyCommand(const std::string& strCommand, const uint256& hashBlock)
{
    return boost::replace_all_copy(strCommand, "%s", hashBlock.GetHex());
}

void BlockNotifyCallback(bool fInitialDownload, const CBlockIndex* pBlockIndex)
{
    if (fInitialDownload || pBlockIndex == nullptr) return;
    const std::string strCommand = BlockNotifyCommand(GetArgString("-blocknotify", ""), pBlockIndex->GetBlockHash());
    // The lambda holds its own copy of strCommand, since the local may be gone before the detached
    // thread reads it.
    std::thread([strCommand] { RunShellCommand(strCommand); }).detach();
}
