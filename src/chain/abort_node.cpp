#include "chain/abort_node.h"

#include "chain/disk_space.h"
#include "chain/validation_state.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/shutdown.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "util/write_errno.h"

#include <exception>
#include <mutex>
#include <set>

namespace {

// The errno carried by the exception being handled when AbortNode is called from a catch block
// (a refused write of a database or a stream); 0 outside one.
int ErrnoOfHandledException()
{
    const std::exception_ptr current = std::current_exception();
    if (!current) return 0;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return WriteErrnoOf(e);
    } catch (...) {
    }
    return 0;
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

VolumeCause CauseOfFailedWrite(int nErr)
{
    if (IsReadOnlyVolumeError(nErr) || IsDataDirReadOnly()) {
        return {"Data directory is read-only!", TranslateText("Error: Data directory is read-only!")};
    }
    if (IsDiskFullError(nErr) || IsDiskSpaceLow()) {
        return {"Disk space is low!", TranslateText("Error: Disk space is low!")};
    }
    return {};
}

bool AbortNode(const std::string& strMessage, const std::string& strUserMessage)
{
    const VolumeCause cause = strUserMessage.empty() ? CauseOfFailedWrite(ErrnoOfHandledException()) : VolumeCause();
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
    // The process ends with a failure status, however the stop goes on from here.
    RequestFailureExit();
    if (fShow) {
        // A front end that sees the stop waits while its reason is being shown.
        FailureReportScope report;
        uiInterface.ShowMessageBox(strShown, "", CClientUIInterface::MSG_ERROR);
    }
    StartShutdown();
    return false;
}

bool AbortNode(CValidationState& state, const std::string& strMessage, const std::string& strUserMessage)
{
    AbortNode(strMessage, strUserMessage);
    return state.Error(strMessage);
}
