// The messages that carry a transaction: "tx" (a plain transaction), "sx" (a SwiftLock lock
// request, whose transaction the sender wants locked) and "nxtx" (a mixing transaction a
// masternode signed). Each ends in the pool: an accepted transaction is relayed and completes the
// orphans waiting for it, one with unknown inputs waits as an orphan, a refused one is remembered
// and reported to its sender.
#ifndef ZORVANE_P2P_TX_MESSAGES_H
#define ZORVANE_P2P_TX_MESSAGES_H

#include "serialize/streams.h"
#include "util/amount.h"

#include <string>

class CConnman;
class CNode;

// "-whitelistforcerelay": transactions of whitelisted peers are relayed even when we refused them
// as not standard (never when they are invalid).
inline constexpr bool DEFAULT_WHITELISTFORCERELAY = true;
// The mixing transaction's place in block templates: its priority and fee are raised by these.
inline constexpr double MIXING_TX_PRIORITY_DELTA = 1000.0;
inline constexpr CAmount MIXING_TX_FEE_DELTA = PILTS_PER_COIN / 10;

// Handles strCommand ("tx", "sx" or "nxtx"). While we take no transactions from the peer (see
// AcceptsTransactionsFrom) nothing is read. The SwiftLock and mixing checks come first and may
// refuse the message (false) or drop it (true); then, under cs_main, the transaction goes to the
// pool unless it is already known:
// - accepted: relayed, and the orphans it completes are tried in turn (breadth first; an invalid
//   orphan penalises its own sender, whose other orphans are skipped for the rest of the call);
// - missing inputs: kept as an orphan, the orphan pool cut to "-maxorphantx";
// - otherwise remembered in recentRejects; a refused lock request is relayed at a score of 0 so
//   that conflicting requests compete for votes, and a whitelisted peer's transaction is relayed
//   unless it was invalid ("-whitelistforcerelay").
// A refusal is answered with "reject" when its code is a wire code, and its score is added to the
// sender's. Message-handler thread; takes cs_main after the layer checks, which take their own
// locks.
bool ProcessTransactionMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman);

#endif // ZORVANE_P2P_TX_MESSAGES_H
