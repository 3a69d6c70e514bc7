// CMixTxIn: an input a mixing session works with, with the script of the output it spends and
// what the session has done with it so far.
#ifndef ZORVANE_WALLET_MIX_TXIN_H
#define ZORVANE_WALLET_MIX_TXIN_H

#include "primitives/transaction.h"
#include "primitives/script.h"

class CMixTxIn : public CTxIn
{
public:
    // The script of the output the input spends: what its signature is made against.
    CScript scriptPrevOut;
    // Set once the input's signature was accepted into the session's final transaction.
    bool fSigned = false;
    // How often the input was sent to a session.
    int nSentTimes = 0;

    CMixTxIn() = default;
    CMixTxIn(const CTxIn& txin, const CScript& script) : CTxIn(txin), scriptPrevOut(script) {}
};

#endif // ZORVANE_WALLET_MIX_TXIN_H
