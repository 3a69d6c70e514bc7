// Process-wide settings that several subsystems share. The start-up sequence writes the three
// flags from their options before it starts the threads that read them.
#ifndef ZORVANE_UTIL_PROCESS_SETTINGS_H
#define ZORVANE_UTIL_PROCESS_SETTINGS_H

#include <atomic>

// "-server": the RPC and HTTP servers are to run.
extern bool fServer;
// "-litemode": masternodes, mixing, SwiftLock and governance are off.
extern bool fLiteMode;
// "-masternode": this node runs as a masternode.
extern bool fMasternodeMode;
// The default of "-enableswiftlock": SwiftLock takes part in relay and the wallet (true).
extern bool fEnableSwiftLock;
// Automatic wallet backups to keep ("-createwalletbackups", default 10); below 1 they are off,
// and the wallet stores -1 or -2 to record why. Changes at run time.
extern std::atomic<int> nWalletBackups;

#endif // ZORVANE_UTIL_PROCESS_SETTINGS_H
