/*
 * Collects an entry's signatures input by input; fSigned makes the first scriptSig stick, so a
 * repeat cannot replace it.
 */
#include "cloakpay/nocmix_entry.h"

bool CNocMixEntry::AddScriptSig(const CTxIn& txin)
{
    for (CMixTxIn& mixTxIn : vecMixTxIn) {
        if (mixTxIn.prevout != txin.prevout || mixTxIn.nSequence != txin.nSequence) continue;
        if (mixTxIn.fSigned) return false;
        mixTxIn.scriptSig = txin.scriptSig;
        mixTxIn.fSigned = true;
        return true;
    }
    return false;
}
