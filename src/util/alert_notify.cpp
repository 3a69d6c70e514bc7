#include "util/alert_notify.h"

#include "util/arguments.h"
#include "util/process.h"
#include "util/sanitize.h"

#include <boost/algorithm/string/replace.hpp>

#include <thread>

void RunAlertNotify(const std::string& strMessage, bool fThread)
{
    std::string strCmd = GetArgString("-alertnotify", "");
    if (strCmd.empty()) return;

    // The safe set has no quote character, so the quotes cannot be closed from inside.
    const std::string strQuoted = "'" + SanitizeText(strMessage, SAFE_CHARS_GENERAL) + "'";
    boost::replace_all(strCmd, "%s", strQuoted);

    if (fThread) {
        std::thread(RunShellCommand, strCmd).detach();
    } else {
        RunShellCommand(strCmd);
    }
}
