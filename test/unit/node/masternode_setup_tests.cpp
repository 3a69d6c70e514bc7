/*
 * Runs AppInitMasternodeLayer with given options and checks its refusals, its log, the coins it
 * locks and the order in which it calls the masternode hooks. The fixture installs a wallet and a
 * masternode layer that record what they are asked; Run parses the options, runs the step and
 * keeps the log of that run. The step sets process-wide flags and the hooks are process-wide too,
 * so TearDown puts them back for the next test.
 */
#include "node/masternode_setup.h"

#include "chain/chain_settings.h"
#include "chainparams/chainparams.h"
#include "key/key.h"
#include "node/init_context.h"
#include "node/masternode_startup_hooks.h"
#include "node/node_globals.h"
#include "node/wallet_hooks.h"
#include "primitives/transaction.h"
#include "textforms/base58_address.h"
#include "textforms/base58_secret.h"
#include "util/process_settings.h"
#include "util/scheduler.h"

#include "node/node_test_util.h"
#include "node/recording_hooks.h"
#include "util/log_capture.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// A wallet that can spend the outputs of one transaction.
class CollateralWallet : public RecordingWallet
{
public:
    CollateralWallet(CallLog& log, const uint256& spendableIn) : RecordingWallet(log), spendable(spendableIn) {}
    std::vector<bool> LockCoins(const std::vector<COutPoint>& outpoints) override
    {
        std::vector<bool> locked;
        for (const COutPoint& outpoint : outpoints) {
            // One answer per outpoint, in the same order, is what lets the caller match results to
            // entries. All outputs of the one transaction count as spendable, whatever their
            // index.
            locked.push_back(outpoint.hash == spendable);
            // Refused outpoints are kept as well, so the list shows what was asked for. Nothing
            // goes to the call log: the refusal test expects that log empty even in the -litemode
            // case, where coins were already asked for.
            lockedOutpoints.push_back(outpoint);
        }
        return locked;
    }
    std::vector<COutPoint> lockedOutpoints;

private:
    uint256 spendable;
};

// Records the start-up calls in the order they come. Asking for the collaterals leaves no entry,
// and a test decides through fCacheFilesReadable whether the cache files load.
class ConfiguredMasternodes : public CMasternodeStartupHooks
{
public:
    explicit ConfiguredMasternodes(CallLog& logIn) : log(logIn) {}
    std::vector<CMasternodeCollateral> ConfiguredCollaterals() const override { return collaterals; }
    void InitDenominations() override { log.Add("InitDenominations"); }
    bool LoadCacheFiles() override
    {
        log.Add("LoadCacheFiles");
        return fCacheFilesReadable;
    }
    void SendInitialTip() override { log.Add("SendInitialTip"); }
    void StartMixingThreads(boost::thread_group&, CConnman*) override { log.Add("StartMixingThreads"); }

    std::vector<CMasternodeCollateral> collaterals;
    bool fCacheFilesReadable = true;

private:
    CallLog& log;
};

const std::string TXID_A = "aa00000000000000000000000000000000000000000000000000000000000001";
const std::string TXID_B = "bb00000000000000000000000000000000000000000000000000000000000002";

class MasternodeSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectParams("regtest");
        // The first can be locked, the second belongs to a transaction the wallet cannot spend,
        // and the third has an index that is no number.
        masternodes->collaterals = {{TXID_A, "1"}, {TXID_B, "0"}, {TXID_A, "x"}};
        SetWalletHooks(wallet);
        SetMasternodeStartupHooks(masternodes);
    }
    void TearDown() override
    {
        SetWalletHooks(nullptr);
        SetMasternodeStartupHooks(nullptr);
        // The tests that do not set it need the index on: without it the step refuses even with no
        // options.
        fTxIndex = true;
        fMasternodeMode = false;
        fLiteMode = false;
        fCacheFilesLoaded = false;
        ParseArgs({});
    }

    bool Run(const std::vector<std::string>& options, bool fDisableWallet = false)
    {
        ParseArgs(options);
        context.fDisableWallet = fDisableWallet;
        LogCapture capture;
        const bool fResult = AppInitMasternodeLayer(context);
        // Replaced by each run, so after several runs only the last one's text is left.
        log = capture.Finish();
        return fResult;
    }

    static std::string NewSecret(CPubKey& pubKey)
    {
        CKey key;
        key.MakeNewKey(true);
        pubKey = key.GetPubKey();
        return CFerroxSecret(key).ToString();
    }

    // Declared ahead of the wallet and the layer, which are built with a reference to it.
    CallLog calls;
    std::shared_ptr<CollateralWallet> wallet = std::make_shared<CollateralWallet>(calls, uint256S(TXID_A));
    std::shared_ptr<ConfiguredMasternodes> masternodes = std::make_shared<ConfiguredMasternodes>(calls);
    boost::thread_group threads;
    CScheduler scheduler;
    AppInitContext context{threads, scheduler};
    ShownMessages shown;
    std::string log;
};

TEST_F(MasternodeSetupTest, RefusalsWithTheirMessages)
{
    CPubKey pubKey;
    const std::string secret = NewSecret(pubKey);
    const std::string txindex = "Enabling Masternode support requires turning on transaction indexing.Please add "
                                "txindex=1 to your configuration and start with -reindex";
    // The transaction index is demanded with or without -masternode. The last case has a valid
    // key, so only -litemode is left to refuse it.
    const struct {
        bool fTxIndex;
        std::vector<std::string> options;
        std::string error;
    } cases[] = {
        {false, {}, txindex},
        {false, {"-masternode"}, txindex},
        {true, {"-masternode"},
         "You must specify a masternodeprivkey in the configuration. Please see documentation for help."},
        {true, {"-masternode", "-masternodeprivkey=not a key"}, "Invalid masternodeprivkey. Please see documenation."},
        {true, {"-masternode", "-masternodeprivkey=" + secret, "-litemode"}, "You can not start a masternode in litemode"},
    };
    for (const auto& c : cases) {
        fTxIndex = c.fTxIndex;
        EXPECT_FALSE(Run(c.options)) << c.error;
        EXPECT_EQ(shown.Errors(), (std::vector<std::string>{c.error}));
        EXPECT_FALSE(fCacheFilesLoaded);
        EXPECT_TRUE(calls.Calls().empty()) << c.error;
        shown.messages.clear();
    }
    // The key never reaches the log.
    EXPECT_EQ(log.find(secret), std::string::npos);
}

TEST_F(MasternodeSetupTest, AMasternodeKeepsItsKeyAndTheLayersStartInOrder)
{
    // Without hooks the default layer answers, and it is the one that has to keep the key.
    SetWalletHooks(nullptr);
    SetMasternodeStartupHooks(nullptr);
    CPubKey pubKey;
    const std::string secret = NewSecret(pubKey);
    ASSERT_TRUE(Run({"-masternode", "-masternodeprivkey=" + secret}, true));
    EXPECT_TRUE(fMasternodeMode);
    EXPECT_FALSE(fLiteMode);
    EXPECT_TRUE(fCacheFilesLoaded);
    EXPECT_EQ(MasternodeLayer()->LocalMasternodePubKey(), pubKey);
    EXPECT_NE(log.find("MASTERNODE:\n  pubKeyMasternode: " + CFerroxAddress(pubKey.GetID()).ToString() + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("fLiteMode 0\n"), std::string::npos);
    EXPECT_EQ(log.find(secret), std::string::npos);
    EXPECT_TRUE(shown.messages.empty());

    SetMasternodeStartupHooks(masternodes);
    ASSERT_TRUE(Run({"-litemode"}, true));
    EXPECT_NE(log.find("fLiteMode 1\n"), std::string::npos);
    EXPECT_EQ(calls.Calls(), (Calls{"InitDenominations", "LoadCacheFiles", "SendInitialTip", "StartMixingThreads"}));
}

TEST_F(MasternodeSetupTest, TheCollateralsTheWalletCanSpendAreLocked)
{
    ASSERT_TRUE(Run({}));
    // The entry with index "x" never gets to the wallet, yet the log below still reports it as not
    // spendable.
    EXPECT_EQ(wallet->lockedOutpoints,
              (std::vector<COutPoint>{COutPoint(uint256S(TXID_A), 1), COutPoint(uint256S(TXID_B), 0)}));
    EXPECT_NE(log.find("Locking Masternodes:\n"
                       "  " + TXID_A + " 1 - locked successfully\n"
                       "  " + TXID_B + " 0 - IS NOT SPENDABLE, was not locked\n"
                       "  " + TXID_A + " x - IS NOT SPENDABLE, was not locked\n"),
              std::string::npos)
        << log;
}

TEST_F(MasternodeSetupTest, NothingIsLockedWithoutAWalletOrWithMnconflockOff)
{
    ASSERT_TRUE(Run({"-mnconflock=0"}));
    ASSERT_TRUE(Run({}, true));
    // The list gathers over both runs, so one check covers the option and the disabled wallet.
    EXPECT_TRUE(wallet->lockedOutpoints.empty());
    EXPECT_EQ(log.find("Locking Masternodes"), std::string::npos);
}

TEST_F(MasternodeSetupTest, ALiteModeMasternodeIsRefusedOnlyAfterTheCollateralsWereLocked)
{
    CPubKey pubKey;
    EXPECT_FALSE(Run({"-masternode", "-masternodeprivkey=" + NewSecret(pubKey), "-litemode"}));
    // Both valid outpoints were asked for, though the wallet can lock only one.
    EXPECT_EQ(wallet->lockedOutpoints.size(), 2u);
}

TEST_F(MasternodeSetupTest, ADamagedCacheFileEndsTheStepBeforeTheThreadsStart)
{
    masternodes->fCacheFilesReadable = false;
    EXPECT_FALSE(Run({}, true));
    EXPECT_FALSE(fCacheFilesLoaded);
    // SendInitialTip and StartMixingThreads are missing: the failed load ends the step.
    EXPECT_EQ(calls.Calls(), (Calls{"InitDenominations", "LoadCacheFiles"}));
}

} // namespace
