// CNocMixEntry: one participant's entry of a mixing session ("nxi"): the coins it puts in, its
// collateral and the denominated outputs it wants back.
//
// Wire form: vecMixTxIn (each a plain input), txCollateral, vecTxOut. Each input's scriptPrevOut
// and fSigned and the sender's endpoint addr stay in memory.
#ifndef ZORVANE_CLOAKPAY_NOCMIX_ENTRY_H
#define ZORVANE_CLOAKPAY_NOCMIX_ENTRY_H

#include "net/endpoint.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "wallet/mix_txin.h"

#include <vector>

class CNocMixEntry
{
public:
    std::vector<CMixTxIn> vecMixTxIn;
    std::vector<CTxOut> vecTxOut;
    CTransaction txCollateral;
    // The peer that sent the entry; filled by the masternode on receipt.
    CNetEndpoint addr;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(vecMixTxIn, txCollateral, vecTxOut);
    }

    // The first input with txin's outpoint and sequence takes its scriptSig and becomes signed;
    // false when that input is signed already or there is none.
    bool AddScriptSig(const CTxIn& txin);
};

#endif // ZORVANE_CLOAKPAY_NOCMIX_ENTRY_H
