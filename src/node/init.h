// The node's start-up sequence: the thirteen steps from process set-up to a running node, run
// once per process by the daemon's entry on its main thread (or by the graphical program on its
// core thread). Steps 1 to 5 and 8 to 10 are here; the others have files of their own: option
// checks (option_checks.h), network set-up (network_setup.h), block database
// (block_database.h), the masternode layer (masternode_setup.h) and the node's start
// (node_start.h).
#ifndef ZORVANE_NODE_INIT_H
#define ZORVANE_NODE_INIT_H

#include <string>

class CScheduler;

namespace boost {
class thread_group;
}

// Whether -wallet names a file directly inside the data directory: a bare file name, not "."
// or "..".
bool IsWalletFileInDataDir(const std::string& strWalletFile);

// Runs the steps in order. Requires: options parsed and the configuration file read, a network
// selected, the masternode configuration read, a front end connected to the user-interface
// signals, InitLogging and InitParameterInteraction run. Every long-lived thread it starts joins
// threadGroup; scheduler gets its service thread. False as soon as a step fails (the reason was
// shown through InitError or by the failing component); otherwise true unless a shutdown was
// requested meanwhile. Whatever it created stays for Interrupt and Shutdown. Exceptions that
// escape a step leave it.
bool AppInit2(boost::thread_group& threadGroup, CScheduler& scheduler);

#endif // ZORVANE_NODE_INIT_H
