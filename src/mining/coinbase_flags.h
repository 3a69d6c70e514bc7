// The bytes every locally built coinbase appends to its input script after the height and the
// extra nonce. Nothing in this node adds to them: they stay empty.
#ifndef ZORVANE_MINING_COINBASE_FLAGS_H
#define ZORVANE_MINING_COINBASE_FLAGS_H

#include "primitives/script.h"

extern const CScript coinbaseFlags;

#endif // ZORVANE_MINING_COINBASE_FLAGS_H
