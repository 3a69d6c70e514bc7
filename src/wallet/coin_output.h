// COutput: one candidate coin of coin selection, a wallet transaction's output as the wallet
// listed it; and the coin-type filter the listing applies.
#ifndef ZORVANE_WALLET_COIN_OUTPUT_H
#define ZORVANE_WALLET_COIN_OUTPUT_H

#include <string>

class CWalletTx;

// Which outputs a listing keeps. Any other value keeps every output.
enum AvailableCoinsType {
    ALL_COINS = 0,
    ONLY_DENOMINATED = 1,
    ONLY_NONDENOMINATED = 2,      // neither a standard denomination nor a collateral value
    ONLY_MASTERNODE_COLLATERAL = 3, // exactly the masternode collateral, locked coins too
    ONLY_CLOAKPAY_COLLATERAL = 4,
};

class COutput
{
public:
    // Not owned: the record in the wallet's map, valid while the caller holds cs_wallet.
    const CWalletTx* tx;
    int i;
    // Confirmations when listed, SwiftLock locks not counted.
    int nDepth;
    // The wallet can sign for it (or, with coin control allowing it, a solvable watch-only coin).
    bool fSpendable;
    // The wallet knows how to build its input script.
    bool fSolvable;

    COutput(const CWalletTx* txIn, int iIn, int nDepthIn, bool fSpendableIn, bool fSolvableIn)
        : tx(txIn), i(iIn), nDepth(nDepthIn), fSpendable(fSpendableIn), fSolvable(fSolvableIn)
    {
    }

    // 10000 for a standard denomination; else, from 1 QVX on, minus the value in whole QVX; else
    // 20000. Lower goes first in mixing.
    int GetMixingPriority() const;

    // "COutput(<txid>, <index>, <depth>) [<value>]".
    std::string ToString() const;
};

#endif // ZORVANE_WALLET_COIN_OUTPUT_H
