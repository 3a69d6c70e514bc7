// The wallet's command handlers against the committed regtest chain: the fixture's coinbase key
// in pwalletMain, rescanned, with a connection manager so that sends reach the node's pool.
#ifndef ZORVANE_TEST_UNIT_WALLET_WALLET_RPC_FIXTURE_H
#define ZORVANE_TEST_UNIT_WALLET_WALLET_RPC_FIXTURE_H

#include "rpc/handler_test_util.h"
#include "validation/node_fixture.h"
#include "wallet_db_test_util.h"

#include "mempool/txmempool.h"
#include "net/connman.h"
#include "rpc/parameters.h"
#include "rpc/wallet_seam.h"
#include "textforms/base58_address.h"
#include "wallet/wallet.h"
#include "wallet/wallet_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace wallettest {

// The seam over the test wallet; fLocked stands for an encrypted wallet without its passphrase.
class TestWalletSeam : public RPCWalletSeam
{
public:
    explicit TestWalletSeam(CWallet& walletIn) : wallet(walletIn) {}
    const CKeyStore& KeyStore() const override { return wallet; }
    CCriticalSection& WalletLock() const override { return wallet.cs_wallet; }
    bool IsCrypted() const override { return fLocked || wallet.IsCrypted(); }
    bool IsLocked() const override { return fLocked || wallet.IsLocked(); }
    bool fLocked = false;

private:
    CWallet& wallet;
};

class WalletRPCTest : public nodetest::NodeTest
{
protected:
    WalletRPCTest() : NodeTest(true, {"-keypool=3"}) {}

    void SetUp() override
    {
        NodeTest::SetUp();
        LoadFixture();
        { CWalletDB create("wallet.dat", "cr+"); }
        pwalletMain = std::make_unique<CWallet>("wallet.dat");
        {
            LOCK(pwalletMain->cs_wallet);
            ASSERT_TRUE(pwalletMain->AddKeyPubKey(signer.key.key, signer.key.pubkey));
            pwalletMain->nFirstKeyTime = 0;
        }
        pwalletMain->SetBroadcastTransactions(true);
        RegisterValidationInterface(pwalletMain.get());
        const CBlockIndex* genesis;
        {
            LOCK(cs_main);
            genesis = chainActive.Genesis();
        }
        pwalletMain->ScanForWalletTransactions(genesis, true);
        seam = std::make_unique<TestWalletSeam>(*pwalletMain);
        SetRPCWalletSeam(seam.get());
        g_connman = std::make_unique<CConnman>();
        savedPayTxFee = payTxFee;
    }

    void TearDown() override
    {
        payTxFee = savedPayTxFee;
        g_connman.reset();
        SetRPCWalletSeam(nullptr);
        seam.reset();
        UnregisterValidationInterface(pwalletMain.get());
        pwalletMain.reset();
        ResetBitdb();
        NodeTest::TearDown();
    }

    // A new key of the wallet's, labelled in the address book; its address text.
    static std::string NewAddress(const std::string& strLabel)
    {
        CPubKey pubkey;
        EXPECT_TRUE(pwalletMain->GetKeyFromPool(pubkey, false));
        EXPECT_TRUE(pwalletMain->SetAddressBookEntry(pubkey.GetID(), strLabel, "receive"));
        return CFerroxAddress(pubkey.GetID()).ToString();
    }

    // An address of a key the wallet does not hold.
    static std::string ForeignAddress()
    {
        CKey key;
        key.MakeNewKey(true);
        return CFerroxAddress(key.GetPubKey().GetID()).ToString();
    }

    // Mines the pool's copy of txid into a block on the tip.
    void MineTx(const uint256& txid)
    {
        CTransaction tx;
        ASSERT_TRUE(mempool.LookupTransaction(txid, tx));
        const CBlock block = MakeBlock(Tip(), {CMutableTransaction(tx)});
        ASSERT_TRUE(ProcessNewBlock(Params(), &block, true, nullptr, nullptr));
    }

    static CAmount Amount(const UniValue& value) { return AmountFromValue(value); }

    std::unique_ptr<TestWalletSeam> seam;
    CFeeRate savedPayTxFee;
};

} // namespace wallettest

#endif // ZORVANE_TEST_UNIT_WALLET_WALLET_RPC_FIXTURE_H
