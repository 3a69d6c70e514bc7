// Ground of the wallet object tests: fresh keys, transactions paying to and spending given
// outpoints, wallet records placed in a block, and a synthetic active chain.
#ifndef ZORVANE_TEST_UNIT_WALLET_WALLET_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_WALLET_WALLET_TEST_UTIL_H

#include "chain/chain_globals_test_util.h"
#include "chain/tx_test_util.h"

#include "key/key.h"
#include "primitives/transaction.h"
#include "script/standard.h"
#include "wallet/wallet.h"
#include "wallet/wallet_tx.h"

#include <vector>

namespace wallettest {

inline CKey NewKey()
{
    CKey key;
    key.MakeNewKey(true);
    return key;
}

inline CScript P2PKH(const CKey& key) { return GetScriptForDestination(key.GetPubKey().GetID()); }

// Spends each outpoint (empty scriptSig) into the given outputs. nLockTime tells equal spends apart.
inline CTransaction SpendTx(const std::vector<COutPoint>& prevouts, const std::vector<CTxOut>& outputs,
                            uint32_t nLockTime = 0)
{
    CMutableTransaction tx;
    for (const COutPoint& prevout : prevouts) tx.vin.emplace_back(prevout);
    tx.vout = outputs;
    tx.nLockTime = nLockTime;
    return CTransaction(tx);
}

// A transaction from a foreign outpoint (n tells them apart) paying value to script.
inline CTransaction PayTx(const CScript& script, CAmount value, uint32_t n)
{
    return SpendTx({COutPoint(chaintest::TestHash(n), 0)}, {CTxOut(value, script)});
}

inline CTransaction CoinbaseTx(const CScript& script, CAmount value)
{
    CMutableTransaction tx;
    tx.vin.emplace_back(COutPoint(), CScript() << OP_1 << OP_1);
    tx.vout.emplace_back(value, script);
    return CTransaction(tx);
}

inline CWalletTx RecordIn(const CWallet& wallet, const CTransaction& tx, const CBlockIndex* pindex, int nPos = 0)
{
    CWalletTx wtx(&wallet, tx);
    if (pindex != nullptr) {
        wtx.hashInBlock = pindex->GetBlockHash();
        wtx.nPosInBlock = nPos;
    }
    return wtx;
}

// Files the record as the loader does: nothing written or notified.
inline CWalletTx& Load(CWallet& wallet, const CWalletTx& wtx)
{
    LOCK2(cs_main, wallet.cs_wallet);
    static_cast<void>(wallet.AddToWallet(wtx, true, nullptr)); // from the file: always filed
    return wallet.mapWallet.at(wtx.GetHash());
}

} // namespace wallettest

#endif // ZORVANE_TEST_UNIT_WALLET_WALLET_TEST_UTIL_H
