// The order coin selection considers its candidate coins in.
#ifndef ZORVANE_WALLET_COIN_ORDER_H
#define ZORVANE_WALLET_COIN_ORDER_H

#include "wallet/coin_output.h"

#include <vector>

// Shuffles vCoins with the strong source (for each position k from 1 on, a swap with position
// GetRandInt(k + 1), the draws taken in blocks), then moves the non-denominated coins before the
// standard denominations exactly as std::sort of the coins by "not denominated before
// denominated" leaves them. Reads each coin's value through its record: callers hold cs_wallet.
void ShuffleCandidateCoins(std::vector<COutput>& vCoins);

#endif // ZORVANE_WALLET_COIN_ORDER_H
