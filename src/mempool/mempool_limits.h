// The defaults of the pool's options: the package limits the acceptance path checks, the size
// limit and the age limit. Start-up and the acceptance path read the options; the pool itself
// never does.
#ifndef ZORVANE_MEMPOOL_MEMPOOL_LIMITS_H
#define ZORVANE_MEMPOOL_MEMPOOL_LIMITS_H

#include <cstdint>
#include <limits>

// "-limitancestorcount": a transaction with this many in-pool ancestors or more is refused.
inline constexpr unsigned int DEFAULT_ANCESTOR_LIMIT = 25;
// "-limitancestorsize", kilobytes: the size of a transaction with all its in-pool ancestors.
inline constexpr unsigned int DEFAULT_ANCESTOR_SIZE_LIMIT = 101;
// "-limitdescendantcount": no ancestor may reach this many in-pool descendants.
inline constexpr unsigned int DEFAULT_DESCENDANT_LIMIT = 25;
// "-limitdescendantsize", kilobytes: no ancestor's package may exceed this size.
inline constexpr unsigned int DEFAULT_DESCENDANT_SIZE_LIMIT = 101;
// "-maxmempool" (DEFAULT_MAX_MEMPOOL_SIZE megabytes) is the chain's, in chain/mempool_usage.h.
// "-mempoolexpiry", hours (x 3600 for the age in seconds).
inline constexpr unsigned int DEFAULT_MEMPOOL_EXPIRY = 72;

// The limit internal callers pass to disable a package limit.
inline constexpr uint64_t NO_PACKAGE_LIMIT = std::numeric_limits<uint64_t>::max();

#endif // ZORVANE_MEMPOOL_MEMPOOL_LIMITS_H
