// "getpoolinfo", "cloakpay" and "vigilorping" over a mixing layer the tests install, on a node
// without a wallet (the commands' wallet paths run in the functional test and the set-up tests).
#include "masternode/active_masternode.h"
#include "masternode/mixing_pool_view.h"
#include "masternode/rpc_masternode_commands.h"
#include "util/process_settings.h"
#include "wallet/mixing_client_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class FakeMixingPool : public CMixingPoolView
{
public:
    CMixingPoolState PoolState(bool fServer) const override
    {
        CMixingPoolState state;
        state.strStateName = fServer ? "ACCEPTING_ENTRIES" : "QUEUE";
        state.nQueueCount = fServer ? 3 : 1;
        state.nEntriesCount = fServer ? 2 : 0;
        return state;
    }
    bool IsMultiSession() const override { return true; }
    std::string ClientStatusText() const override { return "Submitted to masternode, waiting in queue ."; }
    bool CurrentMixingMasternode(CMasternodeInfo& infoRet) const override
    {
        // Filled in even when the answer is false, so a caller has to go by the return value and
        // not by the contents of infoRet.
        infoRet.vin = CTxIn(COutPoint(uint256S("ab"), 3));
        return fMixing;
    }
    bool DoAutomaticDenominating(CConnman*) override { return fStepSucceeds; }
    void ResetMixing() override { nResets++; }

    bool fMixing = true;
    bool fStepSucceeds = true;
    int nResets = 0;
};

class MixingCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override { SetMixingPoolView(pool); }
    // Removing the view first ends the process-wide use of this test's pool; the remaining lines
    // undo globals that would otherwise carry over into the next test.
    void TearDown() override
    {
        SetMixingPoolView(nullptr);
        fMasternodeMode = false;
        mixingClientSettings.fEnableAutoMixing = false;
        localMasternode.Reset();
    }

    static UniValue One(const std::string& text)
    {
        UniValue params(UniValue::VARR);
        params.push_back(text);
        return params;
    }

    std::shared_ptr<FakeMixingPool> pool = std::make_shared<FakeMixingPool>();
};

TEST_F(MixingCommandsTest, PoolInfoOfTheObjectInCharge)
{
    const UniValue client = getpoolinfo(UniValue(UniValue::VARR), false);
    EXPECT_EQ(client.getKeys(),
              (std::vector<std::string>{"state", "mixing_mode", "queue", "entries", "status", "outpoint", "addr"}));
    EXPECT_EQ(client["state"].get_str(), "QUEUE");
    EXPECT_EQ(client["mixing_mode"].get_str(), "multi-session");
    EXPECT_EQ(client["queue"].get_int(), 1);
    // An outpoint is written as transaction hash, dash, output index: the fake's index 3 gives the
    // suffix "-3".
    EXPECT_EQ(client["outpoint"].get_str(), uint256S("ab").ToString() + "-3");

    // A masternode shows its server's pool, in normal mode, and still the client's status.
    fMasternodeMode = true;
    // With no current masternode reported, "outpoint" and "addr" must be left out altogether, not
    // returned empty.
    pool->fMixing = false;
    const UniValue server = getpoolinfo(UniValue(UniValue::VARR), false);
    EXPECT_EQ(server.getKeys(), (std::vector<std::string>{"state", "mixing_mode", "queue", "entries", "status"}));
    EXPECT_EQ(server["state"].get_str(), "ACCEPTING_ENTRIES");
    // The fake still says multi-session here, so "normal" shows that masternode mode overrides the
    // client's setting.
    EXPECT_EQ(server["mixing_mode"].get_str(), "normal");
    EXPECT_EQ(server["entries"].get_int(), 2);
    EXPECT_EQ(server["status"].get_str(), "Submitted to masternode, waiting in queue .");
    EXPECT_THROW(getpoolinfo(One("x"), false), std::runtime_error);

    // The idle default of a node without the mixing layer.
    SetMixingPoolView(nullptr);
    // Masternode mode is still on at this point, so the idle answer also holds for the server
    // side.
    const UniValue idle = getpoolinfo(UniValue(UniValue::VARR), false);
    EXPECT_EQ(idle["state"].get_str(), "IDLE");
    EXPECT_EQ(idle["status"].get_str(), "CloakPay is idle.");
}

TEST_F(MixingCommandsTest, CloakPayNeedsTheWallet)
{
    // The error is thrown as a UniValue, so it is caught by hand to read its code; -32601 is
    // JSON-RPC's "method not found".
    try {
        cloakpay(One("stop"), false);
        FAIL() << "answered without a wallet";
    } catch (const UniValue& error) {
        EXPECT_EQ(error["code"].get_int(), -32601);
    }
    EXPECT_TRUE(cloakpay(UniValue(UniValue::VARR), true).isNull()); // no help without a wallet
}

TEST_F(MixingCommandsTest, WatchdogPingRecordsTheVersionOnlyWhenItReads)
{
    // Each part of the version takes one byte: 1 * 65536 + 0 * 256 + 2 = 65538, the number checked
    // below.
    EXPECT_TRUE(vigilorping(One("1.0.2"), false).get_bool());
    {
        // The braces release the lock before the command is called again in the loop.
        LOCK(localMasternode.cs);
        EXPECT_EQ(localMasternode.nWatchdogVersion, 65538u);
        EXPECT_GT(localMasternode.nWatchdogPingTime, 0);
        // A marker no real clock would give: if a refused ping still stamped the time, the 7 would
        // be gone at the end.
        localMasternode.nWatchdogPingTime = 7;
    }
    // Too few parts, a part above 255, too many parts, and parts that are not numbers.
    for (const char* pszVersion : {"1.0", "1.0.256", "1.0.2.3", "a.b.c"}) {
        EXPECT_ANY_THROW(vigilorping(One(pszVersion), false)) << pszVersion;
    }
    LOCK(localMasternode.cs);
    EXPECT_EQ(localMasternode.nWatchdogVersion, 65538u);
    EXPECT_EQ(localMasternode.nWatchdogPingTime, 7);
    EXPECT_THROW(vigilorping(UniValue(UniValue::VARR), false), std::runtime_error);
}

} // namespace
