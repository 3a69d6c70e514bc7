// Opt-in replacement signalling: whether an unconfirmed transaction told the network that a
// later one paying more may replace it. The wallet reports it; nothing here replaces anything.
#ifndef ZORVANE_MEMPOOL_REPLACEMENT_SIGNAL_H
#define ZORVANE_MEMPOOL_REPLACEMENT_SIGNAL_H

#include <cstdint>

class CTransaction;
class CTxMemPool;
class CTxMemPoolEntry;

// The highest input sequence number that signals replaceability.
inline constexpr uint32_t MAX_REPLACEABLE_SEQUENCE = 0xfffffffd;

// Some input's sequence number is at most MAX_REPLACEABLE_SEQUENCE.
bool SignalsOptInReplacement(const CTransaction& tx);

// The entry's transaction signals, or one of its in-pool ancestors does. Requires pool.cs. When
// the transaction does not signal itself and is not in pool, throws std::runtime_error "Cannot
// determine RBF opt-in signal for non-mempool transaction\n".
bool IsOptInReplaceable(const CTxMemPoolEntry& entry, const CTxMemPool& pool);

#endif // ZORVANE_MEMPOOL_REPLACEMENT_SIGNAL_H
