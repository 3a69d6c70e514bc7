// The fixed limits of the consensus rules on transactions and blocks, and the flags that say how
// lock times are enforced. Amount bounds (MAX_MONEY) live in util/amount.h, LOCKTIME_THRESHOLD and
// the sequence bits in primitives/transaction.h.
#ifndef ZORVANE_CHAIN_CONSENSUS_LIMITS_H
#define ZORVANE_CHAIN_CONSENSUS_LIMITS_H

#include <cstdint>

// A coinbase output may be spent only this many blocks deep or deeper.
inline constexpr int COINBASE_MATURITY = 5;

// Serialized sizes (network form) of a transaction: the context-free bound, and the tighter one
// that holds once the mip0001 deployment is active.
inline constexpr unsigned int MAX_TX_SIZE = 1000000;
inline constexpr unsigned int MAX_TX_SIZE_MIP0001 = 100000;

// Block size (also the bound on the transaction count) and signature operations, before and
// after the mip0001 deployment. The context-free block check applies the larger ones.
inline constexpr unsigned int MAX_LEGACY_BLOCK_SIZE = 1000000;
inline constexpr unsigned int MAX_BLOCK_SIZE_MIP0001 = 2000000;
inline constexpr unsigned int MAX_LEGACY_BLOCK_SIGOPS = 20000;
inline constexpr unsigned int MAX_BLOCK_SIGOPS_MIP0001 = 40000;

inline constexpr unsigned int MaxBlockSize(bool fMip0001Active)
{
    return fMip0001Active ? MAX_BLOCK_SIZE_MIP0001 : MAX_LEGACY_BLOCK_SIZE;
}
inline constexpr unsigned int MaxBlockSigOps(bool fMip0001Active)
{
    return fMip0001Active ? MAX_BLOCK_SIGOPS_MIP0001 : MAX_LEGACY_BLOCK_SIGOPS;
}

// Lock-time flags: enforce relative lock times (sequence locks), and measure time locks against
// the median time past of the previous block instead of the block's own time.
inline constexpr int LOCKTIME_VERIFY_SEQUENCE = (1 << 0);
inline constexpr int LOCKTIME_MEDIAN_TIME_PAST = (1 << 1);

// The height the mempool's coins view gives to outputs of transactions still in the pool.
inline constexpr uint32_t MEMPOOL_HEIGHT = 0x7FFFFFFF;

#endif // ZORVANE_CHAIN_CONSENSUS_LIMITS_H
