/*
 * Copies the logging options into the log's global flags first, so that the start banner is
 * already written under them.
 */
#include "node/logging_setup.h"

#include "util/arguments.h"
#include "util/client_version.h"
#include "util/log.h"

#include <string>

void InitLogging()
{
    fPrintToConsole = GetArgBool("-printtoconsole", false);
    // -printtoconsole wins: with it on, -printtodebuglog=1 has no effect.
    fPrintToDebugLog = GetArgBool("-printtodebuglog", true) && !fPrintToConsole;
    fLogTimestamps = GetArgBool("-logtimestamps", true);
    fLogTimeMicros = GetArgBool("-logtimemicros", false);
    fLogThreadNames = GetArgBool("-logthreadnames", false);
    fLogIPs = GetArgBool("-logips", false);

    LogPrintf("%s", std::string(20, '\n'));
    LogPrintf("Zorvane version %s (%s)\n", FormatBuildVersion(), strClientDate);
}
