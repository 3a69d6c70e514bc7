#include "chain/abort_node.h"

#include "chain/validation_state.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/shutdown.h"
#include "util/translation.h"
#include "util/ui_interface.h"

bool AbortNode(const std::string& strMessage, const std::string& strUserMessage)
{
    SetStatusWarning(strMessage);
    LogPrintf("*** %s\n", strMessage);
    uiInterface.ShowMessageBox(
        strUserMessage.empty() ? TranslateText("Error: A fatal internal error occurred, see debug.log for details")
                               : strUserMessage,
        "", CClientUIInterface::MSG_ERROR);
    StartShutdown();
    return false;
}

bool AbortNode(CValidationState& state, const std::string& strMessage, const std::string& strUserMessage)
{
    AbortNode(strMessage, strUserMessage);
    return state.Error(strMessage);
}
