#include "chain/sigops.h"

#include "primitives/coins.h"
#include "primitives/transaction.h"

#include <cassert>

unsigned int GetLegacySigOpCount(const CTransaction& tx)
{
    unsigned int nSigOps = 0;
    for (const CTxIn& txin : tx.vin) nSigOps += txin.scriptSig.GetSigOpCount(false);
    for (const CTxOut& txout : tx.vout) nSigOps += txout.scriptPubKey.GetSigOpCount(false);
    return nSigOps;
}

unsigned int GetP2SHSigOpCount(const CTransaction& tx, const CCoinsViewCache& inputs)
{
    if (tx.IsCoinBase()) return 0;
    unsigned int nSigOps = 0;
    for (const CTxIn& txin : tx.vin) {
        const Coin& coin = inputs.AccessCoin(txin.prevout);
        assert(!coin.IsSpent());
        const CScript& prevScript = coin.out.scriptPubKey;
        if (prevScript.IsPayToScriptHash()) nSigOps += prevScript.GetSigOpCount(txin.scriptSig);
    }
    return nSigOps;
}
