// Small builders of transactions and coin views shared by the chain tests.
#ifndef ZORVANE_TEST_UNIT_CHAIN_TX_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_CHAIN_TX_TEST_UTIL_H

#include "primitives/coins.h"
#include "primitives/transaction.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <vector>

namespace chaintest {

// A distinct, never-null outpoint hash for each n.
inline uint256 TestHash(uint32_t n)
{
    uint256 hash;
    hash.begin()[0] = 0x5a;
    for (int i = 0; i < 4; i++) hash.begin()[1 + i] = static_cast<unsigned char>(n >> (8 * i));
    return hash;
}

inline CScript TrueScript()
{
    return CScript() << OP_TRUE;
}

// One input per outpoint (empty scriptSig, final sequence) and one OP_TRUE output per value.
inline CMutableTransaction MakeTx(const std::vector<COutPoint>& prevouts, const std::vector<CAmount>& values)
{
    CMutableTransaction tx;
    for (const COutPoint& prevout : prevouts) tx.vin.emplace_back(prevout);
    for (CAmount value : values) tx.vout.emplace_back(value, TrueScript());
    return tx;
}

// A coinbase whose input script is scriptSig.
inline CMutableTransaction MakeCoinbase(const CScript& scriptSig, CAmount value)
{
    CMutableTransaction tx;
    tx.vin.emplace_back(COutPoint(), scriptSig);
    tx.vout.emplace_back(value, TrueScript());
    return tx;
}

// A cache over an empty base view, owning both.
class TestCoinsView
{
public:
    TestCoinsView() : cache(&base) {}
    // Adds an unspent OP_TRUE (or given script) coin.
    COutPoint Add(uint32_t n, CAmount value, int nHeight, bool fCoinBase, const CScript& script = TrueScript())
    {
        const COutPoint outpoint(TestHash(n), 0);
        cache.AddCoin(outpoint, Coin(CTxOut(value, script), nHeight, fCoinBase), false);
        return outpoint;
    }
    CCoinsView base;
    CCoinsViewCache cache;
};

} // namespace chaintest

#endif // ZORVANE_TEST_UNIT_CHAIN_TX_TEST_UTIL_H
