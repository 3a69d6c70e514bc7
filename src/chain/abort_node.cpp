#include "chain/abort_node.h"

#include "chain/disk_space.h"
#include "chain/validation_state.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/shutdown.h"
#include "util/translation.h"
#include "util/ui_interface.h"

bool AbortNode(const std::string& strMessage, const std::string& strUserMessage)
{
    // A write that failed on a full volume: the user learns what to do about it.
    const std::string strDiskFull = "Disk space is low!";
    const bool fDiskFull = strUserMessage.empty() && IsDiskSpaceLow();
    const bool fNamed = strMessage.find(strDiskFull) != std::string::npos;
    const std::string strWarning = fDiskFull && !fNamed ? strMessage + " (" + strDiskFull + ")" : strMessage;
    SetStatusWarning(strWarning);
    LogPrintf("*** %s\n", strWarning);
    std::string strShown = strUserMessage;
    if (fDiskFull) strShown = TranslateText("Error: Disk space is low!");
    if (strShown.empty()) strShown = TranslateText("Error: A fatal internal error occurred, see debug.log for details");
    uiInterface.ShowMessageBox(strShown, "", CClientUIInterface::MSG_ERROR);
    StartShutdown();
    return false;
}

bool AbortNode(CValidationState& state, const std::string& strMessage, const std::string& strUserMessage)
{
    AbortNode(strMessage, strUserMessage);
    return state.Error(strMessage);
}
