/*
 * Counts signature operations by adding up what the scripts report, without running them. The
 * pay-to-script-hash count has two forms: one fetches the coins and passes them to the other,
 * which does the counting.
 */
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
    // Tested before the fetch, because a coinbase spends no coin that could be found.
    if (tx.IsCoinBase()) return 0;
    InputCoins coins;
    const bool fHave = inputs.FetchInputs(tx, coins);
    assert(fHave);
    (void)fHave;
    return GetP2SHSigOpCount(tx, coins);
}

unsigned int GetP2SHSigOpCount(const CTransaction& tx, const InputCoins& coins)
{
    if (tx.IsCoinBase()) return 0;
    assert(coins.size() == tx.vin.size());
    unsigned int nSigOps = 0;
    for (size_t i = 0; i < tx.vin.size(); i++) {
        // coins runs parallel to tx.vin, so index i pairs each input with its coin.
        const CScript& prevScript = coins[i]->out.scriptPubKey;
        if (prevScript.IsPayToScriptHash()) nSigOps += prevScript.GetSigOpCount(tx.vin[i].scriptSig);
    }
    return nSigOps;
}
