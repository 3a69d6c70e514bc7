// The fatal-error path of the chain state: storage failures (disk full, a failed write of a
// block, undo data or an index, an unreadable stored block, an exception while flushing) stop the
// node through AbortNode.
#ifndef ZORVANE_CHAIN_ABORT_NODE_H
#define ZORVANE_CHAIN_ABORT_NODE_H

#include <string>

class CValidationState;

// Records strMessage as the status warning, logs "*** <message>", shows the user strUserMessage
// (or the translated "Error: A fatal internal error occurred, see debug.log for details") in an
// error message box with an empty caption, and requests shutdown. Without a user message the
// data directory's volume names the cause: when it refuses writes (IsDataDirReadOnly),
// " (Data directory is read-only!)" is added to strMessage (unless it says so already) and the
// user is shown the translated "Error: Data directory is read-only!"; when it is short of space
// (IsDiskSpaceLow), the same with "Disk space is low!". While the node is already stopping, a
// warning or a message already reported is not reported again. Returns false. Raises
// uiInterface.ShowMessageBox, which throws boost::signals2::no_slots_error when no front end
// has connected a handler.
bool AbortNode(const std::string& strMessage, const std::string& strUserMessage = "");

// AbortNode, then puts the state in error mode with strMessage as its reason unless it was
// already invalid. Returns false.
bool AbortNode(CValidationState& state, const std::string& strMessage, const std::string& strUserMessage = "");

#endif // ZORVANE_CHAIN_ABORT_NODE_H
