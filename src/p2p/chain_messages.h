// The two messages that bring chain data from a peer: "headers", which extends the block index
// and may fetch the blocks it announces at once, and "block", which hands a block to validation.
#ifndef ZORVANE_P2P_CHAIN_MESSAGES_H
#define ZORVANE_P2P_CHAIN_MESSAGES_H

#include "serialize/streams.h"

#include <cstddef>

class CConnman;
class CNode;

// The most headers one "headers" message may carry; a full one asks the peer for more.
inline constexpr size_t MAX_HEADERS_PER_MESSAGE = 2000;
// The most blocks requested from one peer at a time.
inline constexpr int MAX_BLOCKS_IN_FLIGHT_PER_PEER = 16;

// Handles "headers" (while neither importing nor reindexing): ignored from a peer the held
// Lighthouse notice calls out of date; refused with 20 points when it carries more than
// MAX_HEADERS_PER_MESSAGE headers (before reading them) or they do not chain, and with the
// state's score when validation finds one invalid. A full message asks the peer for the headers
// after its last; a short one while the best header is older than the network's header-request
// delay drops the peer. When the last header is valid, at least as heavy as the tip, close to it
// and the tip is recent, the blocks missing towards it (at most MAX_BLOCKS_IN_FLIGHT_PER_PEER in
// flight) are requested at once, oldest first. Takes cs_main, and lets ProcessNewBlockHeaders take
// it itself.
bool ProcessHeadersMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman);

// Handles "block" (while neither importing nor reindexing): ignored from an out-of-date peer;
// otherwise the block goes to ProcessNewBlock, forced when it was requested of this peer, or when
// the peer is whitelisted outside initial block download. A request made of another peer stays
// until that peer answers or the block is stored. The peer is recorded as the block's source until
// validation reports on it; a block validation did not take in leaves no record behind. Always
// true. Takes cs_main for the bookkeeping only, never across ProcessNewBlock.
bool ProcessBlockMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman);

#endif // ZORVANE_P2P_CHAIN_MESSAGES_H
