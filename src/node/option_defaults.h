// Defaults of options that start-up reads or the option help announces and that the option's
// owner does not name itself. The values of the settings before start-up (in chain/ and
// script/) agree with them.
#ifndef ZORVANE_NODE_OPTION_DEFAULTS_H
#define ZORVANE_NODE_OPTION_DEFAULTS_H

#include "util/amount.h"

#include <cstdint>

inline constexpr bool DEFAULT_ALERTS = true;
inline constexpr bool DEFAULT_TXINDEX = true;
inline constexpr bool DEFAULT_ADDRESSINDEX = false;
inline constexpr bool DEFAULT_TIMESTAMPINDEX = false;
inline constexpr bool DEFAULT_SPENTINDEX = false;
inline constexpr bool DEFAULT_PERMIT_BAREMULTISIG = true;
inline constexpr bool DEFAULT_PEERBLOOMFILTERS = true;
inline constexpr bool DEFAULT_WHITELISTRELAY = true;
inline constexpr bool DEFAULT_WHITELISTFORCERELAY = true;
inline constexpr CAmount DEFAULT_MIN_RELAY_TX_FEE = 1000;  // per kB
inline constexpr unsigned int DEFAULT_BYTES_PER_SIGOP = 20;
inline constexpr bool DEFAULT_ACCEPT_DATACARRIER = true;
inline constexpr unsigned int MAX_OP_RETURN_RELAY = 83;
inline constexpr bool DEFAULT_ENABLE_REPLACEMENT = false;
inline constexpr bool DEFAULT_CHECKPOINTS_ENABLED = true;
inline constexpr bool DEFAULT_DISABLE_SAFEMODE = false;
inline constexpr int DEFAULT_DB_CACHE_MIN = 4;  // megabytes
inline constexpr int DEFAULT_DB_CACHE_MAX = 16384;
inline constexpr int DEFAULT_DB_CACHE = 300;
// A pruned node keeps at least this much of its block and undo files.
inline constexpr uint64_t MIN_PRUNE_TARGET_MIB = 945;
inline constexpr unsigned int DEFAULT_BLOCK_MIN_SIZE = 0;
inline constexpr unsigned int DEFAULT_BLOCK_MAX_SIZE = 750000;
inline constexpr unsigned int DEFAULT_BLOCK_PRIORITY_SIZE = 10000;
inline constexpr unsigned int DEFAULT_LIMITFREERELAY = 15;
inline constexpr bool DEFAULT_RELAYPRIORITY = true;

#endif // ZORVANE_NODE_OPTION_DEFAULTS_H
