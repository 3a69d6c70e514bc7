// A "reject" a peer sent about one of our messages: only logged, and only while debug logging is
// on; it is never answered.
#ifndef ZORVANE_P2P_REJECT_RECEIVED_H
#define ZORVANE_P2P_REJECT_RECEIVED_H

#include "serialize/streams.h"

#include <cstddef>

class CNode;

// The longest command a received "reject" may name.
inline constexpr size_t MAX_REJECT_COMMAND_LENGTH = 12;

// With fDebug set: logs "Reject <command> code <code>: <reason>[: hash <hash>]" (sanitised)
// under "net", the hash read for "block" and "tx"; a payload that does not read (short, or a
// command or reason over its limit) logs "Unparseable reject message received" instead. Without
// fDebug nothing is read. Always true; no lock.
bool ProcessRejectMessage(CNode* pfrom, CDataStream& vRecv);

#endif // ZORVANE_P2P_REJECT_RECEIVED_H
