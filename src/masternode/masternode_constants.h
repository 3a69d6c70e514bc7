// The time windows, counts and amounts that govern masternode list entries, announcements and
// pings (seconds unless stated).
#ifndef ZORVANE_MASTERNODE_MASTERNODE_CONSTANTS_H
#define ZORVANE_MASTERNODE_MASTERNODE_CONSTANTS_H

#include "util/amount.h"
#include "wallet/cloakpay_denominations.h"

#include <cstdint>

inline constexpr int MASTERNODE_CHECK_INTERVAL = 5;
inline constexpr int MASTERNODE_MIN_ANNOUNCE_INTERVAL = 300;
inline constexpr int MASTERNODE_MIN_PING_INTERVAL = 600;
inline constexpr int MASTERNODE_EXPIRATION_TIME = 3900;
inline constexpr int MASTERNODE_WATCHDOG_MAX_AGE = 7200;
inline constexpr int MASTERNODE_NEW_START_TIME = 10800;
// A count of failed proof-of-service checks, not seconds.
inline constexpr int MASTERNODE_POSE_BAN_SCORE = 5;
inline constexpr int MASTERNODE_POSE_SCORE_FLOOR = -5;
// MASTERNODE_COLLATERAL lives with the wallet, which knows such coins too.

// How far a signature time may lie ahead of the receiver's network-adjusted clock.
inline constexpr int MASTERNODE_MAX_FUTURE_TIME = 3600;
// A new ping names the block this many blocks below the signer's tip.
inline constexpr int MASTERNODE_PING_BLOCK_DEPTH = 12;
// A ping's block may lie at most this many blocks below the receiver's tip.
inline constexpr int MASTERNODE_PING_MAX_BLOCK_AGE = 24;
// The spacing of pings: the minimum interval less a minute of clock slack.
inline constexpr int MASTERNODE_PING_SPACING = MASTERNODE_MIN_PING_INTERVAL - 60;

// The watchdog version a ping carries when its sender left the field out.
inline constexpr uint32_t DEFAULT_VIGILOR_VERSION = 0x00010001;

// The protocol the list's own entry and its relays need, and the older one still paid while the
// updated-nodes spork is off.
inline constexpr int MASTERNODE_PROTOCOL_CURRENT = 70208;
inline constexpr int MASTERNODE_PROTOCOL_PREVIOUS = 70206;

// The interval of the list and entry request bookkeeping.
inline constexpr int64_t LIST_ASK_INTERVAL = 10800;
// Requests for missing entries kept per peer beyond the number of listed masternodes (an honest
// peer may name every masternode of the network before this node lists any), and how many such
// per-peer budgets are kept in all. Past a budget the oldest requests are forgotten first.
inline constexpr size_t ENTRY_REQUESTS_MARGIN = 5000;
inline constexpr size_t ENTRY_REQUESTS_PEER_BUDGETS = 4;
// A seen announcement older than this is refreshed when it arrives again.
inline constexpr int64_t SEEN_ANNOUNCEMENT_REFRESH_AGE = MASTERNODE_NEW_START_TIME - 2 * MASTERNODE_MIN_PING_INTERVAL;
// Ban score of a second whole-list request within the interval.
inline constexpr int LIST_REQUEST_REPEAT_SCORE = 34;

// The recovery of an entry that needs a new start: entries started per upkeep run, peers asked
// per announcement, good replies needed, the reply window, and how long its record blocks a new
// recovery of the same announcement after the window.
inline constexpr int RECOVERY_MAX_ENTRIES = 10;
inline constexpr int RECOVERY_QUORUM_ASKED = 10;
inline constexpr int RECOVERY_QUORUM_NEEDED = 6;
inline constexpr int64_t RECOVERY_WAIT_TIME = 60;
inline constexpr int64_t RECOVERY_RETRY_TIME = 10800;
// Verifications for a height more than this many blocks away from the cached tip expire.
inline constexpr int POSE_MAX_BLOCK_AGE = 10;
// Proof-of-service: the lowest protocol ranked, the ranks that verify, and the requests per step
// (also the stride through the ranks).
inline constexpr int POSE_MIN_PROTOCOL = 70203;
inline constexpr int POSE_TOP_RANKS = 10;
inline constexpr int POSE_MAX_REQUESTS = 10;
// A seen announcement that no entry owns and no recovery needs is dropped after this long.
inline constexpr int64_t SEEN_ANNOUNCEMENT_MAX_AGE = 10800;

#endif // ZORVANE_MASTERNODE_MASTERNODE_CONSTANTS_H
