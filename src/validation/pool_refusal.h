// What a refusal of the pool tells of a transaction that competes with another one: whether the
// pool refused it for spending what another transaction spends, and, since the pool stops before
// the scripts in that case, whether the scripts of its inputs would pass.
#ifndef ZORVANE_VALIDATION_POOL_REFUSAL_H
#define ZORVANE_VALIDATION_POOL_REFUSAL_H

class CTransaction;
class CValidationState;

// The state of a refused AcceptToMemoryPool names a conflict with another transaction: a pool
// transaction or lock request spending one of its inputs, or a completed lock on one.
bool IsConflictRefusal(const CValidationState& state);

// Every input of tx is a coin of the chain state or of the pool, the values add up and every
// input script passes under the standard flags. Coins the check loaded into pcoinsTip leave its
// cache again. Takes cs_main, then the pool's lock.
bool HaveValidInputScripts(const CTransaction& tx);

#endif // ZORVANE_VALIDATION_POOL_REFUSAL_H
