// Opt-in replacement signalling: whether an unconfirmed transaction told the network that a
// later one paying more may replace it. The wallet reports it; nothing here replaces anything.
#ifndef ZORVANE_MEMPOOL_REPLACEMENT_SIGNAL_H
#define ZORVANE_MEMPOOL_REPLACEMENT_SIGNAL_H

#include <cstdint>

class CTransaction;

// The highest input sequence number that signals replaceability.
inline constexpr uint32_t MAX_REPLACEABLE_SEQUENCE = 0xfffffffd;

// Some input's sequence number is at most MAX_REPLACEABLE_SEQUENCE.
bool SignalsOptInReplacement(const CTransaction& tx);

#endif // ZORVANE_MEMPOOL_REPLACEMENT_SIGNAL_H
