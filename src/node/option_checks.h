// The second step of start-up: every option is checked and the global settings of all layers are
// derived from them, strictly in a fixed order, before any thread that reads them exists.
#ifndef ZORVANE_NODE_OPTION_CHECKS_H
#define ZORVANE_NODE_OPTION_CHECKS_H

#include <cstdint>
#include <string>

struct AppInitContext;

// File descriptors kept for the node's own files (databases, block files, logs) beyond those of
// its peers.
inline constexpr int MIN_CORE_FILEDESCRIPTORS = 150;
// Select-style socket sets hold at most this many descriptors, listening sockets included.
inline constexpr int MAX_SOCKET_SET_SIZE = 1024;

// An integer option's value as an int: the option's 64-bit value (or nDefault when it is absent),
// clamped to the range of int.
int GetArgIntClamped(const std::string& name, int64_t nDefault);

// The mining algorithm of "-algo": "sha", "sha256" and "sha256d" give 0, "x11" gives 2, "scrypt"
// and every other text 1; letter case does not matter.
int MiningAlgoFromName(const std::string& name);

// The peer limit before the descriptor count is known: 0 for a negative value, at most
// MAX_SOCKET_SET_SIZE minus the listening sockets (nBind, at least 1).
int MaxConnectionsForBinds(int64_t nUserMaxConnections, int nBind);

// The pool's self-check frequency for "-checkmempool" (1 in ratio transactions): the ratio is
// taken as 32 bits and clamped to 0 ... 1000000; 0 leaves the checks off (result 0).
uint32_t MempoolCheckFrequency(int64_t nRatio);

// Step 2 on the selected network: fills the context's values and the settings of the chain, pool,
// network, wallet and alert layers, the mock time, and the pool's check frequency. The first
// failed check is shown through InitError and gives false; warnings go through InitWarning.
bool AppInitOptionChecks(AppInitContext& context);

#endif // ZORVANE_NODE_OPTION_CHECKS_H
