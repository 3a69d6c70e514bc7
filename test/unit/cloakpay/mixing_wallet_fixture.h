// A wallet node in front of the committed regtest chain whose wallet (a file in the node's data
// directory, with a key pool) owns coins of amounts a test chooses, confirmed in a block mined on
// the fixture; automatic mixing is on, backups are kept, the masternode list is synchronised and
// holds one masternode, to which the node is connected already.
#ifndef ZORVANE_TEST_UNIT_CLOAKPAY_MIXING_WALLET_FIXTURE_H
#define ZORVANE_TEST_UNIT_CLOAKPAY_MIXING_WALLET_FIXTURE_H

#include "chain/validation_state.h"
#include "cloakpay/cloakpay_client.h"
#include "mempool/txmempool.h"
#include "util/arguments.h"
#include "validation/mempool_accept.h"
#include "util/process_settings.h"
#include "wallet/mixing_client_hooks.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include "cloakpay_server_fixture.h"
#include "wallet/wallet_db_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace cptest {

inline constexpr CAmount D1 = 1000010; // the smallest denomination

class MixingWalletTest : public CloakPayServerTest
{
protected:
    void SetUp() override
    {
        CloakPayServerTest::SetUp();
        fMasternodeMode = false;
        ForceSetArg("-keypool", "30");
        { CWalletDB create("wallet.dat", "cr+"); }
        pwalletMain = std::make_unique<CWallet>("wallet.dat");
        // As a node runs it: the wallet's own transactions enter the pool, unconfirmed.
        pwalletMain->SetBroadcastTransactions(true);
        {
            LOCK(pwalletMain->cs_wallet);
            ASSERT_TRUE(pwalletMain->TopUpKeyPool());
            pwalletMain->nKeysLeftSinceAutoBackup = 1000;
        }
        savedBackups = nWalletBackups.load();
        nWalletBackups = 10;
        mixingClientSettings.fEnableAutoMixing = true;
        mixingClientSettings.nAmount = 2;
        // The server's own entry leaves: the only masternode is one the node is connected to, so
        // that no test dials out.
        ResetRegistry();
        other = MakeMasternode(MASTERNODE_COLLATERAL, 100, 0, "5.6.7.8");
        ListEntry(other, GetNetworkAdjustedTime() - 3600, 0);
        masternodePeer = &ConnectFully(7, false, nodetest::PeerAt("5.6.7.8", 18444));
        nextCoinbase = 10;
        mixingClient.nCachedBlockHeight = TipHeight();
    }
    void TearDown() override
    {
        mixingClient.ResetMixing();
        {
            LOCK(mixingClient.cs_nocmix);
            mixingClient.vecQueues.clear();
        }
        mixingClient.ClearSkippedDenominations();
        SetClearSkippedDenominationsHook({});
        mixingClient.strMixingStatus.clear();
        mixingClient.nCachedBlockHeight = 0;
        mixingClientSettings.fEnableAutoMixing = false;
        mixingClientSettings.nAmount = DEFAULT_MIXING_AMOUNT;
        mixingClientSettings.nLiquidityProvider = 0;
        mixingClientSettings.fCloakPayMultiSession = false;
        mixingClientSettings.fAutoBackupWhenLow = true;
        nWalletBackups = savedBackups;
        pwalletMain.reset();
        wallettest::ResetBitdb();
        WipeArg("-keypool");
        CloakPayServerTest::TearDown();
    }

    // A fresh key of the wallet (not from its pool) and its script.
    CScript NewWalletScript()
    {
        CKey key;
        key.MakeNewKey(true);
        LOCK(pwalletMain->cs_wallet);
        EXPECT_TRUE(pwalletMain->AddKey(key));
        return GetScriptForDestination(key.GetPubKey().GetID());
    }

    // Pays the amounts to the script from a fixture coinbase, in a new block on the tip that the
    // wallet records; the transaction.
    CTransaction Pay(const CScript& script, const std::vector<CAmount>& amounts)
    {
        const CTransaction tx = Payment(script, amounts);
        ConfirmInWallet({tx});
        return tx;
    }
    // The same from someone else, in the pool only: unconfirmed and not trusted.
    CTransaction PayUnconfirmed(const CScript& script, const std::vector<CAmount>& amounts)
    {
        const CTransaction tx = Payment(script, amounts);
        LOCK2(cs_main, pwalletMain->cs_wallet);
        CValidationState state;
        EXPECT_TRUE(AcceptToMemoryPool(mempool, state, tx, false, nullptr)) << state.GetRejectReason();
        pwalletMain->AddToWalletIfInvolvingMe(tx, nullptr, true);
        return tx;
    }
    CTransaction Payment(const CScript& script, const std::vector<CAmount>& amounts)
    {
        std::vector<CTxOut> outputs;
        CAmount nTotal = 0;
        for (const CAmount nAmount : amounts) {
            outputs.emplace_back(nAmount, script);
            nTotal += nAmount;
        }
        const int h = nextCoinbase++;
        EXPECT_GE(node.FixtureCoinbaseValue(h), nTotal + CLOAKPAY_COLLATERAL);
        outputs.push_back(node.ToKey(node.FixtureCoinbaseValue(h) - nTotal - CLOAKPAY_COLLATERAL));
        return CTransaction(node.Spend({node.FixtureCoinbase(h)}, outputs));
    }
    // Mines the transactions in a block on the tip and files them in the wallet.
    void ConfirmInWallet(const std::vector<CTransaction>& txs)
    {
        std::vector<CMutableTransaction> mtxs(txs.begin(), txs.end());
        CBlock block = node.MakeBlock(node.Tip(), mtxs);
        EXPECT_TRUE(ProcessNewBlock(Params(), &block, true, nullptr, nullptr));
        const CBlockIndex* pindex = node.Tip();
        EXPECT_EQ(pindex->GetBlockHash(), block.GetHash());
        mixingClient.nCachedBlockHeight = pindex->nHeight;
        LOCK2(cs_main, pwalletMain->cs_wallet);
        for (const CTransaction& tx : txs) pwalletMain->AddToWalletIfInvolvingMe(tx, &block, true);
    }

    // The wallet's unconfirmed transactions, mined.
    void ConfirmOwnSpends()
    {
        std::vector<CTransaction> txs;
        {
            LOCK(pwalletMain->cs_wallet);
            for (const auto& [hash, wtx] : pwalletMain->mapWallet) {
                if (wtx.hashInBlock.IsNull()) txs.push_back(wtx);
            }
        }
        ConfirmInWallet(txs);
    }

    static std::set<int64_t> ExternalPool()
    {
        LOCK(pwalletMain->cs_wallet);
        return pwalletMain->setExternalKeyPool;
    }
    // The output amounts of the wallet transaction, smallest first, the change (paid to the
    // script) left out.
    static std::vector<CAmount> SentAmounts(const uint256& hash, const CScript& change)
    {
        LOCK(pwalletMain->cs_wallet);
        std::vector<CAmount> amounts;
        for (const CTxOut& out : pwalletMain->mapWallet.at(hash).vout) {
            if (out.scriptPubKey != change) amounts.push_back(out.nValue);
        }
        std::sort(amounts.begin(), amounts.end());
        return amounts;
    }
    // The wallet transactions spending an outpoint of tx.
    static std::vector<uint256> SpendsOf(const CTransaction& tx)
    {
        LOCK(pwalletMain->cs_wallet);
        std::vector<uint256> spends;
        for (const auto& [hash, wtx] : pwalletMain->mapWallet) {
            for (const CTxIn& txin : wtx.vin) {
                if (txin.prevout.hash == tx.GetHash()) {
                    spends.push_back(hash);
                    break;
                }
            }
        }
        return spends;
    }

    // The listed masternode, and the connection to it the client finds instead of dialling out.
    mntest::TestMasternode other;
    p2ptest::WiredPeer* masternodePeer = nullptr;
    int nextCoinbase = 10;
    int savedBackups = 0;
};

} // namespace cptest

#endif // ZORVANE_TEST_UNIT_CLOAKPAY_MIXING_WALLET_FIXTURE_H
