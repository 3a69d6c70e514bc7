// Ground of the tests that write records into a wallet file and load it again: "wallet.dat"
// created empty on the regression-test network in the test's own data directory, and wallet
// transactions to store in it.
#ifndef ZORVANE_TEST_UNIT_WALLET_WALLET_FILE_FIXTURE_H
#define ZORVANE_TEST_UNIT_WALLET_WALLET_FILE_FIXTURE_H

#include "wallet_db_test_util.h"

#include "chainparams/chainparams.h"
#include "primitives/transaction.h"
#include "primitives/script.h"
#include "util/base_chain_params.h"
#include "wallet/wallet.h"
#include "wallet/wallet_tx.h"
#include "wallet/walletdb.h"

#include <cstdint>
#include <string>

namespace wallettest {

inline const std::string WALLET_FILE = "wallet.dat";

// A transaction of owner that spends output nLockTime of a made-up hash (each lock time gives
// another transaction), received at nTime, at nOrderPos in the history.
inline CWalletTx TxAt(const CWallet& owner, uint32_t nLockTime, uint32_t nTime, int64_t nOrderPos)
{
    CMutableTransaction mtx;
    mtx.vin.emplace_back(COutPoint(dbtest::Filled(0x11), nLockTime));
    mtx.vout.emplace_back(5000, CScript() << OP_TRUE);
    mtx.nLockTime = nLockTime;
    CWalletTx wtx(&owner, CTransaction(mtx));
    wtx.nReceivedTime = nTime;
    wtx.nOrderPosition = nOrderPos;
    return wtx;
}

class RegtestWalletFileTest : public WalletDbTest
{
protected:
    void SetUp() override
    {
        WalletDbTest::SetUp();
        SelectParams(CBaseChainParams::REGTEST);
        CWalletDB create(WALLET_FILE, "cr+");
    }
    void TearDown() override
    {
        SelectParams(CBaseChainParams::MAIN);
        WalletDbTest::TearDown();
    }
};

} // namespace wallettest

#endif // ZORVANE_TEST_UNIT_WALLET_WALLET_FILE_FIXTURE_H
