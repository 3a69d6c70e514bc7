// The "-alertnotify" command: an outside program the user names to be told of alerts and chain
// warnings. Network alerts, the chain's fork warnings and the upgrade notices all go through here.
#ifndef ZORVANE_UTIL_ALERT_NOTIFY_H
#define ZORVANE_UTIL_ALERT_NOTIFY_H

#include <string>

// The command of "-alertnotify" with every "%s" replaced by strMessage, cut down to the general
// safe character set (SanitizeText rule 0) and put in single quotes, so that no text from outside
// can reach the shell as anything but one quoted word. Nothing when the option is unset or empty.
// With fThread the command runs on a new detached thread and this returns at once; without it,
// on the calling thread. A failing command is logged by RunShellCommand.
void RunAlertNotify(const std::string& strMessage, bool fThread);

#endif // ZORVANE_UTIL_ALERT_NOTIFY_H
