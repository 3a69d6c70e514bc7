// The daemon's entry: a command line becomes a printed help or version text, an error exit, or a
// running node that stops on a shutdown request.
#ifndef ZORVANE_NODE_DAEMON_H
#define ZORVANE_NODE_DAEMON_H

#include <functional>
#include <string>

namespace boost {
class thread_group;
}

// A test program's seams, installed once the configuration is read and the network selected and
// before logging and start-up begin; false after it wrote the reason into strError, which ends the
// program with "Error: <reason>" on standard error. The daemon itself installs none.
using StartupSeamInstaller = std::function<bool(std::string& strError)>;

// The whole program: sets up the process, connects the console handlers and runs AppInit with
// installSeams. Returns the exit status of ProcessExitStatus: 0 after a help or version text or a
// run that ended by a shutdown request, 1 after a refused command line, a failed start-up or a
// stop that a failure forced (AbortNode, the wallet's fatal error).
int DaemonMain(int argc, char* argv[], const StartupSeamInstaller& installSeams = nullptr);

// True after the help or version text and after a run that ended by a shutdown request; false
// when start-up failed (its reasons shown). Whether a failure forced the stop is not its concern:
// the exit status adds it. A stray argument ends the process with status 1 at once. Runs on the
// main thread, once.
bool AppInit(int argc, char* argv[], const StartupSeamInstaller& installSeams = nullptr);

// Returns once a shutdown is requested (polled every 200 milliseconds); with a thread group,
// then interrupts everything (Interrupt) and joins every thread of the group.
void WaitForShutdown(boost::thread_group* threadGroup);

#endif // ZORVANE_NODE_DAEMON_H
