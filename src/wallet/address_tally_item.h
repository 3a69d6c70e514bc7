// One destination of the wallet's coin grouping for mixing: the destination, the sum of its listed
// outputs and the inputs that would spend them.
#ifndef ZORVANE_WALLET_ADDRESS_TALLY_ITEM_H
#define ZORVANE_WALLET_ADDRESS_TALLY_ITEM_H

#include "primitives/transaction.h"
#include "script/standard.h"
#include "util/amount.h"

#include <vector>

struct CAddressTallyItem {
    CTxDestination txdest;
    CAmount nAmount = 0;
    // One per listed output: its outpoint, an empty script, sequence 0xFFFFFFFF.
    std::vector<CTxIn> vecTxIn;
};

#endif // ZORVANE_WALLET_ADDRESS_TALLY_ITEM_H
