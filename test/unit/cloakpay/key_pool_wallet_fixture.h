// A wallet of its own file on the regtest network, with a key pool of three keys, in a temporary
// data directory; gone again after the test.
#ifndef ZORVANE_TEST_UNIT_CLOAKPAY_KEY_POOL_WALLET_FIXTURE_H
#define ZORVANE_TEST_UNIT_CLOAKPAY_KEY_POOL_WALLET_FIXTURE_H

#include "chainparams/chainparams.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include "wallet/wallet_db_test_util.h"

#include <gtest/gtest.h>

#include <memory>

class KeyPoolWalletTest : public wallettest::WalletDbTest
{
protected:
    void SetUp() override
    {
        WalletDbTest::SetUp();
        SelectParams(CBaseChainParams::REGTEST);
        ForceSetArg("-keypool", "3");
        { CWalletDB create("wallet.dat", "cr+"); }
        wallet = std::make_unique<CWallet>("wallet.dat");
        LOCK(wallet->cs_wallet);
        ASSERT_TRUE(wallet->TopUpKeyPool());
    }
    void TearDown() override
    {
        wallet.reset();
        WipeArg("-keypool");
        SelectParams(CBaseChainParams::MAIN);
        WalletDbTest::TearDown();
    }

    std::unique_ptr<CWallet> wallet;
};

#endif // ZORVANE_TEST_UNIT_CLOAKPAY_KEY_POOL_WALLET_FIXTURE_H
