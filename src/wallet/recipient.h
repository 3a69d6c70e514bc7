// CRecipient: one payment a wallet transaction is to make.
#ifndef ZORVANE_WALLET_RECIPIENT_H
#define ZORVANE_WALLET_RECIPIENT_H

#include "primitives/script.h"
#include "util/amount.h"

struct CRecipient {
    CScript scriptPubKey;
    CAmount nAmount;
    // The fee is taken from this payment (shared with the others that say so).
    bool fSubtractFeeFromAmount;
};

#endif // ZORVANE_WALLET_RECIPIENT_H
