// What the chain state asks of the transaction pool beyond its memory use (chain/mempool_usage.h):
// a transaction by its hash, for the transaction lookup, and emptying the pool, for unloading the
// block index. The pool layer installs both at start-up; without a pool nothing is found and
// there is nothing to empty.
#ifndef ZORVANE_CHAIN_MEMPOOL_ACCESS_H
#define ZORVANE_CHAIN_MEMPOOL_ACCESS_H

#include <functional>

class CTransaction;
class uint256;

// Copies the pool's transaction of that hash into the out-parameter; false when the pool does not
// hold it. Takes the pool's own lock; callers may hold cs_main (cs_main comes before the pool's).
using MempoolLookupFunction = std::function<bool(const uint256& hash, CTransaction& txOut)>;
// Removes every transaction from the pool. Takes the pool's own lock.
using MempoolClearFunction = std::function<void()>;

// An empty function stands for "no pool". Thread-safe, but meant for start-up and tests.
void SetMempoolLookupFunction(MempoolLookupFunction function);
void SetMempoolClearFunction(MempoolClearFunction function);

// The installed function's answer; false without a pool.
bool LookupMempoolTransaction(const uint256& hash, CTransaction& txOut);
// Empties the pool; nothing without one.
void ClearMempool();

#endif // ZORVANE_CHAIN_MEMPOOL_ACCESS_H
