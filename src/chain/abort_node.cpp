#include "chain/abort_node.h"

#include "chain/disk_space.h"
#include "chain/validation_state.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/shutdown.h"
#include "util/translation.h"
#include "util/ui_interface.h"

#include <mutex>
#include <set>

namespace {

// What the data directory's volume says about a failed write: the short cause added to the
// message and the text the user is shown; both empty when the volume is fine. A volume that
// turned read-only is named first: it may look full as well.
struct VolumeCause {
    std::string strCause;
    std::string strShown;
};

VolumeCause CauseOfFailedWrite()
{
    if (IsDataDirReadOnly()) {
        return {"Data directory is read-only!", TranslateText("Error: Data directory is read-only!")};
    }
    if (IsDiskSpaceLow()) return {"Disk space is low!", TranslateText("Error: Disk space is low!")};
    return {};
}

// The warnings logged and the messages shown since the node began to stop: a failure that
// repeats while it stops (every arriving block meets the full disk again) is reported once.
struct StopReports {
    std::mutex mutex;
    std::set<std::string> setLogged;
    std::set<std::string> setShown;
};

StopReports& Reports()
{
    static StopReports* reports = new StopReports(); // never destroyed: threads may abort during exit
    return *reports;
}

} // namespace

bool AbortNode(const std::string& strMessage, const std::string& strUserMessage)
{
    const VolumeCause cause = strUserMessage.empty() ? CauseOfFailedWrite() : VolumeCause();
    const bool fNamed = cause.strCause.empty() || strMessage.find(cause.strCause) != std::string::npos;
    const std::string strWarning = fNamed ? strMessage : strMessage + " (" + cause.strCause + ")";
    std::string strShown = cause.strShown.empty() ? strUserMessage : cause.strShown;
    if (strShown.empty()) strShown = TranslateText("Error: A fatal internal error occurred, see debug.log for details");

    bool fLog = true;
    bool fShow = true;
    {
        StopReports& reports = Reports();
        std::lock_guard<std::mutex> guard(reports.mutex);
        if (!ShutdownRequested()) {
            reports.setLogged.clear();
            reports.setShown.clear();
        }
        fLog = reports.setLogged.insert(strWarning).second;
        fShow = reports.setShown.insert(strShown).second;
    }
    if (fLog) {
        SetStatusWarning(strWarning);
        LogPrintf("*** %s\n", strWarning);
    }
    if (fShow) uiInterface.ShowMessageBox(strShown, "", CClientUIInterface::MSG_ERROR);
    StartShutdown();
    return false;
}

bool AbortNode(CValidationState& state, const std::string& strMessage, const std::string& strUserMessage)
{
    AbortNode(strMessage, strUserMessage);
    return state.Error(strMessage);
}
