// The fatal-error path of the chain state: storage failures (disk full, a failed write of a
// block, undo data or an index, an unreadable stored block, an exception while flushing) stop the
// node through AbortNode, and the process then ends with a failure status.
#ifndef ZORVANE_CHAIN_ABORT_NODE_H
#define ZORVANE_CHAIN_ABORT_NODE_H

#include <string>

class CValidationState;

// What a failed write says of the data directory's volume: the short cause added to the logged
// message and the text the user is shown. A volume that refuses writes (nErr EROFS, or
// IsDataDirReadOnly) is named first, as it may look full as well: "Data directory is read-only!"
// and the translated "Error: Data directory is read-only!"; then a full one (nErr ENOSPC or
// EDQUOT, or IsDiskSpaceLow): "Disk space is low!" and the translated "Error: Disk space is
// low!", the texts of the disk-space stop. Both empty when neither names a cause. nErr is the
// errno the write failed with, 0 when unknown.
struct VolumeCause {
    std::string strCause;
    std::string strShown;
};
VolumeCause CauseOfFailedWrite(int nErr = 0);

// Records strMessage as the status warning, logs "*** <message>", shows the user strUserMessage
// (or the translated "Error: A fatal internal error occurred, see debug.log for details") in an
// error message box with an empty caption, and requests a shutdown after which the process ends
// with a failure status (RequestFailureExit). Without a user message the failed write names the
// cause (CauseOfFailedWrite, with the errno that the exception being handled carries when called
// from a catch block): the cause is added to strMessage as " (<cause>)" unless it says so already,
// and the user is shown its text. While the box is shown a failure report is pending
// (BeginFailureReport). While the node is already stopping, a warning or a message already
// reported is not reported again. Returns false. Raises uiInterface.ShowMessageBox, which throws
// boost::signals2::no_slots_error when no front end has connected a handler.
bool AbortNode(const std::string& strMessage, const std::string& strUserMessage = "");

// AbortNode, then puts the state in error mode with strMessage as its reason unless it was
// already invalid. Returns false.
bool AbortNode(CValidationState& state, const std::string& strMessage, const std::string& strUserMessage = "");

#endif // ZORVANE_CHAIN_ABORT_NODE_H
