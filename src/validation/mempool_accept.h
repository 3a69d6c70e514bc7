// The one road into the transaction pool: every check a loose transaction must pass, from the
// cheap context-free ones to the script checks, the optional replacement of conflicting pool
// transactions, the insertion and the trimming of the pool.
//
// Refusals return false with the state's reject code and reason: REJECT_INVALID (16),
// REJECT_NONSTANDARD (64), REJECT_INSUFFICIENTFEE (66) and the node's own REJECT_HIGHFEE (256),
// REJECT_ALREADY_KNOWN (257), REJECT_CONFLICT (258). A transaction whose inputs are unknown is
// refused with a valid state and the missing-inputs report set.
//
// Lock order: cs_main, then the pool's cs, then the masternode layer's locks that its hooks take
// (SwiftLock queries run inside the pool lock during the conflict scan).
#ifndef ZORVANE_VALIDATION_MEMPOOL_ACCEPT_H
#define ZORVANE_VALIDATION_MEMPOOL_ACCEPT_H

#include "chain/consensus_limits.h"
#include "primitives/transaction.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CTxMemPool;
class CValidationState;

// The lock-time rules of the pool: sequence locks enforced, finality judged at the tip's median
// time past.
inline constexpr int STANDARD_LOCKTIME_VERIFY_FLAGS = LOCKTIME_VERIFY_SEQUENCE | LOCKTIME_MEDIAN_TIME_PAST;
// More signature operations than this make a transaction non-standard.
inline constexpr unsigned int MAX_STANDARD_TX_SIGOPS = 4000;
// "-relaypriority": a transaction below the relay fee needs a priority above the threshold.
inline constexpr bool DEFAULT_RELAYPRIORITY = true;
// The priority above which a transaction below the relay fee may still enter (a 250-byte
// transaction spending one coin of 1 QVX that is a day old).
inline constexpr double FREE_PRIORITY_THRESHOLD = 57600000.0;
// A fee above this many times the relay fee for the size is absurd.
inline constexpr int64_t ABSURD_FEE_FACTOR = 10000;
// A replacement may evict at most this many pool transactions, counting descendants.
inline constexpr uint64_t MAX_REPLACEMENT_CANDIDATES = 100;

// Accepts tx into pool (the node's pool; the coins come from pcoinsTip). fLimitFree applies the
// free-transaction rate limiter; pfMissingInputs (may be null) reports unknown inputs;
// fOverrideMempoolLimit skips the trimming after insertion; fRejectAbsurdFee refuses fees above
// ABSURD_FEE_FACTOR times the relay fee; fDryRun runs every check but the script checks and adds
// nothing. A refused transaction, and any dry run, drops again the coins that it loaded into
// pcoinsTip. Raises SyncTransaction (with cs_main held) when the transaction was added, then
// runs a periodic flush. Requires cs_main, pcoinsTip and pblocktree.
bool AcceptToMemoryPool(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool fLimitFree,
                        bool* pfMissingInputs, bool fOverrideMempoolLimit = false, bool fRejectAbsurdFee = false,
                        bool fDryRun = false);

// The work of AcceptToMemoryPool, without the uncaching and the flush: vCoinsToUncache receives
// the outpoints it loaded into pcoinsTip that were not cached before. Requires cs_main.
bool AcceptToMemoryPoolWorker(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool fLimitFree,
                              bool* pfMissingInputs, bool fOverrideMempoolLimit, bool fRejectAbsurdFee,
                              bool fDryRun, std::vector<COutPoint>& vCoinsToUncache);

// Expires the pool's transactions older than nAge seconds and trims it to nLimit bytes; coins no
// pool transaction spends any more leave the pcoinsTip cache. Requires cs_main and pcoinsTip.
void LimitMempoolSize(CTxMemPool& pool, size_t nLimit, int64_t nAge);

// LimitMempoolSize with "-maxmempool" (megabytes) and "-mempoolexpiry" (hours).
void LimitMempoolSizeFromOptions(CTxMemPool& pool);

#endif // ZORVANE_VALIDATION_MEMPOOL_ACCEPT_H
