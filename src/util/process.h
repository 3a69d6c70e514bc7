// Process-level services: the environment set-up the daemon's entry runs first, the socket
// library start, and running an outside command through the shell.
#ifndef ZORVANE_UTIL_PROCESS_H
#define ZORVANE_UTIL_PROCESS_H

#include <string>

// Creates the path library's file-name locale on the calling (main) thread, so no other thread
// builds it lazily later. Call first thing in main.
void SetupProcessEnvironment();

// Starts the socket library; true when it is usable. POSIX sockets need no start: always true.
bool InitSocketLibrary();

// Runs command through /bin/sh and waits for it. The caller builds the command (and quotes or
// sanitises whatever outside text it substitutes into it). A non-zero result is logged as
// "runCommand error: system(<command>) returned <status>", with the shell's exit code when it
// exited, else the raw wait status; nothing is thrown.
void runCommand(const std::string& command);
inline void RunShellCommand(const std::string& command) { runCommand(command); }

#endif // ZORVANE_UTIL_PROCESS_H
