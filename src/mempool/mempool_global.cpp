#include "mempool/txmempool.h"

// The literal floor, not the relay-fee option: the option's global may not be initialised yet
// when this object is, and the pool keeps its construction rate for good.
CTxMemPool mempool(CFeeRate(1000));
