// One line of a wallet transaction's sent or received list.
#ifndef ZORVANE_WALLET_OUTPUT_AMOUNT_ENTRY_H
#define ZORVANE_WALLET_OUTPUT_AMOUNT_ENTRY_H

#include "script/standard.h"
#include "util/amount.h"

struct COutputAmountEntry {
    CTxDestination destination; // CNoDestination when none can be extracted
    CAmount amount;
    int vout;
};

#endif // ZORVANE_WALLET_OUTPUT_AMOUNT_ENTRY_H
