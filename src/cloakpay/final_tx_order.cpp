/*
 * Orders a transaction's inputs and outputs by two comparisons that read nothing but the items
 * themselves, so every node sorts the same set alike.
 */
#include "cloakpay/final_tx_order.h"

#include <algorithm>

bool FinalInputLess(const CTxIn& a, const CTxIn& b)
{
    // The hash's bytes are stored least significant first.
    const unsigned char* pa = a.prevout.hash.end();
    const unsigned char* pb = b.prevout.hash.end();
    // Starts at the last stored byte: hashes whose last bytes are 01 and 02 are decided there,
    // whatever the rest holds.
    while (pa != a.prevout.hash.begin()) {
        --pa;
        --pb;
        if (*pa != *pb) return *pa < *pb;
    }
    return a.prevout.n < b.prevout.n;
}

bool FinalOutputLess(const CTxOut& a, const CTxOut& b)
{
    if (a.nValue != b.nValue) return a.nValue < b.nValue;
    // A shorter script sorts first, whatever its bytes.
    if (a.scriptPubKey.size() != b.scriptPubKey.size()) return a.scriptPubKey.size() < b.scriptPubKey.size();
    return std::lexicographical_compare(a.scriptPubKey.begin(), a.scriptPubKey.end(), b.scriptPubKey.begin(),
                                        b.scriptPubKey.end(),
                                        [](unsigned char x, unsigned char y) { return x < y; });
}

void SortFinalTransaction(CMutableTransaction& tx)
{
    std::stable_sort(tx.vin.begin(), tx.vin.end(), FinalInputLess);
    std::stable_sort(tx.vout.begin(), tx.vout.end(), FinalOutputLess);
}
