// How the start-up sequence reports to the user: errors that end it, warnings that do not, and
// the self tests it runs once. Everything goes through uiInterface.ShowMessageBox, so a front end
// (in the daemon its console handlers, node/console_ui.h) must be connected first.
#ifndef ZORVANE_NODE_INIT_REPORTING_H
#define ZORVANE_NODE_INIT_REPORTING_H

#include <string>

// Shows message as an error (MSG_ERROR, empty caption). Always false, so a step can return it.
bool InitError(const std::string& message);
// Shows message as a warning (MSG_WARNING, empty caption). Always true.
bool InitWarning(const std::string& message);

// The elliptic-curve self test (its failure shown as an error of its own), then the runtime
// library's self tests. True when all pass. Needs a started signing context.
bool InitSanityCheck();

#endif // ZORVANE_NODE_INIT_REPORTING_H
