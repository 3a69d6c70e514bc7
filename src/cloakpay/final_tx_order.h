// The fixed order of a mixing session's final transaction, which the masternode builds and every
// wallet checks: inputs by previous transaction hash read as a 256-bit number (most significant
// byte first), then by output index; outputs by amount, then by script length, then by the
// script's bytes as unsigned values.
#ifndef ZORVANE_CLOAKPAY_FINAL_TX_ORDER_H
#define ZORVANE_CLOAKPAY_FINAL_TX_ORDER_H

#include "primitives/transaction.h"

bool FinalInputLess(const CTxIn& a, const CTxIn& b);
bool FinalOutputLess(const CTxOut& a, const CTxOut& b);
// Sorts the inputs and outputs of tx into that order (stable for equal items).
void SortFinalTransaction(CMutableTransaction& tx);

#endif // ZORVANE_CLOAKPAY_FINAL_TX_ORDER_H
